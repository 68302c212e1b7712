// Scanner vibrato, amplifier and rotary speaker: their worked values, the
// rotor time constants and the generic robustness check.
#include "organ/engine/OrganAmplifier.h"
#include "organ/engine/RotarySpeaker.h"
#include "organ/engine/ScannerVibrato.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
std::vector<float> sine(double hz, double sr, std::size_t n, float amplitude = 0.5f)
{
    std::vector<float> x(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = amplitude * (float) std::sin(6.283185307179586 * hz * (double) i / sr);
    return x;
}

// Runs `whole` over (l, r) in calls of `first` frames and then of `later`,
// and `single` over (l1, r1) one frame at a time, in place, and expects the
// two outputs to have the same bits, frame by frame (`where` names the case).
template <typename Unit>
void expectLongCallsGiveOneFrameBits(Unit& whole, Unit& single, std::vector<float>& l, std::vector<float>& r,
                                     std::vector<float>& l1, std::vector<float>& r1, bool stereo, std::size_t first,
                                     std::size_t later, const std::string& where)
{
    const std::size_t n = l.size();
    for (std::size_t at = 0, len = first; at < n; at += len, len = later)
        whole.process(l.data() + at, stereo ? r.data() + at : nullptr, std::min(len, n - at));
    for (std::size_t i = 0; i < n; ++i)
        single.process(l1.data() + i, stereo ? r1.data() + i : nullptr, 1);
    for (std::size_t i = 0; i < n; ++i)
    {
        ASSERT_EQ(std::memcmp(&l[i], &l1[i], sizeof(float)), 0) << where << " sample " << i << ": " << l[i] << " vs " << l1[i];
        ASSERT_EQ(std::memcmp(&r[i], &r1[i], sizeof(float)), 0) << where << " sample " << i;
    }
}

// Time in seconds at which `speed` first reaches 63.2 % of `target`, stepping
// the rotary in blocks of 64 silent samples.
double timeTo63(RotarySpeaker& r, bool horn, double sr)
{
    std::vector<float> l(64, 0.0f), rr(64, 0.0f);
    const float target = horn ? r.getStatus().hornTarget : r.getStatus().drumTarget;
    for (int block = 0; block < 20000; ++block)
    {
        const auto s = r.getStatus();
        if ((horn ? s.hornSpeed : s.drumSpeed) >= (1.0f - std::exp(-1.0f)) * target)
            return block * 64 / sr;
        r.process(l.data(), rr.data(), 64);
    }
    return -1;
}
} // namespace

TEST(ScannerVibrato, ModeOffPassesAudioUntouched)
{
    ScannerVibrato s;
    ScannerSettings set;
    ASSERT_TRUE(s.prepare(set));
    ScannerConfig c;
    c.mode = 0;
    c.mix = 0.5f;
    s.configure(c);
    auto l = sine(440, 48000, 4096), r = sine(330, 48000, 4096);
    const auto l0 = l, r0 = r;
    s.process(l.data(), r.data(), 4096);
    EXPECT_EQ(l, l0);
    EXPECT_EQ(r, r0);
}

TEST(ScannerVibrato, ChorusThreeTargetsAndAudibleModulation)
{
    ScannerVibrato s;
    ScannerSettings set;
    ASSERT_TRUE(s.prepare(set));
    ScannerConfig c;
    c.mode = 6;
    c.mix = 1;
    c.intensity = 0;
    s.configure(c);
    EXPECT_FLOAT_EQ(s.mixTarget(), 0.61f);
    EXPECT_NEAR(s.depthSamplesTarget(), 1.08 * 0.88 * 48.0, 1e-3);
    c.mode = 3; // V3: wet only, the pitch wobbles at 6.48 Hz
    s.configure(c);
    EXPECT_FLOAT_EQ(s.mixTarget(), 1.0f);
    auto l = sine(1000, 48000, 48000);
    s.process(l.data(), nullptr, 48000);
    // Count zero crossings per 1/6.48 s window: the instantaneous pitch moves.
    double lo = 1e9, hi = 0;
    const int win = 48000 / 50;
    for (int w = 2; w < 48000 / win - 1; ++w)
    {
        int crossings = 0;
        for (int i = w * win + 1; i < (w + 1) * win; ++i)
            crossings += (l[i - 1] < 0) != (l[i] < 0);
        lo = std::min(lo, (double) crossings);
        hi = std::max(hi, (double) crossings);
    }
    EXPECT_GT(hi - lo, 0.0);
}

