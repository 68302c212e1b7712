#pragma once

#include <cstdint>

// The mapping page's fixed palette (ARGB).
namespace mappingpalette
{
constexpr std::uint32_t pageArgb = 0xff0b0b0e;
constexpr std::uint32_t cardTopArgb = 0xff1a1a21;
constexpr std::uint32_t cardBottomArgb = 0xff15151a; // darkened by 0.2 where used
constexpr std::uint32_t fieldArgb = 0xff0e0e12;
constexpr std::uint32_t wineArgb = 0xff8d1728;
constexpr std::uint32_t redArgb = 0xffff304f;
constexpr std::uint32_t textArgb = 0xfff4f5f7;
constexpr std::uint32_t greyArgb = 0xff9da3ad;
constexpr std::uint32_t amberArgb = 0xfff1b648;
constexpr std::uint32_t greenArgb = 0xff44d477;
} // namespace mappingpalette
