#pragma once

#include <array>
#include <cmath>

namespace tavreldaw::organ
{
// The nine drawbars (slot order 16', 5 1/3', 8', 4', 2 2/3', 2', 1 3/5',
// 1 1/3', 1'): which wheel each key reaches through each drawbar, with octave
// foldback at the ends of the wheel range, and the drawbar level curve.
// Thread contract: pure functions; any thread.
inline constexpr int kNumDrawbars = 9;

struct DrawbarRow
{
    const char* footage;
    int offset; // semitones
    int lowest;
    int highest;
};

inline constexpr std::array<DrawbarRow, kNumDrawbars> kDrawbarRows { {
    { "16'", -12, 24, 95 },
    { "5 1/3'", 7, 31, 102 },
    { "8'", 0, 24, 107 },
    { "4'", 12, 36, 107 },
    { "2 2/3'", 19, 43, 110 },
    { "2'", 24, 48, 111 },
    { "1 3/5'", 28, 52, 112 },
    { "1 1/3'", 31, 55, 114 },
    { "1'", 36, 60, 119 },
} };

struct DrawbarMapping
{
    int target = 0;
    int sounding = 0;
    int wheel = -1;
    int foldedOctaves = 0;
    bool valid = false;
};

inline DrawbarMapping mapDrawbar(int slot, int key) noexcept
{
    DrawbarMapping m;
    if (slot < 0 || slot >= kNumDrawbars || key < 0 || key > 127)
        return m;
    const auto& row = kDrawbarRows[(std::size_t) slot];
    m.target = key + row.offset;
    int note = m.target;
    while (note < row.lowest)
        note += 12;
    while (note > row.highest)
        note -= 12;
    m.sounding = note;
    m.valid = note >= row.lowest && note <= row.highest && note >= 24 && note <= 119;
    m.wheel = m.valid ? note - 24 : -1;
    m.foldedOctaves = (note - m.target) / 12;
    return m;
}

// Gain of a drawbar position 0 .. 8: silent at 0, -21 dB at 1 rising by 3 dB a
// step to 0 dB at 8, linear between positions.
inline float drawbarLevel(float position) noexcept
{
    static const std::array<float, 9> levels = [] {
        std::array<float, 9> l {};
        for (int i = 1; i <= 8; ++i)
            l[(std::size_t) i] = i == 8 ? 1.0f : (float) std::pow(10.0, (-21.0 + 3.0 * (i - 1)) / 20.0);
        return l;
    }();
    if (!std::isfinite(position))
        return 0.0f;
    position = std::fmin(std::fmax(position, 0.0f), 8.0f);
    const int i = (int) position;
    if (i >= 8)
        return 1.0f;
    const float f = position - (float) i;
    return levels[(std::size_t) i] + (levels[(std::size_t) i + 1] - levels[(std::size_t) i]) * f;
}
} // namespace tavreldaw::organ
