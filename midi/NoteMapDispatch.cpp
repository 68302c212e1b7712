/*
 * Decides whether incoming notes belong to mapped actions, and records consumed notes in a held
 * table so that their release and aftertouch are consumed too. A note on is checked against a map
 * mutation in progress, then an active learn, then the normal lookup that queues the action.
 * Releases and aftertouch are judged by the held table, not the map, so a mapping erased while its
 * key is down still has its note off consumed. Learn results reach the message thread through the
 * mailboxes, filled under the map lock, and the host's async update.
 */
#include "midi/NoteMapDispatch.h"
#include "midi/MidiActionQueue.h"
#include "midi/MidiActionRunner.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapState.h"
#include "midi/MidiSource.h"

namespace
{
int clampChannel(int c) noexcept
{
    return c < 1 ? 1 : (c > 16 ? 16 : c);
}
} // namespace

NoteMapDispatch::NoteMapDispatch(MidiMapState& s, HeldNoteTable& h, MidiActionQueue& a, MidiMapHost& hst)
    : state(s), held(h), actions(a), host(hst)
{
}

MidiRouteKey NoteMapDispatch::makeNoteRouteKey(const MidiSource& source, const juce::MidiMessage& m, int note)
{
    MidiRouteKey k;
    k.source = source.sourceId;
    k.channel = clampChannel(m.getChannel());
    k.number = note;
    // Note map keys carry isNote false, like the key view used for the held table; note routes in
    // the parameter map carry true.
    k.isNote = false;
    k.sourceName = source.name;
    return k;
}

bool NoteMapDispatch::pressHeldNote(const tavrelmidi::KeyView& key) noexcept
{
    return held.press(key);
}

void NoteMapDispatch::rebuildMappedNoteMask(bool takeLock)
{
    if (takeLock)
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildMappedNoteMask();
    }
    else
        state.rebuildMappedNoteMask();
}

bool NoteMapDispatch::dispatchNoteMapEvent(const MidiSource& source, const juce::MidiMessage& m)
{
    const int note = m.getNoteNumber();
    if (note < 0 || note > 127)
        return false;
    const int channel = clampChannel(m.getChannel());
    const auto keyView = source.keyView(channel, note, false);

    // A note on with velocity 0 does not enter here; it is handled as a release further down.
    if (m.isNoteOn(false) && m.getVelocity() > 0)
    {
        const bool mutation = state.mapMutationInProgress.load();
        const bool learning = state.learnActive.load();
        // Cheap way out without the lock. The mask knows note numbers only, so a set bit still
        // needs the full key lookup. Learn skips this test because an unmapped note must be able
        // to reach it.
        if (! mutation && ! learning && ! state.mappedNoteMask.test(note))
            return false;

        const auto key = makeNoteRouteKey(source, m, note);

        // While the map is being changed, the keys saved in mutationMappedNotes decide. A mapped
        // note is consumed and held, but no action is queued.
        if (mutation)
        {
            const juce::ScopedLock sl(state.mapDataLock);
            if (mutationMappedNotes.count(key) != 0)
                return pressHeldNote(keyView);
            return false;
        }

        if (learning)
        {
            bool learnedOrReleased = false;
            bool result = false;
            {
                const juce::ScopedLock sl(state.mapDataLock);
                if (state.pendingLearnAction.kind() != 0)
                {
                    // Held before anything is stored: if the press cannot be recorded, its note
                    // off could not be consumed later, so the map stays untouched and the note
                    // passes on.
                    if (! pressHeldNote(keyView))
                        return false;
                    for (const auto& [routeKey, target] : state.ccParameterMap)
                    {
                        if (! routeKey.isNote)
                            continue;
                        // The comparison includes isNote, and key has it false, so a copy with
                        // true is needed to find note routes.
                        MidiRouteKey asNote = key;
                        asNote.isNote = true;
                        if (routeKey.matches(asNote, state.midiInputDevices, true))
                        {
                            // The note already drives a parameter. It is consumed, but
                            // pendingLearnAction stays set, so another note can still be learned.
                            mailboxes.refusedNote = note;
                            mailboxes.refusedTargetName =
                                target.name.isNotEmpty() ? target.name
                                                         : juce::String(juce::CharPointer_UTF8("outro par\xc3\xa2metro"));
                            host.triggerAsyncUpdate();
                            return true;
                        }
                    }
                    state.noteMap[key] = state.pendingLearnAction;
                    state.noteMapGeneration.fetch_add(1);
                    // Adding a mapping can only set this note's bit, so no full rebuild is needed.
                    state.mappedNoteMask.set(note);
                    mailboxes.learnedNote = note;
                    mailboxes.learnedKey = key;
                    // Copied before pendingLearnAction is reset below, otherwise the mailbox would
                    // report a release.
                    mailboxes.learnedAction = state.pendingLearnAction;
                    state.mapGeneration.fetch_add(1);
                    host.triggerAsyncUpdate();
                    state.pendingLearnAction = MidiAction::nothing();
                    learnedOrReleased = true;
                    result = true;
                }
                else
                {
                    // With no action pending, playing a mapped note during learn removes its
                    // mapping.
                    auto it = state.noteMap.find(key);
                    if (it != state.noteMap.end())
                    {
                        // When a parameter waits to be learned, the note is not held and the
                        // result is false, so the caller may still use the same press for that
                        // parameter. Otherwise the note is consumed.
                        const bool targetPending = state.pendingLearnTargetSlot.load() != -2;
                        if (! targetPending && ! pressHeldNote(keyView))
                            return false;
                        state.noteMap.erase(it);
                        state.noteMapGeneration.fetch_add(1);
                        // Rebuilt rather than clearing one bit, since another channel or source
                        // may map the same note number.
                        state.rebuildMappedNoteMask();
                        mailboxes.learnedNote = note;
                        mailboxes.learnedKey = key;
                        mailboxes.learnedAction = MidiAction::nothing();
                        state.mapGeneration.fetch_add(1);
                        host.triggerAsyncUpdate();
                        learnedOrReleased = true;
                        result = ! targetPending;
                    }
                }
            }
            if (learnedOrReleased)
            {
                state.lastLearnEventMs.store(host.nowMs());
                host.triggerAsyncUpdate();
                return result;
            }
            // No entry for the key: fall through to the normal dispatch.
        }

        // Needed again because learn gets past the first mask test with unmapped notes.
        if (! state.mappedNoteMask.test(note))
            return false;
        MidiActionQueue::Event event;
        {
            const juce::ScopedLock sl(state.mapDataLock);
            auto it = state.noteMap.find(key);
            if (it == state.noteMap.end() || it->second.kind() == 0)
                return false;
            // Order matters: the press is recorded before the action is queued, so an action never
            // goes out for a note whose release would leak through. A failed push undoes the
            // press.
            if (! pressHeldNote(keyView))
                return false;
            event.action = it->second;
            event.phase = 0;
            event.mapGeneration = state.mapGeneration.load();
            if (! actions.push(event))
            {
                // No room to hand the action over: play the note instead.
                held.release(keyView);
                held.updateHeldMask();
                return false;
            }
        }
        host.triggerAsyncUpdate();
        return true;
    }

    // Lock-free exit for notes that are not held, which spares ordinary note offs the map lock.
    if (! held.heldMask.test(note))
        return false;
    const juce::ScopedLock sl(state.mapDataLock);
    // Passing true makes a note on with velocity 0 count as a note off.
    if (m.isNoteOff(true))
    {
        const int r = held.release(keyView);
        if (r == HeldNoteTable::notHeld)
            return false;
        if (r == HeldNoteTable::released)
            held.updateHeldMask();
        return true;
    }
    if (m.isAftertouch())
        return held.isHeldUnsaturated(keyView);
    return false;
}

