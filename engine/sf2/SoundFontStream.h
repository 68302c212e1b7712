#pragma once

#include <cstdint>

namespace tavrelsf2
{
// Where the bank reader gets its bytes: opaque user data plus two callbacks.
// read() returns the number of bytes delivered (0 counts as failure);
// skip() moves forward and returns whether that worked.
// Thread: whichever thread runs the load (the message thread in the program).
struct SoundFontStream
{
    void* userData = nullptr;
    uint32_t (*read)(void* userData, void* destination, uint32_t byteCount) = nullptr;
    bool (*skip)(void* userData, uint32_t byteCount) = nullptr;
    // Total bytes the stream can deliver, when known (0 = unknown). A chunk
    // that claims more is never allocated for.
    uint64_t totalSize = 0;
};

// Why a load gave no bank. The reader itself stays silent; callers turn this
// into a message for the person or the log.
enum class SoundFontLoadError
{
    none,
    notSoundFont,      // not a RIFF "sfbk" form
    compressedSamples, // version 3 bank with compressed sample data
    damaged,           // missing tables or data, failed table checks, limits exceeded
    outOfMemory,
    notRegularFile // a pipe, a device or a socket where a file belongs
};
} // namespace tavrelsf2
