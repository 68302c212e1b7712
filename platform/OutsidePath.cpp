/*
 * Joins names to a folder as strings and tells full paths from names; with folder /data,
 * storedPath turns "~/x" into /data/~/x.
 */
#include "platform/OutsidePath.h"

namespace tavrel::paths
{
juce::File plainChild(const juce::File& folder, const juce::String& relativePath)
{
    // An empty File has an empty path, so the join would otherwise land at the root.
    if (folder == juce::File())
        return {};
    // An absolute folder followed by the name never starts with "~".
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + relativePath);
}

bool isFullPath(const juce::String& text)
{
#if JUCE_WINDOWS
    if (text.startsWithChar('\\') || (text.length() >= 2 && text[1] == ':'))
        return true;
#endif
    return text.startsWithChar('/');
}

juce::File storedPath(const juce::File& folder, const juce::String& text)
{
    if (text.isEmpty())
        return {};
    return isFullPath(text) ? juce::File(text) : plainChild(folder, text);
}
} // namespace tavrel::paths
