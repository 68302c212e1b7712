#include "platform/OutsidePath.h"

namespace tavrel::paths
{
juce::File plainChild(const juce::File& folder, const juce::String& relativePath)
{
    if (folder == juce::File())
        return {};
    // An absolute folder followed by the name never starts with "~".
    return juce::File(folder.getFullPathName() + juce::File::getSeparatorString() + relativePath);
}
} // namespace tavrel::paths
