#pragma once

namespace tavrelsf2::detail
{
// The two-pole low-pass of one voice as it is kept between runs: coefficients
// and the transposed second-order section's two states. A voice's own filter
// is one of these, so that the lane kernel works on it where it lies (a copy
// in and out at every control step of every voice was a cost of its own in a
// burst's short renders).
struct KernelFilter
{
    double a0 = 0, a1 = 0, b1 = 0, b2 = 0, z1 = 0, z2 = 0;
};
} // namespace tavrelsf2::detail
