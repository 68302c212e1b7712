#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace TavrelDAWPluginScan
{
// A format whose folder search answers with a list of candidates found
// beforehand (by a worker process), so the framework's list never walks the
// plug-in folders itself; everything else goes to the real format, under whose
// name the wrapper appears. The wrapped format must outlive the wrapper.
// Thread: as the wrapped format's.
class PreparedPluginFormat : public juce::AudioPluginFormat
{
public:
    PreparedPluginFormat(juce::AudioPluginFormat& wrappedFormat, juce::StringArray preparedCandidates)
        : wrapped(wrappedFormat), candidates(std::move(preparedCandidates))
    {}

    juce::AudioPluginFormat& getWrappedFormat() const { return wrapped; }

    juce::String getName() const override { return wrapped.getName(); }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>& results, const juce::String& file) override
    {
        wrapped.findAllTypesForFile(results, file);
    }
    bool fileMightContainThisPluginType(const juce::String& file) override
    {
        return wrapped.fileMightContainThisPluginType(file);
    }
    juce::String getNameOfPluginFromIdentifier(const juce::String& id) override
    {
        return wrapped.getNameOfPluginFromIdentifier(id);
    }
    bool pluginNeedsRescanning(const juce::PluginDescription& d) override { return wrapped.pluginNeedsRescanning(d); }
    bool doesPluginStillExist(const juce::PluginDescription& d) override { return wrapped.doesPluginStillExist(d); }
    bool canScanForPlugins() const override { return wrapped.canScanForPlugins(); }
    bool isTrivialToScan() const override { return wrapped.isTrivialToScan(); }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return candidates; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription& d) const override
    {
        return wrapped.requiresUnblockedMessageThreadDuringCreation(d);
    }

private:
    void createPluginInstance(const juce::PluginDescription& d, double rate, int block,
                              PluginCreationCallback callback) override
    {
        wrapped.createPluginInstanceAsync(d, rate, block, std::move(callback));
    }

    juce::AudioPluginFormat& wrapped;
    const juce::StringArray candidates;
};
} // namespace TavrelDAWPluginScan
