#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <array>
#include <cstdint>
#include <functional>

class PianoVisualState;

// One key of the pad page as the note map drives it: the mapped note's name
// ("C3"; "+" after it when more notes drive the key), whether the input of
// the mapping shown is connected, and that mapping's note, MIDI channel and
// input name (-1, 0 and empty while no note drives the key).
struct PadKeyMapping
{
    juce::String label;
    bool connected = false;
    int note = -1;
    int channel = 0;
    juce::String source;
};

// Everything the MIDI map engine needs from the rest of the program: the
// player's MIDI queue and graph lock, the instrument engine's MIDI settings,
// the mapped targets and the actions' effects, logging and feedback. Every
// operation has a harmless default, so tests override only what they watch.
// Threads: marked per group.
class MidiMapHost
{
public:
    virtual ~MidiMapHost() = default;

    //--- clocks and hand-over (any thread)
    virtual std::uint32_t nowMs() { return juce::Time::getMillisecondCounter(); }
    virtual double nowHiResSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
    // Wakes the owner's asynchronous update (which calls MidiMapEngine::handleAsyncUpdate).
    virtual void triggerAsyncUpdate() {}
    // Runs fn later on the message thread.
    virtual void callOnMessageThread(std::function<void()> fn) { juce::MessageManager::callAsync(std::move(fn)); }
    // One log line (message thread; the MIDI thread never logs).
    virtual void log(const juce::String& line) { juce::Logger::writeToLog(line); }

    //--- the player (MIDI thread, graph lock held)
    // The process-wide graph lock that keeps the slots from changing under forwarding.
    virtual juce::CriticalSection& graphLock();
    // Adds one message to the player's MIDI queue (MidiBlockQueue).
    virtual void addMessageToPlayer(const juce::MidiMessage&) {}
    virtual PianoVisualState* pianoVisualState() { return nullptr; }

    //--- the instrument engine's MIDI settings (MIDI thread, graph lock held)
    virtual bool hasEngine() { return false; }
    // The MIDI channel 1..16 assigned to this input identifier, or 0.
    virtual int engineInputChannelFor(const juce::String& /*deviceIdentifier*/) { return 0; }
    virtual bool engineGlobalSustainOn() { return false; }
    virtual bool enginePedalInverted() { return false; }

    //--- mapped targets (message thread)
    // The processor of a target and its current processor id ("internal:v1:master",
    // a slot's node id, an insert's id); pinned until releaseTargetProcessor.
    virtual juce::AudioProcessor* acquireTargetProcessor(int /*slot*/, int /*insert*/, juce::String& /*idOut*/)
    {
        return nullptr;
    }
    virtual void releaseTargetProcessor(int /*slot*/, int /*insert*/, juce::AudioProcessor*) {}
    // The master level slider's position 0..1 (false without a master).
    virtual bool getMasterLevelProportion(float& /*out*/) { return false; }
    virtual void setMasterLevelProportion(float) {}

    //--- action effects (message thread)
    virtual bool hasPad() { return false; }
    virtual int padCurrentKey() { return -1; }
    virtual void setPadKey(int) {}
    virtual void stopPad() {}
    virtual void refreshPadPage() {}
    virtual bool hasPadSynth() { return false; }
    virtual void selectPadSynthProgram(int) {}
    virtual void switchPadSynthEngineOff() {}
    virtual void refreshPadSynthPage() {}
    virtual void requestPadSynthReleaseAll() {}
    virtual void recallSceneShortcut(int) {}
    virtual int nextSceneIndex(int /*direction*/) { return -1; }
    virtual void registerTapTempo() {}
    // Flips the engine's global sustain; false without an engine.
    virtual bool toggleEngineGlobalSustain() { return false; }
    virtual void refreshPerformancePanel() {}
    virtual void runNordControl(int /*controlId*/) {}
    virtual void releaseEngineChannelNotes(int /*channel*/) {}
    virtual bool toggleEngineInsertBypass(int /*insert*/) { return false; }
    virtual bool toggleMasterAutoEq() { return false; }
    virtual bool toggleMasterPunch() { return false; }
    virtual void requestChainSave(bool /*force*/) {}
    // Writes the CC map file (after a pad tone's button mode changed).
    virtual void saveCcMap() {}
    // The main component's transport reset (with keepPads off: the full reset).
    virtual void resetMidiTransport(bool /*keepPads*/) {}

    //--- feedback (message thread)
    virtual void markMidiActivity() {}
    virtual bool isLearnActive() { return false; }
    virtual void setLearnPanelStatus(int /*kind*/, const juce::String&, const juce::String&, const juce::String&) {}
    virtual bool isMappingPanelVisible() { return false; }
    virtual void showMappingToast(const juce::String&, int /*kind*/) {}
    virtual void setPadToneCcMarks(const bool* /*mapped12*/, const bool* /*latched12*/) {}
    // The pad page's keys: twelve tones then the stop key (see NoteMapDispatch).
    virtual void setPadKeyLabels(const std::array<PadKeyMapping, 13>& /*keys*/) {}
    // Identifiers of the inputs currently listened to.
    virtual juce::StringArray listenedMidiInputIdentifiers() { return {}; }
    // The learn panel's "play a note" step for a target name.
    virtual void showPlayNoteStep(const juce::String&) {}

    //--- persistence (message thread)
    // Writes the note map and the CC map as one pair (label names the step);
    // true only when both files were written.
    virtual bool saveMidiMapPair(const juce::String& /*label*/) { return false; }
};
