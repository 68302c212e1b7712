#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

// One envelope of a synth voice: linear attack, exponential decay toward the
// sustain level and exponential release, each decay or release reaching
// 0.0001 of its target within its time (the -40 dB convention).
// Thread contract: touched only by the thread rendering the voice.
struct NordSynthEnvelope
{
    enum Stage : int32_t
    {
        idle = 0,
        attack = 1,
        decay = 2,
        sustainStage = 3,
        release = 4
    };

    double rate = 48000.0;
    float value = 0.0f, attackIncrement = 1.0f, decayCoefficient = 0.0f, releaseCoefficient = 0.0f, sustain = 1.0f;
    int32_t stage = idle;

    static float coefficient(double seconds, double rate) noexcept
    {
        return (float) std::exp(-4.605 / std::max(seconds * rate, 1.0));
    }

    void compute(float attackSeconds, float decaySeconds, float sustainLevel, float releaseSeconds) noexcept
    {
        attackIncrement = (float) (1.0 / std::max(attackSeconds * rate, 1.0));
        decayCoefficient = coefficient(decaySeconds, rate);
        releaseCoefficient = coefficient(releaseSeconds, rate);
        sustain = std::clamp(sustainLevel, 0.0f, 1.0f);
    }

    void toRelease() noexcept
    {
        if (stage != idle)
            stage = release;
    }

    float step() noexcept
    {
        switch (stage)
        {
            case attack:
                value += attackIncrement;
                if (value >= 1.0f)
                {
                    value = 1.0f;
                    stage = decay;
                }
                break;
            case decay:
                value = (value - sustain) * decayCoefficient + sustain;
                if (value - sustain < 0.0001f)
                {
                    value = sustain;
                    stage = sustain > 0.0f ? sustainStage : idle;
                    if (stage == idle)
                        value = 0.0f;
                }
                break;
            case release:
                value *= releaseCoefficient;
                if (value < 0.0001f)
                {
                    value = 0.0f;
                    stage = idle;
                }
                break;
            default: break;
        }
        return value;
    }
};