juce::String NoteMapDispatch::noteName(int note)
{
    // Note 60 gives tone 0 and octave 60 / 12 - 2 = 3; note 0 lies in octave -2.
    return MidiActionRunner::toneName(note % 12) + juce::String(note / 12 - 2);
}

void NoteMapDispatch::armPadKeyLearn(int tone)
{
    if (! state.learnActive.load())
        return;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        // Drops any parameter waiting to be learned, so the next note binds to the pad key alone.
        // Both changes happen under one lock, so the MIDI thread cannot see half of them.
        state.pendingLearnTargetSlot.store(-2);
        state.learnTargetGeneration.fetch_add(1);
        state.pendingLearnAction = tone < 0 ? MidiAction::make(2, -1) : MidiAction::make(1, tone > 11 ? 11 : tone);
    }
    const auto label = tone < 0 ? juce::String("Pad Parar") : "Pad " + MidiActionRunner::toneName(tone);
    host.showPlayNoteStep(label);
    host.log("MIDI MAP: aguardando nota para " + label);
}

void NoteMapDispatch::publishNoteMapToPad()
{
    std::array<PadKeyMapping, 13> keys {};
    keys[12].connected = true; // the stop record starts connected
    // The host is called before the lock is taken and again after it is released, which keeps the
    // locked part to table reading.
    const auto listened = host.listenedMidiInputIdentifiers();
    {
        const juce::ScopedLock sl(state.mapDataLock);
        // The input's own name when the key carries none (older maps).
        auto inputName = [this](const MidiRouteKey& key) {
            if (key.sourceName.isNotEmpty())
                return key.sourceName;
            const auto wanted = normaliseMidiSourceId(key.source);
            for (const auto& input : state.midiInputDevices)
                if (normaliseMidiSourceId(input.identifier) == wanted)
                    return input.name;
            return juce::String();
        };
        for (const auto& [key, action] : state.noteMap)
        {
            // Records 0 to 11 are the pad tones and 12 is the stop key; other actions are skipped.
            int record = -1;
            if (action.kind() == MidiAction::padTone && action.argument() >= 0 && action.argument() < 12)
                record = action.argument();
            else if (action.kind() == MidiAction::padStop)
                record = 12;
            if (record < 0)
                continue;
            // A source without "midi:" gives -1 and never counts as connected.
            const int at = key.source.indexOf("midi:");
            const auto identifier = at < 0 ? juce::String() : key.source.substring(at + 5);
            const bool isConnected = at >= 0 && listened.contains(identifier);
            auto& k = keys[(size_t) record];
            // The first mapping fills the record, and a connected one later replaces a
            // disconnected one. If note 60 of an absent input comes first and note 72 of a
            // listened one second, the label goes from "C3" to "C4+".
            if (k.label.isEmpty() || (isConnected && !k.connected))
            {
                // The record shows this mapping: its note, channel and input.
                k.label = noteName(key.number) + (k.label.isNotEmpty() ? "+" : "");
                k.connected = isConnected;
                k.note = key.number;
                k.channel = key.channel;
                k.source = inputName(key);
            }
            else if (!k.label.endsWith("+"))
                k.label += "+";
        }
    }
    host.setPadKeyLabels(keys);
}
