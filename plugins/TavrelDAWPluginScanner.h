#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TavrelDAWPluginScan
{
// The program's own plug-in scanner, installed as the known-plug-in list's
// custom scanner. Stand-in until out-of-process scanning lands: it asks the
// format for the file's descriptions in this process.
// Thread: whatever thread the list's scan runs on.
class TavrelDAWPluginScanner : public juce::KnownPluginList::CustomScanner
{
public:
    TavrelDAWPluginScanner() = default;

    bool findPluginTypesFor(juce::AudioPluginFormat& format, juce::OwnedArray<juce::PluginDescription>& result,
                            const juce::String& fileOrIdentifier) override
    {
        format.findAllTypesForFile(result, fileOrIdentifier);
        return true;
    }
};
} // namespace TavrelDAWPluginScan
