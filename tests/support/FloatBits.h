#pragma once

#include <cstring>

namespace tavreltest
{
// Whether two floats are the same bits: a NaN equals the same NaN and 0
// differs from -0, as a speed change that must not move one bit needs.
inline bool sameFloatBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}
} // namespace tavreltest
