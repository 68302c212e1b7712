#pragma once

#include "organ/engine/OrganRandom.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace tavreldaw::organ
{
// 96 sine tonewheels shared by the manuals: wheel i sounds MIDI note i + 24
// (wheel 45 is A4, 440 Hz), each detuned by a seeded fraction of a cent. The
// wheels run all the time as rotating phasors, so a key picks each wheel up at
// its current phase.
// Thread contract: prepare and reset while the engine is out of rendering;
// advance and sample on the audio thread. No allocation.
struct ToneWheelBank
{
    static constexpr int numWheels = 96;
    static constexpr int firstNote = 24;

    alignas(64) std::array<float, numWheels> re {};
    alignas(64) std::array<float, numWheels> im {};
    alignas(64) std::array<float, numWheels> rotCos {};
    alignas(64) std::array<float, numWheels> rotSin {};
    std::array<double, numWheels> frequency {};
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    std::uint32_t renormCounter = 0;
    bool ready = false;

    bool prepare(double sr, std::uint64_t newSeed, double detuneCents) noexcept
    {
        if (!std::isfinite(sr) || sr < 32000.0 || sr > 384000.0)
            return false;
        sampleRate = sr;
        seed = newSeed;
        const double spread = std::isfinite(detuneCents) ? std::fmin(std::fmax(detuneCents, 0.0), 2.0) : 0.0;
        for (int i = 0; i < numWheels; ++i)
        {
            const double nominal = 440.0 * std::pow(2.0, (i - 45) / 12.0);
            const double cents = spread * OrganRandom::signed53(OrganRandom::mix64(((std::uint64_t) (i + 1) * OrganRandom::golden) ^ seed));
            frequency[(std::size_t) i] = nominal * std::pow(2.0, cents / 1200.0);
            const double w = 6.283185307179586476925286766559 * frequency[(std::size_t) i] / sr;
            rotCos[(std::size_t) i] = (float) std::cos(w);
            rotSin[(std::size_t) i] = (float) std::sin(w);
        }
        ready = true;
        reset();
        return true;
    }

    // Start phases drawn from the seed: the same every time.
    void reset() noexcept
    {
        for (int i = 0; i < numWheels; ++i)
        {
            const double phi = 6.283185307179586476925286766559
                               * OrganRandom::unit53(OrganRandom::mix64(seed + (std::uint64_t) (i + 1) * 0xD1B54A32D192ED03ull));
            re[(std::size_t) i] = (float) std::cos(phi);
            im[(std::size_t) i] = (float) std::sin(phi);
        }
        renormCounter = 0;
    }

    void advance() noexcept
    {
        for (int i = 0; i < numWheels; ++i)
        {
            const float r = re[(std::size_t) i], m = im[(std::size_t) i];
            re[(std::size_t) i] = rotCos[(std::size_t) i] * r - rotSin[(std::size_t) i] * m;
            im[(std::size_t) i] = rotCos[(std::size_t) i] * m + rotSin[(std::size_t) i] * r;
        }
        if (++renormCounter >= 2048)
        {
            for (int i = 0; i < numWheels; ++i)
            {
                const float g = 1.5f - (re[(std::size_t) i] * re[(std::size_t) i] + im[(std::size_t) i] * im[(std::size_t) i]) * 0.5f;
                re[(std::size_t) i] *= g;
                im[(std::size_t) i] *= g;
            }
            renormCounter = 0;
        }
    }

    float sample(int i) const noexcept { return i >= 0 && i < numWheels ? im[(std::size_t) i] : 0.0f; }

    // The wheels a key's 8' wheel `a` leaks into: the one below, the one
    // above and the one an octave up (at the ends of the bank the nearest
    // ones inside it).
    static std::array<std::uint8_t, 3> crosstalkNeighbours(int a) noexcept
    {
        return { (std::uint8_t) (a == 0 ? 1 : a - 1), (std::uint8_t) (a == numWheels - 1 ? a - 1 : a + 1),
                 (std::uint8_t) (a + 12 < numWheels ? a + 12 : a - 12) };
    }

    // Every wheel's crosstalk from its neighbours this sample, as each key
    // whose 8' wheel it is works it out: 0.47 of the one below, less 0.36 of
    // the one above, plus 0.17 of the octave, the same products and sums.
    // Eight wheels at a time where the neighbours lie side by side (the
    // octave up below wheel 84, down from there), the two end wheels alone;
    // a group may overlap the one before it, giving its wheels again.
    // Inlined where it is called, so that a block built for AVX2 builds this
    // with it.
    __attribute__((always_inline)) inline void crosstalkOfWheels(float* out) const noexcept
    {
        typedef float Floats8 __attribute__((vector_size(32)));
        static_assert(numWheels == 96, "the groups below cover 96 wheels");
        const float* m = im.data();
        const auto group = [&](int a, int octave) __attribute__((always_inline)) {
            Floats8 below, above, far;
            std::memcpy(&below, m + a - 1, sizeof below);
            std::memcpy(&above, m + a + 1, sizeof above);
            std::memcpy(&far, m + a + octave, sizeof far);
            const Floats8 x = 0.47f * below - 0.36f * above + 0.17f * far;
            std::memcpy(out + a, &x, sizeof x);
        };
        for (int a = 1; a < 76; a += 8)
            group(a, 12); // 1 .. 80
        group(76, 12);    // .. 83
        group(84, -12);
        group(87, -12); // .. 94
        for (const int a : { 0, numWheels - 1 })
        {
            const auto x = crosstalkNeighbours(a);
            out[a] = 0.47f * m[x[0]] - 0.36f * m[x[1]] + 0.17f * m[x[2]];
        }
    }
};
} // namespace tavreldaw::organ
