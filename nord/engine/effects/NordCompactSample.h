#pragma once

#include <cstdint>

// The 16-bit sample format of the long delay memories (half the size of a
// float): 1 sign bit, 4 exponent bits and 11 fraction bits, exponent bias 7,
// with a linear range below 2^-6 down to 2^-17; largest magnitude 511.875; no
// infinities or NaN (they saturate). Pure functions, any thread.
std::uint16_t encodeCompactSample(float x) noexcept;
float decodeCompactSample(std::uint16_t code) noexcept;
