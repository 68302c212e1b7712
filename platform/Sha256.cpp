/*
 * Computes SHA-256 digests with OpenSSL's EVP interface, for bytes in memory and for files. A hash
 * object keeps one EVP context for its whole life: updates feed it, and finishing reads the digest
 * and starts the context again. The in-memory helpers and the file reader both go through such an
 * object, and the same routine turns their 32 bytes into text.
 */
#include "platform/Sha256.h"
#include "platform/OutsideBytesFile.h"

#include <openssl/evp.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

namespace tavrelplatform
{
namespace
{
EVP_MD_CTX* ctxOf(void* p)
{
    return static_cast<EVP_MD_CTX*>(p);
}
} // namespace

Sha256::Sha256() : context(EVP_MD_CTX_new())
{
    EVP_DigestInit_ex(ctxOf(context), EVP_sha256(), nullptr);
}

Sha256::~Sha256()
{
    EVP_MD_CTX_free(ctxOf(context));
}

void Sha256::update(const void* data, size_t size)
{
    if (size > 0)
        EVP_DigestUpdate(ctxOf(context), data, size);
}

std::array<std::uint8_t, 32> Sha256::finish()
{
    std::array<std::uint8_t, 32> out {};
    unsigned int length = 0;
    EVP_DigestFinal_ex(ctxOf(context), out.data(), &length);
    EVP_DigestInit_ex(ctxOf(context), EVP_sha256(), nullptr);
    return out;
}

juce::String Sha256::finishHex()
{
    return digestHex(finish());
}

juce::String digestHex(const std::array<std::uint8_t, 32>& digest)
{
    // Group size 0 puts no spaces between the bytes: 0x0a 0xff becomes "0aff".
    return juce::String::toHexString(digest.data(), (int) digest.size(), 0).toLowerCase();
}

juce::String sha256Hex(const void* data, size_t size)
{
    Sha256 h;
    h.update(data, size);
    return h.finishHex();
}

juce::String sha256Hex(const juce::MemoryBlock& block)
{
    return sha256Hex(block.getData(), block.getSize());
}

FileDigest sha256OfFile(const juce::File& file, juce::int64 size, const std::function<bool()>& shouldCancel)
{
    FileDigest result;
    const int fd = tavrel::outside::openRegularDescriptor(file);
    if (fd < 0)
        return result;
    struct ::stat st
    {};
    if (::fstat(fd, &st) != 0)
    {
        ::close(fd);
        return result;
    }
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    // The size is taken once: bytes appended later are not hashed, and a file that shrinks
    // meanwhile ends as a readError.
    const juce::int64 wanted = size < 0 ? (juce::int64) st.st_size : size;
    std::unique_ptr<char[]> buffer(new char[kFileHashBlockBytes]);
    Sha256 hash;
    result.outcome = FileDigest::Outcome::ok;
    while (result.bytesRead < wanted)
    {
        if (shouldCancel && shouldCancel())
        {
            result.outcome = FileDigest::Outcome::cancelled;
            break;
        }
        const auto want = (size_t) juce::jmin((juce::int64) kFileHashBlockBytes, wanted - result.bytesRead);
        const auto got = ::read(fd, buffer.get(), want);
        // A signal cut the read short before any byte came; the retry passes the cancel test
        // again.
        if (got < 0 && errno == EINTR)
            continue;
        // Zero means the file ended before the wanted size, which counts as a failure too.
        if (got <= 0)
        {
            result.outcome = FileDigest::Outcome::readError;
            break;
        }
        hash.update(buffer.get(), (size_t) got);
        result.bytesRead += got;
    }
    ::close(fd);
    if (result.outcome == FileDigest::Outcome::ok)
        result.hex = hash.finishHex();
    return result;
}
} // namespace tavrelplatform
