#include "platform/StaleTemporaryFiles.h"

namespace
{
bool isLowerHex(juce::juce_wchar c) noexcept
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
}

// The name without extension of the target, when `front` ends with "_temp"
// and the digits the framework adds; else empty.
juce::String stemBeforeTempMark(juce::String front)
{
    // A taken name gets "_" and a number after the digits.
    const int underscore = front.lastIndexOfChar('_');
    if (underscore > 0 && underscore < front.length() - 1 && front.substring(underscore + 1).containsOnly("0123456789")
        && !front.substring(0, underscore).endsWith("_temp"))
        front = front.substring(0, underscore);
    int end = front.length();
    while (end > 0 && isLowerHex(front[end - 1]))
        --end;
    if (end == front.length() || !front.substring(0, end).endsWith("_temp"))
        return {};
    return front.substring(0, end - 5);
}
} // namespace

namespace tavrel::tempfiles
{
juce::String targetOfTemporaryName(const juce::String& name)
{
    const auto body = name.startsWithChar('.') ? name.substring(1) : name;
    // With the target's extension (from the last dot on), then without one.
    const int dot = body.lastIndexOfChar('.');
    if (dot > 0)
        if (const auto stem = stemBeforeTempMark(body.substring(0, dot)); stem.isNotEmpty())
            return stem + body.substring(dot);
    if (const auto stem = stemBeforeTempMark(body); stem.isNotEmpty())
        return stem;
    return {};
}

int removeStale(const juce::File& folder, const std::function<bool(const juce::String& targetName)>& isTarget,
                juce::Time notModifiedSince)
{
    int removed = 0;
    if (!folder.isDirectory() || !isTarget)
        return removed;
    // Hidden files included: the scenes' writes use hidden temporary names.
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
    {
        const auto target = targetOfTemporaryName(f.getFileName());
        if (target.isEmpty() || f.isSymbolicLink() || !isTarget(target))
            continue;
        if (notModifiedSince != juce::Time() && f.getLastModificationTime() > notModifiedSince)
            continue;
        if (f.deleteFile())
            ++removed;
    }
    return removed;
}
} // namespace tavrel::tempfiles
