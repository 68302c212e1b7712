/*
 * Keeps the latest state of the pedals in down and up, while seen remembers which ones have gone
 * down. The merged state is read before and after each report to detect a change.
 */
#include "midi/SustainMergeTables.h"

using tavrelmidi::KeyView;

KeyView SustainMergeTables::keyFor(const char* source, std::size_t length, int channel) noexcept
{
    KeyView k;
    k.source = source;
    k.sourceLength = length;
    k.channel = channel < 1 ? 1 : (channel > 16 ? 16 : channel);
    k.number = 64;
    k.isNote = false;
    return k;
}

SustainMergeTables::Result SustainMergeTables::update(const char* source, std::size_t length, int channel,
                                                      bool isDown) noexcept
{
    const bool wasHeld = isHeld();
    const auto key = keyFor(source, length, channel);
    bool known = true;
    if (key.isValid())
    {
        // Read before the tables change, because afterwards the key would be found in one of them.
        known = down.contains(key) || up.contains(key);
        if (isDown)
        {
            if (! down.insert(key))
                overflow = 1;
            up.remove(key);
            seen.insert(key);
        }
        else
        {
            down.remove(key);
            up.insert(key);
        }
    }
    Result r;
    r.heldNow = isHeld();
    // A first report of "up" counts as a change if the merged state is up, even though it was up
    // before.
    r.changed = wasHeld != r.heldNow || (! known && ! r.heldNow);
    return r;
}

void SustainMergeTables::forget(const char* source, std::size_t length, int channel) noexcept
{
    const auto key = keyFor(source, length, channel);
    down.remove(key);
    up.remove(key);
    seen.remove(key);
}

void SustainMergeTables::clear() noexcept
{
    down.clear();
    up.clear();
    seen.clear();
    overflow = 0;
}

bool SustainMergeTables::isHeldInverted() const noexcept
{
    if (up.activeCount == 0 || seen.activeCount == 0)
        return false;
    // A pedal that has reported "up" without ever going down must not count as held under
    // inversion, so seen is checked too.
    for (const auto& e : up.entries)
        if (e.active && seen.contains(e.key.view()))
            return true;
    return false;
}
