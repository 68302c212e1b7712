/*
 * Counts overlapping presses of the same key so that only the last release reports the note as
 * released. A key pressed too often becomes saturated and a full table sets overflow; in both
 * states presses and releases are refused until the entries concerned, or the whole table, are
 * cleared. heldMask publishes the held note numbers, without their source or channel.
 */
#include "midi/HeldNoteTable.h"

using tavrelmidi::KeyView;

int HeldNoteTable::find(const KeyView& key) const noexcept
{
    if (active == 0)
        return -1;
    for (std::size_t i = 0; i < capacity; ++i)
        if (entries[i].active != 0 && entries[i].key.same(key))
            return (int) i;
    return -1;
}

void HeldNoteTable::clearEntry(Entry& e) noexcept
{
    // Only an active entry lowers the total, so clearing a free one leaves the count right; find
    // relies on it for its early exit.
    if (e.active != 0 && active > 0)
        --active;
    e.key.clear();
    e.count = 0;
    e.saturated = 0;
    e.active = 0;
}

bool HeldNoteTable::press(const KeyView& key) noexcept
{
    if (! key.isValid() || overflow != 0)
    {
        updateHeldMask();
        return false;
    }
    const int i = find(key);
    if (i >= 0)
    {
        auto& e = entries[i];
        if (e.saturated != 0)
            return false;
        // Presses 1 to 255 are counted; press 256 saturates the entry. Its count of 0 keeps it out
        // of a rebuilt mask, while active keeps the slot taken.
        if (e.count >= 255)
        {
            e.saturated = 1;
            e.count = 0;
            return false;
        }
        ++e.count;
    }
    else
    {
        Entry* freeEntry = nullptr;
        for (auto& e : entries)
            if (e.active == 0)
            {
                freeEntry = &e;
                break;
            }
        if (freeEntry == nullptr)
        {
            // With overflow set, the rebuilt mask is empty, and it stays set until clear().
            overflow = 1;
            updateHeldMask();
            return false;
        }
        freeEntry->key.assign(key);
        freeEntry->count = 1;
        freeEntry->saturated = 0;
        freeEntry->active = 1;
        ++active;
    }
    heldMask.set(key.number);
    return true;
}

int HeldNoteTable::release(const KeyView& key) noexcept
{
    if (overflow != 0)
        return notHeld;
    const int i = find(key);
    if (i < 0)
        return notHeld;
    auto& e = entries[i];
    if (e.saturated != 0)
        return notHeld;
    // After two presses the first release returns stillHeld and the second clears the entry.
    if (e.count > 1)
    {
        --e.count;
        return stillHeld;
    }
    clearEntry(e);
    return released;
}

bool HeldNoteTable::isHeldUnsaturated(const KeyView& key) const noexcept
{
    if (overflow != 0)
        return false;
    const int i = find(key);
    return i >= 0 && entries[i].saturated == 0 && entries[i].count > 0;
}

void HeldNoteTable::releaseSourceChannel(const char* source, std::size_t length, int channel) noexcept
{
    for (auto& e : entries)
        if (e.active != 0 && e.key.sameSourceAndChannel(source, length, channel))
            clearEntry(e);
    updateHeldMask();
}

void HeldNoteTable::clear() noexcept
{
    for (auto& e : entries)
        clearEntry(e);
    active = 0;
    overflow = 0;
    updateHeldMask();
}

// The mask is rebuilt from the entries because two of them can share a note number, for example on
// two channels; the bit must stay while either is held.
void HeldNoteTable::updateHeldMask() noexcept
{
    tavrelmidi::MaskBuilder b;
    if (overflow == 0)
        for (const auto& e : entries)
            if (e.active != 0 && e.count > 0)
                b.set(e.key.number);
    b.publish(heldMask);
}
