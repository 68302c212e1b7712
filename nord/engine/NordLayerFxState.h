#pragma once

#include "nord/engine/NordMorphAmounts.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <type_traits>

// The effect settings of one stage-keyboard layer (MOD 1, MOD 2, AMP SIM/EQ,
// COMP, DELAY, REVERB), as a program's effects block stores them and as the
// panel edits them. A morphed value is its base followed by its morph amounts.
//
// The members stand in the order of the effects block, which is also the order
// of the saved list (toValues/fromValues, 62 values: every member but
// mod2Reserved, each morph amount a value of its own). Saved sessions rely on
// that order: a member is never moved or inserted before another.
//
// A plain value; no thread contract of its own.
struct NordLayerFxState
{
    std::uint8_t mod1On = 0;
    std::uint8_t mod1TempoSync = 0;
    std::int32_t mod1Type = 0; // 0..11
    std::int32_t mod1Rate = 56;
    NordMorphAmounts mod1RateMorph;
    std::int32_t mod1Amount = 0;
    NordMorphAmounts mod1AmountMorph;

    std::uint8_t mod2On = 0;
    std::uint8_t mod2Reserved = 0; // not stored in a program nor in the saved list
    std::int32_t mod2Type = 4;
    std::int32_t mod2Rate = 48;
    NordMorphAmounts mod2RateMorph;
    std::int32_t mod2Amount = 0;
    NordMorphAmounts mod2AmountMorph;

    std::uint8_t ampOn = 0;
    std::int32_t eqTreble = 0, eqMid = 0, eqBass = 0; // -60..60, quarter dB
    std::int32_t eqMidFreq = 64;
    NordMorphAmounts eqMidFreqMorph;
    std::int32_t ampDrive = 0;
    NordMorphAmounts ampDriveMorph;
    std::int32_t ampType = 0; // 0..9

    // Compressor: shared as one group.
    std::uint8_t compOn = 0;
    std::int32_t compAmount = 0;
    std::uint8_t compFast = 0;

    // Delay: shared as one group, delayOn through delayMode.
    std::uint8_t delayOn = 0;
    std::uint8_t delayTempoSync = 0;
    std::int32_t delayTime = 0; // 0..16383
    NordMorphAmounts delayTimeMorph;
    std::int32_t delayFeedback = 0;
    NordMorphAmounts delayFeedbackMorph;
    std::uint8_t delayAnalog = 0;
    std::uint8_t delayPingPong = 0;
    std::int32_t delayFilter = 0; // 0 none, 1 low-pass, 2 high-pass, 3 band-pass
    std::int32_t delayMix = 0;
    NordMorphAmounts delayMixMorph;
    std::int32_t delayMode = 0;

    // Reverb: shared as one group.
    std::uint8_t reverbOn = 0;
    std::int32_t reverbAmount = 0;
    NordMorphAmounts reverbAmountMorph;
    std::int32_t reverbTone = 0;
    std::int32_t reverbType = 0;

    static constexpr int kNumValues = 62;
    using Values = std::array<std::int32_t, kNumValues>;

    // The saved list, in member order.
    Values toValues() const noexcept
    {
        Values v {};
        int i = 0;
        visitSaved(*this, [&](const auto& m) { v[(std::size_t) i++] = (std::int32_t) m; });
        return v;
    }
    // Overwrites every saved member from a list in member order (no clamping here).
    void fromValues(const Values& v) noexcept
    {
        int i = 0;
        visitSaved(*this, [&](auto& m) { m = (std::remove_reference_t<decltype(m)>) v[(std::size_t) i++]; });
    }

    // True when any morph amount of the ten morphed values is non-zero.
    bool hasMorph() const noexcept
    {
        for (const auto* m : { &mod1RateMorph, &mod1AmountMorph, &mod2RateMorph, &mod2AmountMorph, &eqMidFreqMorph,
                               &ampDriveMorph, &delayTimeMorph, &delayMixMorph, &delayFeedbackMorph, &reverbAmountMorph })
            if (!m->isZero())
                return true;
        return false;
    }

    bool operator==(const NordLayerFxState& o) const noexcept { return toValues() == o.toValues() && mod2Reserved == o.mod2Reserved; }
    bool operator!=(const NordLayerFxState& o) const noexcept { return !(*this == o); }

private:
    template <typename Self, typename Fn>
    static void visitSaved(Self& s, Fn&& fn) noexcept
    {
        const auto morphed = [&fn](auto& base, auto& m) {
            fn(base);
            fn(m.wheel);
            fn(m.aftertouch);
            fn(m.pedal);
        };
        fn(s.mod1On), fn(s.mod1TempoSync), fn(s.mod1Type);
        morphed(s.mod1Rate, s.mod1RateMorph);
        morphed(s.mod1Amount, s.mod1AmountMorph);
        fn(s.mod2On), fn(s.mod2Type);
        morphed(s.mod2Rate, s.mod2RateMorph);
        morphed(s.mod2Amount, s.mod2AmountMorph);
        fn(s.ampOn), fn(s.eqTreble), fn(s.eqMid), fn(s.eqBass);
        morphed(s.eqMidFreq, s.eqMidFreqMorph);
        morphed(s.ampDrive, s.ampDriveMorph);
        fn(s.ampType);
        fn(s.compOn), fn(s.compAmount), fn(s.compFast);
        fn(s.delayOn), fn(s.delayTempoSync);
        morphed(s.delayTime, s.delayTimeMorph);
        morphed(s.delayFeedback, s.delayFeedbackMorph);
        fn(s.delayAnalog), fn(s.delayPingPong), fn(s.delayFilter);
        morphed(s.delayMix, s.delayMixMorph);
        fn(s.delayMode);
        fn(s.reverbOn);
        morphed(s.reverbAmount, s.reverbAmountMorph);
        fn(s.reverbTone), fn(s.reverbType);
    }
};
