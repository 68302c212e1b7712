#pragma once

#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/synth/NordSynthVoiceParameters.h"
#include "pads/PadKeyTrigger.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

// The continuous pad: a sustained, looping pad sample of the song's key,
// crossfading over 1.6 s whenever the key changes, with a volume, a cutoff
// low-pass and the global transposition. No MIDI: the key is set through
// setKey (-1 switches the pad off).
//
// Samples come from the pads library folder (pad_C.wav ...), one per note
// letter; a sharp key plays the letter below it a semitone higher. The
// "PadLoader" thread (this object's own thread) builds the current key's
// letter off the audio thread and hands it over through a cache of
// reference-counted entries.
//
// Thread contract:
// - message thread: setters, getters, state, loadPad/unloadPad, the key
//   trigger table (no lock);
// - audio thread: prepareToPlay (while no block runs) and processBlock, which
//   never allocates, never waits for a lock (it only tries the cache lock) and
//   never touches a file;
// - "PadLoader" thread: run, loadLetter, installSample.
// Locks: the cache lock guards the sample cache and the retired list; the pad
// lock guards the pad source fields and every change of the generation. The
// two are never held together.
class PadProcessor : public juce::AudioProcessor, private juce::Thread
{
public:
    PadProcessor();
    ~PadProcessor() override;

    static const juce::String& getInternalPluginId();

    // The processor's listeners (the loader thread's own stay private).
    using juce::AudioProcessor::addListener;
    using juce::AudioProcessor::removeListener;

    void setKey(int key);
    int getKey() const noexcept { return currentTone.load(); }
    int getLastKey() const noexcept { return lastTone.load(); }
    void setGain(float gain);
    float getGain() const;
    void setCutoff(float cutoff);
    float getCutoff() const;
    void setTranspose(int semitones) { transpose.store(semitones); }
    PadKeyTrigger getKeyTrigger(int key) const;
    void setKeyTrigger(int key, const PadKeyTrigger& trigger);

    // Stage-keyboard pad sources (message thread): a sample file, a program's
    // synth layer or a synth preset, alone or inside a bundle (`subpath` names
    // the bundle entry; a "#SYNTH=" suffix picks a program's synth layer). A
    // sample file is rendered per note letter by its bank, a synth layer as a
    // chord on its own voices. A failed load leaves the previous source in place.
    bool loadPad(const juce::File& file, juce::String* error = nullptr, const juce::String& subpath = {});
    bool setNordSynthPad(const tavreldaw::nord::Stage4Program& program, const juce::File& file,
                         const juce::String& subpath);
    // Back to the library pads.
    void unloadPad();
    // The synth pad's voice settings; false (and `out` untouched) when the
    // source is not a synth layer.
    bool getSynthPatch(NordSynthVoiceParameters& out) const;
    bool isLoaded() const;
    juce::String getPadName() const;
    juce::String getNordPadPath() const;
    // The loaded pad's entry inside its bundle (empty for a single file).
    juce::String getNordPadSubpath() const;

    static juce::File findPadsLibraryFolder();

    // Drops every cached sample (entries in use are retired) and wakes the loader.
    void invalidateCache();

    // Published state. currentTone: -1 off, 0..11 = C..B; lastTone: last key
    // other than off; transpose: semitones, read as -12..12.
    std::atomic<int> pendingTone { -1 };
    std::atomic<int> currentTone { -1 };
    std::atomic<int> lastTone { -1 };
    std::atomic<int> transpose { 0 };
    std::atomic<float> gain { 0.9f };
    juce::WaitableEvent loaderWake;

    juce::AudioParameterFloat* padCutoff = nullptr;
    juce::AudioParameterFloat* padVolume = nullptr;

    // Last failed load, shared with the audio thread: the generation, and the
    // generation x 256 + letter; -1 when none.
    std::atomic<int> failedGeneration { -1 };
    std::atomic<std::int64_t> failedKey { -1 };

    const juce::String getName() const override { return "Pad Continuo"; }
    void prepareToPlay(double sampleRate, int maximumBlockSize) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 1.6; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;

    // Loader work, public for tests that drive a load step by step.
    void loadLetter(char letter);
    void installSample(char letter, std::shared_ptr<juce::AudioBuffer<float>> buffer, double sampleRate, int loopStart,
                       int loopEnd, int generation);
    int getGeneration() const noexcept { return generation.load(); }
    // Number of cached letters and retired entries (loader thread or tests).
    int cachedSampleCount() const;
    int retiredSampleCount() const;

    // The 12 dB per octave cutoff low-pass, in place; `right` may be null (audio thread).
    void applyCutoffFilter(float* left, float* right, int numSamples);

private:
    struct PadSample
    {
        std::shared_ptr<juce::AudioBuffer<float>> buffer;
        std::atomic<int> users { 0 };
        double sampleRate = 44100.0;
        int loopStart = 0, loopEnd = 0;
        int generation = 0;
    };

    struct PadVoice
    {
        PadSample* entry = nullptr;
        const juce::AudioBuffer<float>* buffer = nullptr;
        double position = 0.0, baseRatio = 1.0, ratio = 1.0;
        float level = 0.0f, target = 0.0f, lastLeft = 0.0f, lastRight = 0.0f;
        bool active = false;
        int loopStart = 0, loopEnd = 0;
    };

    void installBank(std::shared_ptr<const tavreldaw::nord::NsmpBank> bank, const juce::File& file,
                     const juce::String& subpath);
    void run() override;
    void trimCache(char keepLetter, size_t keep);
    void recordFailure(int generationBuilt, char letter);
    void releaseVoice(PadVoice& v);
    void handleKey();
    void startVoice(PadSample& entry, int key, int generationStarted);
    void renderVoices(juce::AudioBuffer<float>& buffer, float fadeStep);
    void renderClickRamp(juce::AudioBuffer<float>& buffer);
    float volumeValue() const;
    float cutoffValue() const;

    double sampleRate = 44100.0;
    // The device rate as the loader thread renders stage-keyboard pads at it.
    std::atomic<double> deviceRate { 0.0 };
    float filterState[4] {};
    float smoothedCutoff = 19200.0f;
    juce::LinearSmoothedValue<float> gainRamp { 0.0f };
    int appliedTranspose = 0;
    double transposeRatio = 1.0;
    int activeKey = -1, activeGeneration = 0;
    std::array<PadKeyTrigger, 12> keyTriggers {};
    std::array<PadVoice, 4> voices {};
    float clickLevel[2] {}, clickStep[2] {};
    int clickCount = 0;

    std::map<char, std::unique_ptr<PadSample>> cache;
    std::vector<std::unique_ptr<PadSample>> retired;
    juce::CriticalSection cacheLock;
    juce::CriticalSection padLock;
    juce::String padName, nordPadPath, nordPadSubpath;
    std::shared_ptr<const tavreldaw::nord::NsmpBank> padSource;
    NordSynthVoiceParameters synthPatch;
    bool hasSynthPatch = false;
    std::atomic<int> generation { 0 };
    juce::AudioFormatManager formatManager;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PadProcessor)
};
