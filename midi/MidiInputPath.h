#pragma once

#include "midi/MidiSource.h"
#include "midi/PressedPedalTable.h"
#include "midi/SustainMergeTables.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <array>
#include <atomic>
#include <cstdint>

class CcRouteTable;
class HeldNoteTable;
class LearnCaptureQueue;
class MidiActionQueue;
class MidiMapHost;
class MidiMapState;
class NoteMapDispatch;
struct MidiInputTally;

// The learn side of the CC button front end: what a controller does while
// learn is armed, while the maps change, or while a control held since a map
// change is still tracked. Called on the MIDI thread with the MIDI input lock
// held; returns one of the results below.
class LearnButtonHandler
{
public:
    enum Result : int
    {
        notConsumed = 0,
        consumed = 1,
        ordinaryDispatch = 2 // not learn's: the live button routes decide
    };
    virtual ~LearnButtonHandler() = default;
    virtual int handleLearnButton(int number, int value, const juce::String& sourceId, int channel,
                                  const juce::String& deviceName) = 0;
};

// Every message of every open MIDI input passes here on the MIDI thread. In a
// fixed order it is consumed by the maps or learn, rewritten (the sustain
// pedals of all sources merged into one, channel messages moved to the MIDI
// channel the engine assigns to the input) or passed on unchanged to the
// player's MIDI queue. It never applies a mapping itself: mapped values go to
// the route table, learn gestures to the capture queue, actions to the action
// queue, and the owner's asynchronous update applies them.
// Locks, in nesting order: midiInputLock (whole message), the host's graph
// lock (forwarding), the map lock (each table step). The graph lock is never
// taken while the map lock is held. Nothing here allocates for a registered
// input.
class MidiInputPath
{
public:
    MidiInputPath(MidiMapState& state, CcRouteTable& routes, HeldNoteTable& held, NoteMapDispatch& notes,
                  MidiActionQueue& actions, LearnCaptureQueue& capture, MidiMapHost& host);

    // MIDI thread: a message from a juce::MidiInput (may be null).
    void handleIncomingMidiMessage(juce::MidiInput* input, const juce::MidiMessage& message);
    // MIDI thread (or a test): a message from a known source.
    void handleMessageFrom(const MidiSource& source, const juce::MidiMessage& message);

    // Offers one mappable event to the route table or to learn; true when it
    // is consumed (the caller must not play it). Also called by controller
    // surfaces with their own source id.
    bool queueMappedMidiEvent(int number, int value, const juce::String& sourceId, int channel, bool isNote,
                              const juce::String& deviceName);
    // CC buttons bound to actions (outside learn); true when consumed.
    bool handleCcButtonInput(int number, int value, const juce::String& sourceId, int channel,
                             const juce::String& deviceName);
    // Queues controller 64 with the merged sustain state 5 ms after timeSeconds
    // (now when 0) on the channel, or all 16 when channel <= 0, when it is
    // held. Takes the graph lock, then the map lock: call it without the map lock.
    void reassertMergedSustain(int channel, double timeSeconds);
    // The name the main component's transport reset uses for the same step.
    void resendSustainState(int channel, double timeSeconds);

    // Message thread: inputs opened by us get their source id computed once
    // (inputs opened elsewhere are added on their first message).
    void registerInput(juce::MidiInput* input);
    void unregisterInput(juce::MidiInput* input);

    // Transport reset (message thread): with full, also forget every pedal
    // and the sustain merge.
    void clearPedalTables(bool full);

    // The host's input tally that every forwarded message is recorded in (null,
    // the default: none). Message thread, before the inputs open.
    void setActivityTally(MidiInputTally* tally) noexcept { activity = tally; }
    // Learn's button handler (null: none). Message thread, before the inputs open.
    void setLearnButtonHandler(LearnButtonHandler* handler) noexcept { learnButtons = handler; }

    juce::CriticalSection& getMidiInputLock() noexcept { return midiInputLock; }
    // Last note on/off or queued mappable event, and last message (ms counter).
    std::uint32_t getLastEventMs() const noexcept { return lastEventMs.load(); }
    std::uint32_t getLastMessageMs() const noexcept { return lastMessageMs.load(); }

    // Guarded by the map lock.
    PressedPedalTable pressedPedals;
    SustainMergeTables sustainMerge;

private:
    void forward(const MidiSource& source, juce::MidiMessage message, bool reassertAfter);
    void recordVisual(const juce::MidiMessage& m);

    MidiMapState& state;
    CcRouteTable& routes;
    HeldNoteTable& held;
    NoteMapDispatch& notes;
    MidiActionQueue& actions;
    LearnCaptureQueue& capture;
    MidiMapHost& host;
    MidiInputTally* activity;
    LearnButtonHandler* learnButtons = nullptr;

    juce::CriticalSection midiInputLock;
    std::atomic<std::uint32_t> lastEventMs { 0 };
    std::atomic<std::uint32_t> lastMessageMs { 0 };

    struct RegisteredInput
    {
        juce::MidiInput* input = nullptr;
        MidiSource source;
    };
    std::array<RegisteredInput, 64> registered; // under midiInputLock
};
