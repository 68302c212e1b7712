#pragma once

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ
{
// Coefficient formulas shared by the organ's one-pole filters, smoothers and
// envelopes. Sample rates are doubles, results floats.
// Thread contract: pure functions; callable from any thread, allocation-free.
namespace coeff
{
inline constexpr double twoPi = 6.283185307179586476925286766559;

inline double saneRate(double sr) noexcept
{
    if (!std::isfinite(sr))
        sr = 48000.0;
    return std::clamp(sr, 8000.0, 384000.0);
}

// 1 - exp(-2 pi hz / sr): a one-pole low-pass at hz.
inline float onePoleCoefficient(double sr, double hz) noexcept
{
    sr = saneRate(sr);
    hz = std::isfinite(hz) ? std::clamp(hz, 1.0, 0.45 * sr) : std::min(0.45 * sr, 1000.0);
    return (float) (1.0 - std::exp(-twoPi * hz / sr));
}

// 1 - exp(-1 / (ms sr / 1000)): a smoother with time constant ms.
inline float timeCoefficient(double sr, double ms) noexcept
{
    sr = saneRate(sr);
    ms = std::isfinite(ms) ? std::clamp(ms, 0.01, 10000.0) : 20.0;
    return (float) (1.0 - std::exp(-1.0 / (ms * sr * 0.001)));
}

// Like timeCoefficient, unguarded, at least one sample.
inline float smoothingCoefficient(double sr, double ms) noexcept
{
    return (float) (1.0 - std::exp(-1.0 / std::max(ms * sr * 0.001, 1.0)));
}

// Per-sample factor that falls by 60 dB in ms.
inline float decayMultiplier(double sr, double ms) noexcept
{
    return (float) std::exp(std::log(0.001) / (ms * sr * 0.001));
}

inline float dbToGain(double db) noexcept { return std::isfinite(db) ? (float) std::pow(10.0, db / 20.0) : 1.0f; }

inline float finiteOr(float x, float fallback) noexcept { return std::isfinite(x) ? x : fallback; }

// x - floor(x). The phases it wraps sit within a turn of [0, 1), where the
// floor is known without the library call (floor is not inlined without
// SSE4.1); the result is the same either way.
inline double wrapUnit(double x) noexcept
{
    if (x >= 0.0 && x < 1.0)
        return x + 0.0; // -0 gives +0, as -0 - floor(-0) does
    if (x >= 1.0 && x < 2.0)
        return x - 1.0;
    if (x >= -1.0 && x < 0.0)
        return x - -1.0;
    return x - std::floor(x);
}

inline float clamp01(float x) noexcept { return std::isfinite(x) ? std::clamp(x, 0.0f, 1.0f) : 0.0f; }

// A configuration field limited to its range; non-finite gives the fallback.
inline float limited(float x, float lo, float hi, float fallback) noexcept
{
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

// Whether a prepare setting is finite and inside its range.
inline bool within(double x, double lo, double hi) noexcept { return std::isfinite(x) && x >= lo && x <= hi; }

// Sine and cosine series for small angles (|x| up to about pi / 2), where a
// library call per sample is too dear.
inline float sinSeries(float x) noexcept
{
    const float x2 = x * x;
    return x - x * x2 / 6.0f + x * x2 * x2 / 120.0f - x * x2 * x2 * x2 / 5040.0f;
}
inline float cosSeries(float x) noexcept
{
    const float x2 = x * x;
    return 1.0f - x2 / 2.0f + x2 * x2 / 24.0f - x2 * x2 * x2 / 720.0f;
}
} // namespace coeff
} // namespace tavreldaw::organ
