#pragma once

#include "library/services/DownloadLimits.h"
#include "library/services/LibraryPack.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>

namespace tavrelplatform
{
class HttpsStream;
}

// The rules that decide whether a pack can be downloaded, which download
// addresses are accepted, how part files are named, how one byte range is
// copied into its part file, how a partial answer's Content-Range is judged,
// and how a part file is hashed so that a cancel stops it at once.
// Thread: the calling thread; everything but verifyPartHash is pure.
namespace TavrelDAWServices
{
// Limits of a pack download.
constexpr int kMaxPackParts = 128;
constexpr juce::int64 kMaxPartBytes = 4089446400;  // 3900 MiB
constexpr juce::int64 kMaxPackBytes = 85899345920; // 80 GiB

// 1 to 64 characters, each a letter or digit, "-" or "_".
bool isSafeLibraryId(const juce::String& text);
// One of the two download address forms of the service host (see the .cpp).
bool isAllowedLibraryFileUrl(const LibraryPackPart& part);
// A store link of a policy payload: a signed APK address or the store page.
bool isAllowedUpdateLink(const juce::String& text);
// ".<id>.download.part" (one part) or ".<id>.part-<i+1>.download.part", inside libraries.
juce::File partDownloadFile(const juce::File& libraries, const LibraryPack& pack, int index, int count);

// Copies bytes [start, end) of a part from source into destination (both
// positioned at start). written is set to start first and grows with every
// block written. Never reads past end.
juce::Result downloadByteRange(juce::InputStream& source, juce::OutputStream& destination, juce::int64 start,
                               juce::int64 end, const std::function<bool()>& shouldCancel,
                               const std::function<void(juce::int64)>& progress, juce::int64& written);

// What the player reads when a download ended on one of its limits
// (DownloadLimits); what arrived stays for the next attempt to resume.
constexpr const char* kServerStoppedSending =
    "O servidor parou de enviar dados; o que ja chegou foi guardado para retomar";
constexpr const char* kServerTooSlow =
    "O servidor esta enviando dados devagar demais; o que ja chegou foi guardado para retomar";

// A copy's failure as the player reads it: a copy that ended because the
// server stopped sending, or sent too slowly, says so, rather than that the
// connection ended early.
juce::Result explainCopyFailure(const juce::Result& copy, const tavrelplatform::HttpsStream& source);

// "bytes <start>-<size-1>/<size>" exactly (any case of "bytes", blanks trimmed).
bool isValidContentRange(const juce::String& headerValue, juce::int64 start, juce::int64 size);

// Wraps a stream for hashing: once the watched thread has been asked to exit,
// reads return nothing and the stream counts as exhausted.
class CancelableHashInputStream : public juce::InputStream
{
public:
    CancelableHashInputStream(juce::Thread* watched, juce::InputStream& source);

    juce::int64 getTotalLength() override;
    bool isExhausted() override;
    int read(void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override;
    bool setPosition(juce::int64 newPosition) override;

    bool wasCancelled() const noexcept { return cancelled.load(); }

private:
    juce::Thread* thread;
    juce::InputStream& source;
    std::atomic<bool> cancelled { false };
};

// SHA-256 of a part file on the installer's thread (the thread's exit request
// cancels it between two reads of 1 MiB). On success digest holds 64
// lower-case hexadecimal characters.
juce::Result verifyPartHash(const juce::File& partFile, juce::String& digest);

// The block size of verifyPartHash.
constexpr int kPartHashBufferBytes = 1 << 20;
} // namespace TavrelDAWServices
