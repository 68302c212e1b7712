#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace tavreltest
{
// FNV-1a over the bits of every sample, and the level, of a rendered output:
// two renders that give the same fingerprint gave the same bits.
struct OutputFingerprint
{
    std::uint64_t hash = 0xcbf29ce484222325ull;
    double sumSquares = 0.0;
    std::uint64_t samples = 0;

    void add(const float* x, std::uint64_t n)
    {
        for (std::uint64_t i = 0; i < n; ++i)
        {
            std::uint32_t bits;
            std::memcpy(&bits, &x[i], sizeof bits);
            for (int b = 0; b < 4; ++b)
            {
                hash ^= (bits >> (8 * b)) & 0xffu;
                hash *= 0x100000001b3ull;
            }
            sumSquares += (double) x[i] * x[i];
        }
        samples += n;
    }
    double rms() const { return samples > 0 ? std::sqrt(sumSquares / (double) samples) : 0.0; }
    // For a failure message: what was heard, to compare or to take as the new value.
    std::string describe() const
    {
        char text[64];
        std::snprintf(text, sizeof text, "fingerprint 0x%016llx rms %g", (unsigned long long) hash, rms());
        return text;
    }
};
} // namespace tavreltest
