#pragma once

#include "midi/MidiBlockQueue.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

class GraphSlots;
class PadProcessor;
class PadSynthProcessor;

// The stage safety actions: PANIC and "Soltar notas" of the floating safety
// dock, the stop of the pads with the MIDI recentre (Escape and the engine's
// pad panic use it too), the safe piano, the stage test and the worship
// suggestion. The audio host owns one; the main component forwards to it.
//
// Threads: message thread only. The pads' tone and release requests are
// atomics the audio thread reads; the All Notes Off goes to the player's MIDI
// queue, which the audio thread drains at its next block.
class StageSafety
{
public:
    struct Context
    {
        GraphSlots& slots;
        PadProcessor* pad;
        PadSynthProcessor* padSynth;
        MidiBlockQueue& playerMidi;
        juce::AudioDeviceManager& deviceManager;
        bool safeMode;
        // The MIDI transport recentre (the host's resetMidiTransport).
        std::function<void(bool hotPlug)> resetMidiTransport;
        // Loads a fresh instrument engine into a slot (no state, kind 0).
        std::function<void(int slot)> loadFreshEngine;
        // The cached MIDI input snapshot.
        std::function<juce::Array<juce::MidiDeviceInfo>()> midiSnapshot;
        // Whether the program listens to the input with this identifier.
        std::function<bool(const juce::String& identifier)> midiInputEnabled;
        // Makes PANIC the pending learn target when visual learn is open and
        // nothing is being learned; may be empty.
        std::function<void()> offerPanicLearnTarget;
        // Keeps the user's saved chain from being replaced by the debounced
        // save while the safe piano plays; may be empty.
        std::function<void()> protectSavedChain;
        // Screen refreshes; each may be empty.
        std::function<void()> refreshPadPanel, refreshSlotNames, refreshPerformancePanel;
        // Puts the best installed factory stage piano into channel 1 of a fresh
        // engine (the library's piano while no stage piano loads) with its room
        // ("Bloom", return 0.42, send 0.06); may be empty (channel 1 stays empty).
        std::function<void(juce::AudioProcessor& engine)> loadFactoryPiano;
        // Asks the engine in a slot for the worship suggestion; may be empty.
        std::function<void(juce::AudioProcessor& engine)> requestWorshipSuggestion;
        // Shows an information box (title, text); may be empty (headless).
        std::function<void(const juce::String&, const juce::String&)> showInfo;
        // Sends a sustain pedal the player still holds again on a MIDI channel
        // (1..16), stamped 5 ms after the time in seconds; may be empty.
        std::function<void(int midiChannel, double timeSeconds)> resendHeldPedal;
    };

    explicit StageSafety(Context context);
    // The intent box of the worship suggestion, when still open, goes with it.
    ~StageSafety();

    // Stops the continuous pad (and, unless kept, the synth pad) and recentres
    // the MIDI transport.
    void stopPadsAndRecentre(bool keepSynthPad);
    // The dock's PANIC button.
    void panic();
    // The dock's "Soltar notas": All Notes Off to the first engine in a slot;
    // the continuous pad keeps sounding.
    void releaseNotes();
    // A fresh engine with the factory piano in slot 0.
    void loadSafePiano();

    struct StageTestFacts
    {
        juce::String deviceName; // empty: no device
        double sampleRate = 0.0;
        int bufferSize = 0;
        int enabledMidiInputs = 0, midiInputs = 0;
        int occupiedSlots = 0;
        int underruns = 0;
        bool safeMode = false;
    };
    static juce::String buildStageTestReport(const StageTestFacts& facts);
    // Gathers the facts, logs "STAGE_TEST: ..." and shows the report; returns it.
    juce::String runStageTest();

    // The worship suggestion: the intent dialog, then (answers 1..3) the suggestion.
    void chooseWorshipSuggestion();
    void applyWorshipSuggestion(int answer);

private:
    void stopContinuousPad();
    StageTestFacts gatherFacts();

    Context ctx;

    JUCE_DECLARE_WEAK_REFERENCEABLE(StageSafety)
};
