/*
 * Renders one sample of a four-operator phase-modulation voice. nextFmSample wraps the four
 * phases, reads the operators from an interpolated cosine table along the path its algorithm
 * selects, then advances the phases for the next call.
 */
#include "nord/engine/synth/osc/NordSynthFmOscillator.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace
{
std::array<double, 4098> fmBuildCosine() noexcept
{
    std::array<double, 4098> t {};
    for (int k = 0; k < 4098; ++k)
        t[(size_t) k] = -std::cos(2.0 * 3.14159265358979323846 * k / 4096.0);
    return t;
}

// Built during static initialisation, before any render can run.
const std::array<double, 4098> fmCosine = fmBuildCosine();

//                                       chained ratio2 base1 base2p base2c shape1 shape2p shape2c w1 w2
constexpr NordSynthFmAlgorithm fmAlgorithms[5] = {
    { false, 1.0, 0.0, 0.0, 0.0, 13.0, 0.0, 0.0, 1.0, 0.0 },
    { true, 1.0, 0.39, 0.0, 0.0, 0.0, 0.0, 2.3, 0.0, 1.0 },
    { true, 3.0, 0.39, 0.0, 0.0, 0.0, 0.0, 2.3, 0.0, 1.0 },
    { true, 1.0, 0.06, 0.0, 0.0, 0.0, 0.0, 13.0, 0.0, 1.0 },
    { false, 1.0, 0.0, 0.4464, 0.0, 1.786, 1.786, 0.0, 0.488, 1.0 },
};

// Phase into [0, 1); anything else (a NaN from upstream) reads as 0.
inline double fmWrap(double p) noexcept
{
    double f = p - std::trunc(p);
    if (f < 0.0)
        f += 1.0;
    // A tiny negative phase rounds to exactly 1.0 after the addition; this test turns that into 0,
    // and a NaN as well.
    return f >= 0.0 && f < 1.0 ? f : 0.0;
}

inline double fmTab(double p) noexcept
{
    const double x = p * 4096.0;
    // The clamp keeps i + 1 inside the table and makes the later cast to an index valid.
    const int i = std::clamp((int) x, 0, 4095);
    return fmCosine[(size_t) i] + (fmCosine[(size_t) i + 1] - fmCosine[(size_t) i]) * (x - i);
}

inline double fmStep(double p, double d) noexcept
{
    p += d;
    if (p >= 1.0)
        p -= std::trunc(p);
    return p;
}
} // namespace

namespace NordSynth
{
const double* fmCosineTable() noexcept
{
    return fmCosine.data();
}

// Groups outside 0 to 4 use the nearest algorithm, so the table is never read out of range.
const NordSynthFmAlgorithm& fmAlgorithm(int group) noexcept
{
    return fmAlgorithms[std::clamp(group, 0, 4)];
}

float nextFmSample(NordSynthFmOperatorContext& context, double increment) noexcept
{
    NordSynthOscillatorVoice& v = context.voice;
    const NordSynthFmAlgorithm& alg = context.algorithm;
    double* ph = v.operatorPhases;
    for (int k = 0; k < 4; ++k)
        ph[k] = fmWrap(ph[k]);
    const double x = std::isfinite(increment) ? increment : 0.0;
    const double m1 = fmTab(ph[0]);
    // An index of 1 moves the phase by up to half a cycle either way, hence the wrap before the
    // lookup.
    const double u = fmWrap(m1 * context.index1 * 0.5 + ph[2]);
    double out, ratio3;
    if (alg.chained)
    {
        // Operator 2 is not heard in this branch, though its phase still advances below.
        const double w = fmWrap(fmTab(u) * context.index2 * 0.5 + ph[3]);
        out = context.level * alg.carrier2Weight * fmTab(w);
        ratio3 = alg.secondRatio;
    }
    else
    {
        const double w = fmWrap(fmTab(ph[1]) * context.index2 * 0.5 + ph[3]);
        out = context.level * alg.carrier1Weight * fmTab(u) + context.level * alg.carrier2Weight * fmTab(w);
        ratio3 = 1.0;
    }
    // The limit keeps a high ratio below half a cycle per sample, so this operator cannot pass the
    // Nyquist frequency.
    ph[0] = fmStep(ph[0], std::min(x * context.ratio, 0.4995));
    ph[1] = fmStep(ph[1], x);
    ph[2] = fmStep(ph[2], std::min(x * ratio3, 0.4995));
    ph[3] = fmStep(ph[3], x);
    return (float) out;
}
} // namespace NordSynth