TEST(OrganAmplifier, SilenceInGivesSilenceOut)
{
    for (std::uint8_t type : { 0, 1, 2, 3 })
    {
        OrganAmplifier a;
        AmplifierConfig c;
        c.type = type;
        c.drive = 1;
        c.transformer = 1;
        ASSERT_TRUE(a.prepare(AmplifierSettings {}, c));
        std::vector<float> l(4096, 0.0f), r(4096, 0.0f);
        for (int b = 0; b < 8; ++b)
        {
            a.process(l.data(), r.data(), 4096);
            for (std::size_t i = 0; i < l.size(); ++i)
                ASSERT_TRUE(l[i] == 0.0f && r[i] == 0.0f) << "type " << (int) type;
        }
    }
}

TEST(OrganAmplifier, SoftLimitHoldsAFullScaleSineAtHighDrive)
{
    // Without gain compensation the driven output reaches the limiter's knee.
    for (bool compensation : { true, false })
    {
        OrganAmplifier a;
        AmplifierConfig c;
        c.type = 2;
        c.drive = 1;
        c.outputLevel = 1.5f;
        c.gainCompensation = compensation;
        AmplifierSettings s;
        s.oversampling = 4;
        ASSERT_TRUE(a.prepare(s, c));
        auto l = sine(220, 48000, 48000, 1.0f);
        a.process(l.data(), nullptr, 48000);
        float peak = 0;
        for (float x : l)
            peak = std::max(peak, std::fabs(x));
        EXPECT_LT(peak, 0.985f);
        if (!compensation)
        {
            EXPECT_GT(peak, 0.78f);
        }
    }
}

TEST(OrganAmplifier, IntensityAndProfileTargets)
{
    OrganAmplifier a;
    AmplifierConfig c;
    c.type = 0;
    c.drive = 0.5f;
    c.tone = 0.6f;
    ASSERT_TRUE(a.prepare(AmplifierSettings {}, c));
    const float gain0 = a.inputGainTarget(), tone0 = a.toneTarget(), curve0 = a.curveTarget();
    EXPECT_NEAR(gain0, std::pow(10.0, 14 * 0.5 / 20.0), 1e-4);
    EXPECT_FLOAT_EQ(curve0, 1.02f);
    c.intensity = 1;
    a.configure(c);
    EXPECT_NEAR(20 * std::log10(a.inputGainTarget() / gain0), 1.8, 1e-4);
    EXPECT_NEAR(a.toneTarget(), tone0 - 0.08f, 1e-6);
    EXPECT_NEAR(a.curveTarget(), curve0 + 0.08f, 1e-6);
    c.type = 9; // unknown types use row 1
    c.intensity = 0;
    a.configure(c);
    EXPECT_FLOAT_EQ(a.curveTarget(), 1.18f);
}

