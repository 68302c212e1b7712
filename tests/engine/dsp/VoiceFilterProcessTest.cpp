/*
 * Runs signals through VoiceFilter and checks what comes out: stability, level against frequency,
 * resonance, and how the mono and stereo paths share state. Filters mostly come from designed, are
 * copied by value when a reference is needed, and process samples in place, so a loop must reload
 * its variable before each call. processMono advances a single state, and the first processStereo
 * call splits it into two lanes, after which lanesLinked is false. voiceFrame wraps both calls the
 * way the voice does and picks between them by that flag.
 */
#include "engine/dsp/VoiceFilter.h"
#include "support/SignalMeasures.h"

#include "support/DspRobustness.h"

#include <gtest/gtest.h>
#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <random>
#include <vector>

namespace
{
// The order matters: prepare sets the rate, oversampleAll must be in place before design reads it,
// and the impossible type -1 keeps design from taking the call for one without a type change.
VoiceFilter designed(double rate, int type, float fc, float res, int drive, bool oversampleAll = false)
{
    VoiceFilter f;
    f.prepare(rate);
    f.oversampleAll = oversampleAll;
    f.type = -1; // make the next design a type change, so oversampling is re-decided
    f.design(type, fc, res, drive);
    return f;
}

// Steady-state gain of a sine through a mono filter.
double sineGain(VoiceFilter f, double rate, double freq, float amp = 0.1f)
{
    // One second of signal is run and the first quarter left out, so the start-up transient
    // doesn't count. The filter is taken by value, which leaves the caller's state alone.
    const int n = static_cast<int>(rate), settle = n / 4;
    double in = 0.0, out = 0.0;
    for (int i = 0; i < n; ++i)
    {
        const float x = static_cast<float>(amp * std::sin(2.0 * tavreltest::kPi * freq * i / rate));
        float y = x;
        f.processMono(y);
        if (i >= settle)
        {
            in += static_cast<double>(x) * x;
            out += static_cast<double>(y) * y;
        }
    }
    // Both sums cover the same samples, so their ratio needs no division by the count. Phase
    // shifts don't affect it.
    return std::sqrt(out / in);
}

// The voice's contract around the filter: a non-finite output resets the
// filter state and gives silence; anything else is clamped to +-8.
void voiceFrame(VoiceFilter& f, float& l, float& r)
{
    // One lane is enough while the lanes hold the same state and both inputs have the same bits.
    // After a stereo frame the flag is false and equal inputs still take the stereo path, because
    // the two states may have drifted apart.
    if (f.lanesLinked && std::memcmp(&l, &r, sizeof(float)) == 0)
    {
        f.processMono(l);
        r = l;
    }
    else
        f.processStereo(l, r);
    // This has to come before the clamp, which would turn infinity into 8 and let NaN through, in
    // both cases leaving the bad value in the filter's memory. As the filter feeds its state back,
    // that value would spoil the following frames too.
    if (!std::isfinite(l) || !std::isfinite(r))
    {
        f.clearState();
        l = r = 0.0f;
        return;
    }
    l = std::clamp(l, -8.0f, 8.0f);
    r = std::clamp(r, -8.0f, 8.0f);
}
} // namespace

TEST(VoiceFilter, NewFilterPassesSamplesUnchanged)
{
    // Neither prepare nor design is called, so this pins the default state: exact pass-through,
    // even for 3.0, which lies above full scale.
    VoiceFilter f;
    for (float x : { 0.0f, 0.25f, -0.7f, 3.0f })
    {
        float y = x;
        f.processMono(y);
        EXPECT_EQ(y, x);
    }
}

// Every type, resonance extreme, drive extreme, cutoff extreme and both
// oversampling settings: 10 s of full-scale white noise stays finite and bounded.
TEST(VoiceFilter, StableOverTenSecondsOfWhiteNoise)
{
    const double rate = 48000.0;
    // The fixed seed gives each of the 2 * 7 * 2 * 2 * 3 = 168 settings the same noise on every
    // run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> noise(-1.0f, 1.0f);
    std::vector<float> input(static_cast<size_t>(rate * 10));
    for (auto& v : input)
        v = noise(rng);
    for (bool os : { false, true })
        for (int type = 0; type <= 6; ++type)
            for (float res : { 0.0f, 1.0f })
                for (int drive : { 0, 3 })
                    for (float fc : { 20.0f, 1000.0f, 20000.0f })
                    {
                        auto f = designed(rate, type, fc, res, drive, os);
                        float peak = 0.0f;
                        bool finite = true;
                        for (float x : input)
                        {
                            float y = x;
                            f.processMono(y);
                            // Needs its own flag, because std::max(peak, NaN) returns peak and the
                            // bound below would then pass.
                            finite = finite && std::isfinite(y);
                            peak = std::max(peak, std::abs(y));
                        }
                        EXPECT_TRUE(finite) << type << " " << res << " " << drive << " " << fc << " " << os;
                        // 8 is also the voice's clamp level, so passing means that the clamp stays
                        // idle for these settings.
                        EXPECT_LT(peak, 8.0f) << type << " " << res << " " << drive << " " << fc << " " << os;
                    }
}

