/*
 * Decides at launch whether this build may keep running, could update or must update, from a
 * signed policy fetched over HTTPS. fetchPolicy opens the stream through openUpdateStream, which
 * vets the address of each hop, then hands the body to parseSignedPolicy and compares the accepted
 * version codes with TAVRELDAW_VERSION_CODE. The state file is the memory between runs: its serial
 * stops an older policy from being accepted again, and its digest stops the same installer from
 * being demanded twice. Checks run from cheap to specific, and payload fields are read only after
 * the signature over the payload bytes has been verified.
 */
#include "library/services/DesktopPolicy.h"

#include "library/services/BuildVersion.h"
#include "library/services/HttpsJson.h"
#include "library/services/ServiceEndpoints.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "library/services/UpdatePolicy.h"
#include "platform/BoundedJson.h"
#include "platform/HttpsStream.h"
#include "platform/LogLine.h"
#include "platform/OutsideText.h"

#include <cmath>

namespace TavrelDAWDesktopUpdate
{
using namespace TavrelDAWServices;

namespace
{
constexpr juce::int64 kInstallerLimit = 1073741824;
constexpr int kDesktopPolicyByteLimit = 32768;

// True for code points 1 to 31, which include tab and line breaks, so an update message has to be
// a single line.
bool hasControlCharacter(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if ((juce::uint32) *p >= 0x01 && (juce::uint32) *p <= 0x1f)
            return true;
    return false;
}
} // namespace

// True only when address, digest and size are all present. parseSignedPolicy sets the three
// together or not at all, so a default policy or one with a refused address answers false.
bool DesktopUpdatePolicy::hasInstaller() const
{
    return installerUrl.isNotEmpty() && installerSha256.length() == 64 && installerBytes > 0;
}

juce::File updateStateFile()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory)
        .getChildFile("TavrelDAW")
        .getChildFile("update-state.json");
}

// Never fails: a missing, oversized or unparsable file gives the defaults, serial 0 and no digest.
// With serial 0 any policy serial from 1 up is accepted.
DesktopUpdateState readUpdateState()
{
    DesktopUpdateState state;
    juce::MemoryBlock bytes;
    if (!statefiles::readSmallFile(updateStateFile(), 65536, bytes))
        return state;
    juce::var root;
    const auto text = tavrel::text::fromOutsideBytes(bytes.getData(), bytes.getSize(), bytes.getSize());
    // The member count also rejects roots that are not objects; the unchecked getDynamicObject()
    // below depends on it.
    if (!text || tavrel::json::parse(*text, root).failed() || jsonMemberCount(root) < 0)
        return state;
    juce::int64 serial = 0;
    if (jsonToBoundedInt64(root.getDynamicObject()->getProperty("highest_policy_serial"), kWholeNumberLimit, serial))
        state.highestPolicySerial = serial;
    // Each field is taken on its own, so a malformed digest is dropped without losing the serial.
    const auto sha = jsonText(root, "last_installed_sha256").toLowerCase();
    if (isLowerHexSha256(sha))
        state.lastInstalledSha256 = sha;
    return state;
}

bool writeUpdateState(const DesktopUpdateState& state)
{
    auto* o = new juce::DynamicObject();
    // The var holds the reference that keeps the new object alive and frees it, so o must not be
    // deleted here.
    juce::var root(o);
    o->setProperty("highest_policy_serial", state.highestPolicySerial);
    if (state.lastInstalledSha256.isNotEmpty())
        o->setProperty("last_installed_sha256", state.lastInstalledSha256);
    // Existing CRLF pairs are first reduced to LF; replacing LF directly would turn them into CR
    // CR LF.
    const auto text = juce::JSON::toString(root, false).replace("\r\n", "\n").replace("\n", "\r\n");
    const auto file = updateStateFile();
    if (statefiles::replaceTextDurably(file, text))
        return true;
    tavrel::logging::logLine("[update] nao foi possivel gravar o estado de atualizacao em " + file.getFullPathName());
    return false;
}

