#pragma once

#include <juce_core/juce_core.h>

// Where the panel tests leave their pictures for review: "screenshots" beside
// the test binary, under the build folder.
namespace midiuitest
{
inline juce::File screenshotFile(const juce::String& name)
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                      .getParentDirectory()
                      .getChildFile("screenshots");
    folder.createDirectory();
    return folder.getChildFile(name + ".png");
}
} // namespace midiuitest
