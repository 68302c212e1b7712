#include "platform/OutsideBytes.h"
#include "platform/OutsideBytesFile.h"

namespace tavrel::outside
{
bool readStream(juce::InputStream& stream, juce::int64 cap, juce::MemoryBlock& out)
{
    out.reset();
    if (cap < 0)
        return false;
    // A stream that says how much is left is believed only as a refusal, never
    // as a size to allocate: its reads decide.
    const auto remaining = stream.getNumBytesRemaining();
    if (remaining > cap)
        return false;
    constexpr int chunk = 65536;
    juce::int64 total = 0;
    for (;;)
    {
        // One byte more than the cap allows shows an oversized stream.
        const auto want = (int) juce::jmin<juce::int64>(chunk, cap - total + 1);
        if ((size_t) (total + want) > out.getSize())
            out.setSize((size_t) juce::jmin<juce::int64>(
                cap + 1, juce::jmax<juce::int64>(total + want, (juce::int64) out.getSize() * 2)));
        const int got = stream.read(static_cast<char*>(out.getData()) + total, want);
        if (got <= 0)
            break;
        total += got;
        if (total > cap)
        {
            out.reset();
            return false;
        }
    }
    out.setSize((size_t) total);
    return true;
}

bool readFile(const juce::File& file, juce::int64 cap, juce::MemoryBlock& out)
{
    out.reset();
    RegularFileInput in(file);
    return in.openedOk() && in.getTotalLength() <= cap && readStream(in, cap, out);
}
} // namespace tavrel::outside