TEST(VoiceFilter, RobustOnTheVoicePathForEveryType)
{
    for (int type = 0; type <= 6; ++type)
        for (float res : { 0.0f, 1.0f })
        {
            // The lambda holds this filter by reference, so its state carries on from one buffer
            // to the next as it would in a playing voice.
            auto f = designed(48000.0, type, 2000.0f, res, 2);
            tavreltest::expectRobust(
                [&f](juce::AudioBuffer<float>& b) {
                    float* l = b.getWritePointer(0);
                    float* r = b.getWritePointer(1);
                    for (int i = 0; i < b.getNumSamples(); ++i)
                        voiceFrame(f, l[i], r[i]);
                },
                2, 128, 8.0f, 16);
        }
}

TEST(VoiceFilter, BandPassStateNeverPassesItsLimit)
{
    auto f = designed(48000.0, 0, 1000.0f, 1.0f, 0);
    float maxBp = 0.0f;
    for (int i = 0; i < 48000; ++i)
    {
        // Integer division flips the sign every 24 samples, which makes a period of 48 samples, or
        // 1000 Hz at 48 kHz.
        float x = (i / 24) % 2 ? 1.0f : -1.0f; // full-scale square at the cutoff
        f.processMono(x);
        maxBp = std::max(maxBp, std::abs(f.lanes[0].bp1));
    }
    // Equality checks two things: the state does reach the limit, and it doesn't pass it. A weaker
    // signal that stayed below 1 would fail as well.
    EXPECT_EQ(maxBp, 1.0f);
}

// At resonance 1 an impulse rings near the cutoff and decays slowly.
TEST(VoiceFilter, FullResonanceRingsAtTheCutoff)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto f = designed(rate, 0, 1000.0f, 1.0f, 0);
        std::vector<float> h(static_cast<size_t>(rate));
        for (size_t i = 0; i < h.size(); ++i)
        {
            h[i] = i == 0 ? 1.0f : 0.0f;
            f.processMono(h[i]);
        }
        // Counting starts after 0.1 s and covers the remaining 0.9 s. A cycle has two sign
        // changes, so 1000 Hz gives about 1800 of them, and 1800 / 2 / 0.9 = 1000. A ring that
        // died out early would read too low.
        int crossings = 0;
        for (size_t i = static_cast<size_t>(rate / 10); i + 1 < h.size(); ++i)
            crossings += (h[i] < 0.0f) != (h[i + 1] < 0.0f);
        const double freq = crossings / 2.0 / 0.9;
        EXPECT_NEAR(freq, 1000.0, 30.0) << rate;
        float late = 0.0f;
        for (size_t i = h.size() - 2000; i < h.size(); ++i)
            late = std::max(late, std::abs(h[i]));
        EXPECT_GT(late, 1e-4f) << rate;
    }
}

TEST(VoiceFilter, ResponseShapesOfTheTypes)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        const float fc = 1000.0f;
        // Each call designs a fresh filter, so no measurement starts from the state of another.
        // The result is in decibels.
        auto g = [&](int type, double freq) { return 20.0 * std::log10(sineGain(designed(rate, type, fc, 0.0f, 0), rate, freq)); };
        EXPECT_NEAR(g(0, 50.0), 0.0, 0.2);
        EXPECT_NEAR(g(1, 50.0), 0.0, 0.2);
        // 8 kHz is three octaves above the cutoff. An ideal 12 dB per octave slope gives -36 dB
        // there and twice the slope another -36 dB, so the limits of 30 and 25 leave room for the
        // real curves.
        EXPECT_LT(g(0, 8000.0), -30.0);
        EXPECT_LT(g(1, 8000.0), g(0, 8000.0) - 25.0); // twice the slope
        EXPECT_NEAR(g(5, 16000.0), 0.0, 1.0);
        EXPECT_LT(g(5, 125.0), -60.0);
        EXPECT_GT(g(4, 1000.0), g(4, 100.0) + 20.0);
        EXPECT_GT(g(4, 1000.0), g(4, 10000.0) + 20.0);
        EXPECT_NEAR(g(2, 50.0), 20.0 * std::log10(1.13), 0.3); // ladder: shaper's small-signal gain
        EXPECT_LT(g(2, 8000.0), -50.0);
    }
}

TEST(VoiceFilter, LpHpPassesDcUnchanged)
{
    auto f = designed(48000.0, 3, 800.0f, 0.4f, 0);
    float y = 0.0f;
    // Two seconds give the slow high-pass section time to settle. The input is written again each
    // time because processMono overwrites y with its output.
    for (int i = 0; i < 96000; ++i)
    {
        y = 0.3f;
        f.processMono(y);
    }
    EXPECT_NEAR(y, 0.3f, 1e-4f);
}

