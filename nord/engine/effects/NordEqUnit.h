#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

// The layer's three-band equaliser ("EQ TREBLE", "EQ MID", "EQ MID FREQ",
// "EQ BASS"): a first-order high shelf at 4 kHz, a peaking band with a movable
// centre (200..8000 Hz) and a first-order low shelf at 100 Hz, in that order,
// gains -15..+15 dB. At 0 dB on all three bands it passes audio unchanged.
// Coefficients are recomputed only when a value changes and glide to their
// targets once per control tick until they settle.
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordEqUnit : NordEffectUnitBase
{
    // Targets, then their smoothed copies (in the same order).
    float bassGain = 0.0f, midFrequencyCoefficient = 0.0f, trebleCoefficient = 0.0f, trebleGain = 0.0f,
          midGainCoefficient = 0.0f, midDamping = 0.0f;
    float smoothBassGain = 0.0f, smoothMidFrequencyCoefficient = 0.0f, smoothTrebleCoefficient = 0.0f,
          smoothTrebleGain = 0.0f, smoothMidGainCoefficient = 0.0f, smoothMidDamping = 0.0f;
    float bassCoefficient = 0.0f; // applied at once
    float eqSmoothing = 0.99077785f;
    float trebleInputScale = 0.5f;
    bool settled = false;
    float lastBass = -1000.0f, lastMid = 0.0f, lastTreble = 0.0f, lastMidHz = 0.0f;

    struct Channel
    {
        float shelf = 0.0f, previousShelfOutput = 0.0f, band = 0.0f, integrator = 0.0f, bass = 0.0f;
    };
    Channel channels[2];

    void prepare(double rate) noexcept;
    // Gains in dB (-15..15), centre in Hz; does nothing when all four equal
    // the last values set.
    void setParameters(float bassDb, float midDb, float trebleDb, float midHz) noexcept;
    // Used at prepare and when the chain's equaliser level rises from zero.
    void reset() noexcept;
    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        // A NaN or infinite input would stay in the shelf states for good.
        left = processChannel(channels[0], nordFiniteOrZero(left));
        right = processChannel(channels[1], nordFiniteOrZero(right));
    }

private:
    float processChannel(Channel& c, float x) noexcept
    {
        // Treble shelf: h is the first-order high-pass of x.
        const float e = x * trebleInputScale;
        const float h = e - c.shelf;
        c.shelf = h * smoothTrebleCoefficient + e;
        const float y1 = x + smoothTrebleGain * h;
        // Mid band: a state-variable band-pass fed the average of two inputs.
        c.integrator = c.integrator + smoothMidFrequencyCoefficient * c.band;
        const float band = smoothMidFrequencyCoefficient
                               * ((y1 + c.previousShelfOutput) / 2.0f - c.integrator - smoothMidDamping * c.band)
                           + c.band;
        // Limited to -1..1; written so that NaN lands on a bound.
        c.band = band > 1.0f ? 1.0f : (band >= -1.0f ? band : -1.0f);
        c.previousShelfOutput = y1;
        const float y2 = y1 + smoothMidGainCoefficient * c.band;
        // Bass shelf.
        c.bass = bassCoefficient * y2 + (1.0f - bassCoefficient) * c.bass;
        return y2 + smoothBassGain * c.bass;
    }

    void controlStepUpdate() noexcept;
};
