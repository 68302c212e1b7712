#include "library/services/InstallerDownload.h"
#include "platform/OutsidePath.h"

#include "library/services/HttpsJson.h"
#include "platform/HttpsStream.h"
#include "platform/LogLine.h"
#include "platform/Sha256.h"
#include "platform/UpdateInstaller.h"

namespace TavrelDAWDesktopUpdate
{
juce::StringArray installerArguments()
{
    return { "/SILENT", "/RELAUNCH" };
}

bool downloadInstaller(const DesktopUpdatePolicy& policy, juce::File& installerFile, juce::String& error,
                       const std::function<void(double)>& progress, const std::function<bool()>& shouldStop,
                       TavrelDAWServices::HttpsCancelState* cancel, const InstallerTransferLimits& limits)
{
    error.clear();
    if (!policy.valid || !policy.hasInstaller())
    {
        error = "Politica sem instalador para esta plataforma";
        return false;
    }
    if (!isAllowedInstallerUrl(policy.installerUrl))
    {
        error = "URL do instalador recusada";
        return false;
    }
    const auto folder = tavrelplatform::installerDownloadFolder();
    if (!tavrelplatform::preparePrivateFolder(folder))
    {
        error = "Sem permissao para gravar o instalador temporario";
        return false;
    }
    // Our own name: the last segment of an address could be "..".
    installerFile = tavrel::paths::plainChild(folder, tavrelplatform::installerFileName());
    installerFile.deleteFile();

    tavrelplatform::HttpsStream::Options options;
    options.connectTimeoutMs = limits.connectTimeoutMs;
    options.stallTimeoutMs = limits.connectTimeoutMs;
    options.lowSpeedBytesPerSecond = limits.lowSpeedBytesPerSecond;
    options.lowSpeedWindowMs = limits.lowSpeedWindowMs;
    auto stream = openUpdateStream(policy.installerUrl, options, 2, cancel);
    if (stream == nullptr)
    {
        error = shouldStop && shouldStop() ? "Cancelado" : "Nao foi possivel baixar o instalador";
        return false;
    }
    // A redirect that was not followed: its answer is no installer, and the
    // player is told why rather than that 0 bytes arrived.
    if (const int status = stream->getStatusCode(); status >= 300 && status <= 399)
    {
        TavrelDAWServices::HttpsCancelState::untrack(cancel);
        const auto next = stream->getRedirectUrl();
        error = next.isNotEmpty() && isAllowedInstallerUrl(next)
                    ? juce::String("URL do instalador recusada: redirecionamentos demais")
                    : juce::String("URL do instalador recusada: o servidor redirecionou para um endereco nao "
                                   "permitido");
        return false;
    }
    const juce::int64 announced = policy.installerBytes;
    bool cancelled = false, failed = false;
    {
        juce::FileOutputStream out(installerFile, 16384);
        if (!out.openedOk())
        {
            TavrelDAWServices::HttpsCancelState::untrack(cancel);
            error = "Sem permissao para gravar o instalador temporario";
            return false;
        }
        juce::HeapBlock<char> chunk(65536);
        juce::int64 total = 0;
        for (;;)
        {
            if (shouldStop && shouldStop())
            {
                cancelled = true;
                break;
            }
            const int n = stream->read(chunk.get(), 65536);
            if (n <= 0)
                break;
            total += n;
            if (total > announced)
            {
                error = "Instalador maior do que o anunciado";
                failed = true;
                break;
            }
            if (!out.write(chunk.get(), (size_t) n))
            {
                error = "Falha ao gravar o instalador (disco cheio?)";
                failed = true;
                break;
            }
            if (progress)
                progress((double) total / (double) announced);
        }
        TavrelDAWServices::HttpsCancelState::untrack(cancel);
        if (!failed && !cancelled && stream->limitReached() != tavrelplatform::HttpsStream::LimitReached::none)
        {
            error = "Download do instalador parado ou lento demais (menos de "
                    + juce::String(limits.lowSpeedBytesPerSecond) + " bytes/s em "
                    + juce::String(limits.lowSpeedWindowMs / 1000) + " s)";
            failed = true;
        }
        stream.reset();
        out.flush();
        if (!failed && out.getStatus().failed())
        {
            error = "Falha ao gravar o instalador (disco cheio?)";
            failed = true;
        }
    }
    if (failed)
    {
        installerFile.deleteFile();
        return false;
    }
    if (cancelled || (shouldStop && shouldStop()))
    {
        error = "Cancelado";
        installerFile.deleteFile();
        return false;
    }
    const auto size = installerFile.getSize();
    if (size != announced)
    {
        error = "Instalador incompleto: " + juce::String(size) + " de " + juce::String(announced) + " bytes";
        installerFile.deleteFile();
        return false;
    }
    const auto digest = tavrelplatform::sha256OfFile(installerFile, -1, shouldStop);
    if (digest.outcome == tavrelplatform::FileDigest::Outcome::cancelled)
    {
        error = "Cancelado";
        installerFile.deleteFile();
        return false;
    }
    if (digest.outcome != tavrelplatform::FileDigest::Outcome::ok)
    {
        error = "Nao foi possivel reler o instalador para conferencia";
        installerFile.deleteFile();
        return false;
    }
    if (digest.hex != policy.installerSha256)
    {
        error = "SHA-256 do instalador nao confere";
        installerFile.deleteFile();
        return false;
    }
    return true;
}

bool verifyInstallerAuthenticode(const juce::File& installer, juce::String& error)
{
    error.clear();
    const auto check = tavrelplatform::checkInstallerSignature(installer);
    const auto hex = juce::String::toHexString((juce::int64) check.code).toLowerCase();
    switch (check.outcome)
    {
        case tavrelplatform::InstallerSignature::Outcome::trusted: return true;
        case tavrelplatform::InstallerSignature::Outcome::noSignatureToJudge:
            tavrel::logging::logLine("[update] instalador sem assinatura do sistema (0x" + hex
                                     + "); aceito pelo SHA-256 da policy assinada");
            return true;
        case tavrelplatform::InstallerSignature::Outcome::untrusted:
            error = "Windows nao confia na assinatura do instalador (0x" + hex + ")";
            return false;
        case tavrelplatform::InstallerSignature::Outcome::missingFile: break;
    }
    error = "Instalador nao encontrado";
    return false;
}

juce::String startInstaller(const juce::File& installer)
{
    if (!installer.existsAsFile())
        return "Instalador nao encontrado";
    if (tavrelplatform::startInstaller(installer, installerArguments()) < 0)
        return "Nao foi possivel iniciar o instalador";
    return {};
}
} // namespace TavrelDAWDesktopUpdate
