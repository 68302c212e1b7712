/*
 * Decides which kind and argument pairs count as a mapped action, and separately which toggle
 * arguments a learn host takes.
 */
#include "midi/MidiAction.h"

#include "engine/ChannelCount.h"

bool isValidMapAction(int kind, int argument) noexcept
{
    switch (kind)
    {
        case 1: return argument >= 0 && argument <= 11;
        case 3: return argument >= 0 && argument <= 9;
        case 7: return argument >= 0 && argument <= 15;
        case 11: return argument >= 1 && argument <= 3999 && argument % 1000 != 0;
        // The remainder test refuses 1000, 2000 and 3000, while 1001 passes.
        case 12:
            return (argument >= 0 && argument <= 15) || argument == 100 || argument == 101
                   || (argument >= 200 && argument < 200 + tavrel::engine::kNumInsertSlots);
        case 2: case 4: case 5: case 6: case 8: case 9: case 10: return argument == -1;
        // Kind 0 lands here, so the "nothing" action is refused.
        default: return false;
    }
}

// Narrower than the toggle case above: 14 and 15 pass there but fail here.
bool isValidToggleActionArgument(int argument) noexcept
{
    // 0..13: a channel; 100, 101: master auto EQ, punch; 200 + n: insert slot n.
    return (argument >= 0 && argument < tavrel::engine::kNumChannels) || argument == 100 || argument == 101
           || (argument >= 200 && argument < 200 + tavrel::engine::kNumInsertSlots);
}
