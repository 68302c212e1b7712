#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <memory>

class TimbresProcessor;

// The stage-keyboard parts of the saved engine state: the NORD_SESSION element
// (the session record with its program's panel values, rebuilt on reading and
// its sections loaded again), each channel's effect state (`nordFx`,
// `nordFxBpm`) and each stage organ channel's organ keys (`nordB3*`). The
// engine's state writer and reader call it at their places in the tree; it
// keeps nothing of its own between calls.
//
// Bad input never reaches the channels unchecked: every value has a default
// and a range, channels outside the engine are unbound, a session whose files
// are gone keeps its saved values and says so in the log.
//
// Thread contract: message thread (the state writer and reader, which hold the
// state I/O lock).
class NordSessionState
{
public:
    explicit NordSessionState(TimbresProcessor& engine) : engine(engine) {}

    // Appends NORD_SESSION to `root` while a session is active and binds at
    // least one channel.
    void writeSession(juce::XmlElement& root) const;
    // Rebuilds the session from a NORD_SESSION element and loads its sections
    // again into the channels that do not hold a sound. A state without
    // per-channel effect states (`rackSchema` false) gives each bound channel
    // its section's effects from the program read.
    void readSession(const juce::XmlElement& session, bool rackSchema);
    // A fresh, empty session (the start of every restore).
    void clearSession();

    // The channel's effect state as last given to its effects chain.
    void writeChannelFx(int channel, juce::XmlElement& layer) const;
    // Gives a saved effect state to the channel; without a usable one, a state
    // of the current layout (`rackSchema`) clears the channel's effects, an
    // older one leaves them as they are.
    void readChannelFx(int channel, const juce::XmlElement* layer, bool rackSchema);

    // The six organ keys of a channel that plays a stage organ model.
    bool carriesB3State(int channel) const;
    void writeNordB3State(int channel, juce::XmlElement& node) const;
    void readNordB3State(int channel, const juce::XmlElement& node);

    // States written before the organ keys had their own schema: the organ
    // state of each channel whose LAYER names the stage organ is taken before
    // the channels are reset and given back once the session is rebuilt.
    using LegacyOrganStates = std::array<std::unique_ptr<juce::XmlElement>, 14>;
    LegacyOrganStates captureLegacyOrganStates(const std::array<const juce::XmlElement*, 14>& layers) const;
    void restoreLegacyOrganStates(const LegacyOrganStates& captured,
                                  const std::array<const juce::XmlElement*, 14>& layers);

private:
    void restoreOrganSections(bool programParsed);
    bool ownSoundOnItsWay(int channel) const;

    TimbresProcessor& engine;
};
