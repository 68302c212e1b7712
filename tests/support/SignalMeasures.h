#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tavreltest
{
// Pi in double precision, for the test signals of every folder.
inline constexpr double kPi = 3.14159265358979323846;

// A rendered stereo signal, one vector per side.
struct Stereo
{
    std::vector<float> left, right;
};

// Root mean square of x[from..to) (0 for an empty range).
inline double rms(const float* x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += (double) x[i] * x[i];
    return to > from ? std::sqrt(sum / (double) (to - from)) : 0.0;
}

inline double rms(const std::vector<float>& x, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    return rms(x.data(), std::min(from, x.size()), std::min(to, x.size()));
}

// Frequency of x[from..to) from its rising zero crossings, each placed between
// samples by linear interpolation; 0 with fewer than two crossings.
inline double zeroCrossingHz(const float* x, std::size_t from, std::size_t to, double rate)
{
    double first = -1.0, last = -1.0;
    int periods = 0;
    for (std::size_t i = from + 1; i < to; ++i)
        if (x[i - 1] < 0.0f && x[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + x[i - 1] / (double) (x[i - 1] - x[i]);
            if (first < 0.0)
                first = t;
            else
                ++periods;
            last = t;
        }
    return periods > 0 ? periods * rate / (last - first) : 0.0;
}

inline double zeroCrossingHz(const std::vector<float>& x, double rate, std::size_t from = 0)
{
    return zeroCrossingHz(x.data(), std::min(from, x.size()), x.size(), rate);
}
// Amplitude of the frequency `hz` in x[from..to) (Goertzel): a sine of
// amplitude a at that frequency over a whole number of its periods gives a.
inline double toneAmplitude(const std::vector<float>& x, std::size_t from, std::size_t to, double hz, double rate)
{
    to = std::min(to, x.size());
    if (to <= from)
        return 0.0;
    const double w = 2.0 * kPi * hz / rate;
    const double k = 2.0 * std::cos(w);
    double s1 = 0.0, s2 = 0.0;
    for (std::size_t i = from; i < to; ++i)
    {
        const double s0 = x[i] + k * s1 - s2;
        s2 = s1;
        s1 = s0;
    }
    const double re = s1 - s2 * std::cos(w), im = s2 * std::sin(w);
    return 2.0 * std::sqrt(re * re + im * im) / (double) (to - from);
}

// The strongest frequency of x[from..from + length) between lo and hi Hz: a
// Hann-windowed DTFT on a 1 Hz grid, refined on a 0.1 Hz grid around the best.
inline double strongestHz(const std::vector<float>& x, double rate, std::size_t from, std::size_t length, double lo, double hi)
{
    length = std::min(length, x.size() - std::min(from, x.size()));
    if (length < 2)
        return 0.0;
    const double twoPi = 6.283185307179586;
    auto power = [&](double f) {
        double re = 0.0, im = 0.0;
        for (std::size_t i = 0; i < length; ++i)
        {
            const double w = 0.5 - 0.5 * std::cos(twoPi * (double) i / (double) (length - 1));
            const double ph = twoPi * f * (double) i / rate;
            re += w * x[from + i] * std::cos(ph);
            im -= w * x[from + i] * std::sin(ph);
        }
        return re * re + im * im;
    };
    double best = lo, bestPower = -1.0;
    for (double f = lo; f <= hi; f += 1.0)
        if (const double p = power(f); p > bestPower)
            bestPower = p, best = f;
    const double centre = best;
    for (double f = centre - 1.0; f <= centre + 1.0; f += 0.1)
        if (const double p = power(f); p > bestPower)
            bestPower = p, best = f;
    return best;
}
} // namespace tavreltest
