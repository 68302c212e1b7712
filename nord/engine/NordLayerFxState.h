#pragma once

#include <array>

// The effects record of one stage-keyboard layer or of a channel's effects rack:
// 62 values in a fixed field order. Stand-in until the layer engine lands: the
// fields are kept as one array; every field is 0 except four with the defaults
// 56, 4, 48 and 64.
struct NordLayerFxState
{
    static constexpr int kNumValues = 62;
    std::array<float, kNumValues> values {};

    NordLayerFxState() noexcept
    {
        values[10] = 56.0f;
        values[11] = 4.0f;
        values[20] = 48.0f;
        values[30] = 64.0f;
    }
};
