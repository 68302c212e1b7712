#pragma once

#include "nord/engine/effects/NordEffectUnitBase.h"

#include "support/DspRobustness.h"
#include "support/SignalMeasures.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

// Offline renders of one effect unit, sample by sample as the chain runs it.
namespace nordfxtest
{
inline const double kRates[] = { 44100.0, 48000.0, 96000.0, 192000.0 };

enum class Signal
{
    impulse,
    sine,
    noise
};

// A test signal of `n` samples: an impulse at 10, a 440 Hz sine of 0.5, or
// uniform noise of 0.5 from a fixed seed (left and right differ).
inline tavreltest::Stereo makeSignal(Signal kind, double rate, std::size_t n)
{
    tavreltest::Stereo s;
    s.left.assign(n, 0.0f);
    s.right.assign(n, 0.0f);
    std::uint32_t seed = 12345u;
    for (std::size_t i = 0; i < n; ++i)
    {
        switch (kind)
        {
        case Signal::impulse:
            s.left[i] = s.right[i] = (i == 10) ? 1.0f : 0.0f;
            break;
        case Signal::sine:
            s.left[i] = (float) (0.5 * std::sin(2.0 * tavreltest::kPi * 440.0 * (double) i / rate));
            s.right[i] = -s.left[i];
            break;
        case Signal::noise:
            seed = seed * 1664525u + 1013904223u;
            s.left[i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
            seed = seed * 1664525u + 1013904223u;
            s.right[i] = (float) ((double) (seed >> 8) / 16777216.0 - 0.5);
            break;
        }
    }
    return s;
}

// The largest |sample| of x in [from, to).
inline float peakAbs(const std::vector<float>& x, std::size_t from = 0, std::size_t to = (std::size_t) -1)
{
    float m = 0.0f;
    for (std::size_t i = from; i < x.size() && i < to; ++i)
        m = std::max(m, std::abs(x[i]));
    return m;
}

inline tavreltest::Stereo constantSignal(float value, std::size_t n)
{
    return { std::vector<float>(n, value), std::vector<float>(n, value) };
}

// The unit's output for `input` (the unit's process(left, right) in place).
template <typename Unit>
tavreltest::Stereo render(Unit& unit, const tavreltest::Stereo& input)
{
    tavreltest::Stereo out = input;
    for (std::size_t i = 0; i < out.left.size(); ++i)
        unit.process(out.left[i], out.right[i]);
    return out;
}

// The generic robustness check on a stereo unit's raw output: the chain runs
// the units one after another and cleans only what leaves the last, so each
// unit's own output must already be finite.
template <typename Unit>
void expectUnitRobust(Unit& unit, float bound = 1.0e6f)
{
    tavreltest::expectRobust(
        [&unit](juce::AudioBuffer<float>& b) {
            float* l = b.getWritePointer(0);
            float* r = b.getWritePointer(1);
            for (int i = 0; i < b.getNumSamples(); ++i)
                unit.process(l[i], r[i]);
        },
        2, 128, bound);
}

// Frequency of the modulation in `x` around its mean, by zero crossings.
inline double modulationHz(const std::vector<float>& x, double rate, std::size_t from)
{
    double mean = 0.0;
    for (std::size_t i = from; i < x.size(); ++i)
        mean += x[i];
    mean /= (double) (x.size() - from);
    std::vector<float> centred(x.begin() + (long) from, x.end());
    for (auto& v : centred)
        v -= (float) mean;
    return tavreltest::zeroCrossingHz(centred, rate);
}
} // namespace nordfxtest
