#pragma once

#include "nord/engine/synth/NordSynthVoice.h"
#include "nord/engine/synth/NordSynthVoiceParameters.h"
#include "nord/engine/synth/osc/NordSynthOscillatorVoice.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

class NordSynthVoiceSet;

// Renders one frame of a synth voice's oscillator at `increment` cycles per
// frame with the shape control 0..1 and the pitch (MIDI note number); returns
// the left sample and writes the right one (a mono oscillator writes the same).
using NordSynthOscillatorFn = float (*)(const NordSynthVoiceSet& set, NordSynthVoice& voice, double increment,
                                        float control, float pitch, float& right);

// The polyphonic synthesizer of one synth layer: a fixed pool of 184 voices
// (at most 46 notes sound across a set and its linked sets), unison groups that
// share their leader's filter and envelope, 16 declick tails, the smoothed
// block controls, the shared LFO and vibrato, and the arpeggiator with its 16
// held keys. Everything but the unison buffer pool (sized by prepare) is part
// of the object; nothing is allocated while rendering.
// Thread contract: not thread-safe; every call of one set comes from one thread
// at a time (the layer's audio thread, or the thread of an offline render).
// The note identifier counter is the only shared state (one process-wide atomic).
namespace NordSynth
{
// The real oscillators: analog (with the Multi and Super stacks), the two FM
// kinds with their index limits and half-band decimation, the stage-keyboard
// waves or, without them, the additive wavetables.
float renderSynthOscillator(const NordSynthVoiceSet& set, NordSynthVoice& voice, double increment, float control,
                            float pitch, float& right) noexcept;
} // namespace NordSynth

class NordSynthVoiceSet
{
public:
    static constexpr int kVoices = 184;
    static constexpr int kNoteLimit = 46;
    static constexpr int kHeldKeys = 16;
    static constexpr int kTails = 16;
    static constexpr int kMaxChunk = 512;

    NordSynthVoiceSet();

    void prepare(double sampleRate, int maximumBlock);
    void resetState() noexcept;
    void reset() noexcept;
    void releaseAll() noexcept;
    void setSampleBank(std::shared_ptr<const NordSynthSampleBank> bank) noexcept;
    void setParameters(const NordSynthVoiceParameters& p) noexcept;
    void setLinkedSets(NordSynthVoiceSet* const* sets, int count) noexcept;
    // Replaces the oscillators of the synth kinds (tests measure the voice
    // paths around a plain tone with it); null restores the real ones.
    void setOscillator(NordSynthOscillatorFn fn) noexcept;

    void noteOn(int note, float velocity, float gain) noexcept;
    void noteOff(int note) noexcept;
    void setSustain(bool down) noexcept;

    // Adds frames of output into left and right (the caller clears them).
    void render(float* left, float* right, int frames) noexcept;

    void syncToHost(double position, double beatsPerSample) noexcept;
    void restartArpeggiator() noexcept;

    int soundingNoteCount() const noexcept;
    int heldNoteCount() const noexcept;
    int activeVoiceCount() const noexcept;
    bool hasHeldNotes() const noexcept { return heldNoteCount() > 0; }

    // Note order selector of the arpeggiator (advances its position).
    int nextArpIndex(int count) noexcept;
    void arpStep() noexcept;
    void releaseArpeggiatedVoices() noexcept;

    // Plain controller fields, written by the layer instance.
    float pitchBend = 0.0f, modWheel = 0.0f, aftertouch = 0.0f;