bool isAllowedInstallerUrl(const juce::String& url)
{
    if (url.length() > 512 || !url.startsWith("https://"))
        return false;
    auto authority = url.substring(8);
    while (authority.startsWithChar('/'))
        authority = authority.substring(1);
    // Only the part before the first slash is searched for '@' and backslash, so an '@' further
    // along the path is fine.
    authority = authority.upToFirstOccurrenceOf("/", false, false);
    if (authority.containsChar('@') || authority.containsChar('\\'))
        return false;
    const auto afterScheme = url.fromFirstOccurrenceOf("://", false, false);
    int end = afterScheme.length();
    for (auto stop : { '/', ':' })
    {
        const int at = afterScheme.indexOfChar(stop);
        if (at >= 0)
            end = juce::jmin(end, at);
    }
    const auto host = afterScheme.substring(0, end).toLowerCase();
    // The character list also refuses a '?' or '#' standing directly after the host. An address
    // with extra slashes after the scheme yields an empty host and ends here too.
    if (host.isEmpty() || !host.containsOnly("abcdefghijklmnopqrstuvwxyz0123456789.-"))
        return false;
    const auto domain = endpoints::updateDomain();
    // The leading dot matters: without it, a different domain whose name merely ends in the same
    // letters would match.
    return host == domain || host.endsWith("." + domain);
}

// Starts by clearing policy, and valid becomes true only after the last check, so a failure leaves
// an empty policy and a reason in error. On success error is left as it was.
bool parseSignedPolicy(const juce::String& text, DesktopUpdatePolicy& policy, juce::String& error)
{
    policy = {};
    const auto fail = [&error](const juce::String& reason) {
        error = reason;
        return false;
    };
    if (text.isEmpty() || text.getNumBytesAsUTF8() > (size_t) kDesktopPolicyByteLimit)
        return fail("Politica vazia ou grande demais");
    juce::var root;
    if (tavrel::json::parse(text, root).failed())
        return fail("JSON da politica invalido");
    SignedPolicyEnvelope envelope;
    juce::MemoryBlock payload, signature;
    switch (checkEnvelope(root, 1, envelope, payload, signature))
    {
        case EnvelopeCheck::shape: return fail("Envelope assinado invalido");
        case EnvelopeCheck::header: return fail("Algoritmo, chave ou Base64 da politica rejeitados");
        case EnvelopeCheck::base64: return fail("Base64 da politica invalido");
        case EnvelopeCheck::ok: break;
    }
    juce::String reason;
    if (!verifyPolicySignature(payload, signature, updatePublicKey(envelope.keyId), reason))
        return fail(reason);

    juce::var body;
    if (!parsePayloadJson(payload, body))
        return fail("Payload assinado nao e JSON valido");
    // The count is exact, so adding or removing a payload field makes this build refuse the whole
    // policy.
    if (jsonMemberCount(body) != 17)
        return fail("Payload com conjunto de campos inesperado");
    auto* o = body.getDynamicObject();
    const auto productId = jsonText(body, "product_id");
    const auto mode = jsonText(body, "mode");
    const auto versionName = jsonText(body, "latest_version_name");
    const auto message = o->getProperty("update_message").toString();
    const auto url = jsonText(body, "windows_installer_url");
    const auto sha = jsonText(body, "windows_installer_sha256").toLowerCase();
    PolicyNumbers numbers;
    juce::int64 bytes = 0;
    if (!readPolicyNumbers(body, numbers)
        || !jsonToBoundedInt64(o->getProperty("windows_installer_bytes"), kInstallerLimit, bytes))
        return fail("Campos numericos da politica rejeitados");
    // The names bind by position; they must follow the member order of PolicyNumbers.
    const auto [schema, serial, revokes, latest, minimum, issued, expires] = numbers;

    // Mode and revoked serial must agree: "normal" goes with 0, "rollback" with 1 or more, and
    // other modes are refused.
    const bool modeOk = (mode == "normal" && revokes == 0) || (mode == "rollback" && revokes >= 1);
    const bool nameOk =
        versionName.length() >= 1 && versionName.length() <= 48
        && versionName.containsOnly("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz._+-");
    if (schema != 1 || productId != endpoints::productId() || serial < 1 || latest < 1 || minimum < 1
        || latest < minimum || expires <= issued || !nameOk || message.length() > 640 || hasControlCharacter(message)
        || !modeOk)
        return fail("Valores da politica incoerentes");

    const auto before = readUpdateState();
    // An equal serial passes, so the same policy can be fetched at each launch. With 7 stored, 6
    // is refused, 7 is accepted without a write, and 8 is accepted and stored.
    if (serial < before.highestPolicySerial)
        return fail("Politica mais antiga que a ultima aceita (serial " + juce::String(serial) + " < "
                    + juce::String(before.highestPolicySerial) + ")");

    policy.schemaVersion = (int) schema;
    policy.policySerial = (int) serial;
    policy.revokedSerial = (int) revokes;
    policy.latestVersionCode = (int) latest;
    policy.minimumVersionCode = (int) minimum;
    policy.issuedAt = issued;
    policy.expiresAt = expires;
    policy.mode = mode;
    policy.latestVersionName = versionName;
    policy.updateMessage = message;
    // Unusable installer details do not reject the policy. The three fields stay empty, and
    // fetchPolicy then answers optionalUpdate even below the minimum.
    if (isAllowedInstallerUrl(url) && isLowerHexSha256(sha) && bytes > 0)
    {
        policy.installerUrl = url;
        policy.installerSha256 = sha;
        policy.installerBytes = bytes;
    }
    policy.valid = true;

    // The file is rewritten whole, so the state is read first to carry lastInstalledSha256 over.
    // This happens before fetchPolicy looks at the expiry, so an expired policy raises the serial
    // as well.
    auto state = readUpdateState();
    if (serial > state.highestPolicySerial)
    {
        state.highestPolicySerial = serial;
        writeUpdateState(state);
    }
    return true;
}

