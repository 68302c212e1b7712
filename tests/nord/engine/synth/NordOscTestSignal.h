#pragma once

#include <cmath>
#include <complex>
#include <cstddef>
#include <vector>

namespace nordosctest
{
// Power spectrum (bins 0..n/2) of x[from..from + n) under a Hann window; n a
// power of two. A plain radix-2 transform, independent of the code under test.
inline std::vector<double> powerSpectrum(const std::vector<float>& x, std::size_t from, std::size_t n)
{
    const double pi = 3.14159265358979323846;
    std::vector<std::complex<double>> a(n);
    for (std::size_t i = 0; i < n; ++i)
        a[i] = (double) x[from + i] * (0.5 - 0.5 * std::cos(2.0 * pi * (double) i / (double) n));
    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(a[i], a[j]);
    }
    for (std::size_t len = 2; len <= n; len <<= 1)
    {
        const std::complex<double> w(std::cos(-2.0 * pi / (double) len), std::sin(-2.0 * pi / (double) len));
        for (std::size_t i = 0; i < n; i += len)
        {
            std::complex<double> wk(1.0, 0.0);
            for (std::size_t k = 0; k < len / 2; ++k)
            {
                const auto u = a[i + k], v = a[i + k + len / 2] * wk;
                a[i + k] = u + v;
                a[i + k + len / 2] = u - v;
                wk *= w;
            }
        }
    }
    std::vector<double> p(n / 2 + 1);
    for (std::size_t k = 0; k <= n / 2; ++k)
        p[k] = std::norm(a[k]);
    return p;
}

// Frequency of the strongest bin between lo and hi Hz, refined by a parabola
// through the log powers of its neighbours.
inline double peakHz(const std::vector<double>& p, double rate, std::size_t n, double lo, double hi)
{
    const double bin = rate / (double) n;
    std::size_t best = 0;
    for (std::size_t k = std::max<std::size_t>(1, (std::size_t)(lo / bin)); k + 1 < p.size() && k * bin <= hi; ++k)
        if (best == 0 || p[k] > p[best])
            best = k;
    if (best == 0)
        return 0.0;
    const double l = std::log(p[best - 1] + 1e-30), c = std::log(p[best] + 1e-30), r = std::log(p[best + 1] + 1e-30);
    const double den = l - 2.0 * c + r;
    const double shift = den != 0.0 ? 0.5 * (l - r) / den : 0.0;
    return ((double) best + shift) * bin;
}

// Share of the power (above 20 Hz) that lies within `width` bins of a
// multiple of f0: close to 1 for a clean periodic tone at f0, lower when
// aliases fold between the harmonics.
inline double harmonicShare(const std::vector<double>& p, double rate, std::size_t n, double f0, int width)
{
    const double bin = rate / (double) n;
    double total = 0.0, harmonic = 0.0;
    for (std::size_t k = (std::size_t) std::ceil(20.0 / bin); k < p.size(); ++k)
    {
        total += p[k];
        const double f = (double) k * bin;
        const double nearest = std::max(1.0, std::round(f / f0)) * f0;
        if (std::abs(f - nearest) <= width * bin)
            harmonic += p[k];
    }
    return total > 0.0 ? harmonic / total : 0.0;
}
} // namespace nordosctest