TEST(VoiceFilter, StereoEqualsTwoIndependentMonoFilters)
{
    for (int type = 0; type <= 6; ++type)
    {
        // At 44.1 kHz type 2 runs oversampled, so the halfband memories of both lanes are compared
        // here too. The two inputs differ, which would expose any leak between lanes.
        auto stereo = designed(44100.0, type, 1500.0f, 0.8f, 1);
        auto left = stereo, right = stereo;
        for (int i = 0; i < 4000; ++i)
        {
            float l = std::sin(0.03f * i), r = 0.5f * std::cos(0.11f * i);
            float ml = l, mr = r;
            stereo.processStereo(l, r);
            left.processMono(ml);
            right.processMono(mr);
            ASSERT_EQ(l, ml) << type << " " << i;
            ASSERT_EQ(r, mr) << type << " " << i;
        }
    }
}

TEST(VoiceFilter, SameSlotRunsBothLanesInSeries)
{
    auto f = designed(48000.0, 1, 900.0f, 0.3f, 2);
    auto a = f, b = f;
    for (int i = 0; i < 1000; ++i)
    {
        float s = std::sin(0.05f * i);
        float t = s;
        // Both references name the same float. To match a followed by b, the left lane must store
        // its result before the right input is read: s goes through lane 0, and that output then
        // goes through lane 1.
        f.processStereo(s, s);
        a.processMono(t);
        b.processMono(t);
        ASSERT_EQ(s, t) << i;
    }
}

TEST(VoiceFilter, FirstStereoFrameContinuesTheMonoState)
{
    for (int type : { 0, 2, 3, 5 })
    {
        auto f = designed(44100.0, type, 1200.0f, 0.6f, 1);
        auto mono = f;
        for (int i = 0; i < 500; ++i)
        {
            float x = std::sin(0.02f * i);
            float y = x;
            f.processMono(x);
            mono.processMono(y);
        }
        EXPECT_TRUE(f.lanesLinked);
        float l = 0.2f, r = 0.2f, m = 0.2f;
        // The mono frames advanced one lane only. The right output can match only if this call
        // first gives the second lane the whole mono state, including the halfband memory that
        // type 2 uses at this rate.
        f.processStereo(l, r);
        mono.processMono(m);
        EXPECT_FALSE(f.lanesLinked);
        EXPECT_EQ(l, m) << type;
        EXPECT_EQ(r, m) << type;
    }
}

TEST(VoiceFilter, CutoffChangeKeepsStateTypeChangeClearsIt)
{
    auto f = designed(48000.0, 1, 1000.0f, 0.2f, 0);
    for (int i = 0; i < 300; ++i)
    {
        float x = std::sin(0.04f * i);
        f.processMono(x);
    }
    // Taken by value on purpose: a reference would follow the filter and make the comparisons
    // below always hold.
    const auto lane = f.lanes[0];
    f.design(1, 2500.0f, 0.7f, 0);
    EXPECT_EQ(f.lanes[0].lp2, lane.lp2);
    EXPECT_EQ(f.lanes[0].bp1, lane.bp1);
    f.design(4, 2500.0f, 0.7f, 0); // LP24 -> BP: same sections, state still zeroed
    EXPECT_EQ(f.lanes[0].lp2, 0.0f);
    EXPECT_EQ(f.lanes[0].bp1, 0.0f);
    EXPECT_TRUE(f.lanesLinked);
}

// Through at twice the rate still passes the halfband pair: level kept at every
// frequency, phase shifted.
TEST(VoiceFilter, OversampledThroughKeepsTheLevel)
{
    for (double freq : { 200.0, 5000.0, 19000.0 })
    {
        // oversampleAll doubles the rate even for type 6, so the mode becomes 6 + 7 = 13. The
        // limit of 0.01 dB allows a level error of about 0.1 percent.
        auto f = designed(48000.0, 6, 1000.0f, 0.0f, 0, true);
        ASSERT_EQ(f.mode, 13);
        EXPECT_NEAR(20.0 * std::log10(sineGain(f, 48000.0, freq)), 0.0, 0.01) << freq;
    }
}

TEST(VoiceFilter, LadderAtZeroResonanceHasNoFeedback)
{
    auto f = designed(48000.0, 2, 3000.0f, 0.0f, 0);
    EXPECT_EQ(f.feedbackAmount, 0.0f);
    EXPECT_EQ(f.feedbackScale, 0.0f);
    float y = 0.5f;
    for (int i = 0; i < 100; ++i)
    {
        // A constant input is the hardest case for this check: if anything reached the feedback
        // path, dcPrev would pick it up within the 100 samples.
        y = 0.5f;
        f.processMono(y);
    }
    EXPECT_EQ(f.lanes[0].dcPrev, 0.0f);
}
