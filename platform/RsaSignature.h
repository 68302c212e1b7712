#pragma once

#include <cstddef>

// Checks an RSA signature with PKCS#1 v1.5 padding over the SHA-256 digest of
// a message, with the public key given as the DER bytes of an X.509
// SubjectPublicKeyInfo. OpenSSL does the work; the key is decoded and released
// within each call, so nothing is kept between calls.
// Thread: any.
namespace tavrelplatform
{
enum class SignatureCheck
{
    valid,
    keyNotDecodable,  // the bytes are not a SubjectPublicKeyInfo
    keyNotImportable, // decoded, but not a usable RSA public key
    signatureInvalid  // the signature does not match the message under the key
};

SignatureCheck verifyRsaSha256(const void* spkiDer, size_t spkiSize, const void* message, size_t messageSize,
                               const void* signature, size_t signatureSize);
} // namespace tavrelplatform
