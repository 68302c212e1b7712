#pragma once

#include "organ/engine/KeySet.h"
#include "organ/engine/OrganCoefficients.h"
#include "organ/engine/OrganRandom.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace tavreldaw::organ
{
// A short band-passed noise burst at every key press and release of one
// manual, scaled by velocity; the manual scales the sum by CLICK.
struct ClickConfig
{
    float pressLevel = 0.075f;        // 0 .. 0.5
    float releaseLevel = 0.032f;      // 0 .. 0.5
    float pressDecayMs = 7.5f;        // 0.25 .. 80
    float releaseDecayMs = 4.5f;      // 0.25 .. 80
    float highPassHz = 850;           // 20 .. 0.45 x rate
    float lowPassHz = 6800;           // 40 .. 0.45 x rate, above highPassHz
    float velocitySensitivity = 0.12f; // 0 .. 1
};

// Thread contract: prepare and reset while the engine is out of rendering;
// everything else on the audio thread. No allocation.
class KeyClickGenerator
{
public:
    bool prepare(double sr, std::uint64_t newSeed, const ClickConfig& c) noexcept
    {
        if (!std::isfinite(sr) || sr < 32000.0 || sr > 384000.0 || !coeff::within(c.pressLevel, 0, 0.5) || !coeff::within(c.releaseLevel, 0, 0.5)
            || !coeff::within(c.pressDecayMs, 0.25, 80) || !coeff::within(c.releaseDecayMs, 0.25, 80) || !coeff::within(c.highPassHz, 20, 0.45 * sr)
            || !coeff::within(c.lowPassHz, 40, 0.45 * sr) || !(c.lowPassHz > c.highPassHz) || !coeff::within(c.velocitySensitivity, 0, 1))
            return false;
        sampleRate = sr;
        seed = newSeed;
        config = c;
        highCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * c.highPassHz / sr));
        lowCoefficient = (float) (1.0 - std::exp(-coeff::twoPi * c.lowPassHz / sr));
        pressDecay = coeff::decayMultiplier(sr, c.pressDecayMs);
        releaseDecay = coeff::decayMultiplier(sr, c.releaseDecayMs);
        ready = true;
        reset();
        return true;
    }

    void reset() noexcept
    {
        voices = Voices {};
        for (auto& n : voices.noise)
            n = 1;
        triggerCount.fill(0);
        heldVelocity.fill(0);
        held.fill(false);
        sounding.clear();
    }

    void press(int key, int velocity) noexcept
    {
        if (!ready || key < 0 || key > 127)
            return;
        held[(std::size_t) key] = true;
        heldVelocity[(std::size_t) key] = (std::uint8_t) (velocity < 1 ? 1 : velocity > 127 ? 127 : velocity);
        trigger(key, heldVelocity[(std::size_t) key], false);
    }

    void release(int key) noexcept
    {
        if (!ready || key < 0 || key > 127 || !held[(std::size_t) key])
            return;
        held[(std::size_t) key] = false;
        trigger(key, heldVelocity[(std::size_t) key], true);
    }

    void releaseAll() noexcept
    {
        if (!ready)
            return;
        // Eight keys' flags read at once, for few of the keys are held; the
        // held ones released from the lowest, as one by one.
        for (int first = 0; first < 128; first += 8)
        {
            std::uint64_t eight;
            std::memcpy(&eight, held.data() + first, sizeof eight);
            if (eight == 0)
                continue;
            for (int key = first; key < first + 8; ++key)
                if (held[(std::size_t) key])
                    release(key);
        }
    }

    // Every sounding voice's sample, eight voices at a time and the last
    // four or fewer four at a time (each lane the arithmetic of one voice
    // alone, its noise the same xorshift64* step), added up one by one in
    // the order of the list from its end, as the voices were visited one at
    // a time; the voices that end go after. Inlined where it is called, so
    // that an engine's block built for AVX2 takes eight lanes in one
    // register (elsewhere they are emulated four at a time, the same bits).
    __attribute__((always_inline)) inline float render() noexcept
    {
        const std::uint64_t count = sounding.count;
        if (count == 0)
            return 0.0f;
        const float h = highCoefficient, l = lowCoefficient;
        const ClickFloats high = { h, h, h, h, h, h, h, h }, low = { l, l, l, l, l, l, l, l };
        const ClickInts lane = { 0, 1, 2, 3, 4, 5, 6, 7 };
        std::uint32_t ending = 0; // a bit a group of four: some voice there ends
        std::uint64_t g = 0;
        for (; g + 4 < count; g += 8)
            if (stepVoices<ClickInts, ClickFloats>(g, count, high, low, lane))
                ending |= 3u << (g >> 2);
        if (g < count)
        {
            ClickFloats4 high4, low4;
            ClickInts4 lane4;
            std::memcpy(&high4, &high, sizeof high4);
            std::memcpy(&low4, &low, sizeof low4);
            std::memcpy(&lane4, &lane, sizeof lane4);
            if (stepVoices<ClickInts4, ClickFloats4>(g, count, high4, low4, lane4))
                ending |= 1u << (g >> 2);
        }
        // One addition a voice, each reading its part from memory: the
        // compiler would otherwise load eight parts at once and take them
        // out of the register lane by lane, more than twice the work for the
        // same chain of additions.
        float sum = 0.0f;
        std::uint64_t p = count;
        const auto add = [&](std::uint64_t i) __attribute__((always_inline))
        {
            sum += parts[i];
            keepScalar(sum);
        };
        for (; p >= 8; p -= 8)
            for (std::uint64_t i = 1; i <= 8; ++i)
                add(p - i);
        if (p >= 4)
        {
            for (std::uint64_t i = 1; i <= 4; ++i)
                add(p - i);
            p -= 4;
        }
        while (p-- > 0)
            add(p);
        for (p = count; ending != 0 && p-- > 0;)
        {
            if (((ending >> (p >> 2)) & 1u) == 0)
            {
                p &= ~(std::uint64_t) 3; // the group has none: on to the one below
                continue;
            }
            if (voices.level[p] < 0.000001f)
                endVoice(p);
        }
        return sum;
    }

    // The level a new click of this key starts at (for checks).
    float voiceLevel(int key) const noexcept
    {
        const int k = key & 127;
        return sounding.contains(k) ? voices.level[sounding.index[(std::size_t) k]] : 0.0f;
    }
    std::uint64_t soundingCount() const noexcept { return sounding.count; }

