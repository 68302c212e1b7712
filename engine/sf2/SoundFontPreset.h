#pragma once

#include "engine/sf2/SoundFontZone.h"

#include <cstdint>
#include <vector>

namespace tavrelsf2
{
// One preset of a bank, with its zones flattened for playing.
// Thread: built by the loading thread, read-only once the bank is built.
struct SoundFontPreset
{
    char name[20] = {}; // the file's first 19 characters, zero-terminated
    uint16_t presetNumber = 0;
    uint16_t bank = 0;
    std::vector<SoundFontZone> zones;

    int32_t zoneCount() const noexcept { return static_cast<int32_t>(zones.size()); }
};
} // namespace tavrelsf2
