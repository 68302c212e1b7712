#pragma once

#include <array>

// Reading a looped pad sample at a fractional position: linear interpolation,
// or a windowed-sinc sum when the sample is read faster than its own rate
// (pitching up), so that what would fold above the output's Nyquist frequency
// is filtered out first.
// Thread contract: the tables are built once per process on first use
// (thread-safe); after that everything here is wait-free and allocation-free
// (audio thread).

struct PadSincTables
{
    static constexpr int size = 4097;
    std::array<float, size> sinc;   // entry i: sinc(32 i / 4096), 128 entries per unit of argument
    std::array<float, size> window; // entry i: falling half of a Blackman window, 1 at 0, 0 at 4096
};

const PadSincTables& getPadSincTables();

struct PadFrame
{
    float left = 0.0f, right = 0.0f;
};

// `right` may equal `left` for a mono sample. loopStart < loopEnd <= length.
PadFrame interpolatePadSample(const float* left, const float* right, int length, int loopStart, int loopEnd,
                              double position, double ratio) noexcept;
