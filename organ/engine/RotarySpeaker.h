#pragma once

#include "organ/engine/FractionalDelayLine.h"
#include "organ/engine/ParameterSmoother.h"

#include <cstdint>

namespace tavreldaw::organ
{
// Two-rotor speaker cabinet: a crossover splits the signal into a treble
// horn and a bass drum, each spinning toward SLOW or FAST, coasting (STOP) or
// braking (BRAKE); two virtual microphones pick them up with Doppler and
// amplitude modulation, reflections, leakage and a tone low-pass.
struct RotaryConfig
{
    enum Mode : std::uint8_t
    {
        stop = 0,
        slow = 1,
        fast = 2,
        brake = 3
    };
    std::uint8_t mode = slow;
    std::uint8_t cabinet = 1;
    float mix = 1.0f, crossover = 760, hornLevel = 0.78f, drumLevel = 0.88f;
    float hornSlow = 0.76f, hornFast = 6.15f, drumSlow = 0.62f, drumFast = 5.05f;
    float hornAccel = 1.2f, hornDecel = 0.86f, drumAccel = 3.85f, drumDecel = 3.1f, brakeTime = 0.22f;
    float dopplerDepth = 0.72f, amDepth = 0.66f, distance = 0.45f, width = 0.64f, leakage = 0.34f, darkness = 0.22f;
    float room = 0.12f, intensity = 0.0f, outputLevel = 0.9f;
    bool reverse = false;
};

struct RotarySettings
{
    double sampleRate = 48000.0; // 8000 .. 384000
    std::uint64_t maximumBlock = 512;
    double hornStartPhase = 0.083; // turns
    double drumStartPhase = 0.617;
};

struct RotaryStatus
{
    float hornSpeed = 0, drumSpeed = 0, hornTarget = 0, drumTarget = 0;
    double hornPhase = 0, drumPhase = 0;
    float levelMatch = 0, correlation = 0, peak = 0;
};

// Thread contract: prepare and reset while the engine is out of rendering;
// configure (at block starts), process and getStatus on the audio thread.
// No allocation, no trigonometric library call per sample.
class RotarySpeaker
{
public:
    bool prepare(const RotarySettings& settings) noexcept;
    void reset() noexcept;
    void configure(const RotaryConfig& config) noexcept;
    void process(float* left, float* right, std::uint64_t n) noexcept;
    // Turns the rotors through n samples without computing any sound, as
    // process would have turned them (for an organ at rest: the cabinet keeps
    // spinning while nothing plays). Sines are taken once per call.
    void turnSilently(std::uint64_t n) noexcept;
    RotaryStatus getStatus() const noexcept;

private:
    static RotaryConfig sanitise(const RotaryConfig& c) noexcept;
    void update() noexcept;

    static constexpr int chunkFrames = 128; // frames per stretch: the reads made at the base delay go in stack buffers of this length

    RotaryConfig config;
    RotarySettings settings;
    FractionalDelayLine hornLine, drumLine, sideLine;
    double hornPhase = 0, drumPhase = 0;
    float hornSin = 0, hornCos = 1, drumSin = 0, drumCos = 1;
    float hornSpeed = 0, drumSpeed = 0, hornTarget = 0, drumTarget = 0;
    float hornAccelCoefficient = 0, hornDecelCoefficient = 0, drumAccelCoefficient = 0, drumDecelCoefficient = 0;
    float brakeCoefficient = 0;
    std::uint32_t renormCounter = 0;
    ParameterSmoother crossoverCoefficient, mix, hornLevel, drumLevel, doppler, am, distance, width, leakage;
    ParameterSmoother toneCoefficient, room, fold, output, levelMatch;
    float lowState = 0, bodyLeft = 0, bodyRight = 0, toneLeft = 0, toneRight = 0, bodyCoefficient = 0;
    float dryPower = 0, wetPower = 0, crossPower = 0, powerCoefficient = 0, matchTarget = 1.2f, correlation = 0;
    std::uint32_t matchCounter = 0;
    float peak = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
