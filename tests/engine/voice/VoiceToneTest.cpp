// The voice tone stage: filter responses measured on sines, the filter envelope,
// cutoff modulation limits, brightness, the shared-filter path and recovery from
// non-finite values.
#include "VoiceHarness.h"

#include "engine/voice/VoiceTone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace voicetest;

namespace
{
// Steady-state gain of the tone stage at `hz`, by RMS of a sine (left side).
double toneGainDb(const VoiceFilterSettings& s, double hz, double rate = 48000.0)
{
    VoiceDspState st;
    st.start(rate, s);
    double in2 = 0, out2 = 0;
    const int n = (int) rate;
    for (int i = 0; i < n; ++i)
    {
        float l = (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / rate), r = l;
        // The stage overwrites l, so the input is kept here for the comparison.
        const float x = l;
        st.processSample(l, r, s, 60, 100);
        // The first half second lets the filter settle; its transient would distort the measured
        // gain. Both sums cover the same samples, so their number cancels out.
        if (i > n / 2)
        {
            in2 += x * x;
            out2 += l * l;
        }
    }
    // The sums are powers, hence 10 and not 20 times the logarithm: half the amplitude is a
    // quarter of the power, about -6 dB.
    return 10.0 * std::log10(out2 / in2);
}

VoiceFilterSettings lowPass(int type, float cutoff, bool shared = false)
{
    VoiceFilterSettings s;
    s.on = 1;
    s.type = type;
    s.cutoff = cutoff;
    s.sharedFilter = shared ? 1 : 0;
    return VoiceFilterSettings::sanitise(s);
}
} // namespace

TEST(VoiceTone, FilterTypesPassAndStopWhereTheyShould)
{
    struct Case
    {
        int type;
        float cutoff;
        double hz, minDb, maxDb;
    };
    // From 500 Hz to 8 kHz is four octaves, so 12 dB/oct gives about -48 dB and 24 dB/oct about
    // -96 dB. The bounds leave room around these slopes.
    const Case cases[] = {
        { 0, 500.0f, 100.0, -1.0, 0.5 },   { 0, 500.0f, 8000.0, -60.0, -40.0 },  // 12 dB/oct
        { 1, 500.0f, 100.0, -1.0, 0.5 },   { 1, 500.0f, 8000.0, -120.0, -80.0 }, // 24 dB/oct
        { 5, 2000.0f, 100.0, -120.0, -50.0 }, { 5, 2000.0f, 12000.0, -1.5, 1.0 }, // high-pass
        { 4, 1000.0f, 1000.0, -1.0, 1.0 },  { 4, 1000.0f, 100.0, -30.0, -15.0 },  // band-pass
    };
    for (const auto& c : cases)
    {
        const double g = toneGainDb(lowPass(c.type, c.cutoff), c.hz);
        EXPECT_GT(g, c.minDb) << c.type << " " << c.hz;
        EXPECT_LT(g, c.maxDb) << c.type << " " << c.hz;
    }
}

TEST(VoiceTone, SharedFilterPathUsesTheVoiceFilter)
{
    EXPECT_LT(toneGainDb(lowPass(0, 500.0f, true), 8000.0), -30.0);
    EXPECT_NEAR(toneGainDb(lowPass(0, 500.0f, true), 100.0), 0.0, 1.5);
}

TEST(VoiceTone, FilterEnvelopeHoldsOrDecays)
{
    // The two decay times lie on either side of 44.95: 45 s holds the peak, 44.94 s falls to zero.
    for (float decay : { 45.0f, 44.94f })
    {
        VoiceFilterSettings s;
        s.envAttack = 0.01f;
        s.envDecay = decay;
        s = VoiceFilterSettings::sanitise(s);
        VoiceEnvelope e;
        e.rate = 48000.0;
        e.computeFrom(s);
        e.state = 1;
        float v = 0;
        // 480 steps at 48 kHz are 0.01 s, exactly the attack time, so the last step must reach 1.
        for (int i = 0; i < 480; ++i)
            v = e.step();
        EXPECT_FLOAT_EQ(v, 1.0f);
        // The 100 s are more than twice the 44.94 s decay (89.88 s), long enough for the envelope
        // to end in state 0 with an exact zero.
        for (int i = 0; i < 48000 * 100; ++i) // 1 % after the decay time, 1e-4 after twice it
            v = e.step();
        if (decay >= 44.95f)
        {
            EXPECT_EQ(e.state, 3);
            EXPECT_FLOAT_EQ(v, 1.0f);
        }
        else
        {
            EXPECT_EQ(e.state, 0);
            EXPECT_EQ(v, 0.0f);
        }
    }
}

