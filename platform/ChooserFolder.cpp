/*
 * Turns a wished-for location into a folder that is there now by climbing parent by parent; save
 * proposals and system folders both go through that same climb.
 */
#include "platform/ChooserFolder.h"

namespace tavrelplatform::chooserfolder
{
juce::File existing(const juce::File& wanted)
{
    for (auto folder = wanted; folder != juce::File(); folder = folder.getParentDirectory())
    {
        if (folder.isDirectory())
            return folder;
        // A root is its own parent, so without this stop the climb could test it for ever.
        if (folder.getParentDirectory() == folder)
            break;
    }
    return juce::File::getSpecialLocation(juce::File::userHomeDirectory);
}

juce::File proposal(const juce::File& wantedFile)
{
    // With /a present and /a/b missing, /a/b/x.wav becomes /a/x.wav.
    return existing(wantedFile.getParentDirectory()).getChildFile(wantedFile.getFileName());
}

juce::File special(juce::File::SpecialLocationType kind)
{
    return existing(juce::File::getSpecialLocation(kind));
}
} // namespace tavrelplatform::chooserfolder
