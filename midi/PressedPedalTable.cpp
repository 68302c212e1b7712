/*
 * Tracks held pedals by key, with a sticky overflow flag that stays set until clear() once a press
 * could not be recorded.
 */
#include "midi/PressedPedalTable.h"

using tavrelmidi::KeyView;

bool PressedPedalTable::update(const KeyView& key, int value) noexcept
{
    if (key.number < 64 || key.number > 69)
        return true;
    // Value 63 releases and 64 holds.
    if (value < 64)
    {
        table.remove(key);
        return overflow == 0;
    }
    if (key.isValid())
    {
        // A repeated press of a held pedal takes no second entry.
        if (table.contains(key) || table.insert(key))
            return overflow == 0;
    }
    overflow = 1;
    return false;
}

bool PressedPedalTable::remove(const KeyView& key) noexcept
{
    return table.remove(key);
}

bool PressedPedalTable::releaseIfHeld(const KeyView& key, int value) noexcept
{
    const int i = table.find(key);
    // After an overflow a missing entry proves nothing, so any number from 64 to 69 is reported as
    // held.
    if (i < 0)
        return overflow != 0 && key.number >= 64 && key.number <= 69;
    if (value < 64)
        table.clearEntry((std::size_t) i);
    return true;
}

void PressedPedalTable::removeSourceChannel(const char* source, std::size_t length, int channel) noexcept
{
    for (std::size_t i = 0; i < capacity && table.activeCount > 0; ++i)
        if (table.entries[i].active && table.entries[i].key.sameSourceAndChannel(source, length, channel))
            table.clearEntry(i);
}

void PressedPedalTable::clear() noexcept
{
    table.clear();
    overflow = 0;
}
