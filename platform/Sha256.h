#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <functional>

// SHA-256 through OpenSSL: the digests that pin downloaded installers, pack
// parts and published documents. Large files are read in blocks of 1 MiB
// straight from the file descriptor, so hashing runs at the library's speed
// (the framework's hasher takes 64 bytes per read call) and a cancel is seen
// between two blocks.
// Thread: any; each object is used by one thread at a time.
namespace tavrelplatform
{
class Sha256
{
public:
    Sha256();
    ~Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;

    void update(const void* data, size_t size);
    // Ends the digest; the object is then ready for a new one.
    std::array<std::uint8_t, 32> finish();
    // The same as 64 lower-case hexadecimal characters.
    juce::String finishHex();

private:
    void* context = nullptr; // EVP_MD_CTX
};

// Lower-case hexadecimal SHA-256 of a block of bytes.
juce::String sha256Hex(const void* data, size_t size);
juce::String sha256Hex(const juce::MemoryBlock& block);
// Lower-case hexadecimal of 32 digest bytes.
juce::String digestHex(const std::array<std::uint8_t, 32>& digest);

struct FileDigest
{
    enum class Outcome
    {
        ok,         // every byte up to the size was read and hashed
        cannotOpen, // missing, not a regular file, or not readable
        cancelled,  // the cancel test answered true between two blocks
        readError   // a read failed or the file ended early
    };
    Outcome outcome = Outcome::cannotOpen;
    juce::String hex; // set when ok
    juce::int64 bytesRead = 0;
};

// Hashes the first `size` bytes of the file (the whole file when size is
// negative). The cancel test, when given, is asked before every block.
FileDigest sha256OfFile(const juce::File& file, juce::int64 size = -1, const std::function<bool()>& shouldCancel = {});

// The block size of sha256OfFile.
constexpr int kFileHashBlockBytes = 1 << 20;
} // namespace tavrelplatform
