#pragma once

#include <cstdint>

// Big-endian numbers of the keyboard's piano and sample files.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord::detail
{
inline std::uint32_t readBigEndian(const std::uint8_t* p, int bytes) noexcept
{
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v = (v << 8) | p[i];
    return v;
}

inline std::uint16_t be16(const std::uint8_t* p) noexcept { return (std::uint16_t) readBigEndian(p, 2); }
inline std::uint32_t be24(const std::uint8_t* p) noexcept { return readBigEndian(p, 3); }
inline std::uint32_t be32(const std::uint8_t* p) noexcept { return readBigEndian(p, 4); }
} // namespace tavreldaw::nord::detail
