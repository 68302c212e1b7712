/*
 * Delivers a stream's bytes in order, from a refillable buffer or directly for long reads. Between
 * calls the stream stands just behind the buffered bytes; skipping relies on this, so nothing else
 * may move the stream meanwhile.
 */
#include "engine/sf2/detail/SoundFontFileReader.h"

#include <algorithm>
#include <cstring>

namespace tavrelsf2::detail
{
SoundFontFileReader::SoundFontFileReader(juce::InputStream& source, int bufferBytes)
    : file(source), buffer((size_t) bufferBytes), capacity(bufferBytes)
{}

// A stream may deliver less than asked before its end, so a short count here means the end or an
// error.
int SoundFontFileReader::readFile(char* destination, int bytes)
{
    int done = 0;
    while (done < bytes)
    {
        const int got = file.read(destination + done, bytes - done);
        if (got <= 0)
            break;
        done += got;
    }
    return done;
}

uint32_t SoundFontFileReader::read(void* destination, uint32_t bytes)
{
    // At most 1 GiB per call of the file's read, whose count is an int.
    constexpr uint32_t maxPerCall = 1u << 30;
    auto* out = static_cast<char*>(destination);
    uint32_t done = 0;
    while (done < bytes)
    {
        // Buffered bytes go first, or a direct read would overtake them: with 100 left in a
        // 65536-byte buffer, a read of 70000 copies 100 and takes 69900 straight from the file.
        if (next < end)
        {
            const auto n = std::min<uint32_t>(bytes - done, (uint32_t) (end - next));
            std::memcpy(out + done, buffer.get() + next, n);
            next += (int) n;
            done += n;
            continue;
        }
        const auto left = bytes - done;
        if (left >= (uint32_t) capacity)
        {
            const int want = (int) std::min(left, maxPerCall);
            const int got = readFile(out + done, want);
            done += (uint32_t) got;
            if (got < want)
                break;
            continue;
        }
        next = 0;
        end = readFile(buffer.get(), capacity);
        if (end == 0)
            break;
    }
    return done;
}

bool SoundFontFileReader::skip(uint32_t bytes)
{
    if (bytes <= (uint32_t) (end - next))
    {
        next += (int) bytes;
        return true;
    }
    // The file stands at the end of the buffered bytes.
    const auto target = file.getPosition() + (juce::int64) bytes - (end - next);
    // Dropped only after the target is worked out from them: at position 65536 with 1000 unread,
    // skipping 5000 leads to 69536.
    next = end = 0;
    // The position is checked as well, since a stream may clamp to its end and still report
    // success.
    return file.setPosition(target) && file.getPosition() == target;
}

bool SoundFontFileReader::rewind()
{
    next = end = 0;
    return file.setPosition(0) && file.getPosition() == 0;
}
} // namespace tavrelsf2::detail
