/*
 * Mixes a name's bytes into one 32-bit number, four at a time, then the rest, then a final
 * scramble; library and lookup must use identical spelling, since case and blanks change the
 * result.
 */
#include "nord/engine/formats/NordNameHash.h"

namespace tavreldaw::nord
{
std::uint32_t hashNordLibraryName(const juce::String& name) noexcept
{
    const auto utf8 = name.toRawUTF8();
    const auto length = (std::uint32_t) name.getNumBytesAsUTF8();
    if (length == 0)
        return 0;
    constexpr std::uint32_t m = 0x5bd1e995u;
    const auto* p = reinterpret_cast<const std::uint8_t*>(utf8);
    std::uint32_t h = length;
    std::uint32_t left = length;
    for (; left >= 4; left -= 4, p += 4)
    {
        std::uint32_t k = ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | p[3];
        k *= m;
        k ^= k >> 24;
        k *= m;
        h = (h * m) ^ k;
    }
    // The tail is read the other way round, first byte lowest: a leftover "ABC" gives 0x434241.
    switch (left)
    {
        case 3: h ^= (std::uint32_t) p[2] << 16; [[fallthrough]];
        case 2: h ^= (std::uint32_t) p[1] << 8; [[fallthrough]];
        case 1:
            h ^= p[0];
            h *= m;
            break;
        default: break;
    }
    h ^= h >> 13;
    h *= m;
    h ^= h >> 15;
    return h == 0 ? 1u : h;
}
} // namespace tavreldaw::nord
