#pragma once

#include "engine/ClearChannelOptions.h"
#include "engine/FilterCascade.h"
#include "engine/PanicFade.h"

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

    // Empties channel 0..13 (what `options` keeps stays). The stage-keyboard
    // session hears of it first: clearing its carrier ends it, clearing another
    // of its channels unbinds that channel.
    void clearChannel(int channel, ClearChannelOptions options = {});
    void resetChannelToDefaults(int channel);
    void setChannelMidiInput(int channel, const juce::String& deviceName);
    // The channel's category text (sound lock taken) and the category's tone
    // filters on its strip.
    void setChannelCategory(int channel, const juce::String& category);
    void applyChannelCategoryProfile(int channel);
    // Sets channel 0..13's three-band EQ to its current eqLow, eqMid and eqHigh
    // values without smoothing, at the renderer's next block (a lock-free request).
    void setChannelEqImmediate(int channel);
    // Stops everything that sounds; the output gets from where it stood to
    // silence through the panic fade rather than in one step.
    void panic();
    // The PANIC buttons of the stage-keyboard panel and of the mixer: the
    // host's panic when it runs one (its pads stop and its MIDI recentre
    // stops this engine too), else this engine's own panic.
    void panicThroughHost();
    // The output stage that smooths the panic's cut (audio thread processes it).
    tavrel::engine::PanicFade& panicFade() noexcept { return fade; }
    void applyPendingPluginResets();

    static std::vector<FilterCascade::Coefficients::Ptr> makeCategoryProfile(const juce::String& category, double sampleRate);

private:
    TimbresProcessor& engine;
    tavrel::engine::PanicFade fade;
};
