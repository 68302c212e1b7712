/*
 * Judges entry names purely as text, without touching the disk; isAcceptableEntryName builds on
 * leavesFolder and then checks segment by segment.
 */
#include "platform/ZipEntryName.h"

namespace tavrel::zip
{
bool leavesFolder(const juce::String& name)
{
    if (name.startsWithChar('/') || (name.length() >= 2 && name[1] == ':'))
        return true;
    // Compares whole segments: "a/../b" is caught, while "a..b" is an ordinary name.
    return juce::StringArray::fromTokens(name, "/", "").contains("..");
}

bool isAcceptableEntryName(const juce::String& name)
{
    if (name.isEmpty() || name.length() > kMaxEntryNameLength || leavesFolder(name) || name.containsChar(':'))
        return false;
    // "a/" splits into "a" and an empty last segment, which passes; "a//b" has its empty one in
    // the middle and is refused.
    const auto segments = juce::StringArray::fromTokens(name, "/", "");
    for (int i = 0; i < segments.size(); ++i)
    {
        const auto& s = segments[i];
        if (s.isEmpty())
        {
            // Only the remainder after a folder entry's trailing "/".
            if (i == segments.size() - 1 && i > 0)
                continue;
            return false;
        }
        if (s == "." || s == "..")
            return false;
        for (auto p = s.getCharPointer(); !p.isEmpty(); ++p)
            if (*p <= 31 || *p == 127)
                return false;
    }
    return true;
}
} // namespace tavrel::zip
