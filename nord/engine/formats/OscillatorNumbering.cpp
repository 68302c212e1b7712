/*
 * Renumbers a (wave, index) pair one step in either direction, with two switches that mirror each
 * other and must be changed together.
 */
#include "nord/engine/formats/OscillatorNumbering.h"

#include <climits>

namespace tavreldaw::nord
{
void convertOscillatorToCurrent(int& wave, int& index) noexcept
{
    switch (wave)
    {
        case 1: wave = 3; break;
        case 2: wave = 4; break;
        case 3:
            wave = 5;
            index = index < INT_MAX ? index + 1 : index;
            break;
        case 4: wave = 6; break;
        case 5: wave = 2; break;
        // The old index is dropped: any (6, n) becomes (7, 2), and the inverse gives back (6, 0).
        case 6: wave = 7; index = 2; break;
        // Old wave 7 splits: (7, 0) becomes (0, 6), while (7, 3) becomes (7, 2).
        case 7:
            if (index > 0)
                index -= 1;
            else
                wave = 0, index = 6;
            break;
        default: break;
    }
}

bool convertOscillatorToOlder(int& wave, int& index) noexcept
{
    switch (wave)
    {
        case 0:
            // Only index 6 came from old wave 7; other indices of wave 0 are the same in both
            // numberings.
            if (index == 6)
                wave = 7, index = 0;
            return true;
        case 1: return false;
        case 2: wave = 5; return true;
        case 3: wave = 1; return true;
        case 4: wave = 2; return true;
        case 5:
            if (index <= 0) // selections are never negative; no older equivalent
                return false;
            wave = 3, index -= 1;
            return true;
        case 6: wave = 4; return true;
        case 7:
            if (index < 2)
                index += 1;
            else
                wave = 6, index = 0;
            return true;
        default: return false;
    }
}
} // namespace tavreldaw::nord
