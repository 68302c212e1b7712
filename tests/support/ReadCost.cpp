/*
 * Reads kernel counters from /proc and makes files that have a length but no written data.
 */
#include "support/ReadCost.h"

#include <fcntl.h>
#include <unistd.h>

namespace tavreltest
{
namespace
{
// The number after "<key>:" in a /proc file of "key: value" lines.
juce::int64 procValue(const char* path, const juce::String& key)
{
    juce::StringArray lines;
    juce::File(path).readLines(lines);
    // The colon makes the whole key match; from "VmHWM:  5120 kB" the number parse stops at the
    // unit and gives 5120.
    for (const auto& line : lines)
        if (line.startsWith(key + ":"))
            return line.fromFirstOccurrenceOf(":", false, false).trim().getLargeIntValue();
    return -1;
}
} // namespace

juce::int64 bytesReadByProcess()
{
    return procValue("/proc/self/io", "rchar");
}

juce::int64 peakResidentBytes()
{
    const auto kib = procValue("/proc/self/status", "VmHWM");
    // 5120 KiB becomes 5242880 bytes.
    return kib < 0 ? -1 : kib * 1024;
}

bool makeSparseFile(const juce::File& file, juce::int64 size)
{
    file.getParentDirectory().createDirectory();
    const int fd = ::open(file.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::ftruncate(fd, (off_t) size) == 0;
    // Closing comes first in the test, so the descriptor is released even when ftruncate failed.
    return ::close(fd) == 0 && ok;
}
} // namespace tavreltest
