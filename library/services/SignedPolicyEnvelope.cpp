/*
 * Reads a signed policy envelope and verifies its signature. checkEnvelope tests the member count,
 * then the header fields, then the decoded sizes, and hands out the payload and signature bytes.
 * verifyPolicySignature checks those bytes against a key, and parsePayloadJson with
 * readPolicyNumbers turns the payload into values. checkEnvelope does not verify the signature
 * itself, so its ok alone does not make a payload trustworthy; the caller must verify before using
 * the values.
 */
#include "library/services/SignedPolicyEnvelope.h"

#include "platform/BoundedJson.h"
#include "platform/OutsideText.h"
#include "platform/RsaSignature.h"

#include <cmath>

namespace TavrelDAWServices
{
bool jsonToBoundedInt64(const juce::var& value, juce::int64 limit, juce::int64& result)
{
    if (value.isBool() || !(value.isInt() || value.isInt64() || value.isDouble()))
        return false;
    if (value.isDouble())
    {
        const double d = (double) value;
        // With the range checked first, the cast below is well defined. 12.0 gives 12, while 12.5
        // is refused because its floor is 12.
        if (std::isnan(d) || d < 0.0 || d > (double) limit || std::floor(d) != d)
            return false;
        result = (juce::int64) d;
        return true;
    }
    const auto n = (juce::int64) value;
    if (n < 0 || n > limit)
        return false;
    result = n;
    return true;
}

int jsonMemberCount(const juce::var& value)
{
    if (value.isArray())
        return -1;
    auto* object = value.getDynamicObject();
    // An empty object gives 0, which stays distinct from the -1 of a value that is no object.
    return object != nullptr ? object->getProperties().size() : -1;
}

juce::String jsonText(const juce::var& object, const char* name)
{
    // The member's type is not checked: a number reads as its digits.
    if (auto* o = object.getDynamicObject())
        return o->getProperty(name).toString().trim();
    return {};
}

bool readPolicyNumbers(const juce::var& payload, PolicyNumbers& n)
{
    const auto number = [&payload](const char* name, juce::int64 limit, juce::int64& out) {
        auto* o = payload.getDynamicObject();
        return o != nullptr && jsonToBoundedInt64(o->getProperty(name), limit, out);
    };
    // Stops at the first bad number, so on false the earlier fields are already filled. Each value
    // is bounded alone; how they relate, such as minimum against latest, is not compared here.
    return number("schema_version", kWholeNumberLimit, n.schema) && number("policy_serial", kWholeNumberLimit, n.serial)
           && number("revokes_policy_serial", kWholeNumberLimit, n.revokes)
           && number("latest_version_code", kWholeNumberLimit, n.latest)
           && number("minimum_version_code", kWholeNumberLimit, n.minimum)
           && number("issued_at", kUnixTimeLimit, n.issued) && number("expires_at", kUnixTimeLimit, n.expires);
}

bool parsePayloadJson(const juce::MemoryBlock& payload, juce::var& body)
{
    // The payload's own size is passed as the limit, so this step sets no cap; kMaxPayloadBytes is
    // enforced when the envelope is decoded.
    const auto text = tavrel::text::fromOutsideBytes(payload.getData(), payload.getSize(), payload.getSize());
    return text && !tavrel::json::parse(*text, body).failed();
}

bool isBase64Alphabet(const juce::String& text)
{
    // An empty text passes, and so does a misplaced "="; callers test the length and the decoder
    // judges the padding.
    return text.containsOnly("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=");
}

bool decodeBase64(const juce::String& text, juce::MemoryBlock& out)
{
    out.reset();
    juce::MemoryOutputStream stream(out, false);
    const bool ok = juce::Base64::convertFromBase64(stream, text);
    stream.flush();
    // The stream may reserve more than it wrote. The block must end at the last decoded byte,
    // since callers compare its size exactly and the signature covers every byte. On failure it
    // may hold a partial result.
    out.setSize(stream.getDataSize());
    return ok;
}

EnvelopeCheck checkEnvelope(const juce::var& root, juce::int64 schema, SignedPolicyEnvelope& envelope,
                            juce::MemoryBlock& payload, juce::MemoryBlock& signature)
{
    payload.reset();
    signature.reset();
    envelope = {};
    // A count of five also proves that root is an object, which the getDynamicObject() call below
    // relies on. As the header check needs all five named members, no unknown one can be present.
    if (jsonMemberCount(root) != 5)
        return EnvelopeCheck::shape;
    envelope.algorithm = jsonText(root, "algorithm");
    envelope.keyId = jsonText(root, "key_id");
    envelope.payload = jsonText(root, "payload");
    envelope.signature = jsonText(root, "signature");
    juce::int64 version = 0;
    envelope.schemaVersion =
        jsonToBoundedInt64(root.getDynamicObject()->getProperty("schema_version"), 1000000000, version) ? version : -1;

    const auto& p = envelope.payload;
    const bool headerOk = envelope.schemaVersion == schema && envelope.algorithm == "SHA256withRSA"
                          && updatePublicKey(envelope.keyId).isNotEmpty() && p.isNotEmpty()
                          && p.length() <= kMaxPayloadBase64Chars && p.length() % 4 == 0 && isBase64Alphabet(p)
                          && envelope.signature.length() == kSignatureBase64Chars
                          && isBase64Alphabet(envelope.signature);
    if (!headerOk)
        return EnvelopeCheck::header;
    // Text length alone does not bound the payload: 49152 characters can decode to 36864 bytes,
    // above the 24576 allowed. A signature of 512 characters gives 384 bytes only without padding.
    if (!decodeBase64(p, payload) || payload.getSize() < 1 || payload.getSize() > (size_t) kMaxPayloadBytes
        || !decodeBase64(envelope.signature, signature) || signature.getSize() != (size_t) kSignatureBytes)
    {
        // Drops partly decoded bytes, so both blocks are empty on every result but ok.
        payload.reset();
        signature.reset();
        return EnvelopeCheck::base64;
    }
    return EnvelopeCheck::ok;
}

bool verifyPolicySignature(const juce::MemoryBlock& payload, const juce::MemoryBlock& signature,
                           const juce::String& keyBase64, juce::String& error)
{
    error.clear();
    juce::MemoryBlock key;
    if (!decodeBase64(keyBase64, key))
    {
        error = "Chave publica de atualizacao invalida";
        return false;
    }
    // The signature covers the decoded payload bytes, not their Base64 text.
    switch (tavrelplatform::verifyRsaSha256(key.getData(), key.getSize(), payload.getData(), payload.getSize(),
                                            signature.getData(), signature.getSize()))
    {
        case tavrelplatform::SignatureCheck::valid: return true;
        case tavrelplatform::SignatureCheck::keyNotDecodable:
            error = "Nao foi possivel decodificar a chave de atualizacao";
            return false;
        case tavrelplatform::SignatureCheck::keyNotImportable:
            error = "Nao foi possivel importar a chave de atualizacao";
            return false;
        case tavrelplatform::SignatureCheck::signatureInvalid: break;
    }
    error = "Assinatura da politica de atualizacao invalida";
    return false;
}

bool verifyPolicySignatureByKeyId(const juce::String& payloadBase64, const juce::String& signatureBase64,
                                  const juce::String& keyId)
{
    const auto key = updatePublicKey(keyId);
    if (key.isEmpty())
        return false;
    // Takes texts that need not have passed checkEnvelope, so the size limits are applied again
    // here, before anything is decoded.
    if (payloadBase64.isEmpty() || payloadBase64.length() > kMaxPayloadBase64Chars
        || signatureBase64.length() != kSignatureBase64Chars)
        return false;
    juce::MemoryBlock payload, signature;
    if (!decodeBase64(payloadBase64, payload) || payload.getSize() < 1 || payload.getSize() > (size_t) kMaxPayloadBytes
        || !decodeBase64(signatureBase64, signature) || signature.getSize() != (size_t) kSignatureBytes)
        return false;
    juce::String ignored;
    return verifyPolicySignature(payload, signature, key, ignored);
}
} // namespace TavrelDAWServices
