#pragma once

#include "nord/engine/synth/osc/NordFirmwareWave.h"

#include <array>
#include <cstdint>
#include <limits>

// What the oscillators read of their voice set: the host rate and the
// constants derived from it, the oscillator selection, the unison setting and
// the wave smoothing kernel. The voice set fills it in `prepare` and whenever
// the selection changes (`NordSynth::makeOscillatorContext` computes the
// rate-dependent part). Thread contract: written by the thread that owns the
// voice set, read by its render.
struct NordSynthOscillatorContext
{
    double sampleRate = 48000.0;
    double noisePole = 0.9985;      // 0.9985^(86804.6875 / rate)
    double noiseScale = 1.0;        // sqrt(rate / 86804.6875)
    double noiseSmoothing = 0.0005; // 1 - 0.9995^(86804.6875 / rate)
    int32_t oversampling = 1;       // 2 when 86804.6875 / rate > 1.42
    bool nativeWaveRate = false;    // rate within 0.5 Hz of 86804.6875
    int32_t group = 0;              // oscillatorGroup
    int32_t wave = 0;               // oscillatorWave
    int32_t unison = 0;             // unisonMode
    const NordFirmwareWave* waveEntry = nullptr;
    int32_t waveTapCount = 17; // 17..65
    std::array<float, 65> waveTaps {};
};

// The oscillator state of one synth voice. Every oscillator kind keeps its
// phases and memories here; the voice start clears it (`clear`) and then
// seeds the phases it chooses. Thread contract: the voice set's render thread.
struct NordSynthOscillatorVoice
{
    // Analog oscillator.
    double mainPhase = 0.0;
    double secondPhase = 0.0;
    // Caches of 16^(...) for the control last seen; NaN never equals a control.
    double cachedControl = std::numeric_limits<double>::quiet_NaN(), cachedRatio = 1.0;
    double cachedControl2 = std::numeric_limits<double>::quiet_NaN(), cachedRatio2 = 1.0;
    double stackPhases[16] {}; // also the voice's sixteen random start values
    uint32_t noise = 0;
    float redNoise = 0.0f;
    float pinkRows[11] {}; // rows 1..10
    uint32_t pinkCounter = 0;
    double dcIn = 0.0, dcOut = 0.0;
    float brightLeft = 0.0f, brightRight = 0.0f; // previous unlifted stack sums

    // Stage-keyboard wave oscillator.
    uint32_t phaseWords[8] {};
    double waveCachedIncrement = -1.0;
    const NordFirmwareWave* waveCachedEntry = nullptr;
    const int16_t* slotData = nullptr;
    uint32_t slotLength = 0;
    uint32_t phaseStep = 0;       // per output sample (normal path)
    uint32_t phaseStepDouble = 0; // per internal sample (double-rate path)
    float waveGain = 0.0f;
    float ring[2][65] {};
    int32_t ringIndex = 0;
    float blockOut[2][4] {};
    int32_t blockCounter = 4;
    float sections[2][3][2] {};

    // Two-operator FM oscillator.
    double operatorPhases[4] {};

    // Additive wavetable.
    double wavetablePhase = 0.0;

    void clear() noexcept { *this = NordSynthOscillatorVoice {}; }
};

namespace NordSynth
{
// The rate-dependent constants and the wave smoothing kernel for `sampleRate`
// (at least 8000 Hz); selection, unison and wave entry are left at defaults.
// Thread contract: any thread; not for the audio thread (it is not cheap).
NordSynthOscillatorContext makeOscillatorContext(double sampleRate) noexcept;

// The wave smoothing kernel (2t + 1 taps, t = lround(rate × 8 / 48000) in
// 8..32): a windowed design of a cubed second-order low-pass at a quarter of
// 86804.6875 Hz times a half-sample cosine, normalised to unit gain.
// Writes up to 65 taps and returns their count.
int designWaveSmoothing(double sampleRate, float* taps65) noexcept;
} // namespace NordSynth