private:
    // Eight voices' lanes, and four; four voices' noise words, and the
    // same words as their 32-bit halves (word i's low half in lane 2i).
    typedef std::int32_t ClickInts __attribute__((vector_size(32)));
    typedef float ClickFloats __attribute__((vector_size(32)));
    typedef std::int32_t ClickInts4 __attribute__((vector_size(16)));
    typedef float ClickFloats4 __attribute__((vector_size(16)));
    typedef std::uint64_t ClickWords4 __attribute__((vector_size(32)));
    typedef std::uint32_t ClickHalves __attribute__((vector_size(32)));

    static constexpr std::uint64_t noiseMultiplier = 0x2545F4914F6CDD1Dull;

    // Four voices' xorshift64* step at `at`: the words stepped and stored,
    // and the top 32 bits of each word's product with the multiplier in the
    // odd lanes of `top` (a reference, not a return: a vector of eight
    // returned by value would change the calling convention of the build
    // without AVX, as the compiler warns). Only those bits are read, so the product is made of 32-bit
    // pieces: the top half of the low halves' full product, plus the two
    // cross products taken modulo 2^32 (the high halves' product falls
    // outside 64 bits). The processors' vectors have no 64-bit multiply, and
    // the compiler's stand-in for one works out the low 32 bits as well.
    __attribute__((always_inline)) static void stepNoise(std::uint64_t* at, ClickHalves& top) noexcept
    {
        ClickWords4 s;
        std::memcpy(&s, at, sizeof s);
        s ^= s >> 12;
        s ^= s << 25;
        s ^= s >> 27;
        std::memcpy(at, &s, sizeof s);
        constexpr std::uint64_t lowOfMultiplier = noiseMultiplier & 0xFFFFFFFFull;
#if defined(__AVX2__)
        const ClickWords4 lowProduct = (ClickWords4) _mm256_mul_epu32((__m256i) s, _mm256_set1_epi64x((long long) lowOfMultiplier));
#elif defined(__SSE2__)
        __m128i lowWords, highWords;
        std::memcpy(&lowWords, &s, sizeof lowWords);
        std::memcpy(&highWords, reinterpret_cast<const char*>(&s) + sizeof lowWords, sizeof highWords);
        const __m128i m = _mm_set1_epi64x((long long) lowOfMultiplier);
        const __m128i products[2] = { _mm_mul_epu32(lowWords, m), _mm_mul_epu32(highWords, m) };
        ClickWords4 lowProduct;
        std::memcpy(&lowProduct, products, sizeof lowProduct);
#else
        const ClickWords4 lowProduct = (s & 0xFFFFFFFFull) * lowOfMultiplier;
#endif
        // Lane 2i: the low half times the multiplier's high half; lane
        // 2i + 1: the high half times its low half.
        constexpr std::uint32_t mLow = (std::uint32_t) noiseMultiplier, mHigh = (std::uint32_t) (noiseMultiplier >> 32);
        const ClickHalves cross = (ClickHalves) s * ClickHalves { mHigh, mLow, mHigh, mLow, mHigh, mLow, mHigh, mLow };
        top = (ClickHalves) lowProduct + cross + (ClickHalves) ((ClickWords4) cross << 32);
    }

    // One sample of the voices from g on, a lane each: each one's parts
    // entry, and whether one of them within the count ends (past the count
    // the lanes step too, a vacated voice being cleared so that they stay
    // small, but are neither added nor ended).
    template <typename Ints, typename Floats>
    __attribute__((always_inline)) inline bool stepVoices(std::uint64_t g, std::uint64_t count, const Floats& high, const Floats& low,
                                                          const Ints& lane) noexcept
    {
        // The top 24 bits of each product: below 2^24, so as a 32-bit
        // integer and then as a float exactly what the one voice's
        // conversion gives.
        ClickHalves first;
        stepNoise(voices.noise + g, first);
        Ints top;
        if constexpr (sizeof(Ints) == sizeof(ClickHalves))
        {
            ClickHalves second;
            stepNoise(voices.noise + g + 4, second);
            top = (Ints) (__builtin_shufflevector(first, second, 1, 3, 5, 7, 9, 11, 13, 15) >> 8);
        }
        else
            top = (Ints) (__builtin_shufflevector(first, first, 1, 3, 5, 7) >> 8);
        const Floats n = __builtin_convertvector(top, Floats) * 0x1.0p-23f - 1.0f;
        Floats lowState, bandState, level, decay;
        std::memcpy(&lowState, voices.lowState + g, sizeof lowState);
        std::memcpy(&bandState, voices.bandState + g, sizeof bandState);
        std::memcpy(&level, voices.level + g, sizeof level);
        std::memcpy(&decay, voices.decay + g, sizeof decay);
        lowState += (n - lowState) * high;
        bandState += ((n - lowState) - bandState) * low;
        const Floats part = bandState * level;
        level *= decay;
        std::memcpy(voices.lowState + g, &lowState, sizeof lowState);
        std::memcpy(voices.bandState + g, &bandState, sizeof bandState);
        std::memcpy(voices.level + g, &level, sizeof level);
        std::memcpy(parts + g, &part, sizeof part);
        return anyLane((level < 0.000001f) & (lane + (std::int32_t) g < (std::int32_t) count));
    }

    // Keeps a running sum one float in a register, so that the additions
    // into it stay one at a time (no instruction of its own).
    __attribute__((always_inline)) static void keepScalar(float& x) noexcept
    {
#if defined(__GNUC__) && defined(__SSE2__)
        asm("" : "+x"(x));
#else
        (void) x;
#endif
    }

    // Whether any lane is set (each all ones or all zeros): its sign bits;
    // of eight, one test of all eight in a build for AVX2
    // (TonewheelOrganEngineAvx2.cpp), elsewhere the two halves folded into
    // four with OR first.
    __attribute__((always_inline)) static bool anyLane(const ClickInts4& m) noexcept
    {
#if defined(__SSE2__)
        return _mm_movemask_ps((__m128) m) != 0;
#else
        return (m[0] | m[1] | m[2] | m[3]) != 0;
#endif
    }
    __attribute__((always_inline)) static bool anyLane(const ClickInts& m) noexcept
    {
#if defined(__AVX2__)
        return _mm256_testz_ps((__m256) m, (__m256) m) == 0;
#else
        ClickInts4 low, high;
        std::memcpy(&low, &m, sizeof low);
        std::memcpy(&high, reinterpret_cast<const char*>(&m) + sizeof low, sizeof high);
        return anyLane(ClickInts4 { low | high });
#endif
    }

    // The sounding voices in the order of `sounding`'s list, a lane each.
    struct Voices
    {
        alignas(32) float lowState[128] {};
        alignas(32) float bandState[128] {};
        alignas(32) float level[128] {};
        alignas(32) float decay[128] {};
        alignas(32) std::uint64_t noise[128] {};
    };

    // The voice at p ends: the last takes its place, as in the list, and
    // the place the last leaves is cleared.
    void endVoice(std::uint64_t p) noexcept
    {
        const std::uint64_t last = sounding.count - 1;
        voices.lowState[p] = voices.lowState[last];
        voices.bandState[p] = voices.bandState[last];
        voices.level[p] = voices.level[last];
        voices.decay[p] = voices.decay[last];
        voices.noise[p] = voices.noise[last];
        voices.lowState[last] = voices.bandState[last] = voices.level[last] = voices.decay[last] = 0.0f;
        voices.noise[last] = 1;
        sounding.removeAt(p);
    }

    void trigger(int key, std::uint8_t v, bool isRelease) noexcept
    {
        const auto k = (std::size_t) key;
        ++triggerCount[k];
        sounding.add(key);
        const auto p = (std::size_t) sounding.index[k];
        voices.level[p] = (isRelease ? config.releaseLevel : config.pressLevel)
                          * ((float) v / 127.0f * config.velocitySensitivity + (1.0f - config.velocitySensitivity));
        voices.decay[p] = isRelease ? releaseDecay : pressDecay;
        voices.lowState[p] = voices.bandState[p] = 0.0f;
        const std::uint64_t K = isRelease ? 0xD1B54A32D192ED03ull : 0x94D049BB133111EBull;
        voices.noise[p] = OrganRandom::nonZero(OrganRandom::mix64(K ^ ((std::uint64_t) (key + 1) << 32) ^ seed ^ triggerCount[k]));
    }

    Voices voices {};
    alignas(32) float parts[128] {}; // each voice's share of the sample
    KeySet sounding;
    std::array<std::uint32_t, 128> triggerCount {};
    std::array<std::uint8_t, 128> heldVelocity {};
    std::array<bool, 128> held {};
    ClickConfig config;
    float highCoefficient = 0, lowCoefficient = 0, pressDecay = 0, releaseDecay = 0;
    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    bool ready = false;
};
} // namespace tavreldaw::organ