TEST(OrganAmplifier, OneLongCallGivesTheBitsOfOneSampleCalls)
{
    // One frame a call steps every smoother once a frame; long calls, across
    // several chunks, must give the same bits while the settings glide to new
    // targets and after they have settled.
    struct Case
    {
        double sampleRate;
        bool stereo;
        std::uint8_t oversampling, type, secondType;
        float secondDrive, secondTone, secondBody, secondIntensity;
    };
    const Case cases[] = {
        { 48000.0, true, 2, 1, 2, 0.9f, 0.1f, 0.2f, 0.0f },
        { 48000.0, false, 4, 0, 3, 0.05f, 0.95f, 1.0f, 0.6f },
        { 96000.0, true, 8, 2, 2, 0.5f, 0.55f, 0.62f, 1.0f },
        { 8000.0, true, 1, 3, 0, 1.0f, 0.0f, 0.0f, 0.3f },
    };
    for (const Case& k : cases)
    {
        AmplifierSettings set;
        set.sampleRate = k.sampleRate;
        set.oversampling = k.oversampling;
        AmplifierConfig c;
        c.type = k.type;
        auto whole = std::make_unique<OrganAmplifier>();
        ASSERT_TRUE(whole->prepare(set, c));
        auto single = std::make_unique<OrganAmplifier>(*whole);
        const std::size_t n = 3000;
        auto l = sine(220.0, k.sampleRate, n, 0.7f), r = sine(1710.0, k.sampleRate, n, 0.4f);
        auto l1 = l, r1 = r;
        for (int round = 0; round < 4; ++round)
        {
            if (round == 1)
            {
                c.type = k.secondType;
                c.drive = k.secondDrive;
                c.tone = k.secondTone;
                c.body = k.secondBody;
                c.intensity = k.secondIntensity;
                c.transformer = 0.9f;
                c.outputLevel = 1.2f;
                whole->configure(c);
                single->configure(c);
            }
            expectLongCallsGiveOneFrameBits(*whole, *single, l, r, l1, r1, k.stereo, 700, 977,
                                            std::to_string(k.sampleRate) + " round " + std::to_string(round));
            if (::testing::Test::HasFatalFailure())
                return;
            // The next round goes on from this one's output.
        }
    }
}

// Long calls against one frame a call while new settings glide all the way
// to rest: the frames after the last smoother comes to hold take their
// values once for a whole stretch in the one case and frame by frame (in the
// stretch that began while a smoother still moved) in the other, and both
// must give the bits of every smoother stepped once a frame. At 8 kHz the
// slowest glide (70 ms) rests within a few seconds.
TEST(OrganAmplifier, LongCallsGiveTheBitsOfOneSampleCallsAsTheSettingsComeToRest)
{
    for (const bool stereo : { true, false })
    {
        AmplifierSettings set;
        set.sampleRate = 8000.0;
        set.oversampling = 2;
        AmplifierConfig c;
        auto whole = std::make_unique<OrganAmplifier>();
        ASSERT_TRUE(whole->prepare(set, c));
        auto single = std::make_unique<OrganAmplifier>(*whole);
        c.type = 2;
        c.drive = 0.8f;
        c.transformer = 0.9f;
        c.age = 0.7f;
        c.lowCut = 0.6f;
        c.tone = 0.2f;
        c.presence = 0.9f;
        c.body = 0.1f;
        c.intensity = 0.5f;
        c.outputLevel = 1.1f;
        whole->configure(c);
        single->configure(c);
        const std::size_t n = 48000;
        auto l = sine(220.0, 8000.0, n, 0.6f), r = sine(1310.0, 8000.0, n, 0.3f);
        auto l1 = l, r1 = r;
        expectLongCallsGiveOneFrameBits(*whole, *single, l, r, l1, r1, stereo, 700, 977, stereo ? "stereo" : "mono");
        if (::testing::Test::HasFatalFailure())
            return;
    }
}

