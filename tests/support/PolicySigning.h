#pragma once

#include <juce_core/juce_core.h>

// Signed policy documents made the way the maker's service makes them, with
// the openssl command: RSA key pairs, SHA-256 / PKCS#1 v1.5 signatures and the
// five-member envelope. The build's development update keys (made by the build
// configuration, library/CMakeLists.txt) sign policies the program accepts;
// keys made here at test time stand for a stranger's key.
namespace tavreltest::signing
{
// The private key of a development update key identifier; a non-existent
// file when the build was configured with the maker's keys instead.
juce::File developmentKey(const juce::String& keyId);
bool haveDevelopmentKeys();

// A new RSA key pair in PEM form (openssl genpkey).
bool makeRsaKey(const juce::File& pem, int bits = 3072);
// The public half as one line of Base64 of its DER SubjectPublicKeyInfo.
juce::String publicKeyBase64(const juce::File& pem);
// The signature (openssl dgst -sha256 -sign) of the bytes.
juce::MemoryBlock sign(const juce::File& pem, const juce::MemoryBlock& data);

juce::String base64(const juce::MemoryBlock& data);
juce::MemoryBlock bytesOf(const juce::String& text);

// An envelope as an object (members in the usual order), so a test can change
// one member before it writes the text.
juce::var envelope(const juce::String& payloadText, const juce::String& keyId, const juce::File& pem, int schema);
// The same as JSON text.
juce::String envelopeText(const juce::String& payloadText, const juce::String& keyId, const juce::File& pem,
                          int schema);
} // namespace tavreltest::signing
