/*
 * Keeps up to four tap times and derives the tempo from their span: four taps across 1500 ms give
 * 3 * 60000 / 1500 = 120.
 */
#include "scenes/TapTempo.h"

double TapTempo::tap(std::uint32_t now)
{
    if (numTaps > 0)
    {
        // Unsigned subtraction gives the right interval even when the counter wraps past zero.
        const auto since = now - taps[(std::size_t) numTaps - 1];
        if (since < 250)
            return 0.0;
        if (since > 1500)
            numTaps = 0;
    }
    if (numTaps == 4)
    {
        for (int i = 0; i < 3; ++i)
            taps[(std::size_t) i] = taps[(std::size_t) i + 1];
        numTaps = 3;
    }
    taps[(std::size_t) numTaps++] = now;
    if (numTaps < 2)
        return 0.0;
    const double span = (double) (now - taps[0]);
    if (span <= 0.0)
        return 0.0;
    const double tempo = (numTaps - 1) * 60000.0 / span;
    return tempo > 0.0 ? tempo : 0.0;
}