    double getSampleRate() const noexcept { return rate; }
    const NordSynthVoiceParameters& getParameters() const noexcept { return params; }
    const VoiceFilterSettings& getEffectiveFilter() const noexcept { return effectiveFilter; }
    const NordSynthVoice& voice(int i) const noexcept { return voices[(size_t) i]; }
    const NordSynthHeldNote& heldKey(int i) const noexcept { return held[(size_t) i]; }
    const NordSynthDeclickTail& tail(int i) const noexcept { return tails[(size_t) i]; }
    uint64_t sampleClock() const noexcept { return clock; }
    float arpGateLength() const noexcept { return (float) arpGate; }
    float arpGateGain(int side) const noexcept { return gateGain[side]; }
    float arpGateTarget(int side) const noexcept { return gateTarget[side]; }
    // What the oscillators read: rate constants, selection, wave entry, smoothing kernel.
    const NordSynthOscillatorContext& oscillatorContext() const noexcept { return oscContext; }
    bool isBelow70k() const noexcept { return below70k; }
    int32_t fmGroup = 0;
    double fmRatio = 1.0;

private:
    void computeEnvelopeRates(NordSynthVoice& v, bool resetValues) const noexcept;
    void setupFilterEnvelope(NordSynthVoice& v) const noexcept;
    void releaseVoice(NordSynthVoice& v) const noexcept;
    int chooseVoice() const noexcept;
    void stopNote(uint64_t noteId) noexcept;
    void enforceNoteLimit() noexcept;
    bool pickNoteToGiveUp(int& voiceIndex) const noexcept;
    void startTail(float left, float right) noexcept;
    void startNote(int note, float velocity, float gain, bool byArp, float panOffset) noexcept;
    bool startMonoLegato(int note, int k, int v, float gain, float gv, bool byArp) noexcept;
    float glideRateFor(float target, float start) const noexcept;
    bool playsOneVoice() const noexcept;
    void clearHeldKeys() noexcept;
    void clearArpeggiatorRun() noexcept;
    double stepIncrement() const noexcept;
    double syncDivision(double stepsPerSecond) const noexcept;
    void renderChunk(float* left, float* right, int n) noexcept;
    void renderVoice(NordSynthVoice& v, int n, float* left, float* right) noexcept;
    bool samplePlayback(NordSynthVoice& v, float pitch, float& l, float& r) noexcept;

    double rate = 48000.0;
    int maxBlock = 512;
    uint64_t voiceStartCounter = 0, heldKeyCounter = 0, clock = 0;
    std::array<uint64_t, 128> lastStrike {};
    std::array<uint8_t, 128> layerMemory {};
    int32_t lastUnison = -1;
    std::array<NordSynthVoiceSet*, 3> linked {};
    int linkedCount = 0;
    bool pedalDown = false;
    double vibratoPhase = 0.0, lfoPhase = 0.0;
    uint32_t lfoRandomState = 0;
    float lfoRandomValue = 0.0f, lfoSmoothed = 0.0f;
    double hostPosition = 0.0, hostBeatsPerSample = 0.0;
    bool arpRestartPending = false;
    float lastMonoPitch = -1.0f;
    float smoothing = 0.005f;
    // Smoothed: level, pan, oscillator control, cutoff, resonance, filter envelope amount, mod envelope amount, LFO
    // amount.
    float smoothed[8] { 1.0f, 0.0f, 0.0f, 18000.0f, 0.0f, 0.0f, 0.0f, 0.0f };
    bool primed = false;
    int tailRoundRobin = 0;
    std::array<NordSynthHeldNote, kHeldKeys> held {};
    double arpPhase = 0.0;
    int32_t arpStepIndex = 0, arpOrderPosition = 0;
    bool arpDown = false, arpSounding = false, arpTiePending = false;
    double arpGate = 0.5;
    float gateGain[2] { 1.0f, 1.0f }, gateTarget[2] { 1.0f, 1.0f };
    uint32_t arpRandom = 610839777u;
    std::shared_ptr<const NordSynthSampleBank> bank;
    NordSynthVoiceParameters params;
    VoiceFilterSettings effectiveFilter;
    NordSynthOscillatorFn oscillator = nullptr;
    NordSynthOscillatorContext oscContext;
    bool below70k = true;
    std::array<NordSynthVoice, kVoices> voices {};
    std::array<NordSynthDeclickTail, kTails> tails {};
    std::vector<float> voiceBuffers;

    // Per-call constants and per-chunk control signals.
    struct Block
    {
        float bend = 0.0f, lambda = 0.25f, vibratoDepth = 0.0f, lfoOffset = 1.0f, lfoPole = 0.0f;
        double lfoIncrement = 0.0, vibratoIncrement = 0.0, lfoSync = 0.0, stepIncrement = 0.0;
        float gatePole = 1.0f;
        int vibratoDelaySteps = 0;
        bool sharedVibrato = false, hostRunning = false, lfoSynced = false, panSteady = true;
        NordSynthSampleModulationBlock sample;
    } blk;
    float ctl[8][kMaxChunk] {};
    float vibratoWave[kMaxChunk] {}, lfoValue[kMaxChunk] {}, gateLeft[kMaxChunk] {}, gateRight[kMaxChunk] {};
};
