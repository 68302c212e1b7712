#pragma once

#include "organ/engine/KeyClickGenerator.h"
#include "organ/engine/KeyContactModel.h"
#include "organ/engine/KeySet.h"

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// One manual of the tonewheel organ: key flags, the keys its voice sum
// visits, its key contacts and its key click.
// Thread contract: owned by the engine; audio thread, except prepare and reset.
struct TonewheelManual
{
    std::array<std::uint8_t, 128> velocity {};
    std::array<bool, 128> keyDown {};
    std::array<bool, 128> sustained {};
    bool sustainDown = false;
    KeySet sounding;
    // The keys of `sounding`, a bit each (keys 0-63, then 64-127): the voice
    // sum finds eight neighbouring keys that sound through it.
    std::uint64_t soundingBits[2] {};
    KeyContactModel contacts;
    KeyClickGenerator click;

    void clearKeys() noexcept
    {
        velocity.fill(0);
        keyDown.fill(false);
        sustained.fill(false);
        sustainDown = false;
        sounding.clear();
        soundingBits[0] = soundingBits[1] = 0;
    }

    void addSounding(int key) noexcept
    {
        if (sounding.add(key))
            soundingBits[(key >> 6) & 1] |= 1ull << (key & 63);
    }

    void dropSoundingAt(std::uint64_t p) noexcept
    {
        if (p >= sounding.count)
            return;
        const int key = sounding.list[p];
        soundingBits[key >> 6] &= ~(1ull << (key & 63));
        sounding.removeAt(p);
    }
};
} // namespace tavreldaw::organ
