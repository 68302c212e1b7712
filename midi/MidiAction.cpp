#include "midi/MidiAction.h"

bool isValidMapAction(int kind, int argument) noexcept
{
    switch (kind)
    {
        case 1: return argument >= 0 && argument <= 11;
        case 3: return argument >= 0 && argument <= 9;
        case 7: return argument >= 0 && argument <= 15;
        case 11: return argument >= 1 && argument <= 3999 && argument % 1000 != 0;
        case 12:
            return (argument >= 0 && argument <= 15) || argument == 100 || argument == 101
                   || (argument >= 200 && argument <= 257);
        case 2: case 4: case 5: case 6: case 8: case 9: case 10: return argument == -1;
        default: return false;
    }
}

bool isValidToggleActionArgument(int argument) noexcept
{
    return (argument >= 0 && argument <= 13) || argument == 100 || argument == 101
           || (argument >= 200 && argument <= 257);
}
