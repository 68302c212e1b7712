/*
 * Derives number-only masks from the maps, so note 60 mapped on two channels sets one bit, and
 * keeps the counters that tell readers of a change.
 */
#include "midi/MidiMapState.h"

void MidiMapState::rebuildMappedNoteMask() noexcept
{
    tavrelmidi::MaskBuilder b;
    for (const auto& [key, action] : noteMap)
        if (action.kind() != 0)
            b.set(key.number);
    b.publish(mappedNoteMask);
}

void MidiMapState::rebuildCcActionMask() noexcept
{
    tavrelmidi::MaskBuilder b;
    for (const auto& [key, entry] : ccActionMap)
        if (entry.action.kind() != 0)
            b.set(key.number);
    b.publish(ccActionMask);
}

int MidiMapState::countMidiMappings()
{
    const juce::ScopedLock sl(mapDataLock);
    // Notes and parameter routes count whatever they hold; only actions are filtered by kind.
    int n = (int) noteMap.size() + (int) ccParameterMap.size();
    for (const auto& [key, entry] : ccActionMap)
        if (entry.action.kind() != 0)
            ++n;
    return n;
}

void MidiMapState::bumpNoteMap() noexcept
{
    // The map's own counter goes first, so a reader that sees the new mapGeneration also finds
    // this one raised.
    noteMapGeneration.fetch_add(1);
    mapGeneration.fetch_add(1);
}

void MidiMapState::bumpCcMap() noexcept
{
    ccActionMapGeneration.fetch_add(1);
    mapGeneration.fetch_add(1);
}
