#pragma once

#include "organ/engine/FractionalDelayLine.h"
#include "organ/engine/ParameterSmoother.h"

#include <cstdint>

namespace tavreldaw::organ
{
// Scanner vibrato and chorus of one manual: a stereo delay line read by a
// virtual 18-tap scanner (V1 .. V3, C1 .. C3).
struct ScannerConfig
{
    std::uint8_t mode = 0;    // 0 off, 1 .. 3 vibrato, 4 .. 6 chorus
    std::uint8_t variant = 0; // 0 standard, 1 alternative voicing
    float rateScale = 1.0f;   // 0.5 .. 1.5
    float depthScale = 1.0f;  // 0 .. 1
    float mix = 1.0f;         // 0 .. 1
    float spread = 0.16f;     // 0 .. 1
    float age = 0.12f;        // 0 .. 1
    float noise = 0.0f;       // 0 .. 1
    float intensity = 0.0f;   // 0 .. 1
    float outputGain = 1.0f;  // 0 .. 1.5
};

struct ScannerSettings
{
    double sampleRate = 48000.0; // 8000 .. 384000
    std::uint64_t maximumBlock = 512;
    std::uint32_t seed = 0;   // 0 -> "SCAN"
    double startPhase = 0.137; // turns
};

// Thread contract: prepare and reset while the engine is out of rendering;
// configure (at block starts) and process on the audio thread. No allocation.
class ScannerVibrato
{
public:
    bool prepare(const ScannerSettings& settings) noexcept;
    void reset() noexcept;
    void configure(const ScannerConfig& config) noexcept;
    void process(float* left, float* right, std::uint64_t n) noexcept;

    const ScannerConfig& currentConfig() const noexcept { return config; }
    float depthSamplesTarget() const noexcept { return depth.target; }
    float mixTarget() const noexcept { return mix.target; }

private:
    void update() noexcept;
    static bool resting(const ParameterSmoother& s) noexcept;
    // The block's samples, the glides stepped (or, all at rest, taken as they stand).
    template <bool gliding>
    void processAs(float* left, float* right, std::uint64_t n) noexcept;
    // True when the block's input is silence and the filters and both delay
    // lines hold only zeros, with no noise to add.
    bool silentBlock(const float* left, const float* right, std::uint64_t n) const noexcept;
    float scanRead(const FractionalDelayLine& line, double p, float depthSamples) const noexcept;

    ScannerConfig config;
    ScannerSettings settings;
    FractionalDelayLine leftLine, rightLine;
    ParameterSmoother rate, depth, mix, spread, age, noise, gain, tone;
    float lowL1 = 0, lowL2 = 0, lowR1 = 0, lowR2 = 0;
    double phase = 0.0;
    double baseDelay = 0.0; // samples, the scanner's fixed delay
    std::uint64_t zeroWrites = 0; // zeros written in a row to both lines (cleared lines count as full)
    std::uint32_t noiseState = 1;
    bool ready = false;
};
} // namespace tavreldaw::organ
