#include "engine/stageorgan/StageOrganConverter.h"

#include <algorithm>

namespace tavrel::stageorgan
{
namespace
{
// Modified Bessel function of the first kind, order 0, by its power series
// (30 terms are plenty for arguments up to 8).
double stageKaiserI0(double x) noexcept
{
    double sum = 0.0, term = 1.0;
    const double half = x / 2.0;
    for (int k = 0; k < 30; ++k)
    {
        if (k > 0)
            term *= half / k;
        sum += term * term;
    }
    return sum;
}
} // namespace

void StageOrganKernel::prepare(double hostRate) noexcept
{
    rate = hostRate < 1000.0 || !std::isfinite(hostRate) ? 48000.0 : hostRate;
    step = kEngineRate / rate;
    cut = 0.94 * std::min(rate / kEngineRate, 1.0);
    constexpr double kI0Of8 = 427.56411572180474;
    constexpr double kPi = 3.14159265358979323846;
    for (int i = 0; i < kPoints; ++i)
    {
        const double t = i / (double) kPerSample;
        const double sinc = i == 0 ? 1.0 : std::sin(kPi * cut * t) / (kPi * cut * t);
        const double x = 8.0 * std::sqrt(std::max(0.0, 1.0 - (t / 8.0) * (t / 8.0)));
        table[(size_t) i] = (float) (cut * sinc * stageKaiserI0(x) / kI0Of8);
    }
}
} // namespace tavrel::stageorgan
