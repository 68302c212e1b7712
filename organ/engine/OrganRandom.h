#pragma once

#include <cstdint>

namespace tavreldaw::organ
{
// The organ's seeded random source. Every random choice of an organ (wheel
// detune and phases, leakage wheels, contact timing, click noise) is a pure
// function of the engine seed and of counters, so the same seed always gives
// the same organ. Stateless: callers keep their own state words.
// Thread contract: pure functions; callable from any thread, allocation-free.
struct OrganRandom
{
    static constexpr std::uint64_t golden = 0x9E3779B97F4A7C15ull;

    // SplitMix64's output function applied to x + golden.
    static constexpr std::uint64_t mix64(std::uint64_t x) noexcept
    {
        std::uint64_t z = x + golden;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }

    // Top 53 bits as a double in [0, 1).
    static constexpr double unit53(std::uint64_t z) noexcept { return (double) (z >> 11) * 0x1.0p-53; }
    // In [-1, 1).
    static constexpr double signed53(std::uint64_t z) noexcept { return 2.0 * unit53(z) - 1.0; }

    // One xorshift64* step; a float in [-1, 1) with 24-bit resolution.
    // The state must never be 0 (seeding replaces 0 by 1).
    static float nextNoise24(std::uint64_t& state) noexcept
    {
        const std::uint64_t s = xorshift64(state);
        return (float) ((s * 0x2545F4914F6CDD1Dull) >> 40) * 0x1.0p-23f - 1.0f;
    }

    // The same step with 53-bit resolution.
    static double nextNoise53(std::uint64_t& state) noexcept
    {
        const std::uint64_t s = xorshift64(state);
        return (double) ((s * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53 * 2.0 - 1.0;
    }

    // 32-bit xorshift (13, 17, 5); roughly [-1, 1]: s 2^-31 - 1 rounded to
    // float. Worked in single precision, as (s - 2^31) 2^-31: the difference
    // is an exact integer, its rounding to float the only one, and the
    // scaling exact, so every state gives the bits the double form gives.
    static float nextNoise32(std::uint32_t& state) noexcept
    {
        std::uint32_t s = state;
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        state = s;
        return (float) (std::int32_t) (s ^ 0x80000000u) * 0x1.0p-31f;
    }

    // Eight ASCII letters read as a big-endian 64-bit number ("CLICKSEE").
    static constexpr std::uint64_t tag(const char (&letters)[9]) noexcept
    {
        std::uint64_t t = 0;
        for (int i = 0; i < 8; ++i)
            t = (t << 8) | (std::uint8_t) letters[i];
        return t;
    }

    // Four ASCII letters read as a big-endian 32-bit number ("SCAN").
    static constexpr std::uint32_t tag32(const char (&letters)[5]) noexcept
    {
        std::uint32_t t = 0;
        for (int i = 0; i < 4; ++i)
            t = (t << 8) | (std::uint8_t) letters[i];
        return t;
    }

    // A state word that is never 0.
    static constexpr std::uint64_t nonZero(std::uint64_t s) noexcept { return s != 0 ? s : 1; }

private:
    static std::uint64_t xorshift64(std::uint64_t& state) noexcept
    {
        std::uint64_t s = state;
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        state = s;
        return s;
    }
};

// The default organ seed: "TAVRELOR".
inline constexpr std::uint64_t kDefaultOrganSeed = OrganRandom::tag("TAVRELOR");
} // namespace tavreldaw::organ
