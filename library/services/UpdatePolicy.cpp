/*
 * Fetches the signed Android update policy, checks it and decides whether it may follow the one
 * accepted before. The text passes envelope, signature and field checks, then a comparison with a
 * small state file holding the last accepted serial, version floor, hashes and time. A live policy
 * may create or advance that state, while a cached one must match it. One mutex guards the state,
 * and the read and write helpers leave locking to their callers. When neither live address yields
 * an accepted policy, the saved copy is tried.
 */
#include "library/services/UpdatePolicy.h"

#include "library/services/PackDownload.h"
#include "library/services/ServiceEndpoints.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/StateFiles.h"
#include "platform/BoundedJson.h"
#include "platform/Sha256.h"

#include <cmath>

namespace TavrelDAWServices
{
namespace
{
// Lower bound for the time stored in the state file, applied on both reading and writing. A clock
// reset to 1970 therefore cannot produce a valid record.
constexpr juce::int64 kEarliestTrustedTime = 1577836800; // 1 January 2020
constexpr int kPolicyV3ByteLimit = 32768;

// The device's own clock, used when no server time is given and as one input to the time for a
// cached policy.
juce::int64 nowSeconds()
{
    return juce::Time::currentTimeMillis() / 1000;
}

// Leaves the time out on purpose: the stored time may move forward while the policy stays the
// same.
bool sameContent(const UpdatePolicyState& s, const AndroidUpdatePolicy& p)
{
    return s.policySerial == p.policySerial && s.minimumVersionCode == p.minimumVersionCode
           && s.payloadSha256 == p.payloadSha256 && s.catalogSha256 == p.catalogSha256;
}
} // namespace

// Held across a whole read, compare and write, so two checks cannot both judge against the same
// old state. It is not recursive: code that holds it must not call acceptUpdatePolicy, which locks
// it itself.
std::mutex& updatePolicyStateLock()
{
    static std::mutex lock;
    return lock;
}

juce::String AndroidUpdatePolicy::defaultStoreLink()
{
    return endpoints::storePageUrl();
}

// Uppercase digits fail, so callers that accept either case convert to lowercase first.
bool isLowerHexSha256(const juce::String& text)
{
    return text.length() == 64 && text.containsOnly("0123456789abcdef");
}

bool isSafeVersionName(const juce::String& text)
{
    return text.length() >= 1 && text.length() <= 48
           && text.containsOnly("0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ+-._");
}

// Refuses control characters, line breaks included, as well as zero-width and text-direction
// characters that could hide or reorder what the user reads. Empty text passes.
bool isSafeCatalogText(const juce::String& text)
{
    if (text.length() > 640)
        return false;
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
    {
        const auto c = (juce::uint32) *p;
        if ((c >= 0x01 && c <= 0x1f) || c == 0x7f || c == 0x061c || (c >= 0x200b && c <= 0x200f)
            || (c >= 0x202a && c <= 0x202e) || (c >= 0x2060 && c <= 0x206f) || c == 0xfeff)
            return false;
    }
    return true;
}

bool isSignedApkUrl(const juce::String& text)
{
    const auto prefix = "https://" + endpoints::serviceHost() + "/app/android/TavrelDAW-";
    const juce::String suffix = "-signed.apk";
    if (!text.startsWith(prefix) || text.length() > 320 || !text.endsWith(suffix))
        return false;
    if (text.containsAnyOf("?#\r\n"))
        return false;
    // The prefix ends and the suffix begins with a hyphen, so "TavrelDAW-signed.apk" satisfies
    // both tests by sharing it. This check keeps the substring range below from running backwards.
    if (text.length() < prefix.length() + suffix.length())
        return false;
    const auto middle = text.substring(prefix.length(), text.length() - suffix.length());
    // The allowed set has no slash or percent sign, so the middle part cannot add a folder to the
    // path. An empty middle fails too.
    return isSafeVersionName(middle);
}

juce::File updatePolicyStateFile()
{
    return statefiles::servicesFolder().getChildFile("android-update-policy-state.json");
}

// Returns a default state, whose valid flag the callers test, for any problem: no file, bad JSON,
// a wrong member count, a number out of range or a malformed hash. The caller holds
// updatePolicyStateLock.
UpdatePolicyState readUpdatePolicyState()
{
    const auto text = statefiles::readSmallText(updatePolicyStateFile(), 4096);
    juce::var root;
    if (text.isEmpty() || tavrel::json::parse(text, root).failed())
        return {};
    const int members = jsonMemberCount(root);
    if (members != 5 && members != 6)
        return {};
    auto* o = root.getDynamicObject();
    juce::int64 schema = 0, serial = 0, minimum = 0, trusted = 0;
    if (!jsonToBoundedInt64(o->getProperty("schema_version"), kWholeNumberLimit, schema)
        || !jsonToBoundedInt64(o->getProperty("policy_serial"), kWholeNumberLimit, serial)
        || !jsonToBoundedInt64(o->getProperty("minimum_version_code"), kWholeNumberLimit, minimum)
        || !jsonToBoundedInt64(o->getProperty("trusted_time_epoch"), kUnixTimeLimit, trusted))
        return {};
    UpdatePolicyState s;
    s.schemaVersion = (int) schema;
    s.policySerial = (int) serial;
    s.minimumVersionCode = (int) minimum;
    s.trustedTimeEpoch = trusted;
    s.payloadSha256 = jsonText(root, "payload_sha256").toLowerCase();
    const bool hasCatalog = o->hasProperty("catalog_sha256");
    if (hasCatalog)
        s.catalogSha256 = jsonText(root, "catalog_sha256").toLowerCase();
    // Two layouts are read: schema 1 has five members and no catalogue hash, schema 2 has six with
    // one. The member count is tied to the schema, so an extra or missing field voids the record.
    const bool schemaOk = (schema == 1 && members == 5 && !hasCatalog)
                          || (schema == 2 && members == 6 && isLowerHexSha256(s.catalogSha256));
    if (!schemaOk || serial < 1 || minimum < 1 || trusted < kEarliestTrustedTime || !isLowerHexSha256(s.payloadSha256))
        return {};
    s.valid = true;
    return s;
}

// Stores the policy as the new reference, always in the schema 2 layout. It repeats the conditions
// that the reader applies, so a record that could not be read back is not written. The caller
// holds updatePolicyStateLock.
bool writeUpdatePolicyState(const AndroidUpdatePolicy& p)
{
    if (!p.signatureVerified || !p.valid || p.policySerial < 1 || p.minimumVersionCode < 1
        || p.trustedTime < kEarliestTrustedTime || !isLowerHexSha256(p.payloadSha256)
        || !isLowerHexSha256(p.catalogSha256))
        return false;
    auto* o = new juce::DynamicObject();
    // The var takes a counted reference to the object at once, so the early return below frees it.
    juce::var root(o);
    o->setProperty("schema_version", 2);
    o->setProperty("policy_serial", p.policySerial);
    o->setProperty("minimum_version_code", p.minimumVersionCode);
    o->setProperty("trusted_time_epoch", p.trustedTime);
    o->setProperty("payload_sha256", p.payloadSha256);
    o->setProperty("catalog_sha256", p.catalogSha256);
    const auto folder = statefiles::servicesFolder();
    if (!folder.isDirectory() && !folder.createDirectory())
        return false;
    return statefiles::replaceTextDurably(updatePolicyStateFile(), juce::JSON::toString(root, true));
}

// Judges the text alone, without looking at the stored state; acceptUpdatePolicy does that
// afterwards. A failure returns a default policy and puts the reason in error. A trustedTime of
// zero or less means the device clock is used.
AndroidUpdatePolicy verifySignedUpdatePolicy(const juce::String& text, juce::String& error, int byteLimit,
                                             juce::int64 trustedTime)
{
    error.clear();
    const auto fail = [&error](const char* reason) {
        error = reason;
        return AndroidUpdatePolicy {};
    };
    if (text.isEmpty() || byteLimit <= 0 || text.getNumBytesAsUTF8() > (size_t) byteLimit)
        return fail("Politica vazia ou grande demais");
    juce::var root;
    const auto parsed = tavrel::json::parse(text, root);
    if (parsed.failed())
    {
        error = "JSON invalido: " + parsed.getErrorMessage();
        return {};
    }
    SignedPolicyEnvelope envelope;
    juce::MemoryBlock payload, signature;
    switch (checkEnvelope(root, 2, envelope, payload, signature))
    {
        case EnvelopeCheck::shape: return fail("Envelope assinado invalido");
        case EnvelopeCheck::header: return fail("Algoritmo, chave ou Base64 da politica rejeitados");
        case EnvelopeCheck::base64: return fail("Payload Base64 invalido");
        case EnvelopeCheck::ok: break;
    }
    // The signature is checked before the decoded payload is parsed, so no field is read from a
    // payload that nobody signed.
    if (!verifyPolicySignatureByKeyId(envelope.payload, envelope.signature, envelope.keyId))
        return fail("Assinatura criptografica da politica invalida");

    juce::var body;
    // Thirteen is the seven numbers plus the six texts read below; a payload with an unknown extra
    // field is refused.
    if (!parsePayloadJson(payload, body) || jsonMemberCount(body) != 13)
        return fail("Payload JSON assinado invalido");
    PolicyNumbers numbers;
    if (!readPolicyNumbers(body, numbers))
        return fail("Numeros do payload assinado invalidos");
    // The names bind by position, so they must follow the member order of PolicyNumbers;
    // reordering one side could swap values without a compile error.
    const auto [schema, serial, revokes, latest, minimum, issued, expires] = numbers;

    AndroidUpdatePolicy p;
    p.schemaVersion = (int) schema;
    p.policySerial = (int) serial;
    p.revokesPolicySerial = (int) revokes;
    p.latestVersionCode = (int) latest;
    p.minimumVersionCode = (int) minimum;
    p.issuedAt = issued;
    p.expiresAt = expires;
    p.latestVersionName = jsonText(body, "latest_version_name");
    p.updateMessage = jsonText(body, "update_message");
    p.storeLink = jsonText(body, "play_store_url");
    p.mode = jsonText(body, "mode");
    p.catalogSha256 = jsonText(body, "catalog_sha256").toLowerCase();
    const auto packageId = jsonText(body, "package_id");
    p.payloadSha256 = tavrelplatform::sha256Hex(payload);
    const juce::int64 t = trustedTime > 0 ? trustedTime : nowSeconds();

    // A normal policy revokes nothing. A rollback names an earlier serial: serial 8 may revoke 7
    // but not 8. Whether 7 is really the current one is checked in acceptUpdatePolicy.
    const bool modeOk =
        (p.mode == "normal" && revokes == 0) || (p.mode == "rollback" && revokes >= 1 && revokes < serial);
    // The issue time may be up to one day (86400 s) ahead of t, which tolerates clock differences.
    // The policy must expire after t, and its whole life may not exceed 180 days (15552000 s).
    const bool rulesOk = schema == 2 && serial >= 1 && modeOk && minimum >= 1 && latest >= minimum
                         && issued <= t + 86400 && expires > t && expires > issued && expires - issued <= 15552000
                         && isSafeVersionName(p.latestVersionName) && isSafeCatalogText(p.updateMessage)
                         && isAllowedUpdateLink(p.storeLink) && isLowerHexSha256(p.catalogSha256)
                         && packageId == endpoints::androidPackageId();
    if (!rulesOk)
        return fail("Campos do payload assinado rejeitados");
    p.signatureVerified = true;
    p.valid = true;
    // Keeps the time used for the judgement; acceptUpdatePolicy compares it with the stored time
    // and may store it.
    p.trustedTime = t;
    return p;
}

// Compares a verified policy with the stored state and, when live, records the advance. Any
// refusal also clears valid, so a caller may test either the return value or that flag.
bool AndroidUpdatePolicy::acceptUpdatePolicy(bool live, juce::String& error)
{
    std::lock_guard<std::mutex> g(updatePolicyStateLock());
    const auto refuse = [this, &error](const char* reason) {
        error = reason;
        valid = false;
        return false;
    };
    if (!valid || !signatureVerified)
        return refuse("Politica sem assinatura verificada");
    const auto s = readUpdatePolicyState();
    if (!s.valid)
    {
        // With no usable record, a cached policy cannot start one. The message tells a file that
        // exists but cannot be read from a first run.
        if (!live)
            return refuse(updatePolicyStateFile().exists() ? "Estado anti-replay da politica esta corrompido"
                                                           : "Primeira politica precisa ser normal e recebida ao vivo");
        if (mode != "normal" || revokesPolicySerial != 0)
            return refuse("Primeira politica precisa ser normal e recebida ao vivo");
        if (!writeUpdatePolicyState(*this))
            return refuse("Nao foi possivel persistir o contador anti-replay");
        return true;
    }
    // An equal time passes. A cached policy skips this test, as its time is already raised to at
    // least the stored one.
    if (live && trustedTime < s.trustedTimeEpoch)
        return refuse("Relogio HTTPS regrediu em relacao ao estado confiavel");
    if (policySerial < s.policySerial)
        return refuse("Replay de uma politica antiga rejeitado");
    if (policySerial == s.policySerial)
    {
        // One serial stands for one content: the same number with another payload, floor or
        // catalogue hash is refused.
        if (payloadSha256 != s.payloadSha256 || minimumVersionCode != s.minimumVersionCode
            || catalogSha256 != s.catalogSha256)
            return refuse("Serial reutilizado com payload diferente");
        // The same policy seen again live is written just to move the stored time forward; an
        // equal time costs no write.
        if (live && trustedTime > s.trustedTimeEpoch && !writeUpdatePolicyState(*this))
            return refuse("Nao foi possivel atualizar o relogio confiavel");
        return true;
    }
    if (!live)
        return refuse("Cache tentou avancar o contador anti-replay");
    if (mode == "normal")
    {
        // With serial 7 and floor 120 stored, a normal serial 8 needs a floor of 120 or more.
        if (revokesPolicySerial != 0 || minimumVersionCode < s.minimumVersionCode)
            return refuse("Reducao de piso exige politica rollback explicita");
    }
    else if (mode == "rollback")
    {
        // From that same state, a rollback with serial 8 must revoke exactly 7 and have a floor
        // below 120. A rollback that keeps or raises the floor is refused.
        if (revokesPolicySerial != s.policySerial || minimumVersionCode >= s.minimumVersionCode)
            return refuse("Rollback nao revoga exatamente o estado atual");
    }
    else
        return refuse("Modo de politica desconhecido");
    // The state must be on disk before the policy counts as accepted; otherwise a restart could
    // forget the advance and take the older serial again.
    if (!writeUpdatePolicyState(*this))
        return refuse("Nao foi possivel persistir o contador anti-replay");
    return true;
}

UpdatePolicyCheck fetchUpdatePolicy(int budgetMs, HttpsCancelState* cancelState)
{
    UpdatePolicyCheck check;
    // Status 0 is an accepted live policy, 1 means no HTTP response was judged, 2 a status outside
    // 200-299, and 3 a successful response whose content was refused.
    check.updateStatus = 1;
    // One deadline covers both attempts, so the second gets what the first left over. The budget
    // is raised to at least 250 ms.
    const double deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax(budgetMs, 250);
    const auto first = endpoints::updatePolicyUrl();
    for (const auto& address : { first, first + "?retry=1" })
    {
        const int timeLeft = (int) std::floor(deadline - juce::Time::getMillisecondCounterHiRes());
        if (timeLeft <= 0)
            break;
        const auto response = httpsGetJson(address, kPolicyV3ByteLimit, timeLeft, deadline, cancelState);
        if (response.error.isNotEmpty())
        {
            check.updateError = address + ": " + response.error;
            // A transport error records its text but leaves the status as it was.
            continue;
        }
        const bool success = response.status >= 200 && response.status <= 299;
        juce::String reason;
        AndroidUpdatePolicy policy;
        if (!success)
            reason = response.status >= 300 && response.status <= 399 ? "Redirecionamento HTTPS recusado"
                                                                      : "Resposta HTTP sem sucesso";
        else if (response.date <= 0)
            reason = "Resposta HTTPS sem cabecalho Date confiavel";
        else if (response.body.getNumBytesAsUTF8() > (size_t) kPolicyV3ByteLimit)
            reason = "Politica excedeu tamanho ou prazo";
        else
        {
            policy = verifySignedUpdatePolicy(response.body, reason, kPolicyV3ByteLimit, response.date);
            // The return value is not needed here: a refusal clears policy.valid, which the test
            // below reads, and fills reason.
            if (policy.valid)
                policy.acceptUpdatePolicy(true, reason);
        }
        if (policy.valid)
        {
            check.updatePolicy = policy;
            check.updateLive = true;
            check.updateStatus = 0;
            std::lock_guard<std::mutex> g(updatePolicyStateLock());
            // acceptUpdatePolicy has released the lock, so another check may have advanced the
            // state since. The body is cached only if it still matches, because a cached policy
            // that differs from the state would be refused later.
            const auto state = readUpdatePolicyState();
            if (state.valid && sameContent(state, policy))
                cacheUpdatePolicy(response.body);
            return check;
        }
        // The higher status wins whatever the order: a 500 followed by a rejected 200 gives 3, and
        // so does the reverse.
        check.updateStatus = juce::jmax(check.updateStatus, success ? 3 : 2);
        check.updateError = address + " / HTTP " + juce::String(response.status) + ": " + reason;
    }

    const auto folder = statefiles::servicesFolder();
    if (isCacheFresh(folder.getChildFile("android-update-policy-cache.time"), 7))
    {
        juce::int64 t = nowSeconds();
        {
            std::lock_guard<std::mutex> g(updatePolicyStateLock());
            const auto state = readUpdatePolicyState();
            // Taking the later of the two times means that setting the device clock back does not
            // revive a cached policy that had expired by the stored time.
            if (state.valid)
                t = juce::jmax(t, state.trustedTimeEpoch);
        }
        const auto text =
            statefiles::readSmallText(folder.getChildFile("android-update-policy-cache.json"), kPolicyV3ByteLimit + 1);
        juce::String ignored;
        auto policy = verifySignedUpdatePolicy(text, ignored, kPolicyV3ByteLimit, t);
        // The saved text gets the full signature and field checks again, and must then match the
        // stored serial and hashes. Success sets updateFromCache but leaves updateStatus and
        // updateError describing the failed live attempts.
        if (policy.valid && policy.acceptUpdatePolicy(false, ignored))
        {
            check.updatePolicy = policy;
            check.updateFromCache = true;
        }
    }
    return check;
}
} // namespace TavrelDAWServices
