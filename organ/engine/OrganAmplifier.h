#pragma once

#include "organ/engine/ParameterSmoother.h"

#include <cstdint>

namespace tavreldaw::organ
{
// The organ's stereo preamp and power amp between the manual mix and the
// rotary speaker: tone tilt, sag compression, an oversampled asymmetric
// saturation with transformer bias, DC blocker, tone low-pass, body, presence
// and a soft limiter.
struct AmplifierConfig
{
    std::uint8_t type = 1;   // rows 0, 2, 3; anything else row 1
    float drive = 0.28f;
    float transformer = 0.35f;
    float age = 0.28f;
    float lowCut = 0.24f;
    float tone = 0.55f;
    float presence = 0.42f;
    float body = 0.62f;
    float intensity = 0.0f;
    float outputLevel = 0.92f; // 0 .. 1.5
    bool gainCompensation = true;
    bool softLimit = true;
};

struct AmplifierSettings
{
    double sampleRate = 48000.0; // 8000 .. 384000
    std::uint64_t maximumBlock = 512;
    std::uint8_t oversampling = 2; // 2, 4 or 8; anything else 1
};

// Thread contract: prepare and reset while the engine is out of rendering;
// configure (at block starts) and process on the audio thread. No allocation.
class OrganAmplifier
{
public:
    bool prepare(const AmplifierSettings& settings, const AmplifierConfig& config) noexcept;
    void reset() noexcept;
    void configure(const AmplifierConfig& config) noexcept;
    void process(float* left, float* right, std::uint64_t n) noexcept;

    const AmplifierConfig& currentConfig() const noexcept { return config; }
    float inputGainTarget() const noexcept { return inputGain.target; }
    float toneTarget() const noexcept { return tone.target; }
    float curveTarget() const noexcept { return curve.target; }
    float lastPeak() const noexcept { return peak; }

private:
    struct ChannelState
    {
        float lowCutState = 0, splitState = 0, envelope = 0, previousInput = 0, oversampledA = 0, oversampledB = 0;
        float toneA = 0, toneB = 0, dcInput = 0, dcOutput = 0, bodyState = 0;
    };
    struct Values
    {
        float inputGain, bias, sag, lowCut, tone, presence, body, toneCoefficient, outputGain, curve, mb, nb;
    };

    static AmplifierConfig sanitise(const AmplifierConfig& c) noexcept;
    void deriveTargets() noexcept;
    float inputStage(ChannelState& s, float x, const Values& v) noexcept;
    float outputStage(ChannelState& s, const Values& v) noexcept;
    template <int knownFactor, int knownChannels>
    void processAs(float* left, float* right, std::uint64_t n) noexcept;

    static constexpr int chunkFrames = 32; // stack buffers: 32 frames x 2 channels x 8 steps

    AmplifierConfig config;
    AmplifierSettings settings;
    int factor = 2;
    float lowCutCoefficient = 0, splitCoefficient = 0, envelopeAttack = 0, envelopeRelease = 0, bodyCoefficient = 0;
    float dcPole = 0, oversampledCoefficient = 0;
    ParameterSmoother inputGain, bias, sag, lowCut, tone, presence, body, toneCoefficient, outputGain, curve;
    ChannelState channels[2];
    float peak = 0.0f;
    // The bias saturations, recomputed only when the bias moves.
    float saturatedBias = 0.0f, biasSaturation = 0.0f, negativeBiasSaturation = 0.0f;
    bool ready = false;
};
} // namespace tavreldaw::organ
