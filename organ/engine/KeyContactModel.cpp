#include "organ/engine/KeyContactModel.h"

#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tavreldaw::organ
{
// (float) sin and (float) cos of a bounce's start phase (a float in 0 .. 2 pi,
// widened to double), as the library's double functions rounded to float
// give them: a burst starts thousands of bounces a block, and the library
// call was most of each start. Worked in double from the nearest quarter
// turn, the sine's and the cosine's series side by side in two lanes, to
// within far less than 2^-40 of the true values; where a value lies within
// 2^-40 of a point halfway between two floats (or is so small that its
// float's step is finer than that), the rounding could go either way, and
// the library gives it. Elsewhere the library's double result, within an
// ulp of the true value, rounds to the same float as this.
typedef double ContactDoubles2 __attribute__((vector_size(16)));
// (A namespace of its own: the library is built in unity batches.)
namespace contactpair
{
// sin r / r and cos r as series in r^2 up to r^14 (the first term left out
// is below 10^-15 on the quarter turn), highest first: the sine's in the
// first lane, or, for an odd quarter turn, in the second.
struct Series
{
    ContactDoubles2 terms[2][8];
};
constexpr double kSin[8] { -1.0 / 1307674368000.0, 1.0 / 6227020800.0, -1.0 / 39916800.0, 1.0 / 362880.0,
                                  -1.0 / 5040.0,           1.0 / 120.0,       -1.0 / 6.0,         1.0 };
constexpr double kCos[8] { -1.0 / 87178291200.0, 1.0 / 479001600.0, -1.0 / 3628800.0, 1.0 / 40320.0,
                                  -1.0 / 720.0,         1.0 / 24.0,        -1.0 / 2.0,       1.0 };
alignas(16) constexpr Series kSeries = [] {
    Series t {};
    for (int i = 0; i < 8; ++i)
    {
        t.terms[0][i] = ContactDoubles2 { kSin[i], kCos[i] };
        t.terms[1][i] = ContactDoubles2 { kCos[i], kSin[i] };
    }
    return t;
}();
// What each lane's series is multiplied by, as r times the first plus the
// second, for each quarter turn (mod 4): r (the sine's) or 1 (the cosine's),
// with the sign the turn gives; a multiplication by 1 or 0 and an addition of
// 0 or 1 change nothing else.
alignas(16) constexpr ContactDoubles2 kTimesR[4] { { 1, 0 }, { 0, -1 }, { -1, 0 }, { 0, 1 } };
alignas(16) constexpr ContactDoubles2 kPlus[4] { { 0, 1 }, { 1, 0 }, { 0, -1 }, { -1, 0 } };
} // namespace contactpair
void sinCosOfPhase(float phase, float& sinOut, float& cosOut) noexcept
{
    const double x = (double) phase;
    const int q = (int) (x * 0.63661977236758134308 + 0.5); // quarter turns (x is never below 0)
    const double r = (x - q * 1.5707963267948966) - q * 6.123233995736766e-17;
    const double r2 = r * r;
    const ContactDoubles2 v = { r2, r2 };
    const ContactDoubles2* terms = contactpair::kSeries.terms[q & 1];
    ContactDoubles2 p = terms[0];
#pragma GCC unroll 8
    for (int i = 1; i < 8; ++i)
        p = p * v + terms[i];
    // Lane 0 the sine of the phase, lane 1 its cosine.
    p = p * (ContactDoubles2 { r, r } * contactpair::kTimesR[q & 3] + contactpair::kPlus[q & 3]);
    constexpr double margin = 0x1.0p-40;
    const ContactDoubles2 m = { margin, margin };
#if defined(__SSE2__)
    const __m128 below = _mm_cvtpd_ps((__m128d) (p - m)), above = _mm_cvtpd_ps((__m128d) (p + m));
    const bool sure = (_mm_movemask_ps(_mm_cmpneq_ps(below, above)) & 3) == 0;
#else
    const bool sure = (float) (p[0] - margin) == (float) (p[0] + margin) && (float) (p[1] - margin) == (float) (p[1] + margin);
#endif
    if (sure)
    {
        sinOut = (float) p[0];
        cosOut = (float) p[1];
        return;
    }
    sinOut = (float) std::sin(x);
    cosOut = (float) std::cos(x);
}
} // namespace tavreldaw::organ
