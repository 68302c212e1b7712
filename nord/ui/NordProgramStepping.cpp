/*
 * Finds list indices for stepping through programs, by one entry with wrap-round, by page in
 * either direction, or straight to a slot; nothing here loads a program or changes the list.
 */
#include "nord/ui/NordProgramStepping.h"

#include <juce_core/juce_core.h>

namespace tavreldaw::nord::programstepping
{
namespace
{
constexpr int memoryPageCount = 64; // 8 banks x 8 pages of 8 positions
int memorySlotKey(const NordProgramEntry& e)
{
    return e.bank * 64 + e.position;
}
} // namespace

int wrapStep(int n, int current, int steps)
{
    if (n <= 0)
        return -1;
    if (current < 0)
        return 0;
    // The added n lifts a negative remainder: n 10, current 0 and steps -1 give (10 - 1) % 10 = 9.
    return (n + (steps + current) % n) % n;
}

int pageStep(const std::vector<NordProgramEntry>& list, int active, int direction)
{
    if (list.empty())
        return -1;
    if (active < 0 || active >= (int) list.size())
        return 0;
    const int key = memorySlotKey(list[(size_t) active]);
    const int page = key / 8, slot = key % 8;
    // Runs from 1 to 63, so the active page itself is not searched; when no other page holds an
    // entry the answer is -1.
    for (int i = 1; i < memoryPageCount; ++i)
    {
        // Wraps both ways: one page down from 0 is -1, which becomes 63.
        const int p = ((direction < 0 ? page - i : page + i) % memoryPageCount + memoryPageCount) % memoryPageCount;
        int first = -1;
        for (size_t k = 0; k < list.size(); ++k)
        {
            const int entryKey = memorySlotKey(list[k]);
            if (entryKey / 8 != p)
                continue;
            if (entryKey % 8 == slot)
                return (int) k;
            if (first < 0)
                first = (int) k;
        }
        if (first >= 0)
            return first;
    }
    return -1;
}

int slotOnPage(const std::vector<NordProgramEntry>& list, int bank, int page, int slot)
{
    const int position = page * 8 + juce::jlimit(0, 7, slot);
    // Of two entries on one position, the earlier in the list wins.
    for (size_t k = 0; k < list.size(); ++k)
        if (list[k].bank == bank && list[k].position == position)
            return (int) k;
    return -1;
}
} // namespace tavreldaw::nord::programstepping
