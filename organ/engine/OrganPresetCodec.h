#pragma once

#include "organ/engine/TavrelOrganParameterSet.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace tavreldaw::organ
{
// An organ preset in memory: the 66 parameters with a name, a seed and three
// flag bits.
struct OrganPreset
{
    std::uint32_t version = 0x00010001;
    std::uint64_t seed = 0;
    std::uint32_t flags = 7;
    std::array<std::uint8_t, 64> name {}; // zero-terminated printable ASCII, at most 63 characters
    std::array<float, kNumOrganParameters> parameters {};

    bool operator==(const OrganPreset& o) const noexcept;
};

// Result of decodePreset; anything but decoded leaves the destination as it was.
enum class OrganPresetResult : int
{
    decoded = 0,
    noData = 1,
    tooShort = 2,
    badMagic = 3,
    badVersion = 4,
    badLayout = 5,
    badChecksum = 6
};

struct OrganPresetEncoding
{
    bool success = false;
    std::size_t bytesWritten = 0;
};

// The preset's byte form: 364 bytes, little-endian, magic "TVORGN01", a CRC-32
// over the first 360 bytes at the end.
// Thread contract: pure functions on the caller's data; any thread, no
// allocation.
inline constexpr std::size_t kOrganPresetBytes = 364;

OrganPreset makeDefaultPreset() noexcept;
void setPresetName(OrganPreset& preset, const char* text) noexcept;
OrganPresetEncoding encodePreset(const OrganPreset& preset, std::uint8_t* buffer, std::size_t capacity) noexcept;
OrganPresetResult decodePreset(const std::uint8_t* data, std::size_t size, OrganPreset& destination) noexcept;
// Standard CRC-32 (reflected 0xEDB88320, init and final XOR 0xFFFFFFFF); 0 for no data.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length) noexcept;
// The user's text for a decoder result (Brazilian Portuguese, UTF-8).
const char* describePresetResult(OrganPresetResult result) noexcept;
} // namespace tavreldaw::organ
