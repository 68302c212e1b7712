/*
 * Freezes the button routes and held controls when a map change starts, and settles at its end
 * what the MIDI thread met meanwhile. Beginning raises the in-progress flag, makes learn work in
 * flight stale and takes the snapshots; button events are then queued through queueReplay; ending
 * carries button state to the new routes, rebuilds the masks and lowers the flag. Both ends take
 * the input lock before the map lock, and queued actions run after both are released.
 */
#include "midi/MapMutationBracket.h"

#include "midi/CcMapDispatch.h"
#include "midi/LearnCaptureQueue.h"
#include "midi/LearnState.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiInputPath.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"
#include "midi/NoteMapDispatch.h"

MapMutationBracket::MapMutationBracket(MidiMapEngine& e, LearnState& l, std::shared_ptr<std::atomic<bool>> a)
    : engine(e), state(e.getState()), learn(l), alive(std::move(a))
{
}

bool MapMutationBracket::queueReplay(const MidiAction& action, int event) noexcept
{
    // Sixty-four events fit. The 65th is refused and sets the overflow flag, which makes the end
    // run a panic instead of a partial replay.
    if (replayCount >= replayCapacity)
    {
        replayOverflow = true;
        return false;
    }
    replay[(size_t) replayCount++] = { action, event, ++replaySequence };
    return true;
}

void MapMutationBracket::clearHeldSnapshot() noexcept
{
    heldSnapshot.clear();
    updateHeldTracked();
}

void MapMutationBracket::beginMapMutation()
{
    auto& input = engine.getInputPath();
    const juce::ScopedLock inputLock(input.getMidiInputLock());
    state.mapMutationInProgress.store(true);
    // Every touch and capture in flight belongs to the maps being replaced.
    learn.learnGeneration.fetch_add(1);
    state.learnTargetGeneration.fetch_add(1);
    engine.getCaptureQueue().discardAll();

    const juce::ScopedLock mapLock(state.mapDataLock);
    routeSnapshot = state.ccActionMap;
    auto& mapped = engine.getNoteMapDispatch().mutationMappedNotes;
    mapped.clear();
    for (const auto& [key, action] : state.noteMap)
    {
        // Notes are remembered with isNote cleared, so those from the note map and those from the
        // parameter map compare as one kind of key.
        auto k = key;
        k.isNote = false;
        mapped.insert(k);
    }
    for (const auto& [key, target] : state.ccParameterMap)
        if (key.isNote)
        {
            auto k = key;
            k.isNote = false;
            mapped.insert(k);
        }
    replayCount = 0;
    replaySequence = 0;
    replayOverflow = false;

    heldSnapshot = input.pressedPedals;
    const auto& down = input.sustainMerge.downTable();
    for (const auto& entry : down.entries)
        if (entry.active)
            heldSnapshot.update(entry.key.view(), 127);
    // An overflowed table may lack a held control, so the mark is passed on and keeps tracking
    // switched on even with no active entry.
    if (input.sustainMerge.hasOverflowed())
        heldSnapshot.markOverflowed();
    updateHeldTracked();
}

void MapMutationBracket::endMapMutation()
{
    auto& input = engine.getInputPath();
    std::array<ReplayEvent, replayCapacity> events;
    int count = 0;
    bool overflowed = false;
    {
        const juce::ScopedLock inputLock(input.getMidiInputLock());
        const juce::ScopedLock mapLock(state.mapDataLock);

        // A button held across the change keeps its on state, debounce and suppression.
        for (auto& [key, entry] : state.ccActionMap)
        {
            // Sources are compared in normalised form, so a key whose source was rewritten during
            // the change can still find its old route.
            const auto wanted = normaliseMidiSourceId(key.source);
            const CcActionEntry* found = nullptr;
            for (const auto& [old, oldEntry] : routeSnapshot)
                if (old.channel == key.channel && old.number == key.number && old.isNote == key.isNote
                    && normaliseMidiSourceId(old.source) == wanted)
                {
                    found = &oldEntry;
                    break;
                }
            if (found == nullptr && key.sourceName.trim().isNotEmpty())
            {
                // A match by name is accepted only if exactly one listed device bears that name.
                // With two controllers of the same name, the state of one could pass to the other.
                int bearing = 0;
                for (const auto& d : state.midiInputDevices)
                    if (d.name.trim() == key.sourceName.trim())
                        ++bearing;
                if (bearing == 1)
                    for (const auto& [old, oldEntry] : routeSnapshot)
                        if (old.channel == key.channel && old.number == key.number && old.isNote == key.isNote
                            && old.sourceName.trim() == key.sourceName.trim())
                        {
                            found = &oldEntry;
                            break;
                        }
            }
            if (found != nullptr)
                entry.classifier = found->classifier;
        }

        // The queue is copied to the stack and emptied under the locks, because the actions run
        // further down, once the locks are gone.
        count = replayCount;
        overflowed = replayOverflow;
        for (int i = 0; i < count; ++i)
            events[(size_t) i] = replay[(size_t) i];
        replayCount = 0;
        replayOverflow = false;

        state.rebuildMappedNoteMask();
        state.rebuildCcActionMask();
        routeSnapshot.clear();
        engine.getNoteMapDispatch().mutationMappedNotes.clear();
        // Skipped when the route table was already built for the current map generation.
        if (engine.getCcMapDispatch().lastRebuildGeneration() != state.mapGeneration.load())
            engine.getCcMapDispatch().rebuildCcRouteTable(true);
        state.mapMutationInProgress.store(false);
    }
    auto& host = engine.getHost();
    host.triggerAsyncUpdate();

    // A cleared flag ends the work here, with neither replay nor panic, before the engine is used
    // again.
    if (! alive->load())
        return;
    if (overflowed)
    {
        host.log("MIDI MAP: overflow ao reconciliar botoes; PANIC seguro aplicado");
        engine.getActionRunner().resetPadTrigger(false);
        return;
    }
    for (int i = 0; i < count; ++i)
        engine.getCcMapDispatch().runCcButtonAction(events[(size_t) i].action, events[(size_t) i].event);
}
