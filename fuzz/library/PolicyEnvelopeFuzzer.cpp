// Feeds arbitrary bytes to both readers of signed update policies (the
// desktop gate's "update-policy-v1.json" and the start-up check's
// "update-policy-v3.json") and checks what the update gate relies on: nothing
// that this build's keys did not sign is ever accepted, and whatever is
// accepted obeys every rule of its payload and of the anti-replay state.
//
// Signed inputs are signed here, in the process, with the development update
// keys the build configuration made (the private halves stay in the build
// folder), so the payload readers behind the signature are reached. The
// payloads, not their signatures, are what the corpus keeps: it serves any
// build's keys.
//
// The first byte chooses how the rest is used:
//   0: the whole document, as a server or a damaged cache gives it;
//   1: a desktop payload, signed and put in a correct envelope (schema 1);
//   2: a v3 payload, signed and put in a correct envelope (schema 2);
//   3: "<envelope template>\0<payload>": the payload is signed and the
//      template's "@P@", "@S@" and "@K@" become its Base64, the signature's
//      Base64 and the key identifier, so near-valid envelopes are tried
//      around a valid signature.
// The second byte, for the signed forms, chooses one of the three keys.
#include "../support/FuzzSupport.h"
#include "platform/OutsidePath.h"

#include "library/services/DesktopPolicy.h"
#include "library/services/PackDownload.h"
#include "library/services/SignedPolicyEnvelope.h"
#include "library/services/UpdatePolicy.h"
#include "platform/Sha256.h"

#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>

using namespace TavrelDAWServices;
using namespace TavrelDAWDesktopUpdate;

