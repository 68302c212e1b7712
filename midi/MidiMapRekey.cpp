/*
 * Moves map entries to the present inputs in memory first, then saves, and keeps the move only if
 * the save commits. The maps are copied under the map lock before the move, and those copies serve
 * both ways back: a collision between maps, or a save that did not commit. The lock is released
 * while the pair is saved, but the mutation bracket stays open until the maps are final. Masks and
 * pad marks are refreshed after that.
 */
#include "midi/MidiMapRekey.h"

MidiMapRekey::MidiMapRekey(MidiMapState& s, MidiMapPairSave* save, Hooks h)
    : state(s), pairSave(save), hooks(std::move(h))
{
}

void MidiMapRekey::log(const juce::String& line) const
{
    if (hooks.log)
        hooks.log(line);
    else
        juce::Logger::writeToLog(line);
}

bool MidiMapRekey::rekeyMidiMapsForInputs(const std::vector<MidiInputDeviceEntry>& inputs)
{
    const auto call = [](const std::function<void()>& f) {
        if (f)
            f();
    };
    // A pair already blocked is neither read nor rewritten this run.
    if (hooks.isPairRecoveryBlocked && hooks.isPairRecoveryBlocked())
    {
        // True although nothing moved: the caller should not retry until the inputs change.
        log("MIDI MAP: rekey Android cancelado (arquivos mudaram ou par bloqueado)");
        return true;
    }
    const bool conflictBefore = hooks.isConflictDetected && hooks.isConflictDetected();
    const auto setConflict = [this](bool v) {
        if (hooks.setConflictDetected)
            hooks.setConflictDetected(v);
    };

    // From here each way out has to call endMutation, or the bracket stays open.
    if (hooks.beginMapMutation)
        hooks.beginMapMutation();
    else
        state.mapMutationInProgress.store(true);
    const auto endMutation = [&] {
        if (hooks.endMapMutation)
            hooks.endMapMutation();
        else
            state.mapMutationInProgress.store(false);
    };

    decltype(state.ccParameterMap) routesCopy;
    decltype(state.ccActionMap) actionsCopy;
    decltype(state.noteMap) notesCopy;
    RekeyCounts routeCounts, actionCounts, noteCounts;
    bool conflict = false, unresolvable = false;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        routesCopy = state.ccParameterMap;
        actionsCopy = state.ccActionMap;
        notesCopy = state.noteMap;
        routeCounts = rekeyMidiMap(state.ccParameterMap, inputs);
        actionCounts = rekeyMidiMap(state.ccActionMap, inputs);
        noteCounts = rekeyMidiMap(state.noteMap, inputs);
        // rekeyMidiMap sees collisions inside one map only. If an absent device's CC 20 action
        // moves to an input whose CC 20 on the same channel already drives a parameter, each map
        // is fine alone and only this cross-map test can catch it.
        conflict = findNoteRouteCollisions(state.ccParameterMap, state.noteMap)
                || findCcRouteCollisions(state.ccParameterMap, state.ccActionMap);
        if (conflict)
        {
            // Moving from the copies is allowed here because the conflict path returns before the
            // restore further down could need them.
            state.ccParameterMap = std::move(routesCopy);
            state.ccActionMap = std::move(actionsCopy);
            state.noteMap = std::move(notesCopy);
        }
        unresolvable = hasUnresolvableMapEntries(state.ccParameterMap, inputs)
                    || hasUnresolvableMapEntries(state.ccActionMap, inputs)
                    || hasUnresolvableMapEntries(state.noteMap, inputs);
    }

    if (conflict)
    {
        setConflict(true);
        endMutation();
        log("MIDI MAP: rekey Android cancelado porque criaria conflito entre controles");
        return true;
    }
    // The flag also covers entries that still match no input, and it is written even when nothing
    // moved, so an earlier true is cleared once the entries resolve.
    setConflict(unresolvable);
    const bool ccChanged = routeCounts.rekeyed > 0 || actionCounts.rekeyed > 0;
    const bool noteChanged = noteCounts.rekeyed > 0;
    if (! ccChanged && ! noteChanged)
    {
        endMutation();
        return true;
    }

    // Bumped before the save, so the acknowledgement after a commit concerns the new numbers.
    // Routes and actions share one counter.
    if (ccChanged)
        state.ccActionMapGeneration.fetch_add(1);
    if (noteChanged)
        state.noteMapGeneration.fetch_add(1);
    if (routeCounts.duplicateNames + actionCounts.duplicateNames + noteCounts.duplicateNames > 0)
        log("MIDI MAP: nomes duplicados mantiveram entradas stale");
    // The literal is split because a hex escape takes in all hex digits that follow: unsplit, the
    // e of "es" would join \xb5.
    if (routeCounts.collisions + actionCounts.collisions + noteCounts.collisions > 0)
        log(juce::String(juce::CharPointer_UTF8("MIDI MAP: colis\xc3\xb5" "es preservadas durante rekey")));

    // The one persistence call; without a pair save the
    // moved maps live for this session only.
    const auto outcome = pairSave != nullptr ? pairSave->savePairTransaction("before-android-reindex")
                                             : MidiMapPairSave::Outcome::committed;
    bool result = true;
    juce::String line;
    // Starts true, so an outcome puts the old maps back unless its case says otherwise; only
    // committed does.
    bool restore = true;
    switch (outcome)
    {
        case MidiMapPairSave::Outcome::committed:
            restore = false;
            call(hooks.acknowledgeMapGenerations);
            if (pairSave != nullptr)
                line = "MIDI MAP: reindex Android salvo como transacao completa";
            break;
        case MidiMapPairSave::Outcome::failedRolledBack:
            result = false;
            line = "MIDI MAP: reindex Android falhou; par anterior restaurado";
            break;
        case MidiMapPairSave::Outcome::failedRollbackStuck:
            result = false;
            call(hooks.blockPairWrites);
            line = "MIDI MAP: reindex Android falhou e o rollback ficou bloqueado";
            break;
        case MidiMapPairSave::Outcome::postponed:
            result = false;
            line = "MIDI MAP: rekey Android adiado: checkpoint do par falhou (trava ou leitura)";
            break;
        // Here and for futureSchema result stays true: the entries go back, pair writes are
        // blocked, and a retry is not asked for. A postponed save blocks nothing and returns
        // false.
        case MidiMapPairSave::Outcome::filesChanged:
            call(hooks.blockPairWrites);
            line = "MIDI MAP: rekey Android cancelado (arquivos mudaram ou par bloqueado)";
            break;
        case MidiMapPairSave::Outcome::futureSchema:
            call(hooks.blockPairWrites);
            line = "MIDI MAP: rekey Android ignorado para preservar schema futuro";
            break;
    }
    if (restore)
    {
        // Memory goes back exactly as it was: maps and conflict flag.
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.ccParameterMap = std::move(routesCopy);
            state.ccActionMap = std::move(actionsCopy);
            state.noteMap = std::move(notesCopy);
        }
        setConflict(conflictBefore);
    }

    // Bumped after a restore too, because the moved maps were visible while the save ran and a
    // reader may have taken them up.
    state.mapGeneration.fetch_add(1);
    call(hooks.wakeAsyncUpdate);
    endMutation();
    {
        // The rebuilds need the lock held by their caller, and they run after any restore so that
        // the masks describe the final maps.
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildMappedNoteMask();
        state.rebuildCcActionMask();
    }
    call(hooks.publishNoteMapToPad);
    call(hooks.refreshPadKeyMapMarks);
    if (line.isNotEmpty())
        log(line);
    return result;
}
