#pragma once

// The block's work, for the two builds of it: the plain one
// (TonewheelOrganEngine.cpp) and the one for processors with AVX2
// (TonewheelOrganEngineAvx2.cpp). Included by those two files alone.

#include "organ/engine/TonewheelKeyLanes.h"
#include "organ/engine/TonewheelOrganEngine.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#if defined(__SSE2__)
#include <xmmintrin.h>
#endif

// The block's work built also for processors with AVX2, and that build run
// where the processor has it (chosen at prepare); the key contacts' stepping
// and the voice sum are built into it. The build is a file of its own,
// compiled for AVX2 throughout (organ/CMakeLists.txt), so that the contacts'
// lane helpers it inlines are built for AVX2 too and can test eight lanes
// in one instruction. AVX2 adds nothing to the arithmetic (it has no fused
// multiply-add, which would round a product and a sum once and change the
// bits; so no FMA belongs there, and no contraction): it gives the same
// operations three operands, which saves the register copies that make up
// much of the contacts' lanes, and eight lanes, which step a key's first
// eight contacts at once.
//
// Every function of the headers the block calls is inlined into that build
// (the lane helpers always, the rest by the optimiser), so the file leaves
// no copy of one built for AVX2 that the linker could choose for the plain
// build (`nm --defined-only` on its object shows processEightWide alone). A
// build without optimisation inlines little: there the plain block serves
// every processor.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__) && defined(__OPTIMIZE__)
#define TONEWHEEL_EIGHT_LANES 1
#endif

