#pragma once

#include "midi/MidiAction.h"
#include "midi/MidiMapState.h"
#include "midi/PressedPedalTable.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

class MidiMapEngine;
struct LearnState;

// Brackets every change of the MIDI maps as a whole (edit, delete, save,
// clear, import, re-key, profiles). While the maps change underneath, the
// MIDI thread keeps running: learn work in flight becomes stale, button
// presses are classified against a snapshot of the old button routes and
// queued, and controls held when the change began keep being tracked so their
// release takes the ordinary path. At the end the buttons' run-time state is
// carried to the new routes and the queued presses are replayed against the
// new maps (or, when more than 64 arrived, a safe panic runs instead).
// Threads: begin and end on the message thread; the snapshot, held table and
// replay queue are read and written by the MIDI thread under the map lock.
// Locks: the MIDI input lock, then the map lock.
class MapMutationBracket
{
public:
    static constexpr int replayCapacity = 64;

    struct ReplayEvent
    {
        MidiAction action;
        int event = 0;
        std::uint64_t sequence = 0;
    };

    MapMutationBracket(MidiMapEngine& engine, LearnState& learn, std::shared_ptr<std::atomic<bool>> alive);

    void beginMapMutation();
    // Exactly once after each begin, also when the change failed.
    void endMapMutation();

    // Map lock held (MIDI thread during a mutation).
    bool queueReplay(const MidiAction& action, int event) noexcept;
    void updateHeldTracked() noexcept
    {
        state.heldControlsTracked.store(heldSnapshot.hasOverflowed() || heldSnapshot.activeCount() > 0);
    }
    // The MIDI transport reset forgets every held control.
    void clearHeldSnapshot() noexcept;

    // Guarded by the map lock.
    std::map<MidiRouteKey, CcActionEntry> routeSnapshot;
    PressedPedalTable heldSnapshot;

private:
    MidiMapEngine& engine;
    MidiMapState& state;
    LearnState& learn;
    std::shared_ptr<std::atomic<bool>> alive;

    std::array<ReplayEvent, replayCapacity> replay {};
    int replayCount = 0;
    std::uint64_t replaySequence = 0;
    bool replayOverflow = false;
};
