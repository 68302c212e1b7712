/*
 * Runs one update attempt as a chain of asynchronous steps: a policy fetch on a worker thread, a
 * decision, a prompt, a download with a signature check, and the start of the installer. Each job
 * writes its results into the gate, and its completion handler deletes the job before the gate
 * moves on, so results must live in the gate and not in the job. Paths that end the chain go
 * through complete(), which hands over the result and posts the gate's own deletion. A
 * process-wide holder keeps the gate alive between steps.
 */
#include "library/ui/UpdateGate.h"

#include "library/services/BuildVersion.h"
#include "library/services/InstallerDownload.h"
#include "library/services/UpdatePolicy.h"
#include "platform/LogLine.h"
#include "platform/Utf8Text.h"

#include <cmath>

namespace TavrelDAWDesktopUpdate
{
using tavrel::logging::logLine;
using tavrel::text::utf8;

namespace
{
// The one gate of the process. Released by the message posted after its
// completion, or with the framework's other singletons at exit.
struct GateHolder : public juce::DeletedAtShutdown
{
    std::unique_ptr<UpdateGate> gate;
    ~GateHolder() override
    {
        // Cleared before the gate member is destroyed, so isGateRunning() and a reset message that
        // arrives late see no holder instead of a dangling pointer.
        if (current == this)
            current = nullptr;
    }
    static GateHolder& get()
    {
        // Nothing here deletes the holder: JUCE owns it through DeletedAtShutdown.
        if (current == nullptr)
            current = new GateHolder();
        return *current;
    }
    static GateHolder* current;
};
GateHolder* GateHolder::current = nullptr;

// Milliseconds a job's window or destructor waits for its thread to end.
constexpr int kStopTimeoutMs = 20000;

juce::String installedVersionText()
{
    // Without a JUCE application object the text falls back to the build's version code.
    if (auto* app = juce::JUCEApplicationBase::getInstance())
        return app->getApplicationVersion();
    return juce::String(TAVRELDAW_VERSION_CODE);
}
} // namespace

void runUpdateGate(std::function<void(int)> completion, double fetchEndsByMs)
{
    auto& holder = GateHolder::get();
    // A second request is answered with 0 before this call returns, and the running gate keeps its
    // own completion.
    if (holder.gate != nullptr)
    {
        if (completion)
            completion(0);
        return;
    }
    holder.gate = std::make_unique<UpdateGate>(std::move(completion), fetchEndsByMs);
    holder.gate->start();
}

bool isGateRunning()
{
    // Reads the pointer directly because get() would create a holder just to answer the question.
    return GateHolder::current != nullptr && GateHolder::current->gate != nullptr;
}

UpdateGate::UpdateGate(std::function<void(int)> c, double endsBy) : completion(std::move(c)), fetchEndsBy(endsBy) {}

UpdateGate::~UpdateGate() = default;

bool UpdateGate::parseSignedPolicy(const juce::String& text, DesktopUpdatePolicy& p, juce::String& e)
{
    // The namespace must be spelled out: the unqualified name would find this member and call
    // itself.
    return TavrelDAWDesktopUpdate::parseSignedPolicy(text, p, e);
}

void UpdateGate::start()
{
    fetchJob = std::make_unique<FetchJob>(*this);
    fetchJob->launchThread(juce::Thread::Priority::normal);
}

UpdateGate::FetchJob::FetchJob(UpdateGate& g)
    : juce::ThreadWithProgressWindow("TavrelDAW", false, false, kStopTimeoutMs), gate(g)
{
    setStatusMessage(utf8("Verificando atualizações..."));
}

UpdateGate::FetchJob::~FetchJob() = default;

int UpdateGate::FetchJob::fetchPolicy(DesktopUpdatePolicy& p, juce::String& e)
{
    return TavrelDAWDesktopUpdate::fetchPolicy(p, e);
}

void UpdateGate::FetchJob::run()
{
    // The deadline can only shorten the budget. With 1200.7 ms left and a larger full budget, the
    // fetch gets 1200 ms; a deadline already passed gives 0, and a fetchEndsBy of 0 leaves the
    // full budget.
    int budget = kPolicyFetchBudgetMs;
    if (gate.fetchEndsBy > 0.0)
        budget = juce::jlimit(0, kPolicyFetchBudgetMs,
                              (int) std::floor(gate.fetchEndsBy - juce::Time::getMillisecondCounterHiRes()));
    gate.fetchDecision = TavrelDAWDesktopUpdate::fetchPolicy(gate.policy, gate.error, budget);
}

void UpdateGate::FetchJob::threadComplete(bool)
{
    // The reference is copied out first because the reset destroys this job along with its gate
    // member; nothing after it may touch the job.
    auto& g = gate;
    g.fetchJob.reset(); // this job and its window go here
    g.fetchFinished();
}

void UpdateGate::fetchFinished()
{
    switch (fetchDecision)
    {
        case upToDate: complete(false); return;
        case optionalUpdate:
        case requiredUpdate:
            mandatory = fetchDecision == requiredUpdate;
            // Even a required update ends with 0 when the policy carries no installer, so the
            // program can still open.
            if (policy.hasInstaller())
                askToUpdate();
            else
            {
                logLine("[update] versao " + policy.latestVersionName
                        + " anunciada sem instalador para esta plataforma");
                complete(false);
            }
            return;
        // Also catches noPolicy, the value fetchDecision starts with.
        default:
            logLine("[update] indisponivel: " + error);
            complete(false);
            return;
    }
}

void UpdateGate::askToUpdate()
{
    juce::String message = utf8("Versão instalada: ") + installedVersionText() + "\n" + utf8("Nova versão: ")
                           + policy.latestVersionName + "\n\n";
    if (policy.updateMessage.isNotEmpty())
        message << policy.updateMessage << "\n\n";
    message << (mandatory ? utf8("Esta atualização é obrigatória para continuar usando o TavrelDAW.")
                          : utf8("Deseja atualizar agora?"));
    auto options = juce::MessageBoxOptions()
                       .withIconType(juce::MessageBoxIconType::InfoIcon)
                       .withTitle(mandatory ? utf8("Atualização obrigatória") : utf8("Atualização disponível"))
                       .withMessage(message)
                       .withButton("Atualizar agora");
    if (!mandatory)
        options = options.withButton("Depois");
    const bool required = mandatory;
    juce::AlertWindow::showAsync(options, [this, required](int result) {
        // The mandatory prompt has a single button, so its result is ignored and the download
        // starts however it closes. In the optional one only result 1, the first button, does.
        if (required || result == 1)
            startDownload();
        else
            complete(false);
    });
}

void UpdateGate::complete(bool installerStarted)
{
    // Taken out and nulled so that a second call finds nothing to invoke.
    auto done = std::move(completion);
    completion = nullptr;
    // The gate (and any job it still owns) goes once the completion has returned.
    juce::MessageManager::callAsync([] {
        // The deletion is posted because complete() runs inside the gate. Until that message runs,
        // isGateRunning() stays true, so a new gate requested from within the completion gets 0.
        if (GateHolder::current != nullptr)
            GateHolder::current->gate.reset();
    });
    if (done)
        done(installerStarted ? 1 : 0);
}

void UpdateGate::startDownload()
{
    auto job = std::make_unique<DownloadJob>(*this);
    downloadJob = std::move(job);
    downloadJob->launchThread(juce::Thread::Priority::normal);
}

void UpdateGate::showFailureThenComplete(const juce::String& title, const juce::String& message, bool flag)
{
    // The gate stays alive while the alert is open, since complete() is called only when it
    // closes.
    juce::AlertWindow::showAsync(juce::MessageBoxOptions()
                                     .withIconType(juce::MessageBoxIconType::WarningIcon)
                                     .withTitle(title)
                                     .withMessage(message)
                                     .withButton("OK"),
                                 [this, flag](int) { complete(flag); });
}

UpdateGate::DownloadJob::DownloadJob(UpdateGate& g)
    : juce::ThreadWithProgressWindow("TavrelDAW", true, true, kStopTimeoutMs, "Cancelar"), gate(g)
{
    setStatusMessage(downloadingText());
    // Registers for exitSignalSent(), which is how a cancel reaches the connection.
    addListener(this);
}

UpdateGate::DownloadJob::~DownloadJob()
{
    // The thread has ended before threadComplete; stop it here otherwise,
    // while the listener still exists.
    stopThread(kStopTimeoutMs);
    removeListener(this);
}

juce::String UpdateGate::DownloadJob::downloadingText() const
{
    return utf8("Baixando a atualização ") + gate.policy.latestVersionName + "...";
}

bool UpdateGate::DownloadJob::downloadInstaller(const DesktopUpdatePolicy& p, juce::File& file, juce::String& e,
                                                const std::function<void(double)>& progress,
                                                const std::function<bool()>& shouldStop,
                                                TavrelDAWServices::HttpsCancelState* cancel)
{
    return TavrelDAWDesktopUpdate::downloadInstaller(p, file, e, progress, shouldStop, cancel);
}

void UpdateGate::DownloadJob::exitSignalSent()
{
    // A cancel: the connection stops now, not at the next chunk.
    cancelState.cancel();
}

void UpdateGate::DownloadJob::run()
{
    const auto text = downloadingText();
    gate.installerReady = downloadInstaller(
        gate.policy, gate.installerFile, gate.error,
        [this, text](double fraction) {
            // The fraction runs from 0 to 1: 0.426 shows as "43%".
            setProgress(fraction);
            setStatusMessage(text + " " + juce::String(juce::roundToInt(fraction * 100.0)) + "%");
        },
        [this] { return threadShouldExit(); }, &cancelState);
    // After a cancel installerReady may still be true; finish() therefore tests for cancellation
    // first.
    if (!gate.installerReady || threadShouldExit())
        return;
    // A value outside 0 to 1 makes JUCE's bar show activity without a percentage, as the signature
    // check reports no progress.
    setProgress(-1.0);
    setStatusMessage("Conferindo a assinatura do instalador...");
    // Overwrites the download's result, so installerReady ends up true only when both steps
    // passed. A file that fails the check is deleted, and the reason stays in gate.error for
    // finish() to show.
    gate.installerReady = verifyInstallerAuthenticode(gate.installerFile, gate.error);
    if (!gate.installerReady)
        gate.installerFile.deleteFile();
}

void UpdateGate::DownloadJob::threadComplete(bool userPressedCancel)
{
    finish(userPressedCancel);
}

void UpdateGate::DownloadJob::finish(bool cancelled)
{
    // As in the fetch job, the reference must outlive the reset on the next line.
    auto& g = gate;
    g.downloadJob.reset(); // this job and its window go here
    if (cancelled)
    {
        g.installerFile.deleteFile();
        g.complete(false);
        return;
    }
    if (g.installerReady)
    {
        // An empty string means the installer started; other text is the reason shown to the
        // player.
        const auto failure = startInstaller(g.installerFile);
        if (failure.isEmpty())
        {
            // Lower-cased before the check, so a digest given in upper case is still recorded.
            const auto sha = g.policy.installerSha256.toLowerCase();
            if (TavrelDAWServices::isLowerHexSha256(sha))
            {
                // Read, changed and written back so the state's other fields survive. This happens
                // only after a successful start, so a failed one leaves no record.
                auto state = readUpdateState();
                state.lastInstalledSha256 = sha;
                writeUpdateState(state);
            }
            g.complete(true);
            return;
        }
        g.showFailureThenComplete(utf8("Não foi possível iniciar o instalador"),
                                  failure + utf8("\n\nO TavrelDAW vai abrir na versão atual."), false);
        return;
    }
    // Reached by both download and signature failures, with the reason in g.error.
    logLine("[update] falha: " + g.error);
    g.showFailureThenComplete(utf8("Não foi possível atualizar"),
                              g.error + utf8("\n\nO TavrelDAW vai abrir na versão atual e tentará de novo depois."),
                              false);
}
} // namespace TavrelDAWDesktopUpdate
