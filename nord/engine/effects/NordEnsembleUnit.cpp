/*
 * Spreads a stereo input over six moving delay taps, three per side. setParameters only stores
 * targets; once per control tick controlStepUpdate glides the depths and wet gains toward them,
 * reads the shared wave at three phases and leaves finished taps, which process reuses for each
 * sample until the next tick. prepare comes first, because the tap positions and the phase
 * increment depend on the sample rate.
 */
#include "nord/engine/effects/NordEnsembleUnit.h"

#include <algorithm>
#include <cmath>

const std::array<float, NordEnsembleUnit::kWaveSize + 1>& NordEnsembleUnit::waveTable() noexcept
{
    static const std::array<float, kWaveSize + 1> table = [] {
        std::array<float, kWaveSize + 1> t {};
        const double twoPi = 6.283185307179586;
        for (int i = 0; i <= kWaveSize; ++i)
        {
            const double k = (double) (i + 1) / kWaveSize;
            t[(size_t) i] = (float) (108.1543 * std::sin(twoPi * 4.0 * k) + 29.2017 * std::sin(twoPi * 34.0 * k));
        }
        // Exactly periodic: entry 1023 is the wave at a whole period.
        t[kWaveSize - 1] = 0.0f;
        // Interpolating from entry 1023 reads this one, so it has to equal entry 0 or the wave
        // would jump where the phase wraps.
        t[kWaveSize] = t[0];
        return t;
    }();
    return table;
}

void NordEnsembleUnit::prepare(double r)
{
    NordEffectUnitBase::prepare(r);
    atReference = atReferenceRate();
    lines.prepare(64, 8 + (std::size_t)(512.0 * sampleRate / kReferenceRate));
    ensembleSmoothing = smoothingFor(0.99f);
    setParameters(rate, amount, variant);
    reset();
}

void NordEnsembleUnit::setParameters(float r, float a, bool v) noexcept
{
    rate = nordClampPanelValue(r);
    amount = nordClampPanelValue(a);
    variant = v;
    settled = false;
    increment = incrementPerTick((double) (rate * 512.0f + 12800.0f));
    const std::int64_t n = (std::int64_t)(amount * 65536.0f);
    const float scale = 1.0f / 8388608.0f;
    depthTargets[0] = depthTargets[1] = (float) n * scale;
    depthTargets[2] = (float) (4 * n / 5) * scale;
    // Runs from 0.33 at amount 0 to about 0.657 at amount 127.
    wetTarget = (float) (33 * n / 100 + 2768240) * scale;
}

void NordEnsembleUnit::reset() noexcept
{
    lines.clear();
    index = 0;
    phase = 0;
    controlCounter = 0;
    taps = {};
    depths = depthTargets;
    wetLeft = wetRight = wetTarget;
    settled = false;
}

// The position read is h + 3, which is why the rate scaling pivots on -3. For h = -5.25, m is -5,
// so offsets -3 and -2 get weights 0.25 and 0.75, a delay of 2.25 samples. The clamp to 0 keeps
// both reads at or before the newest sample.
NordEnsembleUnit::Tap NordEnsembleUnit::tapAt(float h) const noexcept
{
    if (!atReference)
        h = (h + 3.0f) * rateRatio - 3.0f;
    const float m = (float) (std::int32_t) h;
    Tap t;
    t.first = std::min((std::int32_t) m + 2, 0);
    t.second = std::min((std::int32_t) m + 3, 0);
    t.firstWeight = m - h;
    t.secondWeight = 1.0f - (m - h);
    return t;
}

void NordEnsembleUnit::controlStepUpdate() noexcept
{
    phase += increment;
    if (!settled)
    {
        bool changed = false;
        auto move = [&](float& value, float target) {
            const float next = (value - target) * ensembleSmoothing + target;
            changed = changed || next != value;
            value = next;
        };
        for (size_t j = 0; j < 3; ++j)
            move(depths[j], depthTargets[j]);
        move(wetLeft, wetTarget);
        move(wetRight, wetTarget);
        // A tick that alters no value ends the glide; setParameters and reset start the check
        // again.
        settled = !changed;
    }
    const auto& wave = waveTable();
    const std::uint32_t phases[3] = { phase, phase + 0x2AC00000u, phase - 0x2AC00000u };
    for (size_t j = 0; j < 3; ++j)
    {
        // The top ten bits pick one of 1024 entries and the low 22 are the fraction. The voice
        // offset 0x2AC00000 is 171 entries, and unsigned overflow wraps the period.
        const std::uint32_t i = phases[j] >> 22;
        const float f = (float) (phases[j] & 0x3FFFFFu) * (1.0f / 4194304.0f);
        const float w = wave[i] + (wave[i + 1] - wave[i]) * f;
        const float g = w * depths[j];
        // The factor 167 exceeds the wave's peak of about 137.4, so h never rises above -2 in
        // reference samples, mirrored or not.
        const float e = -2.0f - 167.0f * depths[j];
        taps[j] = tapAt(g + e);
        taps[j + 3] = tapAt(variant ? e - g : g + e);
    }
}
