#pragma once

#include "midi/CcButtonClassifier.h"
#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"
#include "midi/MidiTargetRef.h"
#include "midi/detail/NoteMask.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

// A controller bound to an action (a button).
struct CcActionEntry
{
    MidiAction action;
    int mode = 0; // 0 toggles (one trigger per press), 1 follows the level ("pad com trava")
    CcButtonClassifier classifier;
    bool learnedAsButton = false;
    bool pressed = false;
};

// The maps and shared counters of the MIDI map engine: the note map, the CC
// parameter map and the CC action map with their masks, the generation
// counters, and the learn flags the dispatch reads.
// Locks: mapDataLock guards the three maps, midiInputDevices, the pending
// learn action and the learn mailboxes; it is taken after the MIDI input lock
// and the graph lock, never before them. Masks, flags and counters are atomics.
class MidiMapState
{
public:
    juce::CriticalSection mapDataLock;

    std::map<MidiRouteKey, MidiAction> noteMap;
    std::map<MidiRouteKey, MidiTargetRef> ccParameterMap;
    std::map<MidiRouteKey, CcActionEntry> ccActionMap;
    std::vector<MidiInputDeviceEntry> midiInputDevices;

    // Any change of the three maps bumps mapGeneration with the map's own counter.
    std::atomic<std::uint64_t> mapGeneration { 1 };
    std::atomic<std::uint64_t> noteMapGeneration { 1 };
    std::atomic<std::uint64_t> ccActionMapGeneration { 1 };
    std::atomic<std::uint64_t> engineBindingGeneration { 1 };

    tavrelmidi::NoteMask mappedNoteMask; // notes with a note-map action
    tavrelmidi::NoteMask ccActionMask;   // CC numbers with a button route

    // Learn flags read on the MIDI thread (learn mode runs them).
    std::atomic<bool> learnActive { false };
    std::atomic<bool> mapMutationInProgress { false };
    std::atomic<int> pendingLearnTargetSlot { -2 }; // -2: no parameter target pending
    std::atomic<std::uint64_t> learnTargetGeneration { 1 };
    MidiAction pendingLearnAction; // under mapDataLock

    // The last learn event, shared with the CC feedback (ms counter).
    std::atomic<std::uint32_t> lastLearnEventMs { 0 };
    // Set when learning recorded a new CC mapping; the async update clears pickups.
    std::atomic<bool> learnedControlMailbox { false };
    // Set while a mapped CC moves a parameter; parameter touches are then not
    // taken as learn gestures, nor until touchesIgnoredUntilMs.
    std::atomic<bool> ccApplying { false };
    std::atomic<std::uint32_t> touchesIgnoredUntilMs { 0 };
    // Some CC parameter routes did not fit the real-time table (learn then
    // treats every note as possibly mapped).
    std::atomic<bool> routeTableOverflow { false };
    // A control held when a map mutation began is still tracked (the CC
    // button front end then leaves its fast exit for it).
    std::atomic<bool> heldControlsTracked { false };

    // Rebuild the masks from the maps (caller holds mapDataLock).
    void rebuildMappedNoteMask() noexcept;
    void rebuildCcActionMask() noexcept;
    // Entries of the note map + CC parameter routes + CC actions with a kind.
    int countMidiMappings();
    // Bumps mapGeneration (and the named map's counter).
    void bumpNoteMap() noexcept;
    void bumpCcMap() noexcept;
};
