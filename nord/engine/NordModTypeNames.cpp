/*
 * Turns a MOD 1 or MOD 2 type index into its short display name by indexing two fixed tables of
 * twelve strings.
 */
#include "nord/engine/NordModTypeNames.h"

#include <algorithm>

namespace tavreldaw::nord
{
namespace
{
// The position is the type index, so reordering entries would mislabel settings; index 4 reads
// RING MOD.
constexpr const char* kMod1Names[12] = { "PAN 1",   "PAN 2",   "TREM 1",  "TREM 2",  "RING MOD", "RING ST",
                                         "A-WAH 1", "A-WAH 2", "WAH LFO", "WAH PED", "PUMP LFO", "PUMP PED" };
constexpr const char* kMod2Names[12] = { "PHAS 1", "PHAS 2", "FLANG 1", "FLANG 2", "CHOR 1", "CHOR 2",
                                         "VIBE 1", "VIBE 2", "ENS 1",   "ENS 2",   "SPIN 1", "SPIN 2" };
} // namespace

const char* getMod1TypeName(std::int32_t index) noexcept
{
    // Out-of-range indices take the nearest end: -1 gives PAN 1, 12 gives PUMP PED.
    return kMod1Names[std::clamp<std::int32_t>(index, 0, 11)];
}

const char* getMod2TypeName(std::int32_t index) noexcept
{
    // The returned pointer refers to a string literal, so callers may keep it and must not free
    // it.
    return kMod2Names[std::clamp<std::int32_t>(index, 0, 11)];
}
} // namespace tavreldaw::nord
