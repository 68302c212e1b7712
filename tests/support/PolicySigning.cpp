/*
 * Makes signed envelopes by running the openssl command on PEM key files, passing data and results
 * through files written beside the key. envelopeText serialises what envelope builds; envelope
 * turns the payload into bytes, has sign run openssl over them and encodes both with base64.
 * Failures come back as empty or false values.
 */
#include "support/PolicySigning.h"

#include "support/LocalHttpsService.h"

#ifndef TAVREL_UPDATE_KEYS_DIR
#define TAVREL_UPDATE_KEYS_DIR ""
#endif

namespace tavreltest::signing
{
juce::File developmentKey(const juce::String& keyId)
{
    const juce::String dir(TAVREL_UPDATE_KEYS_DIR);
    if (dir.isEmpty())
        return {};
    return juce::File(dir).getChildFile(keyId + ".pem");
}

// Looks for one key file only, so the presence of other identifiers is not checked.
bool haveDevelopmentKeys()
{
    return developmentKey("tavreldaw-update-2026-01").existsAsFile();
}

bool makeRsaKey(const juce::File& pem, int bits)
{
    return runTool({ "openssl", "genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:" + juce::String(bits),
                     "-out", pem.getFullPathName() })
           == 0;
}

juce::String publicKeyBase64(const juce::File& pem)
{
    // A key "test.pem" leaves "test.pub.der" beside it, which stays after the call.
    const auto der = pem.getSiblingFile(pem.getFileNameWithoutExtension() + ".pub.der");
    if (runTool({ "openssl", "pkey", "-in", pem.getFullPathName(), "-pubout", "-outform", "DER", "-out",
                  der.getFullPathName() })
        != 0)
        return {};
    juce::MemoryBlock bytes;
    der.loadFileAsData(bytes);
    return base64(bytes);
}

juce::MemoryBlock sign(const juce::File& pem, const juce::MemoryBlock& data)
{
    // The random number keeps signings that share a key folder from overwriting each other's input
    // and output.
    const auto input = pem.getSiblingFile("to-sign-" + juce::String(juce::Random::getSystemRandom().nextInt64()));
    const auto output = input.withFileExtension("sig");
    input.replaceWithData(data.getData(), data.getSize());
    juce::MemoryBlock signature;
    if (runTool({ "openssl", "dgst", "-sha256", "-sign", pem.getFullPathName(), "-out", output.getFullPathName(),
                  input.getFullPathName() })
        == 0)
        output.loadFileAsData(signature);
    // Both files go whether or not openssl succeeded; the signature is already in memory, or empty
    // after a failure.
    input.deleteFile();
    output.deleteFile();
    return signature;
}

juce::String base64(const juce::MemoryBlock& data)
{
    return juce::Base64::toBase64(data.getData(), data.getSize());
}

juce::MemoryBlock bytesOf(const juce::String& text)
{
    // The byte count leaves out the terminating null, which would otherwise be signed too.
    return juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::var envelope(const juce::String& payloadText, const juce::String& keyId, const juce::File& pem, int schema)
{
    // One block is both encoded and signed, so the signature covers exactly what decoding the
    // payload member gives.
    const auto payload = bytesOf(payloadText);
    auto* o = new juce::DynamicObject();
    juce::var root(o);
    o->setProperty("schema_version", schema);
    o->setProperty("algorithm", "SHA256withRSA");
    o->setProperty("key_id", keyId);
    o->setProperty("payload", base64(payload));
    o->setProperty("signature", base64(sign(pem, payload)));
    return root;
}

juce::String envelopeText(const juce::String& payloadText, const juce::String& keyId, const juce::File& pem, int schema)
{
    return juce::JSON::toString(envelope(payloadText, keyId, pem, schema));
}
} // namespace tavreltest::signing
