#include "nord/engine/synth/osc/NordSynthSampleInterpolator.h"

#include <algorithm>
#include <cmath>

namespace
{
// The 12-tap prototype: a Kaiser-windowed sinc (beta 8.5) with cutoff 1.1
// times the Nyquist frequency and half-width 6. Its rows sum to about 0.909;
// dividing by the mean row sum makes every row pass DC at unity.
constexpr double interpRowSumMean = 0.9090501;

double interpPrototype(double x) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    const double y = 1.1 * x;
    const double sinc = y == 0.0 ? 1.0 : std::sin(pi * y) / (pi * y);
    const double r = std::max(0.0, 1.0 - (x / 6.0) * (x / 6.0));
    return sinc * std::cyl_bessel_i(0.0, 8.5 * std::sqrt(r)) / std::cyl_bessel_i(0.0, 8.5);
}
} // namespace

namespace NordSynth
{
const NordSynthInterpolationKernel& interpolationKernel()
{
    static const NordSynthInterpolationKernel kernel = [] {
        NordSynthInterpolationKernel k {};
        for (int r = 0; r < 256; ++r)
            for (int t = 0; t < 12; ++t)
            {
                const float proto = (float) interpPrototype(t - 5 - r / 256.0);
                k.taps[r][t] = (float) (proto / interpRowSumMean);
            }
        return k;
    }();
    return kernel;
}

float interpolate12(const NordSynthInterpolationContext& context, const float* samples, double position) noexcept
{
    const int64_t Z = context.count;
    if (samples == nullptr || context.kernel == nullptr || Z <= 0 || !std::isfinite(position))
        return 0.0f;
    const double pos = std::clamp(position, -16.0, (double) Z + 16.0);
    const double bf = std::trunc(pos);
    const int64_t b = (int64_t) bf;
    const int r = std::clamp((int) ((pos - bf) * 256.0), 0, 255);
    const float* h = context.kernel->taps[r];
    // Loop bounds as 64-bit values: S + N of a hostile zone must not wrap.
    const int64_t N = std::max<int64_t>(context.loopLength, 1);
    const int64_t S = context.loopStart;
    const int64_t E = S + N;
    const int64_t lower = context.looping && context.looped ? std::max<int64_t>(S, 0) : 0;
    const int64_t upper = std::min(context.looping ? E : Z, Z);
    double sum = 0.0;
    if (b - 5 >= lower && b + 7 <= upper)
    {
        const float* s = samples + (b - 5);
        for (int k = 0; k < 12; ++k)
            sum += (double) s[k] * h[k];
        return (float) sum;
    }
    for (int k = 0; k < 12; ++k)
    {
        const int64_t m = b - 5 + k;
        int64_t u = m;
        if (context.looping && m >= E)
            u = S + (m - S) % N;
        else if (context.looping && context.looped && m < S)
            u = E - 1 - ((S - 1 - m) % N);
        u = std::clamp<int64_t>(u, 0, Z - 1);
        sum += (double) samples[u] * h[k];
    }
    return (float) sum;
}
} // namespace NordSynth
