#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

// A stereo pair of delay lines whose length is a power of two, read with
// masked indices. Resized only in prepare (capacity kept when large enough).
// Thread contract: prepare on the preparing thread; the rest on the audio thread.
struct NordDelayLines
{
    std::vector<float> left, right;
    std::uint32_t mask = 0;

    // The smallest power of two not below max(minimum, needed); contents zeroed.
    void prepare(std::size_t minimum, std::size_t needed)
    {
        std::size_t n = 1;
        while (n < minimum || n < needed)
            n <<= 1;
        left.assign(n, 0.0f);
        right.assign(n, 0.0f);
        mask = (std::uint32_t) n - 1;
    }

    void clear() noexcept
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
    }

    float& at(std::vector<float>& line, std::uint32_t index) noexcept { return line[index & mask]; }
};
