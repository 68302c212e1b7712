#pragma once

#include "engine/dsp/ReverbDelayLine.h"
#include "engine/dsp/ReverbPitchShifter.h"
#include "engine/dsp/ReverbPreset.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

// The instrument engine's global stereo reverb: a feedback delay network of
// eight lines with three-band decay, early reflections, diffusion, an optional
// shimmer path, width, tone and ducking. Twelve presets (ReverbPreset.h);
// preset changes while ringing are debounced and crossfaded inside the network.
//
// Threads: prepare() allocates and runs on the message thread while the audio
// thread is not processing; process() and reset() run on the audio thread (or
// when processing is suspended). The engine never lets them overlap. The
// controls are atomics so that a state restore on another thread may write
// presetIndex directly; the reverb reads them once per block.
class TavrelReverb
{
public:
    TavrelReverb();

    // ---- Controls, written before each block --------------------------------
    // Requested preset 0..11 (clamped when used). 1 = "Cloud" at construction.
    std::atomic<int32_t> presetIndex{ 1 };
    // 0..1 each; 0.5 leaves the preset unchanged. Non-finite reads as 0.5.
    std::atomic<float> decay{ 0.5f };
    std::atomic<float> preDelay{ 0.5f };
    std::atomic<float> tone{ 0.5f };
    std::atomic<float> modulation{ 0.5f };
    // Freeze the tail.
    std::atomic<bool> hold{ false };

    // ---- Operations ---------------------------------------------------------
    // Construction defaults: controls as above, unprepared (process only clears
    // the bus until the next prepare). Message thread, not while processing.
    void init() noexcept;

    // Sizes every line for the rate (below 8000 Hz treated as 8000) and the
    // largest block, clears everything and selects the requested preset.
    // Message thread; allocates.
    void prepare(double sampleRate, int maxBlockSize);

    // Clears all signal state and settles the network on the active preset.
    // Audio thread; no allocation.
    void reset() noexcept;

    // Replaces the send bus (first two channels; one channel = mono) with the
    // wet signal. When asleep the bus is left cleared (and marked clear).
    // Audio thread; no allocation, no lock.
    void process(juce::AudioBuffer<float>& bus) noexcept;

    // Read after process(): while false the caller may skip mixing the return.
    bool isAwake() const noexcept { return awake; }
    bool isPrepared() const noexcept { return prepared; }

    // ---- Introspection (tests, diagnostics) ---------------------------------
    struct Controls
    {
        float decay = 0.5f, preDelay = 0.5f, tone = 0.5f, modulation = 0.5f;
        bool operator==(const Controls& o) const noexcept
        {
            return decay == o.decay && preDelay == o.preDelay && tone == o.tone && modulation == o.modulation;
        }
    };
    static Controls sanitisedControls(float decay, float preDelay, float tone, float modulation) noexcept;

    struct NetworkTable
    {
        std::array<int32_t, 8> lengths{};
        std::array<float, 8> lowGain{}, midGain{}, highGain{};
    };
    const NetworkTable& networkTable(int preset) const noexcept { return tables[static_cast<size_t>(juce::jlimit(0, 11, preset))]; }
    int activePreset() const noexcept { return active; }
    int pendingPresetIndex() const noexcept { return pendingPreset; }
    // 0 idle, 1 pending (debounce), 2 fading.
    int crossfadeState() const noexcept { return fadeState; }
    float crossfadeMix() const noexcept { return mix; }
    double getSampleRate() const noexcept { return fs; }
    float toneCoefficient() const noexcept { return toneCoef; }
    int preDelayLineLength() const noexcept { return preDelayLine.length(); }
    int diffuserLineLength() const noexcept { return diffusers[0].length(); }
    int feedbackLineLength() const noexcept { return lines.length(); }
    float preDelayTargetSamples() const noexcept { return preDelaySm.getTargetValue(); }

    static constexpr float kBaseLineMs[8] = { 31.1f, 37.7f, 43.9f, 53.3f, 61.7f, 71.9f, 83.9f, 97.1f };
    // Prime nearest to `start` (lower candidate first; below 3 not tried downwards).
    static int nearestPrime(int start) noexcept;

private:
    using Smoother = juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear>;

    void selectPreset(int preset, bool immediate) noexcept;
    void applyPresetParameters(int preset, bool immediate) noexcept;
    void updateDecayGains() noexcept;
    void updateToneFilter() noexcept;
    void updateModulation(float rateHz, float depthRadians, int numSamples) noexcept;
    void clearState() noexcept;
    void copyGains(NetworkTable& dst, const NetworkTable& src) noexcept;

    double fs = 48000.0;
    bool prepared = false;
    bool awake = false;

    int parameterPreset = 1;
    int active = -1;
    int pendingPreset = 1;

    ReverbStereoDelayLine preDelayLine;
    std::array<ReverbStereoDelayLine, 4> diffusers;
    ReverbLineBank lines;
    ReverbPitchShifter octaveShifter, fifthShifter;

    struct DcBlocker { float R = 0.0f, x1 = 0.0f, y1 = 0.0f; };
    struct OnePole { float c = 0.0f, s = 0.0f; };
    std::array<DcBlocker, 2> dc{}, shimmerHp{};
    std::array<OnePole, 2> shimmerLp{}, toneLp{};
    float toneCoef = 0.0f;
    std::array<float, 8> splitLow{}, splitMid{};
    float c350 = 0.0f, c3200 = 0.0f;
    float envAttack = 0.0f, envRelease = 0.0f;

    std::array<float, 4> lfoPhase{};
    std::array<float, 4> rotCos{ { 1.0f, 1.0f, 1.0f, 1.0f } };
    std::array<float, 4> rotSin{};

    float env = 0.0f;
    int silentCount = 0;

    std::array<NetworkTable, kNumReverbPresets> tables{};
    NetworkTable slotA{}, slotB{};

    int fadeState = 0;
    int countdown = 0;
    float mix = 1.0f;
    int pendingLength = 1200;
    float mixStep = 1.0f / 5760.0f;

    Controls applied{};

    Smoother preDelaySm, sizeSm, rateSm, depthSm, diffusionSm, earlySm, lateSm, octaveSm, fifthSm,
        shimmerFbSm, duckSm, widthSm, outputSm, holdSm;

    JUCE_DECLARE_NON_COPYABLE(TavrelReverb)
};
