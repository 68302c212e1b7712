/*
 * Decides from the controller number alone whether a CC may be bound, with 119 as the highest
 * number accepted.
 */
#include "midi/LearnableCc.h"

bool isLearnableActionCc(int n) noexcept
{
    if (n < 0 || n > 127)
        return false;
    if (n == 0 || n == 6 || n == 32 || n == 38)
        return false;
    if (n >= 96 && n <= 101)
        return false;
    return n < 120;
}

bool isLearnableParameterCc(int n) noexcept
{
    if (n < 0 || n > 127)
        return false;
    // CC 7 passes both tests, while CC 64 passes the action test and fails here.
    if (n == 0 || n == 32 || n == 38 || n == 64 || n == 66 || n == 67)
        return false;
    if (n >= 96 && n <= 101)
        return false;
    return n < 120;
}
