#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"
#include "nord/engine/effects/detail/NordDelayLines.h"
#include "nord/engine/effects/detail/NordLinearTap.h"

#include <array>
#include <cstdint>

// MOD 2 "SPIN 1" and "SPIN 2": a compact rotating speaker, one rotor per
// channel. Doppler taps follow a smoothed rotation, a fixed delay feeds back
// across to the other side, and a complementary first-order crossover splits
// each side into a delayed and a direct part. The speed glides between its
// slow and fast values (faster up than down). At amount 0 the two crossover
// parts sum back to the input.
// Thread contract: prepare on the preparing thread (allocates the lines); the
// rest on the audio thread.
struct NordSpinUnit : NordEffectUnitBase
{
    struct Rotor
    {
        float value = 0.0f;
        float gainA = 0.707f, gainB = 0.0f, modulation = 0.0f;
        std::array<NordLinearTap, 3> taps { NordLinearTap::at(137.0), NordLinearTap::at(137.0),
                                            NordLinearTap::at(137.0) };
    };

    // y = u + s, s <- pole y + sign u: the delayed (0) and direct (1) section
    // of one channel.
    struct Section
    {
        float state = 0.0f;
        float run(float u, float pole, float sign) noexcept
        {
            const float y = u + state;
            state = pole * y + sign * u;
            return y;
        }
    };

    bool atReference = false;
    double rateRatioExact = 48000.0 / kReferenceRate;
    bool variant = false;
    int appliedVariant = -1;
    double currentIncrement = 138539.0, minIncrement = 138539.0, maxIncrement = 138539.0;
    double acceleration = 0.0;
    float speedTarget = -1.0f;
    std::uint32_t phase = 0;
    float rate = 0.0f, amount = 0.0f;
    float wetTarget = 0.0f, dryTarget = 0.0f, modulationScaleTarget = 0.0f, modulationFloorTarget = 0.0f;
    float wet = 0.0f, dry = 0.0f, modulationScale = 0.0f, modulationFloor = 0.0f;
    std::array<Rotor, 2> rotors {};
    float crossoverPole = 0.957487f;
    float delayedGain = 0.978743f, delayedSign = -1.0f, directGain = 0.0212566f, directSign = 1.0f;
    NordDelayLines inputLines, delayLines;
    std::uint32_t index = 0;
    std::int32_t spinDelay = 298, feedbackOffset = 2;
    std::array<float, 8> ringLeft {}, ringRight {};
    std::array<std::array<Section, 2>, 2> sections {};

    void prepare(double rate);
    void setParameters(float rate, float amount, bool variant) noexcept;
    void reset() noexcept;

    void process(float& left, float& right) noexcept
    {
        if (controlTick())
            controlStepUpdate();
        const float xl = nordFiniteOrZero(left), xr = nordFiniteOrZero(right);
        // 1. The input lines hold the negated input.
        inputLines.at(inputLines.left, index) = -xl;
        inputLines.at(inputLines.right, index) = -xr;
        const Rotor& r0 = rotors[0];
        const Rotor& r1 = rotors[1];
        // 2. The rotors' Doppler sums into the fixed delays with cross feedback.
        const float m = (tap(inputLines.left, r0.taps[0]) + tap(inputLines.left, r0.taps[1])) * 0.707f * r0.gainA;
        delayLines.at(delayLines.left, index) = m + ringLeft[index & 7];
        float o = delayLines.at(delayLines.left, index - (std::uint32_t) spinDelay);
        const float f = (tap(inputLines.right, r1.taps[0]) + tap(inputLines.right, r1.taps[1])) * 0.707f * r1.gainA;
        delayLines.at(delayLines.right, index) = f + ringRight[index & 7];
        const float back = -delayLines.at(delayLines.right, index - (std::uint32_t) spinDelay) * r1.gainB;
        // 3.
        ringLeft[(index + (std::uint32_t) feedbackOffset) & 7] = 0.9f * back;
        // 4.
        left =
            sections[0][0].run(((back + m) * wet + dry * xl) * r0.modulation * delayedGain, crossoverPole, delayedSign)
            + sections[0][1].run(((tap(inputLines.left, r0.taps[2]) * r0.gainA + back) * wet + dry * xl) * directGain,
                                 crossoverPole, directSign);
        // 5.
        o = -o * r0.gainB;
        ringRight[(index + (std::uint32_t) feedbackOffset) & 7] = 0.9f * o;
        // 6.
        right = sections[1][0].run(((o + f) * wet + dry * xr) * r1.modulation * delayedGain, crossoverPole, delayedSign)
                + sections[1][1].run(((tap(inputLines.right, r1.taps[2]) * r1.gainA + o) * wet + dry * xr) * directGain,
                                     crossoverPole, directSign);
        // 7.
        ++index;
    }

private:
    void controlStepUpdate() noexcept;
    void applyVariant() noexcept;
    NordLinearTap tapAt(float referenceSamples) const noexcept;

    // The input line at a tap's delay, with the sign of the input.
    float tap(const std::vector<float>& line, const NordLinearTap& t) const noexcept
    {
        return -t.read(line, inputLines.mask, index);
    }
};
