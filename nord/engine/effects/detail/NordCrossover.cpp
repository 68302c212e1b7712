/*
 * Derives the gains and poles of four first-order sections from two corner tangents, rescaled to
 * the running sample rate.
 */
#include "nord/engine/effects/detail/NordCrossover.h"

#include "nord/engine/effects/NordEffectUnitBase.h"

#include <cmath>

void NordCrossoverCoefficients::prepare(double sampleRate) noexcept
{
    // tan(pi f / reference rate) of 300 Hz and 1300 Hz, moved to sampleRate.
    const double k = NordEffectUnitBase::kReferenceRate / sampleRate;
    // The arctangent recovers the corner's angle, k rescales it and tan warps it again. With k =
    // 1, c is unchanged and poleC is about 0.9785.
    const double c = std::tan(std::atan(0.010857891098741745) * k);
    const double e = std::tan(std::atan(0.04708370938592954) * k);
    const float poleC = (float) ((1.0 - c) / (1.0 + c));
    const float poleE = (float) ((1.0 - e) / (1.0 + e));
    gain = { (float) (1.0 / (1.0 + c)), (float) (e / (1.0 + e)), (float) (c / (1.0 + c)), (float) (1.0 / (1.0 + e)) };
    pole = { poleC, poleE, poleC, poleE };
}