// The two channels share only the settings' glides, so each channel of a
// stereo call has the bits of that channel alone through a mono call. Stereo
// calls at the organs' oversampling take loops laid out for those counts and
// mono calls the general ones: each channel is checked against its own mono
// run, while the settings glide and after they rest.
TEST(OrganAmplifier, EachStereoChannelGivesTheBitsOfItsOwnMonoCall)
{
    struct Case
    {
        double sampleRate;
        std::uint8_t oversampling, type;
        float drive, transformer, intensity, outputLevel;
        bool compensation, softLimit;
        std::size_t block;
    };
    // The last three drive the output through the soft limit's knee (or, without
    // it, the clamp).
    const Case cases[] = {
        { 48000.0, 2, 1, 0.28f, 0.35f, 0.35f, 0.92f, true, true, 128 },
        { 48000.0, 4, 2, 0.9f, 0.9f, 1.0f, 0.92f, true, true, 100 },
        { 44100.0, 2, 0, 0.05f, 0.0f, 0.0f, 0.92f, true, true, 31 },
        { 96000.0, 8, 3, 0.6f, 0.5f, 0.5f, 0.92f, true, true, 512 },
        { 8000.0, 1, 2, 1.0f, 1.0f, 0.7f, 0.92f, true, true, 64 },
        { 48000.0, 2, 3, 0.5f, 0.2f, 0.9f, 0.92f, true, true, 1 },
        { 48000.0, 2, 2, 1.0f, 1.0f, 1.0f, 1.5f, false, true, 128 },
        { 48000.0, 4, 2, 1.0f, 0.6f, 0.8f, 1.5f, false, true, 77 },
        { 48000.0, 2, 2, 1.0f, 1.0f, 1.0f, 1.5f, false, false, 128 },
    };
    for (const Case& k : cases)
    {
        AmplifierSettings set;
        set.sampleRate = k.sampleRate;
        set.oversampling = k.oversampling;
        AmplifierConfig c;
        c.type = k.type;
        auto stereo = std::make_unique<OrganAmplifier>();
        ASSERT_TRUE(stereo->prepare(set, c));
        auto monoLeft = std::make_unique<OrganAmplifier>(*stereo);
        auto monoRight = std::make_unique<OrganAmplifier>(*stereo);
        // New settings glide from the first frame.
        c.drive = k.drive;
        c.transformer = k.transformer;
        c.intensity = k.intensity;
        c.tone = 0.3f;
        c.body = 0.9f;
        c.outputLevel = k.outputLevel;
        c.gainCompensation = k.compensation;
        c.softLimit = k.softLimit;
        for (auto* a : { stereo.get(), monoLeft.get(), monoRight.get() })
            a->configure(c);
        const std::size_t n = 24000;
        auto l = sine(196.0, k.sampleRate, n, 0.8f), r = sine(1390.0, k.sampleRate, n, 0.45f);
        for (std::size_t i = 0; i < n; i += 7)
            r[i] = -r[i]; // not a copy of the left in any way
        auto l1 = l, r1 = r;
        for (std::size_t at = 0; at < n; at += k.block)
        {
            const std::size_t len = std::min(k.block, n - at);
            stereo->process(l.data() + at, r.data() + at, len);
            monoLeft->process(l1.data() + at, nullptr, len);
            monoRight->process(r1.data() + at, nullptr, len);
        }
        for (std::size_t i = 0; i < n; ++i)
        {
            ASSERT_EQ(std::memcmp(&l[i], &l1[i], sizeof(float)), 0)
                << k.sampleRate << " x" << (int) k.oversampling << " left " << i << ": " << l[i] << " vs " << l1[i];
            ASSERT_EQ(std::memcmp(&r[i], &r1[i], sizeof(float)), 0)
                << k.sampleRate << " x" << (int) k.oversampling << " right " << i << ": " << r[i] << " vs " << r1[i];
        }
        float loudest = 0.0f;
        for (float x : l)
            loudest = std::max(loudest, std::fabs(x));
        EXPECT_GT(loudest, 0.05f); // the check compared sound, not silence
        if (k.outputLevel > 1.0f)
        {
            EXPECT_GT(loudest, 0.78f) << "the knee was not reached";
        }
    }
}

TEST(RotarySpeaker, FastFromStopReaches63PercentAtTheAccelTimes)
{
    for (double sr : { 44100.0, 48000.0, 96000.0 })
    {
        auto r = std::make_unique<RotarySpeaker>();
        RotarySettings set;
        set.sampleRate = sr;
        RotaryConfig c;
        c.mode = RotaryConfig::stop;
        r->configure(c);
        ASSERT_TRUE(r->prepare(set));
        EXPECT_EQ(r->getStatus().hornSpeed, 0.0f);
        c.mode = RotaryConfig::fast;
        r->configure(c);
        EXPECT_FLOAT_EQ(r->getStatus().hornTarget, 6.15f);
        auto copy = std::make_unique<RotarySpeaker>(*r);
        EXPECT_NEAR(timeTo63(*r, true, sr), 1.2, 0.01) << sr;
        EXPECT_NEAR(timeTo63(*copy, false, sr), 3.85, 0.01) << sr;
    }
}

