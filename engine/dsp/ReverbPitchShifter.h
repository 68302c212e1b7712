#pragma once

#include "engine/dsp/ReverbDelayLine.h"

// Two-tap crossfading delay-line pitch shifter used by the reverb's shimmer
// path. prepare() allocates (message thread); clear() and process() run on the
// audio thread.
class ReverbPitchShifter
{
public:
    ReverbPitchShifter() = default;

    void prepare(double sampleRate, double ratio, double windowMs);
    void clear() noexcept;
    // Processes one stereo sample pair; returns the shifted pair.
    void process(float inL, float inR, float& outL, float& outR) noexcept;

    double getRatio() const noexcept { return ratio; }
    double getWindow() const noexcept { return window; }
    double getGuard() const noexcept { return guard; }
    int lineLength() const noexcept { return left.length(); }

private:
    float cubicTap(const ReverbDelayLine& line, double delay) const noexcept;

    ReverbDelayLine left, right;
    double ratio = 2.0;
    double window = 2048.0;
    double guard = 32.0;
    double increment = 0.0005;
    double phase = 0.0;
    double stepCos = 1.0, stepSin = 0.0;
    double phasorCos = 1.0, phasorSin = 0.0;
    int counter = 0;
};
