#pragma once

#include "engine/ClearChannelOptions.h"
#include "engine/FilterCascade.h"

#include <juce_core/juce_core.h>

#include <vector>

class TimbresProcessor;

// Channel lifecycle of the engine: emptying a channel, putting it back to its
// defaults, routing it to a MIDI input, the category tone filters, the engine-wide
// panic and the deferred reset of hosted plug-ins.
// Thread contract: message thread. Lock order: state lock, sound lock (inside),
// processing suspension with the framework's processing lock, plug-in lock; the
// routing lock alone or inside the state lock.
class ChannelLifecycle
{
public:
    explicit ChannelLifecycle(TimbresProcessor& engine) : engine(engine) {}

    void clearChannel(int channel, ClearChannelOptions options);
    void resetChannelToDefaults(int channel);
    void setChannelMidiInput(int channel, const juce::String& deviceName);
    void applyChannelCategoryProfile(int channel);
    void panic();
    void applyPendingPluginResets();

    static std::vector<FilterCascade::Coefficients::Ptr> makeCategoryProfile(const juce::String& category, double sampleRate);

private:
    TimbresProcessor& engine;
};