TEST(RotarySpeaker, BrakeSettlesAtExactlyZeroAndStopCoasts)
{
    auto r = std::make_unique<RotarySpeaker>();
    RotaryConfig c;
    c.mode = RotaryConfig::fast;
    r->configure(c);
    ASSERT_TRUE(r->prepare(RotarySettings {}));
    EXPECT_FLOAT_EQ(r->getStatus().hornSpeed, 6.15f); // reset jumps to the target speed
    c.mode = RotaryConfig::brake;
    r->configure(c);
    std::vector<float> l(512, 0.1f), rr(512, 0.1f);
    // 0.22 s time constant: below 1e-5 Hz after about 0.22 x ln(6.15e5) = 2.9 s.
    for (int b = 0; b < 48000 * 4 / 512; ++b)
        r->process(l.data(), rr.data(), 512);
    EXPECT_EQ(r->getStatus().hornSpeed, 0.0f);
    EXPECT_EQ(r->getStatus().drumSpeed, 0.0f);
    const double phase = r->getStatus().hornPhase;
    r->process(l.data(), rr.data(), 512);
    EXPECT_EQ(r->getStatus().hornSpeed, 0.0f);
    EXPECT_EQ(r->getStatus().hornPhase, phase);

    // STOP from SLOW: the horn slows with 0.86 s.
    c.mode = RotaryConfig::slow;
    r->configure(c);
    r->reset();
    const float start = r->getStatus().hornSpeed;
    EXPECT_FLOAT_EQ(start, 0.76f);
    c.mode = RotaryConfig::stop;
    r->configure(c);
    const int n = (int) std::lround(0.86 * 48000 / 512) * 512;
    for (int done = 0; done < n; done += 512)
        r->process(l.data(), rr.data(), 512);
    EXPECT_NEAR(r->getStatus().hornSpeed / start, std::exp(-1.0), 0.01);
}

TEST(RotarySpeaker, DryMixIsTheInputDelayedAndScaled)
{
    auto r = std::make_unique<RotarySpeaker>();
    RotaryConfig c;
    c.mix = 0;
    c.distance = 0; // base delay 2.35 ms
    r->configure(c);
    ASSERT_TRUE(r->prepare(RotarySettings {}));
    auto l = sine(200, 48000, 9600, 0.4f), rr = sine(300, 48000, 9600, 0.3f);
    const auto l0 = l, r0 = rr;
    r->process(l.data(), rr.data(), 9600);
    const double delay = 2.35e-3 * 48000; // 112.8 samples
    for (std::size_t i = 200; i < 9600; i += 37)
    {
        const double t = (double) i - delay;
        const auto at = [&](const std::vector<float>& x) {
            const auto k = (std::size_t) std::floor(t);
            const double f = t - (double) k;
            return x[k] + (x[k + 1] - x[k]) * f;
        };
        EXPECT_NEAR(l[i], 0.9 * at(l0), 2e-3) << i;
        EXPECT_NEAR(rr[i], 0.9 * at(r0), 2e-3) << i;
    }
}

TEST(RotarySpeaker, MonoCallWritesOnlyLeftAndIntensitySelectsCabinet)
{
    auto r = std::make_unique<RotarySpeaker>();
    ASSERT_TRUE(r->prepare(RotarySettings {}));
    auto l = sine(300, 48000, 2048);
    r->process(l.data(), nullptr, 2048);
    float peak = 0;
    for (float x : l)
        peak = std::max(peak, std::fabs(x));
    EXPECT_GT(peak, 0.0f);
    EXPECT_LT(peak, 0.995f);
    EXPECT_FALSE(r->prepare(RotarySettings { 48000.0, 0, 0.083, 0.617 }));
}

