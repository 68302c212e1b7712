/*
 * Filters up to two channels through three biquads in series, one per band. process and
 * setSmoothed advance the gain smoothers and pass their current values to set, which redesigns the
 * filters only when a gain has moved far enough. prepare has to come first, as it sets the ramp
 * lengths and creates the coefficient storage that set overwrites.
 */
#include "engine/voice/ThreeBandEq.h"

#include <algorithm>
#include <cmath>

void ThreeBandEq::prepare(double sampleRate, float low, float mid, float high)
{
    rate = juce::jmax(sampleRate, 8000.0);
    const float g[3] = { sanitise(low), sanitise(mid), sanitise(high) };
    for (int b = 0; b < 3; ++b)
    {
        smoothers[(size_t) b].reset((int) std::floor(0.045 * rate));
        smoothers[(size_t) b].setCurrentAndTargetValue(g[b]);
    }
    // Placeholder designs that pass audio unchanged. Their constructor divides by a0 and stores
    // five values, the size set checks for before it writes in place.
    for (auto& band : filters)
        for (auto& f : band)
            f.coefficients = new juce::dsp::IIR::Coefficients<float>(1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f);
    // Forced, so the filters get a real design and applied a known value even when all gains are
    // flat.
    active = false;
    set(g[0], g[1], g[2], true);
    reset();
}

// Clears only the filters' history; designs, gains and ramps stay.
void ThreeBandEq::reset() noexcept
{
    for (auto& band : filters)
        for (auto& f : band)
            f.reset();
}

void ThreeBandEq::set(float low, float mid, float high, bool force) noexcept
{
    const std::array<float, 3> g { sanitise(low), sanitise(mid), sanitise(high) };
    // Compared with the gains last applied, not with the previous call, so a slow ramp of 0.002 dB
    // per call still gets through at its third step.
    if (!force && std::abs(g[0] - applied[0]) < 0.005f && std::abs(g[1] - applied[1]) < 0.005f
        && std::abs(g[2] - applied[2]) < 0.005f)
        return;
    applied = g;
    const bool audible = std::abs(applied[0]) >= 0.005f || std::abs(applied[1]) >= 0.005f || std::abs(applied[2]) >= 0.005f;
    if (!force && !audible)
    {
        // Flat: the filters are cleared once and the audio passes untouched.
        if (active)
            reset();
        active = false;
        return;
    }
    auto linear = [](float db) { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; };
    auto freq = [](double f) { return juce::jmax(2.0, f); };
    using C = juce::dsp::IIR::ArrayCoefficients<float>;
    // The limits tied to the rate keep the bands below half of it: at 8 kHz the high shelf sits at
    // 2400 Hz instead of 5000.
    const std::array<float, 6> designs[3] = {
        C::makeLowShelf(rate, (float) freq(juce::jmin(0.08 * rate, 120.0)), 0.72f, linear(applied[0])),
        C::makePeakFilter(rate, (float) freq(juce::jmin(0.18 * rate, 850.0)), 0.85f, linear(applied[1])),
        C::makeHighShelf(rate, (float) freq(juce::jmin(0.3 * rate, 5000.0)), 0.72f, linear(applied[2])),
    };
    for (int b = 0; b < 3; ++b)
        for (auto& f : filters[(size_t) b])
        {
            // Coefficients are replaced in place: the filter's storage is reused.
            auto* c = f.coefficients.get();
            if (c == nullptr || c->coefficients.size() != 5)
                continue;
            auto* raw = c->getRawCoefficients();
            const auto& d = designs[b];
            const float a0 = d[3];
            // The designs come as b0, b1, b2, a0, a1, a2, while the filter expects them divided by
            // a0 with a0 left out, hence the step from d[2] to d[4].
            const float inv = a0 != 0.0f ? 1.0f / a0 : 0.0f;
            raw[0] = d[0] * inv;
            raw[1] = d[1] * inv;
            raw[2] = d[2] * inv;
            raw[3] = d[4] * inv;
            raw[4] = d[5] * inv;
        }
    active = audible;
}

void ThreeBandEq::setImmediate(float low, float mid, float high) noexcept
{
    const float g[3] = { sanitise(low), sanitise(mid), sanitise(high) };
    for (int b = 0; b < 3; ++b)
        smoothers[(size_t) b].setCurrentAndTargetValue(g[b]);
    set(g[0], g[1], g[2], false);
    reset();
}

void ThreeBandEq::setSmoothed(int n, float low, float mid, float high) noexcept
{
    if (n <= 0)
        return;
    const float g[3] = { sanitise(low), sanitise(mid), sanitise(high) };
    for (int b = 0; b < 3; ++b)
    {
        smoothers[(size_t) b].setTargetValue(g[b]);
        // Moves the ramp as far as processing n samples would, without touching audio.
        smoothers[(size_t) b].skip(n);
    }
    set(smoothers[0].getCurrentValue(), smoothers[1].getCurrentValue(), smoothers[2].getCurrentValue(), false);
}

void ThreeBandEq::process(juce::AudioBuffer<float>& buffer, int n, float low, float mid, float high) noexcept
{
    if (n <= 0 || buffer.getNumChannels() < 1)
        return;
    const float g[3] = { sanitise(low), sanitise(mid), sanitise(high) };
    for (int b = 0; b < 3; ++b)
        smoothers[(size_t) b].setTargetValue(g[b]);
    int done = 0;
    while (done < n)
    {
        const bool ramping = smoothers[0].isSmoothing() || smoothers[1].isSmoothing() || smoothers[2].isSmoothing();
        // While a gain moves, 40 samples are cut into 16, 16 and 8; once all are at rest the
        // remainder goes through in one piece.
        const int piece = ramping ? juce::jmin(16, n - done) : n - done;
        for (auto& s : smoothers)
            s.skip(piece);
        set(smoothers[0].getCurrentValue(), smoothers[1].getCurrentValue(), smoothers[2].getCurrentValue(), false);
        if (active)
            for (int ch = 0; ch < juce::jmin(2, buffer.getNumChannels()); ++ch)
            {
                float* x = buffer.getWritePointer(ch, done);
                float sum = 0.0f;
                for (auto& band : filters)
                {
                    auto& f = band[(size_t) ch];
                    for (int i = 0; i < piece; ++i)
                        x[i] = f.processSample(x[i]);
                }
                // A finite sample times zero adds zero, while infinity or NaN turns the sum into
                // NaN, which compares unequal to 0. One such sample silences this side's whole
                // piece.
                for (int i = 0; i < piece; ++i)
                    sum += x[i] * 0.0f;
                // A non-finite sample would stay in the filters for good: this side
                // starts over from silence instead.
                if (sum != 0.0f)
                {
                    std::fill(x, x + piece, 0.0f);
                    for (auto& band : filters)
                        band[(size_t) ch].reset();
                }
            }
        done += piece;
    }
}
