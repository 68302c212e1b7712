#include "platform/RsaSignature.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

namespace tavrelplatform
{
SignatureCheck verifyRsaSha256(const void* spkiDer, size_t spkiSize, const void* message, size_t messageSize,
                               const void* signature, size_t signatureSize)
{
    auto* cursor = static_cast<const unsigned char*>(spkiDer);
    X509_PUBKEY* info = spkiDer != nullptr ? d2i_X509_PUBKEY(nullptr, &cursor, (long) spkiSize) : nullptr;
    // Trailing bytes after the structure mean the text was not one key.
    if (info == nullptr || cursor != static_cast<const unsigned char*>(spkiDer) + spkiSize)
    {
        X509_PUBKEY_free(info);
        ERR_clear_error();
        return SignatureCheck::keyNotDecodable;
    }
    EVP_PKEY* key = X509_PUBKEY_get(info);
    X509_PUBKEY_free(info);
    if (key == nullptr || EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA)
    {
        EVP_PKEY_free(key);
        ERR_clear_error();
        return SignatureCheck::keyNotImportable;
    }
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_PKEY_CTX* keyCtx = nullptr;
    bool ok = ctx != nullptr && EVP_DigestVerifyInit(ctx, &keyCtx, EVP_sha256(), nullptr, key) == 1
              && EVP_PKEY_CTX_set_rsa_padding(keyCtx, RSA_PKCS1_PADDING) == 1;
    if (ok)
        ok = EVP_DigestVerify(ctx, static_cast<const unsigned char*>(signature), signatureSize,
                              static_cast<const unsigned char*>(message), messageSize)
             == 1;
    EVP_MD_CTX_free(ctx);
    EVP_PKEY_free(key);
    // A refused signature leaves reasons in this thread's error queue; the
    // TLS code of later requests on the thread must not find them there.
    ERR_clear_error();
    return ok ? SignatureCheck::valid : SignatureCheck::signatureInvalid;
}
} // namespace tavrelplatform
