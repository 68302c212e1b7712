#pragma once

#include <juce_core/juce_core.h>

// The signed JSON envelope in which the maker's service publishes its update
// policies, and the signature check that releases a payload. A policy is
// trusted only when the envelope is well formed and its payload carries a
// valid RSA-3072 / SHA-256 signature made with one of the three update keys of
// this build; the keys are constants of the build (nothing adds, replaces or
// revokes one at run time).
// Thread: any; nothing here keeps state between calls.
namespace TavrelDAWServices
{
// The five members of an envelope, read as the rules below require.
struct SignedPolicyEnvelope
{
    juce::String algorithm, keyId, payload, signature; // trimmed texts
    juce::int64 schemaVersion = -1;                    // -1 when not a bounded whole number
};

// The envelope's limits.
constexpr int kMaxPayloadBase64Chars = 49152;
constexpr int kMaxPayloadBytes = 24576;
constexpr int kSignatureBase64Chars = 512;
constexpr int kSignatureBytes = 384;
// The bounds of the whole numbers in policies, manifests and state files.
constexpr juce::int64 kWholeNumberLimit = 1000000000;
constexpr juce::int64 kUnixTimeLimit = 4102444800; // 1 January 2100

// A JSON number (integer or floating) that is not negative, at most limit and
// has no fractional part; booleans, strings, null, arrays, objects and absent
// members are refused.
bool jsonToBoundedInt64(const juce::var& value, juce::int64 limit, juce::int64& result);

// The number of distinct members of a JSON object (a repeated name counts
// once, the later value winning); -1 when the value is not an object.
int jsonMemberCount(const juce::var& value);
// A member as trimmed text (absent: empty).
juce::String jsonText(const juce::var& object, const char* name);

// The whole numbers every update policy's payload carries, read within their
// bounds (versions and serials up to kWholeNumberLimit, times up to
// kUnixTimeLimit).
struct PolicyNumbers
{
    juce::int64 schema = 0, serial = 0, revokes = 0, latest = 0, minimum = 0, issued = 0, expires = 0;
};
// False when one of them is absent, not a whole number or out of its bound.
bool readPolicyNumbers(const juce::var& payload, PolicyNumbers& numbers);
// The signed payload's bytes parsed as UTF-8 JSON; false when they are not JSON.
bool parsePayloadJson(const juce::MemoryBlock& payload, juce::var& body);

// Every character is one of the standard Base64 alphabet with "=".
bool isBase64Alphabet(const juce::String& text);
// The framework's Base64 decoder (groups of four, "=" only third or fourth).
bool decodeBase64(const juce::String& text, juce::MemoryBlock& out);

// Steps of the envelope check that fail as one case each.
enum class EnvelopeCheck
{
    ok,
    shape,  // not an object of exactly five distinct members
    header, // schema version, algorithm, key identifier, Base64 lengths or alphabet
    base64  // the payload or the signature does not decode to the allowed sizes
};

// Reads and checks an envelope whose "schema_version" must equal schema; on
// ok the decoded payload and signature bytes are filled.
EnvelopeCheck checkEnvelope(const juce::var& root, juce::int64 schema, SignedPolicyEnvelope& envelope,
                            juce::MemoryBlock& payload, juce::MemoryBlock& signature);

// The Base64 text of the update key of that identifier (exact comparison);
// empty when the identifier is not in the table.
juce::String updatePublicKey(const juce::String& keyId);
// The three identifiers, in table order.
juce::StringArray updateKeyIds();

// True when the signature is valid for the payload under the key (the Base64
// text of a DER SubjectPublicKeyInfo); otherwise false with the reason in error.
bool verifyPolicySignature(const juce::MemoryBlock& payload, const juce::MemoryBlock& signature,
                           const juce::String& keyBase64, juce::String& error);

// The same from the envelope's Base64 texts and key identifier; no reason.
bool verifyPolicySignatureByKeyId(const juce::String& payloadBase64, const juce::String& signatureBase64,
                                  const juce::String& keyId);
} // namespace TavrelDAWServices
