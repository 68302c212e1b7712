#pragma once

#include "pads/synth/PadSynthEffects.h"
#include "pads/synth/PadSynthParameterSet.h"
#include "pads/synth/PadSynthProgramBank.h"
#include "pads/synth/PadSynthVoiceBank.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <cstdint>

// The built-in four-layer synth pad of the audio graph: a polyphonic
// subtractive synth for long, soft pads held under a song. MIDI in, stereo
// out; 24 voices pass the engine fade, the rhythmic gate and the master gain,
// then chorus with ping-pong delay, tone control and reverb. 163 parameters,
// 16 programs and a "PADSYNTH" saved state.
// Thread contract: processBlock, prepareToPlay and releaseResources on the
// audio thread (voices, events, effects and idle data are touched only there);
// everything else on the message thread. Between them only atomics: the
// parameters (read through one snapshot per block), the all-notes-off
// request, the output peak and the current program. No lock on the audio thread.
class PadSynthProcessor : public juce::AudioProcessor, public juce::ChangeBroadcaster
{
public:
    PadSynthProcessor();
    ~PadSynthProcessor() override;

    // "internal:v1:pad-synth": the graph node's id in learn targets and mappings.
    static const juce::String& getInternalPluginId();

    // The main window's pad switch: padEngineEnabled with host notification,
    // then a change message; the sound follows through the engine fade.
    void setEngineEnabled(bool enabled);
    bool isEngineEnabled() const { return engineEnabled->get(); }
    // Tells the pad panels to refresh (a change message).
    void triggerRefresh() { sendChangeMessage(); }

    // Set by PANIC, transport reset, map changes, scene recall and the remote
    // panic command; the next block silences every voice at once.
    std::atomic<bool> releaseAllRequest { false };

    // The largest absolute output sample since the last call (the pad editor's level).
    float takeOutputPeak() { return outputPeak.exchange(0.0f); }

    // Parameters (Part of the processor's parameter set).
    PadSynthSettings captureSettings() const { return params.capture(); }
    juce::ValueTree createParamsTree() const { return params.createParamsTree(); }
    void applyParamsTree(const juce::ValueTree& tree) { params.applyParamsTree(tree); }
    PadSynthParameterSet& getParameterSet() { return params; }

    // Programs.
    void selectProgram(int index);
    PadSynthProgramBank& getProgramBank() { return programs; }

    // Typed pointers the main component and the chain code bind to.
    juce::AudioParameterBool* engineEnabled = nullptr; // padEngineEnabled
    juce::AudioParameterFloat* masterDb = nullptr;     // padMasterDb
    juce::AudioParameterFloat* reverb = nullptr;       // padReverbMix

    // Audio-thread views for tests reading between blocks.
    const PadSynthVoiceBank& getVoiceBank() const { return voices; }
    const PadSynthEffects& getEffects() const { return effects; }
    float getEngineFade() const { return engineFade; }
    bool isIdle() const { return idle; }

    const juce::String getName() const override { return "TavrelDAW Pad Engine"; }
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 9.0; }
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return PadSynthProgramBank::numPrograms; }
    int getCurrentProgram() override { return programs.current(); }
    void setCurrentProgram(int index) override { selectProgram(index); }
    const juce::String getProgramName(int index) override { return programs.name(index); }
    void changeProgramName(int index, const juce::String& newName) override;
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

private:
    struct Event
    {
        std::int32_t offset;
        std::uint8_t status, data1, data2;
    };
    static constexpr int maxEvents = 256;

    void handleMidiEvent(const Event& e, const PadSynthSettings& s);
    void handleLateEvents(const juce::MidiBuffer& midi, const PadSynthSettings& s);
    void moveEngineFade(const PadSynthSettings& s, int samples);
    void detectIdle(int samples, float blockPeak);

    PadSynthParameterSet params;
    PadSynthProgramBank programs;
    PadSynthVoiceBank voices;
    PadSynthEffects effects;

    Event events[maxEvents] {};
    int eventCount = 0;
    bool overflow = false;
    double sampleRate = 44100.0;
    float engineFade = 0.0f;
    float gatePhase = 0.0f;
    bool idle = true;
    std::int64_t silentSamples = 0;
    std::atomic<float> outputPeak { 0.0f };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadSynthProcessor)
};
