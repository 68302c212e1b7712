#include "library/FileAnswers.h"

#include "library/BoundedFileReads.h"
#include "platform/OutsideBytesFile.h"

#include <vector>

namespace fileanswers
{
bool readThrough(const juce::File& file, juce::int64 limit)
{
    tavrel::outside::RegularFileInput in(file);
    if (!in.openedOk())
        return false;
    constexpr int chunk = 1 << 20;
    std::vector<char> bytes((size_t) chunk);
    for (juce::int64 total = 0; total < limit;)
    {
        const int got = in.read(bytes.data(), (int) juce::jmin((juce::int64) chunk, limit - total));
        if (got <= 0)
            break;
        total += got;
    }
    return in.getStatus().wasOk();
}

bool answersForRestore(const juce::File& file)
{
    // Kept for the run: a reading left behind owns its copies, so nothing at
    // the end waits on it.
    static const auto reads = std::make_shared<BoundedFileReads>(std::chrono::milliseconds(restoreWaitMs));
    constexpr juce::int64 firstBytes = 64 * 1024;
    return reads->read<bool>(file, "restore", std::function<bool()>([file] { return readThrough(file, firstBytes); }))
        .has_value();
}
} // namespace fileanswers