namespace
{
constexpr const char* kName = "policy envelope fuzzer";
constexpr juce::int64 kTrustedTime = 1800000000; // a fixed clock, so every run judges alike
constexpr int kV3ByteLimit = 32768;

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

std::array<EVP_PKEY*, 3> keys {};

EVP_PKEY* loadKey(const juce::File& pem)
{
    FILE* f = std::fopen(pem.getFullPathName().toRawUTF8(), "r");
    if (f == nullptr)
        return nullptr;
    auto* key = PEM_read_PrivateKey(f, nullptr, nullptr, nullptr);
    std::fclose(f);
    return key;
}

// SHA-256 with RSA (PKCS#1 v1.5), as the maker's service signs.
juce::MemoryBlock sign(EVP_PKEY* key, const juce::MemoryBlock& payload)
{
    juce::MemoryBlock signature;
    auto* context = EVP_MD_CTX_new();
    size_t length = 0;
    if (context != nullptr && EVP_DigestSignInit(context, nullptr, EVP_sha256(), nullptr, key) == 1
        && EVP_DigestSign(context, nullptr, &length, static_cast<const unsigned char*>(payload.getData()),
                          payload.getSize())
               == 1)
    {
        signature.setSize(length);
        if (EVP_DigestSign(context, static_cast<unsigned char*>(signature.getData()), &length,
                           static_cast<const unsigned char*>(payload.getData()), payload.getSize())
            != 1)
            signature.reset();
        else
            signature.setSize(length);
    }
    EVP_MD_CTX_free(context);
    return signature;
}

struct Signed
{
    juce::String keyId, payloadBase64, signatureBase64;
};

bool signPayload(int keyIndex, const juce::MemoryBlock& payload, Signed& out)
{
    auto* key = keys[(size_t) keyIndex];
    if (key == nullptr || payload.isEmpty())
        return false;
    const auto signature = sign(key, payload);
    if (signature.isEmpty())
        fail("the development key could not sign");
    out.keyId = updateKeyIds()[keyIndex];
    out.payloadBase64 = juce::Base64::toBase64(payload.getData(), payload.getSize());
    out.signatureBase64 = juce::Base64::toBase64(signature.getData(), signature.getSize());
    return true;
}

juce::String envelopeText(const Signed& s, int schema)
{
    return "{\"schema_version\": " + juce::String(schema) + ", \"algorithm\": \"SHA256withRSA\", \"key_id\": \""
           + s.keyId + "\", \"payload\": \"" + s.payloadBase64 + "\", \"signature\": \"" + s.signatureBase64 + "\"}";
}

bool hasControlCharacter(const juce::String& text)
{
    for (auto p = text.getCharPointer(); !p.isEmpty(); ++p)
        if (*p < 32)
            return true;
    return false;
}

// The desktop reader: what it accepts must obey the payload's rules, raise the
// stored serial to its own, and be accepted again as it stands.
void readDesktop(const juce::String& text, bool signedHere)
{
    DesktopUpdatePolicy policy;
    juce::String error;
    const bool accepted = parseSignedPolicy(text, policy, error);
    if (accepted != policy.valid || (!accepted && error.isEmpty()))
        fail("the desktop reader's answer and its policy disagree");
    if (!accepted)
        return;
    if (!signedHere)
        fail("a desktop policy that this build's keys did not sign was accepted");
    const bool modeOk = (policy.mode == "normal" && policy.revokedSerial == 0)
                        || (policy.mode == "rollback" && policy.revokedSerial >= 1);
    if (policy.schemaVersion != 1 || policy.policySerial < 1 || policy.minimumVersionCode < 1
        || policy.latestVersionCode < policy.minimumVersionCode || policy.expiresAt <= policy.issuedAt || !modeOk
        || policy.latestVersionName.isEmpty() || policy.latestVersionName.length() > 48
        || policy.updateMessage.length() > 640 || hasControlCharacter(policy.updateMessage))
        fail("an accepted desktop policy breaks a payload rule");
    if (policy.installerUrl.isNotEmpty()
        && (!isAllowedInstallerUrl(policy.installerUrl) || !isLowerHexSha256(policy.installerSha256)
            || policy.installerBytes < 1 || policy.installerBytes > 1073741824))
        fail("an accepted desktop policy names an installer the rules refuse");
    if (readUpdateState().highestPolicySerial != policy.policySerial)
        fail("the stored highest serial is not the accepted policy's");
    DesktopUpdatePolicy again;
    if (!parseSignedPolicy(text, again, error) || again.policySerial != policy.policySerial
        || again.installerUrl != policy.installerUrl)
        fail("an accepted desktop policy was refused the second time");
}

// The v3 reader and its anti-replay state: an accepted policy obeys the
// payload's rules, is taken as the first state only when normal, and the
// state written from it reads back as the same policy.
void readV3(const juce::String& text, bool signedHere, const juce::MemoryBlock* payload)
{
    juce::String error;
    auto policy = verifySignedUpdatePolicy(text, error, kV3ByteLimit, kTrustedTime);
    if (policy.valid != error.isEmpty())
        fail("the v3 reader's answer and its error disagree");
    if (!policy.valid)
        return;
    if (!signedHere)
        fail("a v3 policy that this build's keys did not sign was accepted");
    if (payload != nullptr && policy.payloadSha256 != tavrelplatform::sha256Hex(*payload))
        fail("the v3 reader accepted other bytes than the ones signed");
    const bool modeOk = (policy.mode == "normal" && policy.revokesPolicySerial == 0)
                        || (policy.mode == "rollback" && policy.revokesPolicySerial >= 1
                            && policy.revokesPolicySerial < policy.policySerial);
    if (!policy.signatureVerified || policy.schemaVersion != 2 || policy.policySerial < 1 || !modeOk
        || policy.minimumVersionCode < 1 || policy.latestVersionCode < policy.minimumVersionCode
        || policy.issuedAt > kTrustedTime + 86400 || policy.expiresAt <= kTrustedTime
        || policy.expiresAt - policy.issuedAt > 15552000 || !isLowerHexSha256(policy.catalogSha256)
        || !isSafeVersionName(policy.latestVersionName) || !isSafeCatalogText(policy.updateMessage)
        || !isAllowedUpdateLink(policy.storeLink))
        fail("an accepted v3 policy breaks a payload rule");

    // No state yet: only a normal policy received live may start it.
    const auto copy = policy;
    const bool first = policy.acceptUpdatePolicy(true, error);
    if (first != (copy.mode == "normal"))
        fail("the first state was started by a policy the rules refuse, or a normal one was refused");
    if (!first)
        return;
    std::lock_guard<std::mutex> lock(updatePolicyStateLock());
    const auto state = readUpdatePolicyState();
    if (!state.valid || state.policySerial != copy.policySerial || state.payloadSha256 != copy.payloadSha256
        || state.catalogSha256 != copy.catalogSha256 || state.minimumVersionCode != copy.minimumVersionCode
        || state.trustedTimeEpoch != kTrustedTime)
        fail("the anti-replay state does not read back as the accepted policy");
}

void readV3Again(const juce::String& text)
{
    // The same policy from the cache: same serial, same bytes, accepted.
    juce::String error;
    auto policy = verifySignedUpdatePolicy(text, error, kV3ByteLimit, kTrustedTime);
    if (policy.valid && policy.mode == "normal" && !policy.acceptUpdatePolicy(false, error))
        fail("the cached copy of the accepted policy was refused");
}

void forgetState()
{
    updateStateFile().deleteFile();
    updatePolicyStateFile().deleteFile();
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrelfuzz::makeRunFolder("policy-fuzz");
    const juce::File keyFolder(TAVREL_UPDATE_KEYS_DIR);
    const auto ids = updateKeyIds();
    for (int i = 0; i < 3 && i < ids.size(); ++i)
        keys[(size_t) i] = loadKey(tavrel::paths::plainChild(keyFolder, ids[i] + ".pem"));
    if (keys[0] == nullptr)
        std::fprintf(stderr, "%s: no development keys in %s; only unsigned documents are tried\n", kName,
                     TAVREL_UPDATE_KEYS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const int mode = data[0] % 4;
    const int keyIndex = data[1] % 3;
    forgetState();

    if (mode == 0)
    {
        if (const auto text = tavrelfuzz::textOf(data + 1, size - 1))
        {
            readDesktop(*text, false);
            readV3(*text, false, nullptr);
        }
        forgetState();
        return 0;
    }

    const auto* rest = data + 2;
    const size_t n = size - 2;
    if (mode == 1 || mode == 2)
    {
        const juce::MemoryBlock payload(rest, n);
        Signed s;
        if (!signPayload(keyIndex, payload, s))
            return 0;
        const auto text = envelopeText(s, mode);
        if (mode == 1)
            readDesktop(text, true);
        else
        {
            readV3(text, true, &payload);
            readV3Again(text);
        }
        forgetState();
        return 0;
    }

    const auto* split = static_cast<const uint8_t*>(std::memchr(rest, 0, n));
    if (split == nullptr)
        return 0;
    const auto templateText = tavrelfuzz::textOf(rest, (size_t) (split - rest));
    const juce::MemoryBlock payload(split + 1, n - (size_t) (split - rest) - 1);
    Signed s;
    if (!templateText || !signPayload(keyIndex, payload, s))
        return 0;
    const auto text = templateText->replace("@P@", s.payloadBase64)
                          .replace("@S@", s.signatureBase64)
                          .replace("@K@", s.keyId);
    readDesktop(text, true);
    forgetState();
    readV3(text, true, &payload);
    forgetState();
    return 0;
}
