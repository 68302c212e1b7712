#pragma once

#include "midi/MidiRouteKey.h"

#include <juce_core/juce_core.h>

class CcMapDispatch;
class MidiLearnView;
class MidiMapEngine;
struct LearnState;

// Tells the player what learn did: each result the MIDI thread or the capture
// drain left in a mailbox is taken once, the map pair is saved, and the
// result goes to the learn panel, the mapping panel, the learn overlay and
// the log; then the learn prompt is refreshed. A failed save is reported,
// never retried here (the pair is saved again when learn mode is concluded).
// Thread: message thread, inside the engine's asynchronous update. Mailbox
// payloads are copied under the map lock; the rest runs without it.
class LearnResultReports
{
public:
    LearnResultReports(MidiMapEngine& engine, LearnState& learn);

    void setView(MidiLearnView* view) noexcept;
    void reportLearnResults();
    // Publishes a result for callers of the learn host interface.
    void publish(const juce::String& text);

    static juce::String savedSuffix(bool saved) { return saved ? juce::String() : juce::String("  [NAO SALVOU]"); }

private:
    void refreshCounts();
    int shownValue(const MidiRouteKey& key) const;
    void learnedLine(const juce::String& text, const MidiRouteKey& key, bool saved);

    MidiMapEngine& engine;
    LearnState& learn;
    MidiLearnView* view;
    int shownCount = -1;
};
