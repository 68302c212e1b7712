#pragma once

#include "midi/HeldNoteTable.h"
#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <set>

class MidiMapState;
class MidiMapHost;
class MidiActionQueue;
struct MidiSource;

// Keys and pads of a controller bound to performance actions: on the MIDI
// thread it decides whether a note belongs to the note map (and keeps it, its
// note off and its aftertouch away from the instruments); the action runs
// later on the message thread through the action queue.
// Threads: dispatchNoteMapEvent on the MIDI thread with the MIDI input lock
// held; it takes the map lock for table work. Masks are read without a lock.
class NoteMapDispatch
{
public:
    NoteMapDispatch(MidiMapState& state, HeldNoteTable& held, MidiActionQueue& actions, MidiMapHost& host);

    // Note on, note off or polyphonic aftertouch; true when consumed.
    bool dispatchNoteMapEvent(const MidiSource& source, const juce::MidiMessage& message);

    // (source id, channel clamped 1..16, note, isNote false, device name).
    static MidiRouteKey makeNoteRouteKey(const MidiSource& source, const juce::MidiMessage& message, int note);

    // Map lock held by the caller.
    bool pressHeldNote(const tavrelmidi::KeyView& key) noexcept;
    void updateHeldNoteMask() noexcept { held.updateHeldMask(); }
    // With takeLock the map lock is taken here.
    void rebuildMappedNoteMask(bool takeLock);

    // Message thread. While learn is active, waits for a note for pad tone
    // 0..11, or for the pad stop key when tone is negative.
    void armPadKeyLearn(int tone);
    // Message thread. Pushes the note names mapped to each pad tone and to
    // the stop key to the pad page ("C3" for note 60; "+" when several).
    void publishNoteMapToPad();
    static juce::String noteName(int note);

    // What learn reads after a note was learned, released or refused (map lock).
    struct LearnMailboxes
    {
        int refusedNote = -1;
        juce::String refusedTargetName;
        int learnedNote = -1;
        MidiRouteKey learnedKey;
        MidiAction learnedAction; // kind 0: the mapping was released
    };
    LearnMailboxes mailboxes;
    // Keys that had a note action or a note route when a map mutation began (map lock).
    std::set<MidiRouteKey> mutationMappedNotes;

private:
    MidiMapState& state;
    HeldNoteTable& held;
    MidiActionQueue& actions;
    MidiMapHost& host;
};