namespace tavreldaw::organ
{
// Inlined into each of process's builds: in the one for AVX2 the two
// running sums of four lanes each are one of eight, the same lanes added in
// the same order (lanes 0-3 the first sum, 4-7 the second), so the same bits
// in half the operations.
__attribute__((always_inline)) inline float TonewheelOrganEngine::steadyVoiceSum(int m) const noexcept
{
    const auto& steady = steadyVoices[(std::size_t) m];
    const float* im = wheels.im.data();
    const float* gain = steady.gain.data();
    const float* cross = steady.crosstalk.data();
#if defined(__SSE2__)
    typedef float Floats8 __attribute__((vector_size(32)));
    typedef float Floats4 __attribute__((vector_size(16)));
    Floats8 g8 {}, x8 {};
    for (int w = 0; w < ToneWheelBank::numWheels; w += 8)
    {
        Floats8 a, gw, xw;
        std::memcpy(&a, im + w, sizeof a);
        std::memcpy(&gw, gain + w, sizeof gw);
        std::memcpy(&xw, cross + w, sizeof xw);
        g8 += gw * a;
        x8 += xw * a;
    }
    // The two sums of four lanes added lane by lane, then pairwise.
    Floats4 gLow, gHigh, xLow, xHigh;
    std::memcpy(&gLow, &g8, sizeof gLow);
    std::memcpy(&gHigh, reinterpret_cast<const char*>(&g8) + sizeof gLow, sizeof gHigh);
    std::memcpy(&xLow, &x8, sizeof xLow);
    std::memcpy(&xHigh, reinterpret_cast<const char*>(&x8) + sizeof xLow, sizeof xHigh);
    const Floats4 g = gLow + gHigh, x = xLow + xHigh;
#else
    // Four running sums each, one per lane.
    float g[4], x[4];
    for (int i = 0; i < 4; ++i)
        g[i] = x[i] = 0.0f;
    for (int w = 0; w < ToneWheelBank::numWheels; w += 4)
        for (int i = 0; i < 4; ++i)
        {
            g[i] += gain[w + i] * im[w + i];
            x[i] += cross[w + i] * im[w + i];
        }
#endif
    return ((g[0] + g[1]) + (g[2] + g[3])) + character.crosstalkScale() * ((x[0] + x[1]) + (x[2] + x[3]));
}

// Inlined into each of process's builds.
template <bool eightWide>
__attribute__((always_inline)) inline float TonewheelOrganEngine::renderManual(int m) noexcept
{
    auto& manual = manuals[(std::size_t) m];
    // A manual with no key (never steady) sounds its click alone: what the
    // end below gives with a sum of 0.
    if (manual.sounding.count == 0)
        return manual.click.render() * coeff::clamp01(clickLevel) + 0.0f;
    if (steadyVoices[(std::size_t) m].active)
        return manual.click.render() * coeff::clamp01(clickLevel) + steadyVoiceSum(m);
    const auto& gains = drawbarGains[(std::size_t) m];
    const float* im = wheels.im.data();
    const float crosstalkScale = character.crosstalkScale();
#if defined(__SSE2__)
    const __m128 gainA = _mm_loadu_ps(gains.data()), gainB = _mm_loadu_ps(gains.data() + 4), gain8 = _mm_load_ss(gains.data() + 8);
#endif
    typedef float Floats8 __attribute__((vector_size(32)));
    Floats8 gains8;
    std::memcpy(&gains8, gains.data(), sizeof gains8);
    // The part of a key's crosstalk its 8' wheel's neighbours give: from the
    // wheels' table where processWith made it this sample (`tabled`), the
    // same bits either way.
    const auto neighboursOf = [&](std::size_t k, auto tabled) __attribute__((always_inline)) -> float
    {
        if constexpr (decltype(tabled)::value)
            return wheelCrosstalk[keyWheel[k][2]];
        const auto& x = crosstalkWheels[k];
        return 0.47f * im[x[0]] - 0.36f * im[x[1]] + 0.17f * im[x[2]];
    };
    // One key's voice and crosstalk.
    const auto voiceOf = [&](int key, auto tabled) __attribute__((always_inline)) -> float
    {
        // A sounding key is a key of the keyboard (the set takes no other),
        // so the contacts' own guards on the number fall away.
        if (key < 0 || key > 127)
            __builtin_unreachable();
        const auto k = (std::size_t) key;
        const auto& wheelsOfKey = keyWheel[k];
        // The first eight contacts' outputs; the ninth's is kept apart.
        const float* outputs = manual.contacts.contactOutputs(key);
        const float lastOutput = manual.contacts.lastContactOutput(key);
        if (eightWide)
        {
            // The same products and the same tree of additions as below,
            // the eight contacts in one group of lanes: [0+1, 2+3] of the
            // gains and of the voices in each half, then [0..3] and [4..7],
            // then the halves added and the ninth.
            const std::uint8_t* w = wheelsOfKey.data();
            Floats8 out;
            std::memcpy(&out, outputs, sizeof out);
            const Floats8 c = out * gains8;
            const Floats8 v = Floats8 { im[w[0]], im[w[1]], im[w[2]], im[w[3]], im[w[4]], im[w[5]], im[w[6]], im[w[7]] } * c;
            const float c8 = lastOutput * gains[kNumDrawbars - 1];
            const float v8 = im[w[8]] * c8;
            const Floats8 pairs = __builtin_shufflevector(c, v, 0, 2, 8, 10, 4, 6, 12, 14)
                                  + __builtin_shufflevector(c, v, 1, 3, 9, 11, 5, 7, 13, 15);
            const Floats8 quads = __builtin_shufflevector(pairs, pairs, 0, 2, 0, 2, 4, 6, 4, 6)
                                  + __builtin_shufflevector(pairs, pairs, 1, 3, 1, 3, 5, 7, 5, 7);
            const float total = (quads[0] + quads[4]) + c8;
            const float voice = (quads[1] + quads[5]) + v8;
            const float crosstalk = crosstalkKeyScale[k] * crosstalkScale * neighboursOf(k, tabled);
            return voice + crosstalk * std::min(0.22f * total, 2.0f);
        }
#if defined(__SSE2__)
        // The scalar sums below, four contacts to a lane group: the same
        // products, and the same tree of additions taken pairwise across
        // the lanes (each sum is the one the scalar tree makes).
        const std::uint8_t* w = wheelsOfKey.data();
        const __m128 cA = _mm_mul_ps(_mm_loadu_ps(outputs), gainA), cB = _mm_mul_ps(_mm_loadu_ps(outputs + 4), gainB);
        const __m128 c8 = _mm_mul_ss(_mm_set_ss(lastOutput), gain8);
        const __m128 vA = _mm_mul_ps(_mm_setr_ps(im[w[0]], im[w[1]], im[w[2]], im[w[3]]), cA);
        const __m128 vB = _mm_mul_ps(_mm_setr_ps(im[w[4]], im[w[5]], im[w[6]], im[w[7]]), cB);
        const __m128 v8 = _mm_mul_ss(_mm_load_ss(im + w[8]), c8);
        // [0+1, 2+3, 4+5, 6+7] of the gains and of the voices.
        const __m128 pairsC = _mm_add_ps(_mm_shuffle_ps(cA, cB, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(cA, cB, _MM_SHUFFLE(3, 1, 3, 1)));
        const __m128 pairsV = _mm_add_ps(_mm_shuffle_ps(vA, vB, _MM_SHUFFLE(2, 0, 2, 0)), _mm_shuffle_ps(vA, vB, _MM_SHUFFLE(3, 1, 3, 1)));
        // [0..3, 4..7] of each.
        const __m128 quads = _mm_add_ps(_mm_shuffle_ps(pairsC, pairsV, _MM_SHUFFLE(2, 0, 2, 0)),
                                        _mm_shuffle_ps(pairsC, pairsV, _MM_SHUFFLE(3, 1, 3, 1)));
        // [0..7 + 8 of the gains, of the voices].
        const __m128 sums = _mm_add_ps(_mm_add_ps(_mm_shuffle_ps(quads, quads, _MM_SHUFFLE(2, 0, 2, 0)),
                                                  _mm_shuffle_ps(quads, quads, _MM_SHUFFLE(3, 1, 3, 1))),
                                       _mm_unpacklo_ps(c8, v8));
        const float total = _mm_cvtss_f32(sums);
        const float voice = _mm_cvtss_f32(_mm_shuffle_ps(sums, sums, _MM_SHUFFLE(1, 1, 1, 1)));
#else
        float cg[kNumDrawbars], v[kNumDrawbars];
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            cg[j] = (j < kNumDrawbars - 1 ? outputs[j] : lastOutput) * gains[(std::size_t) j];
            v[j] = im[wheelsOfKey[(std::size_t) j]] * cg[j];
        }
        // Summed as a tree, not one long chain of dependent additions.
        const float total = ((cg[0] + cg[1]) + (cg[2] + cg[3])) + ((cg[4] + cg[5]) + (cg[6] + cg[7])) + cg[8];
        const float voice = ((v[0] + v[1]) + (v[2] + v[3])) + ((v[4] + v[5]) + (v[6] + v[7])) + v[8];
#endif
        const float crosstalk = crosstalkKeyScale[k] * crosstalkScale * neighboursOf(k, tabled);
        return voice + crosstalk * std::min(0.22f * total, 2.0f);
    };
    // Every sounding key's voice into keyVoice: eight neighbouring keys at
    // once where their wheels lie in a row and enough of them sound (the
    // others' lanes are worked out and left unread), the rest one by one.
    const auto fillVoices = [&](auto tabled) __attribute__((always_inline))
    {
        tonewheelLanes::Floats8 gainLanes[kNumDrawbars];
        for (int j = 0; j < kNumDrawbars; ++j)
        {
            const float g = gains[(std::size_t) j];
            gainLanes[j] = tonewheelLanes::Floats8 { g, g, g, g, g, g, g, g };
        }
        // Each word's keys from the lowest; a row of eight may reach into
        // the next word (the third is none: no row starts past key 120).
        auto& plan = rowPlans[(std::size_t) m];
        if (!plan.made || plan.bits[0] != manual.soundingBits[0] || plan.bits[1] != manual.soundingBits[1])
        {
            plan.made = true;
            plan.bits[0] = manual.soundingBits[0];
            plan.bits[1] = manual.soundingBits[1];
            plan.rows = plan.singles = 0;
            std::uint64_t words[3] = { manual.soundingBits[0], manual.soundingBits[1], 0 };
            for (int word = 0; word < 2; ++word)
            {
                std::uint64_t& left = words[word];
                std::uint64_t& next = words[word + 1];
                while (left != 0)
                {
                    const int bit = __builtin_ctzll(left);
                    const int key = 64 * word + bit;
                    const unsigned row = (unsigned) ((left >> bit) | ((next << 1) << (63 - bit))) & 0xFFu;
                    if (keysInRow[(std::size_t) key] && __builtin_popcount(row) >= kKeysOfRow)
                    {
                        plan.rowStart[plan.rows++ & 15] = (std::uint8_t) key;
                        left &= ~(0xFFull << bit);
                        if (bit > 56)
                            next &= ~0ull << (bit - 56);
                    }
                    else
                    {
                        plan.single[plan.singles++ & 127] = (std::uint8_t) key;
                        left &= left - 1;
                    }
                }
            }
        }
        for (int r = 0; r < plan.rows; ++r)
        {
            const int key = plan.rowStart[r];
            const auto k = (std::size_t) key;
            // (keysInRow holds no key past 120: the eight are keys.)
            if (key > 120)
                __builtin_unreachable();
            tonewheelLanes::EightKeys e;
            for (int i = 0; i < 8; ++i)
                e.outputs[i] = manual.contacts.contactOutputs(key + i);
            // The eight keys' ninth outputs lie side by side: through a row
            // of floats the compiler takes them in one load, where a vector
            // made of the eight is eight loads and the moves that join them.
            float last[8];
            for (int i = 0; i < 8; ++i)
                last[i] = manual.contacts.lastContactOutput(key + i);
            std::memcpy(&e.last, last, sizeof e.last);
            e.im = im;
            e.neighbourSums = decltype(tabled)::value ? wheelCrosstalk.data() : nullptr;
            e.wheels = keyWheel[k].data();
            e.neighbours = crosstalkWheels[k].data();
            e.keyScale = crosstalkKeyScale.data() + k;
            const tonewheelLanes::Floats8 voices = tonewheelLanes::voicesOf(e, gainLanes, crosstalkScale);
            std::memcpy(keyVoice.data() + k, &voices, sizeof voices);
        }
        for (int i = 0; i < plan.singles; ++i)
        {
            const int key = plan.single[i];
            keyVoice[(std::size_t) key] = voiceOf(key, tabled);
        }
    };
    // The keys in the same order either way (from the end, a dropped key's
    // place taken by the last, already visited), so the sum is the same;
    // their voices worked out first where there are many (`rows`).
    const auto sumOf = [&](auto tabled, auto rows) __attribute__((always_inline)) -> float
    {
        if constexpr (decltype(rows)::value)
            fillVoices(tabled);
        const auto voiceAt = [&](int key) __attribute__((always_inline)) -> float
        {
            if constexpr (decltype(rows)::value)
                return keyVoice[(std::size_t) key];
            return voiceOf(key, tabled);
        };
        float sum = 0.0f;
        const bool mayEnd = manual.contacts.takeRetired() || soundingMayEnd[(std::size_t) m];
        soundingMayEnd[(std::size_t) m] = false;
        if (mayEnd)
            for (std::uint64_t p = manual.sounding.count; p-- > 0;)
            {
                const int key = manual.sounding.list[p];
                const auto k = (std::size_t) key;
                if (!(manual.contacts.isActive(key) || manual.keyDown[k] || manual.sustained[k]))
                {
                    manual.dropSoundingAt(p);
                    continue;
                }
                sum += voiceAt(key);
            }
        else
        {
            // Where the voices are worked out already, four keys a turn of
            // the loop, in the same order: the loop's own count and test
            // were as much as each key's addition.
            std::uint64_t p = manual.sounding.count;
            if constexpr (decltype(rows)::value)
                for (; p >= 4; p -= 4)
                {
                    sum += voiceAt(manual.sounding.list[p - 1]);
                    sum += voiceAt(manual.sounding.list[p - 2]);
                    sum += voiceAt(manual.sounding.list[p - 3]);
                    sum += voiceAt(manual.sounding.list[p - 4]);
                }
            while (p-- > 0)
                sum += voiceAt(manual.sounding.list[p]);
        }
        return sum;
    };
    // A manual with no key has nothing to drop: its flags wait for a key.
    const std::uint64_t count = manual.sounding.count;
    const float sum = count == 0                ? 0.0f
                      : count < kRowSumKeys     ? (crosstalkTabled ? sumOf(std::true_type {}, std::false_type {})
                                                                   : sumOf(std::false_type {}, std::false_type {}))
                      : crosstalkTabled         ? sumOf(std::true_type {}, std::true_type {})
                                                : sumOf(std::false_type {}, std::true_type {});
    return manual.click.render() * coeff::clamp01(clickLevel) + sum;
}

template <bool eightWide>
inline bool TonewheelOrganEngine::processWith(const OrganRenderBlock& block) noexcept
{
    const std::uint64_t n = block.numSamples;
    if (!prepared || block.left == nullptr || n == 0 || n > config.maximumBlock || n > maxBlock)
        return false;

    // 1: parameters changed since the last block.
    if (parameters.getChangeCounter() != lastParameterRevision)
        snapshotAndApply();

    // 2.
    for (int b = 0; b < 6; ++b)
        std::fill_n(work[(std::size_t) b].data(), n, 0.0f);

    // 3: the sample loop. Drawbars that have glided as far as float steps go
    // stay put for the block (events never move drawbar targets).
    bool drawbarsGliding = false;
    for (int m = 0; m < 3; ++m)
        for (int s = 0; s < kNumDrawbars; ++s)
        {
            const float cur = drawbarCurrent[(std::size_t) m][(std::size_t) s];
            drawbarsGliding = drawbarsGliding || cur + (drawbarTarget[(std::size_t) m][(std::size_t) s] - cur) * drawbarCoefficient != cur;
        }
    const bool steady = eventCount == 0 && !drawbarsGliding;
    for (int m = 0; m < 3; ++m)
        steadyVoices[(std::size_t) m].active = steady && manuals[(std::size_t) m].sounding.count > 0 && buildSteadyVoices(m);
    updateDrawbarGains();
    // The manuals whose keys sum their voices one by one (not steady), as
    // masks of their key counts, for the crosstalk table's decision below.
    std::uint64_t summedOf[3];
    for (int m = 0; m < 3; ++m)
        summedOf[m] = steadyVoices[(std::size_t) m].active ? 0 : ~(std::uint64_t) 0;
    std::uint64_t gainKeys = ~(std::uint64_t) 0;
    float keysGain = 1.0f;
    std::uint64_t handled = 0;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        while (handled < eventCount && eventQueue[handled].offset <= j)
            handleEvent(eventQueue[handled++]);

        if (drawbarsGliding)
        {
            for (int m = 0; m < 3; ++m)
                for (int s = 0; s < kNumDrawbars; ++s)
                {
                    float& cur = drawbarCurrent[(std::size_t) m][(std::size_t) s];
                    cur += (drawbarTarget[(std::size_t) m][(std::size_t) s] - cur) * drawbarCoefficient;
                }
            updateDrawbarGains();
        }
        expression.current += (expression.target - expression.current) * gainCoefficient;
        volume.current += (volume.target - volume.current) * gainCoefficient;
        const std::uint64_t K = manuals[0].sounding.count + manuals[1].sounding.count + manuals[2].sounding.count;
        // The keys' gain changes only with their number: worked out again
        // only then.
        if (K != gainKeys)
        {
            gainKeys = K;
            keysGain = 1.0f / std::sqrt((float) std::max<std::uint64_t>(K, 1));
        }
        polyphonyGain += (keysGain - polyphonyGain) * gainCoefficient;

        character.update(wheels);

        // Where many keys sum their voices one by one this sample, each
        // wheel's crosstalk from its neighbours is worked out once, for
        // every key whose 8' wheel it is (a key reads one value where it
        // took three wheels and their sums); for a few keys that would cost
        // more than it saves.
        const std::uint64_t summed = (manuals[0].sounding.count & summedOf[0]) + (manuals[1].sounding.count & summedOf[1])
                                     + (manuals[2].sounding.count & summedOf[2]);
        crosstalkTabled = summed >= kTabledCrosstalkKeys;
        if (crosstalkTabled)
            wheels.crosstalkOfWheels(wheelCrosstalk.data());

        eightWide ? manuals[0].contacts.advanceEightWide() : manuals[0].contacts.advance();
        float upper = renderManual<eightWide>(0);
        if (percussionEnabled || percussion.isActive())
        {
            const int note = percussion.currentNote();
            const float w = note >= 0 ? wheels.sample(keyWheel[(std::size_t) note][(std::size_t) percussion.harmonicSlot()]) : 0.0f;
            upper += percussion.tick(w);
        }
        if (K > 0)
            upper += character.bed();
        const float S = outputScale * expression.current * volume.current * polyphonyGain;
        work[0][j] = work[3][j] = S * upper;

        eightWide ? manuals[1].contacts.advanceEightWide() : manuals[1].contacts.advance();
        work[1][j] = work[4][j] = S * renderManual<eightWide>(1);
        eightWide ? manuals[2].contacts.advanceEightWide() : manuals[2].contacts.advance();
        work[2][j] = work[5][j] = S * renderManual<eightWide>(2);

        wheels.advance();
    }

