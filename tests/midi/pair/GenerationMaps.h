#pragma once

// Maps that carry a generation number in every entry, for the crash tests:
// after any crash and a fresh start-up both maps must show one generation.
// The maps go through the program's own persistence (map files' store and
// pair store), so the savers under test are the real ones.
#include "midi/MidiMapHost.h"
#include "midi/MidiMapPersistence.h"

namespace pairtest
{
struct QuietMapHost : public MidiMapHost
{
    void log(const juce::String&) override {}
    void triggerAsyncUpdate() override {}
};

// Half the entries note mappings (pad tone = generation mod 12), half CC
// routes named after the generation.
inline void fillGeneration(MidiMapState& state, int generation, int entries)
{
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.noteMap.clear();
        state.ccParameterMap.clear();
        for (int i = 0; i < entries / 2; ++i)
        {
            const MidiRouteKey note { "midi:teclado-" + juce::String(i / 128), 1 + (i / 128) % 16, i % 128, false, {} };
            state.noteMap[note] = MidiAction::make(MidiAction::padTone, generation % 12);
            MidiTargetRef target;
            target.slot = -1;
            target.param = 0;
            target.name = "g" + juce::String(generation);
            target.id = "masterGain";
            const MidiRouteKey cc { "midi:teclado-" + juce::String(i / 20), 1 + (i / 20) % 16, 1 + i % 20, false, {} };
            state.ccParameterMap[cc] = target;
        }
    }
    state.bumpNoteMap();
    state.bumpCcMap();
}

// The generation the maps in memory carry; -1 when the two maps (or any two
// entries) disagree, 0 when both are empty.
inline int generationIn(MidiMapState& state)
{
    const juce::ScopedLock sl(state.mapDataLock);
    if (state.noteMap.empty() && state.ccParameterMap.empty())
        return 0;
    if (state.noteMap.empty() || state.ccParameterMap.empty())
        return -1;
    const int g = state.ccParameterMap.begin()->second.name.substring(1).getIntValue();
    for (const auto& [key, target] : state.ccParameterMap)
        if (target.name != "g" + juce::String(g))
            return -1;
    for (const auto& [key, action] : state.noteMap)
        if (action.argument() != g % 12)
            return -1;
    return g;
}
} // namespace pairtest
