#pragma once

#include "nord/memory/NordProgramEntry.h"

#include <vector>

namespace tavreldaw::nord
{
// Where the overlay's program stepping lands. Pure functions on list indices;
// -1 means "load nothing".
namespace programstepping
{
// One step through a list of n entries from `current` (-1: none, which lands on 0).
int wrapStep(int n, int current, int steps);

// The entry one page (8 positions) up or down from the active one: the next
// page holding any entry, the entry at the same slot there when there is one,
// else that page's first entry in list order. No active entry: the first entry.
// An answer equal to `active` means nothing to load.
int pageStep(const std::vector<NordProgramEntry>& list, int active, int direction);

// The entry at slot 0..7 of a page (bank, page 0..7); -1 when that position is empty.
int slotOnPage(const std::vector<NordProgramEntry>& list, int bank, int page, int slot);
} // namespace programstepping
} // namespace tavreldaw::nord