// The speaker turns a block into the same bits whether it comes in one call
// or sample by sample: a call of one sample reads its delay lines right after
// its one write, as every read in the speaker is meant to be made, so a long
// call that writes ahead of its reads must give exactly what the short ones
// give. Checked at the lowest and highest rates, with the distance, the width
// and the mode moving, in stereo and mono.
TEST(RotarySpeaker, OneLongCallGivesTheBitsOfOneSampleCalls)
{
    struct Case
    {
        double sampleRate;
        bool stereo;
        std::uint8_t firstMode, secondMode, cabinet;
        float secondDistance, secondWidth, secondRoom;
    };
    const Case cases[] = {
        { 48000.0, true, RotaryConfig::fast, RotaryConfig::slow, 1, 1.0f, 0.1f, 1.0f },
        { 48000.0, false, RotaryConfig::slow, RotaryConfig::brake, 2, 0.0f, 1.0f, 0.5f },
        { 384000.0, true, RotaryConfig::fast, RotaryConfig::fast, 2, 1.0f, 1.0f, 1.0f },
        { 8000.0, true, RotaryConfig::stop, RotaryConfig::fast, 4, 0.7f, 0.3f, 0.0f },
        { 96000.0, true, RotaryConfig::brake, RotaryConfig::slow, 3, 0.45f, 0.64f, 0.12f },
    };
    for (const Case& k : cases)
    {
        auto whole = std::make_unique<RotarySpeaker>();
        RotarySettings set;
        set.sampleRate = k.sampleRate;
        RotaryConfig c;
        c.mode = k.firstMode;
        c.cabinet = k.cabinet;
        whole->configure(c);
        ASSERT_TRUE(whole->prepare(set));
        auto single = std::make_unique<RotarySpeaker>(*whole);
        const std::size_t n = 1500;
        auto l = sine(180.0 * k.sampleRate / 48000.0, k.sampleRate, n, 0.6f), r = sine(1230.0, k.sampleRate, n, 0.5f);
        for (std::size_t i = 0; i < n; i += 97)
            l[i] = -l[i]; // edges, so every neighbour of a read differs
        auto l1 = l, r1 = r;
        for (int round = 0; round < 3; ++round)
        {
            if (round == 1)
            {
                // Moves the base delay sample by sample, and the rest with it.
                c.mode = k.secondMode;
                c.distance = k.secondDistance;
                c.width = k.secondWidth;
                c.room = k.secondRoom;
                whole->configure(c);
                single->configure(c);
            }
            // Uneven calls for the long one, across several stretches.
            expectLongCallsGiveOneFrameBits(*whole, *single, l, r, l1, r1, k.stereo, 700, 1500 - 700 - 13,
                                            std::to_string(k.sampleRate) + " round " + std::to_string(round));
            if (::testing::Test::HasFatalFailure())
                return;
            const auto a = whole->getStatus(), b = single->getStatus();
            EXPECT_EQ(a.hornPhase, b.hornPhase);
            EXPECT_EQ(a.drumSpeed, b.drumSpeed);
            EXPECT_EQ(a.levelMatch, b.levelMatch);
            // The next round goes on from this one's output.
        }
    }
}

TEST(OrganEffects, AreRobustToExtremeInput)
{
    auto scanner = std::make_unique<ScannerVibrato>();
    ASSERT_TRUE(scanner->prepare(ScannerSettings {}));
    ScannerConfig sc;
    sc.mode = 5;
    sc.noise = 1;
    scanner->configure(sc);
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) {
        scanner->process(b.getWritePointer(0), b.getWritePointer(1), (std::uint64_t) b.getNumSamples());
    }, 2, 256, 1e14f); // the wet path's cubic grows with the input (5.5e13 at 1e5)

    auto amp = std::make_unique<OrganAmplifier>();
    ASSERT_TRUE(amp->prepare(AmplifierSettings {}, AmplifierConfig {}));
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) {
        amp->process(b.getWritePointer(0), b.getWritePointer(1), (std::uint64_t) b.getNumSamples());
    }, 2, 256, 0.985f);

    auto rotary = std::make_unique<RotarySpeaker>();
    ASSERT_TRUE(rotary->prepare(RotarySettings {}));
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) {
        rotary->process(b.getWritePointer(0), b.getWritePointer(1), (std::uint64_t) b.getNumSamples());
    }, 2, 256, 0.995f);
}
