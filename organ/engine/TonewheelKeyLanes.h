#pragma once

#include "organ/engine/DrawbarMap.h"

#include <array>
#include <cstdint>
#include <cstring>

namespace tavreldaw::organ
{
// Eight neighbouring keys' voices in one pass, a lane a key: what the
// tonewheel block's voice sum works out key by key, the same products and
// the same tree of additions in each lane. Where eight keys in a row reach
// eight wheels in a row through every drawbar (and their 8' wheels leak
// into neighbours in a row), each drawbar's wheels for the eight keys are
// one load, where key by key they are nine scattered reads and the shuffles
// that put them together. Inlined into each build of the block.
namespace tonewheelLanes
{
typedef float Floats8 __attribute__((vector_size(32)));

// Whether keys k0 .. k0 + 7 reach, through each drawbar, the wheels
// keyWheel[k0][slot] + 0 .. 7, and leak into the neighbours
// crosstalkWheels[k0][i] + 0 .. 7: no foldback or end of the bank between
// them. Worked out at prepare.
inline bool wheelsInRow(const std::array<std::array<std::uint8_t, kNumDrawbars>, 128>& keyWheel,
                        const std::array<std::array<std::uint8_t, 3>, 128>& crosstalkWheels, int k0) noexcept
{
    if (k0 < 0 || k0 + 7 > 127)
        return false;
    for (int i = 1; i < 8; ++i)
    {
        for (int s = 0; s < kNumDrawbars; ++s)
            if (keyWheel[(std::size_t) (k0 + i)][(std::size_t) s] != keyWheel[(std::size_t) k0][(std::size_t) s] + i)
                return false;
        for (int x = 0; x < 3; ++x)
            if (crosstalkWheels[(std::size_t) (k0 + i)][(std::size_t) x] != crosstalkWheels[(std::size_t) k0][(std::size_t) x] + i)
                return false;
    }
    return true;
}

__attribute__((always_inline)) inline Floats8 load8(const float* p) noexcept
{
    Floats8 v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// What the eight keys' voices read. `outputs[i]` is key k0 + i's first
// eight contact outputs, `last` the eight keys' ninth, `gains` the nine
// drawbar gains, `wheels` the first of each drawbar's eight wheels and
// `neighbours` of each leak's; `keyScale` the eight keys' crosstalk scales.
// `neighbourSums`, where given, holds each wheel's crosstalk from its
// neighbours (the same bits as worked out here), read at the 8' wheels.
struct EightKeys
{
    const float* outputs[8];
    Floats8 last;
    const float* im;
    const float* neighbourSums;
    const std::uint8_t* wheels;
    const std::uint8_t* neighbours;
    const float* keyScale;
};

// The eight voices, each the one the key-by-key sum makes: the contacts'
// gains c and the voices v summed ((0+1)+(2+3))+((4+5)+(6+7))+8, plus the
// crosstalk (key scale times the shared scale, times the neighbours'
// 0.47 a - 0.36 b + 0.17 c) times the gains' total, 0.22 of it at most 2.
__attribute__((always_inline)) inline Floats8 voicesOf(const EightKeys& e, const Floats8 (&gains)[kNumDrawbars], float crosstalkScale) noexcept
{
    // The eight keys' outputs turned to eight drawbars' lanes.
    const Floats8 r0 = load8(e.outputs[0]), r1 = load8(e.outputs[1]), r2 = load8(e.outputs[2]), r3 = load8(e.outputs[3]);
    const Floats8 r4 = load8(e.outputs[4]), r5 = load8(e.outputs[5]), r6 = load8(e.outputs[6]), r7 = load8(e.outputs[7]);
    const Floats8 t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13), t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
    const Floats8 t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13), t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
    const Floats8 t4 = __builtin_shufflevector(r4, r5, 0, 8, 1, 9, 4, 12, 5, 13), t5 = __builtin_shufflevector(r4, r5, 2, 10, 3, 11, 6, 14, 7, 15);
    const Floats8 t6 = __builtin_shufflevector(r6, r7, 0, 8, 1, 9, 4, 12, 5, 13), t7 = __builtin_shufflevector(r6, r7, 2, 10, 3, 11, 6, 14, 7, 15);
    const Floats8 s0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13), s1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
    const Floats8 s2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13), s3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
    const Floats8 s4 = __builtin_shufflevector(t4, t6, 0, 1, 8, 9, 4, 5, 12, 13), s5 = __builtin_shufflevector(t4, t6, 2, 3, 10, 11, 6, 7, 14, 15);
    const Floats8 s6 = __builtin_shufflevector(t5, t7, 0, 1, 8, 9, 4, 5, 12, 13), s7 = __builtin_shufflevector(t5, t7, 2, 3, 10, 11, 6, 7, 14, 15);
    const Floats8 o[8] = {
        __builtin_shufflevector(s0, s4, 0, 1, 2, 3, 8, 9, 10, 11), __builtin_shufflevector(s1, s5, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(s2, s6, 0, 1, 2, 3, 8, 9, 10, 11), __builtin_shufflevector(s3, s7, 0, 1, 2, 3, 8, 9, 10, 11),
        __builtin_shufflevector(s0, s4, 4, 5, 6, 7, 12, 13, 14, 15), __builtin_shufflevector(s1, s5, 4, 5, 6, 7, 12, 13, 14, 15),
        __builtin_shufflevector(s2, s6, 4, 5, 6, 7, 12, 13, 14, 15), __builtin_shufflevector(s3, s7, 4, 5, 6, 7, 12, 13, 14, 15),
    };
    Floats8 c[kNumDrawbars], v[kNumDrawbars];
    for (int j = 0; j < kNumDrawbars; ++j)
    {
        c[j] = (j < kNumDrawbars - 1 ? o[j] : e.last) * gains[j];
        v[j] = load8(e.im + e.wheels[j]) * c[j];
    }
    const Floats8 total = ((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])) + c[8];
    const Floats8 voice = ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])) + v[8];
    const Floats8 leak = e.neighbourSums != nullptr
                             ? load8(e.neighbourSums + e.wheels[2])
                             : 0.47f * load8(e.im + e.neighbours[0]) - 0.36f * load8(e.im + e.neighbours[1]) + 0.17f * load8(e.im + e.neighbours[2]);
    const Floats8 crosstalk = load8(e.keyScale) * crosstalkScale * leak;
    // std::min(t, 2): 2 where 2 < t, else t (a NaN stays).
    const Floats8 t = 0.22f * total;
    const Floats8 two = { 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f, 2.0f };
    const Floats8 limited = two < t ? two : t;
    return voice + crosstalk * limited;
}
} // namespace tonewheelLanes
} // namespace tavreldaw::organ
