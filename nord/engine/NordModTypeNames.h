#pragma once

#include <cstdint>

// The names the panel prints for the MOD 1 and MOD 2 types (type = family x 2
// + variant). An index outside 0..11 is clamped to the nearest end, so a damaged
// value still names something the player can find on the panel.
//
// Pure functions returning static texts; callable from any thread.
namespace tavreldaw::nord
{
const char* getMod1TypeName(std::int32_t index) noexcept;
const char* getMod2TypeName(std::int32_t index) noexcept;
} // namespace tavreldaw::nord
