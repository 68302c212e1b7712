#pragma once

#include "main/AudioHost.h"
#include "midi/MidiMapHost.h"

// What the MIDI map engine sees of the audio host: the player's MIDI
// queue, the process-wide graph lock, the instrument engine's sustain
// switches, the mapped processors (master, pads and the four slots), the
// asynchronous update and the transport reset, the synth pad, the master's
// switches, the engine's inputs, channels and inserts, and the screens the
// mapped actions refresh (through the host's hooks). It overrides every
// operation of MidiMapHost except the clocks and the log line, whose defaults
// are the real ones.
// Threads: as marked on MidiMapHost. The MIDI-thread operations are called
// with the component lock, the MIDI input lock and the graph lock held (in
// that order), so the slots cannot change under them.
struct AudioHost::MidiHost final : public MidiMapHost
{
    explicit MidiHost(AudioHost& o) : owner(o) {}
    AudioHost& owner;

    // any thread
    void triggerAsyncUpdate() override;
    void callOnMessageThread(std::function<void()> fn) override;

    // MIDI thread, graph lock held
    juce::CriticalSection& graphLock() override;
    void addMessageToPlayer(const juce::MidiMessage& message) override;
    PianoVisualState* pianoVisualState() override;
    bool hasEngine() override;
    bool engineGlobalSustainOn() override;
    bool enginePedalInverted() override;
    // The MIDI channel the engine routes this input to (its channels' input
    // choices), 0 when it keeps its own.
    int engineInputChannelFor(const juce::String& deviceIdentifier) override;
    // A mapped stage-keyboard panel command goes to the open (or opened) panel.
    void runNordControl(int command) override;

    // message thread
    juce::AudioProcessor* acquireTargetProcessor(int slot, int insert, juce::String& idOut) override;
    void releaseTargetProcessor(int slot, int insert, juce::AudioProcessor* processor) override;
    // The master level control's position on its -60..+10 dB range.
    bool getMasterLevelProportion(float& out) override;
    void setMasterLevelProportion(float proportion) override;
    // The continuous pad's key, chosen by mapped notes and panic.
    bool hasPad() override;
    int padCurrentKey() override;
    void setPadKey(int key) override;
    void stopPad() override;
    // The pad panel, through the host's pad page hooks.
    void refreshPadPage() override;
    void setPadToneCcMarks(const bool* mapped12, const bool* latched12) override;
    void setPadKeyLabels(const std::array<PadKeyMapping, 13>& keys) override;
    juce::StringArray listenedMidiInputIdentifiers() override;
    void requestChainSave(bool force) override;
    void resetMidiTransport(bool keepPads) override;
    // The note and CC maps as one pair through the map engine's persistence.
    bool saveMidiMapPair(const juce::String& label) override;
    // The live scenes, through the host's scene hooks.
    void recallSceneShortcut(int index) override;
    int nextSceneIndex(int direction) override;
    void registerTapTempo() override;
    // The synth pad: program, engine switch, release of its notes (panic),
    // and its editor page.
    bool hasPadSynth() override;
    void selectPadSynthProgram(int program) override;
    void switchPadSynthEngineOff() override;
    void refreshPadSynthPage() override;
    void requestPadSynthReleaseAll() override;
    // The engine's global sustain, a channel's notes (released at the next
    // block) and an insert's bypass (0..57: the two master inserts, then four
    // per channel); the master's Auto EQ and Punch.
    bool toggleEngineGlobalSustain() override;
    void refreshPerformancePanel() override;
    void releaseEngineChannelNotes(int channel) override;
    bool toggleEngineInsertBypass(int insert) override;
    bool toggleMasterAutoEq() override;
    bool toggleMasterPunch() override;
    // The CC map is written as half of the map pair.
    void saveCcMap() override;
    // The header's MIDI activity light.
    void markMidiActivity() override;
    // Learn feedback, shown on the main window's learn panel and mapping page.
    bool isLearnActive() override;
    void setLearnPanelStatus(int kind, const juce::String& title, const juce::String& detail,
                             const juce::String& hint) override;
    void showPlayNoteStep(const juce::String& targetName) override;
    bool isMappingPanelVisible() override;
    void showMappingToast(const juce::String& text, int kind) override;
};
