#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace tavreltest
{
// A plug-in format whose instances are made in the test process: nothing to scan,
// nothing on disk, creation answered at once on the calling (message) thread. A
// test format derives from it and only says how an instance is made.
class InMemoryPluginFormat : public juce::AudioPluginFormat
{
public:
    explicit InMemoryPluginFormat(juce::String formatName) : name(std::move(formatName)) {}

    juce::String getName() const override { return name; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override { return id; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

    // A stereo effect of format `formatName`, named `pluginName`, found under `identifier`.
    static juce::PluginDescription stereoEffect(const juce::String& formatName, const juce::String& pluginName,
                                                const juce::String& identifier)
    {
        juce::PluginDescription d;
        d.name = d.descriptiveName = pluginName;
        d.pluginFormatName = formatName;
        d.fileOrIdentifier = identifier;
        d.uniqueId = d.deprecatedUid = pluginName.hashCode();
        d.category = "Fx";
        d.numInputChannels = d.numOutputChannels = 2;
        return d;
    }

private:
    const juce::String name;
};
} // namespace tavreltest