std::unique_ptr<tavrelplatform::HttpsStream> openUpdateStream(const juce::String& url,
                                                              const tavrelplatform::HttpsStream::Options& options,
                                                              int maxRedirects, HttpsCancelState* cancel)
{
    auto address = url;
    // With maxRedirects 2 there are at most three connections; the answer of the third is returned
    // even if it is another redirect.
    for (int redirects = 0;; ++redirects)
    {
        if (!isAllowedInstallerUrl(address))
            return nullptr;
        auto stream = std::make_unique<tavrelplatform::HttpsStream>(address, options);
        if (!HttpsCancelState::track(cancel, stream.get()))
            return nullptr;
        const bool connected = stream->connect();
        if (!connected || stream->isError())
        {
            HttpsCancelState::untrack(cancel);
            return nullptr;
        }
        const int status = stream->getStatusCode();
        const auto next = stream->getRedirectUrl();
        if (status < 300 || status > 399 || redirects >= maxRedirects || next.isEmpty() || !isAllowedInstallerUrl(next))
            return stream; // still registered: the caller unregisters before closing it
        // The cancel state was given a raw pointer, so it must let go before this stream is
        // destroyed at the end of the pass.
        HttpsCancelState::untrack(cancel);
        address = next;
    }
}

// The return value is the verdict, not policy.valid: an expired policy gives noPolicy although its
// fields are filled and valid is true.
int fetchPolicy(DesktopUpdatePolicy& policy, juce::String& error, int budgetMs)
{
    policy = {};
    error.clear();
    // One end for everything: a server that answers a byte at a time would
    // otherwise hold the start for as long as it likes.
    const double end = juce::Time::getMillisecondCounterHiRes() + budgetMs;
    std::unique_ptr<tavrelplatform::HttpsStream> stream;
    // Only a failure to obtain a stream is retried. Once one is returned, a bad status or body
    // ends the fetch.
    for (int attempt = 0; attempt < 3 && stream == nullptr; ++attempt)
    {
        if (attempt > 0)
            juce::Thread::sleep(350);
        // The pauses count against the budget. If the first of 8000 ms fails after 3000, the
        // second attempt starts near 3350 and gets about 4650 ms.
        const int timeLeft = (int) std::floor(end - juce::Time::getMillisecondCounterHiRes());
        if (timeLeft <= 0)
            break;
        tavrelplatform::HttpsStream::Options options;
        options.connectTimeoutMs = timeLeft;
        options.stallTimeoutMs = timeLeft;
        options.deadlineMs = end;
        stream = openUpdateStream(endpoints::desktopPolicyUrl(), options, 2, nullptr);
    }
    if (stream == nullptr)
    {
        error = "Sem resposta do servidor de atualizacao";
        return noPolicy;
    }
    const int status = stream->getStatusCode();
    // A status of 0 is let through, leaving the decision to the body checks.
    if (status != 0 && status != 200)
    {
        error = "Servidor de atualizacao respondeu " + juce::String(status);
        return noPolicy;
    }
    juce::MemoryBlock body;
    // One byte beyond the limit is requested so that an oversized body shows up as 32769 bytes
    // instead of being cut to an acceptable length.
    stream->readIntoMemoryBlock(body, kDesktopPolicyByteLimit + 1);
    if (stream->limitReached() != tavrelplatform::HttpsStream::LimitReached::none)
    {
        error = "Politica nao chegou dentro do prazo (" + juce::String(body.getSize()) + " bytes em "
                + juce::String(budgetMs) + " ms)";
        return noPolicy;
    }
    if (body.isEmpty() || body.getSize() > (size_t) kDesktopPolicyByteLimit)
    {
        error = "Resposta vazia ou grande demais";
        return noPolicy;
    }
    // The header has to be copied before the reset below destroys the stream.
    const auto dateHeader = stream->getResponseHeaders().getValue("Date", {});
    stream.reset();
    const auto text = tavrel::text::fromOutsideBytes(body.getData(), body.getSize(), body.getSize());
    if (!text)
    {
        error = kResponseNotText;
        return noPolicy;
    }
    if (!parseSignedPolicy(*text, policy, error))
        return noPolicy;

    juce::int64 now = juce::Time::currentTimeMillis() / 1000;
    const auto serverTime = parseDateHeader(dateHeader);
    // A server time above this bound replaces the local clock, so a wrongly set computer does not
    // decide the expiry. Otherwise the local time stands. Both are in seconds, like expiresAt.
    if (serverTime > 1700000000)
        now = serverTime;
    error.clear();
    if (now > policy.expiresAt)
    {
        error = "Politica vencida em " + juce::Time(policy.expiresAt * 1000).toString(true, false);
        return noPolicy;
    }
    // For build 10668, latest 10668 is up to date; latest 10670 is optional with minimum 10660,
    // and can be required with minimum 10669.
    if (policy.latestVersionCode <= TAVRELDAW_VERSION_CODE)
        return upToDate;
    if (policy.minimumVersionCode <= TAVRELDAW_VERSION_CODE)
        return optionalUpdate;
    if (policy.hasInstaller())
    {
        // The digest was stored when this installer was started, yet the build is still below the
        // minimum. Requiring it again would repeat at every launch; an installer with another
        // digest is required as usual.
        if (policy.installerSha256 == readUpdateState().lastInstalledSha256)
        {
            error = "Instalador " + policy.installerSha256.substring(0, 12)
                    + " ja foi executado e a versao continua abaixo do minimo";
            tavrel::logging::logLine("[update] " + error);
            return optionalUpdate;
        }
        return requiredUpdate;
    }
    error = "Abaixo do minimo, mas sem instalador publicado";
    return optionalUpdate;
}
} // namespace TavrelDAWDesktopUpdate