    // 4: later events move to the front.
    std::uint64_t kept = 0;
    for (std::uint64_t i = handled; i < eventCount; ++i)
    {
        OrganEngineEvent e = eventQueue[i];
        e.offset -= (std::uint32_t) n;
        eventQueue[kept++] = e;
    }
    eventCount = kept;

    // 5-7: scanners, mix, amplifier, rotary.
    for (int m = 0; m < 3; ++m)
        scanners[(std::size_t) m].process(work[(std::size_t) m].data(), work[(std::size_t) m + 3].data(), n);
    float* mixL = work[6].data();
    float* mixR = work[7].data();
    for (std::uint64_t j = 0; j < n; ++j)
    {
        mixL[j] = work[0][j] + 0.86f * work[1][j] + 0.72f * work[2][j];
        mixR[j] = work[3][j] + 0.86f * work[4][j] + 0.72f * work[5][j];
    }
    amplifier.process(mixL, mixR, n);
    rotary.process(mixL, mixR, n);

    // 8: output.
    const bool stereo = block.right != nullptr && block.right != block.left;
    std::uint64_t bad = 0;
    float peak = 0.0f;
    for (std::uint64_t j = 0; j < n; ++j)
    {
        masterGain.current += (masterGain.target - masterGain.current) * gainCoefficient;
        float L = masterGain.current * mixL[j];
        float R = masterGain.current * mixR[j];
        if (!std::isfinite(L))
        {
            L = 0.0f;
            ++bad;
        }
        if (!std::isfinite(R))
        {
            R = 0.0f;
            ++bad;
        }
        peak = std::max(peak, std::max(std::fabs(L), std::fabs(R)));
        if (stereo)
        {
            block.left[j] = L;
            block.right[j] = R;
        }
        else
            block.left[j] = (L + R) * 0.5f;
    }

    // 9: statistics.
    totalSamples.fetch_add(n, std::memory_order_relaxed);
    nonFiniteSamples.fetch_add(bad, std::memory_order_relaxed);
    publishedDropped.store(droppedEvents, std::memory_order_relaxed);
    for (int m = 0; m < 3; ++m)
        publishedSounding[m].store((std::uint32_t) manuals[(std::size_t) m].sounding.count, std::memory_order_relaxed);
    publishedPending.store((std::uint32_t) eventCount, std::memory_order_relaxed);
    publishedPeak.store(peak, std::memory_order_relaxed);
    const auto r = rotary.getStatus();
    publishedHorn.store(r.hornSpeed, std::memory_order_relaxed);
    publishedDrum.store(r.drumSpeed, std::memory_order_relaxed);
    return true;
}

} // namespace tavreldaw::organ
