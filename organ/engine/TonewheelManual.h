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
    KeyContactModel contacts;
    KeyClickGenerator click;

    void clearKeys() noexcept
    {
        velocity.fill(0);
        keyDown.fill(false);
        sustained.fill(false);
        sustainDown = false;
        sounding.clear();
    }
};
} // namespace tavreldaw::organ