TEST(VoiceTone, CutoffModulationLimitsAndVelocityDepth)
{
    VoiceFilterSettings s;
    s.envAmount = 1.0f;
    // The envelope pushes 18 kHz far past the limit, so the result is the limit itself. 22800 is
    // 0.475 of 48000; the same share of 96000 would be 45600, so the 32000 below comes from a
    // limit that does not grow with the rate.
    EXPECT_FLOAT_EQ(VoiceDspState::modulatedCutoff(18000.0f, s, 60, 100, 1.0f, 48000.0), 22800.0f);
    EXPECT_FLOAT_EQ(VoiceDspState::modulatedCutoff(18000.0f, s, 60, 100, 1.0f, 96000.0), 32000.0f);
    s.velocity = 1;
    // Velocity 1 scales the depth to 0.18 of 7 octaves; 127 to the full 7.
    EXPECT_NEAR(VoiceDspState::modulatedCutoff(20.0f, s, 60, 1, 1.0f, 48000.0), 20.0f * std::exp2(7.0f * 0.18f), 1e-3f);
    EXPECT_NEAR(VoiceDspState::modulatedCutoff(20.0f, s, 60, 127, 1.0f, 48000.0), 20.0f * std::exp2(7.0f), 1e-2f);
    // Key tracking 1:1 follows the key an octave per 12 keys.
    VoiceFilterSettings t;
    t.keyTrack = 3;
    // Key 72 is twelve above 60, so 1000 Hz doubles. The envelope value is 0, which leaves the key
    // as the cause of the shift.
    EXPECT_NEAR(VoiceDspState::modulatedCutoff(1000.0f, t, 72, 100, 0.0f, 48000.0), 2000.0f, 1e-2f);
}

TEST(VoiceTone, BrightnessAmountFollowsVelocity)
{
    VoiceFilterSettings s;
    s.bright = 1;
    for (auto [vel, amount] : { std::pair<int, float> { 1, 0.28f }, { 127, 0.66f } })
    {
        VoiceDspState st;
        st.start(48000.0, s);
        float l = 0.1f, r = 0.1f;
        // The amount is read after a single sample, so it has to be in place from the first one
        // and not glide towards its value.
        st.processSample(l, r, s, 60, vel);
        EXPECT_NEAR(st.brightAmount, amount, 1e-6f);
    }
}

TEST(VoiceTone, NonFiniteInputResetsAndOutputsSilence)
{
    const auto s = lowPass(1, 1000.0f);
    VoiceDspState st;
    st.start(48000.0, s);
    // Just the left side is bad; the right must still come out finite.
    float l = std::numeric_limits<float>::quiet_NaN(), r = 0.5f;
    st.processSample(l, r, s, 60, 100);
    EXPECT_EQ(l, 0.0f);
    EXPECT_TRUE(std::isfinite(r));
    // A NaN left in a recursive filter's memory would spoil the samples that follow, so ordinary
    // input after it shows whether the state was cleared.
    for (int i = 0; i < 100; ++i)
    {
        l = r = 0.25f;
        st.processSample(l, r, s, 60, 100);
        ASSERT_TRUE(std::isfinite(l));
        ASSERT_TRUE(std::isfinite(r));
    }
}

// Through the voices: a channel whose filter is on darkens its sound.
TEST(VoiceTone, VoicesRenderThroughTheChannelsToneStage)
{
    auto rmsOf = [](bool filtered) {
        VoiceHarness h(48000.0);
        if (filtered)
            h.va->inputs[0].filter = lowPass(1, 300.0f);
        // The filter is set before the note starts, so the voice has it from its first sample.
        h.addZone(0, makeZone(3000.0, 48000.0, 60));
        h.noteOn(0, 60);
        const auto x = h.renderLeft(24000);
        double sum = 0;
        // The first 12000 samples are left out while the filter settles, and the other 12000 give
        // the divisor below.
        for (size_t i = 12000; i < x.size(); ++i)
            sum += x[i] * x[i];
        return std::sqrt(sum / 12000.0);
    };
    const double open = rmsOf(false), closed = rmsOf(true);
    // The open level must be clearly audible, or the ratio below would compare two near-silent
    // signals. A factor of 0.01 is -40 dB, while 3 kHz lies over three octaves above the cutoff,
    // where the slope gives about -80 dB.
    EXPECT_GT(open, 0.3);
    EXPECT_LT(closed, open * 0.01); // 3 kHz against a 300 Hz 24 dB low-pass
}

#include "tests/support/DspRobustness.h"

TEST(VoiceTone, RobustForEveryTypeAndBothPaths)
{
    for (int shared = 0; shared < 2; ++shared)
        for (int type = 0; type < 6; ++type)
        {
            auto s = lowPass(type, 2000.0f, shared != 0);
            s.resonance = 0.9f;
            s.drive = 2;
            s.bright = 1;
            s.envAmount = 0.5f;
            VoiceDspState st;
            // One state serves all the blocks of a case, so what the filter remembers from one
            // block reaches the next.
            st.start(48000.0, s);
            tavreltest::expectRobust(
                [&](juce::AudioBuffer<float>& b) {
                    for (int i = 0; i < b.getNumSamples(); ++i)
                    {
                        // Both sides are read before the call and written back after it, so the
                        // buffer needs at least two channels.
                        float l = b.getSample(0, i), r = b.getSample(1, i);
                        st.processSample(l, r, s, 60, 100);
                        b.setSample(0, i, l);
                        b.setSample(1, i, r);
                    }
                },
                2, 64, 8.0f);
        }
}
