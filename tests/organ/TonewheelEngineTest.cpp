// The tonewheel engine rendered offline: pitch measured from the output,
// determinism per seed, percussion rules, pedal logic, event queue, silence,
// and no heap allocation after prepare.
#include "organ/engine/TonewheelOrganEngine.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
using Stereo = tavreltest::Stereo;

std::unique_ptr<TonewheelOrganEngine> makeEngine(double sr = 48000, std::uint64_t block = 512, std::uint64_t seed = 0,
                                                 std::uint8_t quality = 1)
{
    auto e = std::make_unique<TonewheelOrganEngine>();
    TonewheelOrganConfig c;
    c.sampleRate = sr;
    c.maximumBlock = block;
    c.seed = seed;
    c.quality = quality;
    EXPECT_TRUE(e->prepare(c));
    return e;
}

// Renders `samples` samples in blocks of `block`, appending to `out`.
void render(TonewheelOrganEngine& e, std::size_t samples, std::size_t block, Stereo& out)
{
    std::vector<float> l(block), r(block);
    for (std::size_t done = 0; done < samples; done += block)
    {
        const std::size_t n = std::min(block, samples - done);
        ASSERT_TRUE(e.process({ l.data(), r.data(), n }));
        out.left.insert(out.left.end(), l.begin(), l.begin() + (long) n);
        out.right.insert(out.right.end(), r.begin(), r.begin() + (long) n);
    }
}

// Upper manual on the 8' drawbar alone, with nothing else that adds other
// pitches or moves this one: no leakage, crosstalk or click, rotary dry.
void eightFootOnly(TavrelOrganParameterSet& p)
{
    for (std::uint16_t i = 4; i <= 12; ++i)
        p.set(i, i == 6 ? 8.0f : 0.0f);
    p.set(33, 3); // CUSTOM profile: the settings as they are
    p.set(35, 0);
    p.set(36, 0);
    p.set(39, 0);
    p.set(45, 0);
}

void allDrawbarsOff(TavrelOrganParameterSet& p)
{
    for (std::uint16_t i = 4; i <= 23; ++i)
        p.set(i, 0);
}

float peakOf(const std::vector<float>& x, std::size_t from = 0)
{
    float m = 0;
    for (std::size_t i = from; i < x.size(); ++i)
        m = std::max(m, std::fabs(x[i]));
    return m;
}
} // namespace

class TonewheelPitch : public ::testing::TestWithParam<std::tuple<double, int>>
{
};

TEST_P(TonewheelPitch, Key69OnTheEightFootIs440HzWithinTheSeededDetune)
{
    const auto [sr, block] = GetParam();
    // Wheel 45's frequency for each seed, worked out separately from the
    // detune formula (a Python SplitMix64): all within +-0.12 cent of 440 Hz.
    const struct
    {
        std::uint64_t seed;
        double hz;
    } seeds[] = { { 0, 439.9769291246272 }, { 1, 439.9892910925053 }, { 0xC0FFEE, 439.99556189044927 } };
    const double detune = std::pow(2.0, 0.12 / 1200.0);
    for (const auto& s : seeds)
    {
        ASSERT_LE(s.hz, 440.0 * detune);
        ASSERT_GE(s.hz, 440.0 / detune);
        auto e = makeEngine(sr, 512, s.seed);
        eightFootOnly(e->getParameters());
        ASSERT_TRUE(e->noteOn(0, 69, 100, 0));
        Stereo out;
        render(*e, (std::size_t) (2.5 * sr), (std::size_t) block, out);
        const double hz = tavreltest::zeroCrossingHz(out.left, sr, (std::size_t) (0.5 * sr));
        RecordProperty("hz_" + std::to_string(s.seed), std::to_string(hz));
        EXPECT_NEAR(hz, s.hz, 2e-3) << "seed " << s.seed;
        EXPECT_NEAR(tavreltest::zeroCrossingHz(out.right, sr, (std::size_t) (0.5 * sr)), hz, 1e-3);
        EXPECT_GT(tavreltest::rms(out.left, (std::size_t) (0.5 * sr)), 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, TonewheelPitch,
                         ::testing::Combine(::testing::Values(44100.0, 48000.0, 96000.0), ::testing::Values(64, 333)));

TEST(TonewheelEngine, EconomyQualityHasNoDetune)
{
    auto e = makeEngine(48000, 512, 99, 0);
    eightFootOnly(e->getParameters());
    e->noteOn(0, 69, 100, 0);
    Stereo out;
    render(*e, 48000 * 3, 512, out);
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out.left, 48000, 24000), 440.0, 2e-3);
}

TEST(TonewheelEngine, SameSeedSameRenderOtherSeedOtherRender)
{
    auto play = [](std::uint64_t seed) {
        auto e = makeEngine(48000, 256, seed);
        e->getParameters().set(26, 1); // percussion
        e->getParameters().set(31, 6); // C3
        e->noteOn(0, 60, 100, 10);
        e->noteOn(0, 64, 90, 300);
        e->noteOn(1, 48, 80, 20);
        e->noteOn(2, 36, 70, 0);
        Stereo out;
        render(*e, 24000, 256, out);
        e->noteOff(0, 60, 5);
        render(*e, 12000, 256, out);
        return out;
    };
    const auto a = play(7), b = play(7), c = play(8);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_NE(a.left, c.left);
}

// Blocks without events, with every key held at rest, take a per-wheel gain
// table instead of the per-key sum; a no-op volume event in every block keeps
// the other engine on the per-key sum. Both must sound the same to float
// rounding, crosstalk and uneven drawbars included.
TEST(TonewheelEngine, HeldKeysSoundTheSameWithOrWithoutEventsInTheBlock)
{
    auto play = [](bool eventEveryBlock) {
        auto e = makeEngine(48000, 128);
        auto& p = e->getParameters();
        for (std::uint16_t i = 4; i <= 23; ++i)
            p.set(i, (float) ((i * 5) % 9));
        p.set(33, 2);  // ROAD: strong crosstalk and leakage
        p.set(44, 0);  // rotary stopped, so the wheel mix is heard plainly
        for (int key : { 36, 47, 60, 61, 72, 96, 108 })
            e->noteOn(0, key, 100, 0);
        e->noteOn(1, 55, 90, 0);
        e->noteOn(2, 30, 80, 0);
        Stereo out;
        for (int b = 0; b < 375; ++b)
        {
            if (eventEveryBlock)
                e->setVolume(127, 0);
            render(*e, 128, 128, out);
        }
        return out;
    };
    const auto steady = play(false), perKey = play(true);
    ASSERT_EQ(steady.left.size(), perKey.left.size());
    const float peak = peakOf(perKey.left);
    ASSERT_GT(peak, 0.01f);
    float worst = 0.0f;
    for (std::size_t i = 0; i < steady.left.size(); ++i)
        worst = std::max({ worst, std::fabs(steady.left[i] - perKey.left[i]), std::fabs(steady.right[i] - perKey.right[i]) });
    EXPECT_LT(worst, 2e-6f * peak);
}

TEST(TonewheelEngine, PercussionSoundsFromTheUpperManualOnlyAtItsHarmonic)
{
    auto e = makeEngine();
    auto& p = e->getParameters();
    allDrawbarsOff(p);
    p.set(26, 1);
    p.set(29, 1); // slow decay: long enough to measure
    p.set(33, 3);
    p.set(35, 0);
    p.set(36, 0);
    p.set(39, 0);
    p.set(45, 0);
    Stereo settle; // the drawbars glide to 0 in a few times 18 ms
    render(*e, 24000, 480, settle);

    e->noteOn(1, 60, 100, 0); // lower manual
    e->noteOn(2, 36, 100, 0); // pedal
    Stereo lower;
    render(*e, 9600, 480, lower);
    EXPECT_EQ(peakOf(lower.left), 0.0f);
    EXPECT_FALSE(e->getPercussion().isActive());

    e->noteOn(0, 60, 100, 0);
    Stereo upper;
    render(*e, 9600, 480, upper);
    EXPECT_TRUE(e->getPercussion().isActive());
    EXPECT_EQ(e->getPercussion().currentNote(), 60);
    // Third harmonic of C4: the 2 2/3' wheel, MIDI 79.
    EXPECT_NEAR(tavreltest::zeroCrossingHz(upper.left, 48000, 480), 440.0 * std::pow(2.0, 10.0 / 12.0), 0.5);

    // Single trigger: a second key while 60 is held does not restart it.
    e->noteOn(0, 64, 100, 0);
    render(*e, 480, 480, upper);
    EXPECT_EQ(e->getPercussion().currentNote(), 60);
    e->noteOff(0, 60, 0);
    e->noteOff(0, 64, 0);
    e->noteOn(0, 64, 100, 10);
    render(*e, 480, 480, upper);
    EXPECT_EQ(e->getPercussion().currentNote(), 64);

    // Off: no new ping.
    p.set(26, 0);
    e->noteOff(0, 64, 0);
    render(*e, 48000, 480, upper);
    e->noteOn(0, 67, 100, 0);
    Stereo off;
    render(*e, 4800, 480, off);
    EXPECT_FALSE(e->getPercussion().isActive());
}

TEST(TonewheelEngine, SilenceWithoutKeysIsExactlyZero)
{
    auto e = makeEngine();
    e->getParameters().set(37, 1); // hum: still silent without a key
    e->getParameters().set(33, 2); // ROAD: wear noise
    Stereo out;
    render(*e, 48000, 512, out);
    EXPECT_EQ(peakOf(out.left), 0.0f);
    EXPECT_EQ(peakOf(out.right), 0.0f);
}

TEST(TonewheelEngine, MonoOutputIsTheMeanOfLeftAndRight)
{
    auto a = makeEngine(), b = makeEngine();
    a->noteOn(0, 60, 100, 0);
    b->noteOn(0, 60, 100, 0);
    std::vector<float> l(512), r(512), mono(512);
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(a->process({ l.data(), r.data(), 512 }));
        ASSERT_TRUE(b->process({ mono.data(), nullptr, 512 }));
        for (int j = 0; j < 512; ++j)
            ASSERT_EQ(mono[j], (l[j] + r[j]) * 0.5f);
    }
}

TEST(TonewheelEngine, RefusesBadSetupAndOversizedBlocks)
{
    TonewheelOrganEngine e;
    std::vector<float> l(1024, 7.0f);
    EXPECT_FALSE(e.process({ l.data(), nullptr, 64 })); // not prepared
    TonewheelOrganConfig c;
    c.maximumBlock = 8192;
    EXPECT_FALSE(e.prepare(c));
    c.maximumBlock = 512;
    c.sampleRate = 31999;
    EXPECT_FALSE(e.prepare(c));
    c.sampleRate = 48000;
    ASSERT_TRUE(e.prepare(c));
    EXPECT_FALSE(e.process({ l.data(), nullptr, 513 }));
    EXPECT_FALSE(e.process({ nullptr, nullptr, 64 }));
    EXPECT_FALSE(e.process({ l.data(), nullptr, 0 }));
    EXPECT_EQ(l[0], 7.0f);
    EXPECT_FALSE(e.noteOn(3, 60, 100, 0));
    EXPECT_FALSE(e.noteOn(0, 128, 100, 0));
    EXPECT_EQ(e.getStatus().droppedEvents, 2u);
}

TEST(TonewheelEngine, EventQueueOrderLimitsAndLateEvents)
{
    auto e = makeEngine(48000, 512);
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(e->setVolume(100, 100000));
    EXPECT_FALSE(e->setVolume(100, 0));
    EXPECT_EQ(e->getStatus().droppedEvents, 1u);
    e->reset();

    // Beyond the block: stays queued and is handled in a later block.
    ASSERT_TRUE(e->noteOn(0, 60, 100, 600));
    std::vector<float> l(512), r(512);
    ASSERT_TRUE(e->process({ l.data(), r.data(), 512 }));
    EXPECT_EQ(e->getStatus().pendingEvents, 1u);
    EXPECT_FALSE(e->getManual(0).keyDown[60]);
    ASSERT_TRUE(e->process({ l.data(), r.data(), 512 }));
    EXPECT_EQ(e->getStatus().pendingEvents, 0u);
    EXPECT_TRUE(e->getManual(0).keyDown[60]);

    // All notes off queued first still runs after a note on of the same offset.
    ASSERT_TRUE(e->allNotesOff(1, 40));
    ASSERT_TRUE(e->noteOn(1, 50, 100, 40));
    ASSERT_TRUE(e->process({ l.data(), r.data(), 512 }));
    EXPECT_FALSE(e->getManual(1).keyDown[50]);
    EXPECT_FALSE(e->getManual(1).contacts.keyRecord(50).down);
    EXPECT_EQ(e->getManual(1).contacts.keyRecord(50).eventCounter, 2u); // pressed and released
}

// Held keys share the level: the common gain settles to 1 / sqrt(K) for K
// keys held, so a key among four sounds at half the level it has alone.
TEST(TonewheelEngine, FourHeldKeysSoundEachAtHalfTheLevelOfOneAlone)
{
    const double sr = 48000.0;
    const auto from = (std::size_t) (1.5 * sr), to = (std::size_t) (2.5 * sr);
    double alone = 0.0, hz = 0.0;
    {
        auto e = makeEngine(sr);
        eightFootOnly(e->getParameters());
        ASSERT_TRUE(e->noteOn(0, 60, 100, 0));
        Stereo out;
        render(*e, to, 512, out);
        hz = tavreltest::zeroCrossingHz(out.left, sr, from);
        alone = tavreltest::toneAmplitude(out.left, from, to, hz, sr);
    }
    ASSERT_GT(alone, 0.01);
    auto e = makeEngine(sr);
    eightFootOnly(e->getParameters());
    for (int key : { 60, 64, 67, 70 })
        ASSERT_TRUE(e->noteOn(0, key, 100, 0));
    Stereo out;
    render(*e, to, 512, out);
    const double among = tavreltest::toneAmplitude(out.left, from, to, hz, sr);
    EXPECT_NEAR(among / alone, 1.0 / std::sqrt(4.0), 0.02) << "alone " << alone << ", among four " << among;
}

// The three manuals meet in the mix at 1, 0.86 and 0.72: the same key on the
// same 8' drawbar sounds at 0.86 of the upper manual's level from the lower
// manual and at 0.72 from the pedal.
TEST(TonewheelEngine, LowerManualAndPedalMixAtTheirShares)
{
    const double sr = 48000.0;
    const auto from = (std::size_t) (1.5 * sr), to = (std::size_t) (2.5 * sr);
    double level[3] {}, hz = 0.0;
    for (int manual = 0; manual < 3; ++manual)
    {
        auto e = makeEngine(sr);
        auto& p = e->getParameters();
        eightFootOnly(p);
        allDrawbarsOff(p);
        p.set(manual == 0 ? 6 : manual == 1 ? 15 : 23, 8.0f); // each manual's 8'
        ASSERT_TRUE(e->noteOn((std::uint8_t) manual, 48, 100, 0));
        Stereo out;
        render(*e, to, 512, out);
        if (manual == 0)
            hz = tavreltest::zeroCrossingHz(out.left, sr, from);
        level[manual] = tavreltest::toneAmplitude(out.left, from, to, hz, sr);
    }
    ASSERT_GT(level[0], 0.01);
    EXPECT_NEAR(level[1] / level[0], 0.86, 0.01) << "lower manual";
    EXPECT_NEAR(level[2] / level[0], 0.72, 0.01) << "pedal";
}

// The rotary cabinet's voicing switches from row 1 to the wider, darker row 4
// once the worship intensity passes 0.72: the stereo image jumps there, and
// not at a step of the same size elsewhere.
TEST(TonewheelEngine, RotaryCabinetSwitchesAboveIntensity0Point72)
{
    const double sr = 48000.0;
    const auto sideOverMid = [&](float intensity) {
        auto e = makeEngine(sr, 512, 7);
        e->getParameters().set(53, intensity);
        for (int key : { 48, 55, 60, 64 })
            e->noteOn(0, (std::uint8_t) key, 100, 0);
        Stereo out;
        render(*e, (std::size_t) (2.0 * sr), 512, out);
        double side = 0.0, mid = 0.0;
        for (std::size_t i = (std::size_t) sr; i < out.left.size(); ++i)
        {
            side += std::pow(0.5 * (out.left[i] - out.right[i]), 2.0);
            mid += std::pow(0.5 * (out.left[i] + out.right[i]), 2.0);
        }
        return std::sqrt(side / mid);
    };
    const double below = sideOverMid(0.7199f), at = sideOverMid(0.72f), above = sideOverMid(0.7201f);
    const double elsewhere = std::fabs(sideOverMid(0.6001f) - sideOverMid(0.5999f));
    RecordProperty("side_over_mid", (std::to_string(below) + " " + std::to_string(at) + " " + std::to_string(above)).c_str());
    EXPECT_GT(std::fabs(above - at), 20.0 * std::max(elsewhere, std::fabs(at - below)))
        << "0.7199: " << below << ", 0.72: " << at << ", 0.7201: " << above << ", a step at 0.6: " << elsewhere;
}

TEST(TonewheelEngine, SustainHoldsManualKeysUntilReleased)
{
    auto e = makeEngine();
    std::vector<float> l(256), r(256);
    e->setSustain(0, true, 0);
    e->noteOn(0, 60, 100, 1);
    e->noteOff(0, 60, 100);
    ASSERT_TRUE(e->process({ l.data(), r.data(), 256 }));
    EXPECT_TRUE(e->getManual(0).sustained[60]);
    EXPECT_TRUE(e->getManual(0).contacts.keyRecord(60).down);
    e->setSustain(0, false, 0);
    ASSERT_TRUE(e->process({ l.data(), r.data(), 256 }));
    EXPECT_FALSE(e->getManual(0).sustained[60]);
    EXPECT_FALSE(e->getManual(0).contacts.keyRecord(60).down);
}

TEST(TonewheelEngine, MonophonicPedalPlaysTheLowestHeldKey)
{
    auto e = makeEngine();
    std::vector<float> l(64), r(64);
    auto step = [&] { ASSERT_TRUE(e->process({ l.data(), r.data(), 64 })); };
    const auto& pedal = e->getManual(2);
    e->noteOn(2, 40, 100, 0);
    e->noteOn(2, 36, 100, 1);
    step();
    EXPECT_TRUE(pedal.keyDown[36]);
    EXPECT_FALSE(pedal.keyDown[40]);
    e->noteOff(2, 36, 0);
    step();
    EXPECT_TRUE(pedal.keyDown[40]);
    EXPECT_FALSE(pedal.keyDown[36]);

    // With sustain down, releasing every key keeps the last one sounding.
    e->setSustain(2, true, 0);
    e->noteOff(2, 40, 1);
    step();
    EXPECT_TRUE(pedal.keyDown[40]);
    e->setSustain(2, false, 0);
    step();
    EXPECT_FALSE(pedal.keyDown[40]);

    // Polyphonic mode sounds every held key; switching back re-evaluates them.
    e->getParameters().set(24, 1);
    e->noteOn(2, 36, 100, 0);
    e->noteOn(2, 43, 100, 0);
    step();
    EXPECT_TRUE(pedal.keyDown[36]);
    EXPECT_TRUE(pedal.keyDown[43]);
    e->getParameters().set(24, 0);
    step();
    EXPECT_TRUE(pedal.keyDown[36]);
    EXPECT_FALSE(pedal.keyDown[43]);
}

// Releases of keys nobody held (a reset or a repair sends one for every key)
// under a held sustain pedal start nothing, in either pedal mode and on the
// manuals; a key that was down stays held, and its second release keeps it.
TEST(TonewheelEngine, ReleasesOfKeysNotHeldStartNothingUnderTheSustainPedal)
{
    for (const bool polyphonic : { false, true })
    {
        auto e = makeEngine();
        e->getParameters().set(24, polyphonic ? 1.0f : 0.0f);
        std::vector<float> l(64), r(64);
        auto step = [&] { ASSERT_TRUE(e->process({ l.data(), r.data(), 64 })); };
        const auto& pedal = e->getManual(2);
        for (int m = 0; m < 3; ++m)
            e->setSustain(m, true, 0);
        step();
        for (int m = 0; m < 3; ++m)
            for (int key = 0; key < 128; ++key)
                e->noteOff(m, key, 0);
        step();
        int sounding = 0, sustained = 0;
        for (int key = 0; key < 128; ++key)
        {
            sounding += pedal.keyDown[(std::size_t) key] ? 1 : 0;
            sustained += pedal.sustained[(std::size_t) key] || e->getManual(0).sustained[(std::size_t) key] ? 1 : 0;
        }
        EXPECT_EQ(sounding, 0) << polyphonic << ": pedal keys sounding";
        EXPECT_EQ(sustained, 0) << polyphonic << ": keys sustained that were never down";
        // The same organ given only the pedal is the measure of "nothing".
        auto quiet = makeEngine();
        quiet->getParameters().set(24, polyphonic ? 1.0f : 0.0f);
        for (int m = 0; m < 3; ++m)
            quiet->setSustain(m, true, 0);
        std::vector<float> ql(64), qr(64);
        ASSERT_TRUE(quiet->process({ ql.data(), qr.data(), 64 }));
        ASSERT_TRUE(quiet->process({ ql.data(), qr.data(), 64 }));
        std::vector<float> out, reference;
        for (int b = 0; b < 150; ++b)
        {
            step();
            out.insert(out.end(), l.begin(), l.end());
            ASSERT_TRUE(quiet->process({ ql.data(), qr.data(), 64 }));
            reference.insert(reference.end(), ql.begin(), ql.end());
        }
        EXPECT_LE(peakOf(out), peakOf(reference) + 1.0e-6f) << polyphonic << ": a tone with no key down";

        // A pedal key that was held sounds on under the pedal, released twice.
        e->noteOn(2, 36, 100, 0);
        step();
        e->noteOff(2, 36, 0);
        e->noteOff(2, 36, 1);
        step();
        EXPECT_TRUE(pedal.keyDown[36]) << polyphonic;
        EXPECT_TRUE(pedal.sustained[36]) << polyphonic;
    }
}

TEST(TonewheelEngine, RotaryModesThroughTheParameters)
{
    auto e = makeEngine(48000, 480);
    std::vector<float> l(480), r(480);
    auto run = [&](double seconds) {
        for (int i = 0; i < (int) (seconds * 100); ++i)
            ASSERT_TRUE(e->process({ l.data(), r.data(), 480 }));
    };
    run(0.01);
    // SLOW from the start, slowed by 8 % of the default intensity 0.18.
    EXPECT_FLOAT_EQ(e->getStatus().hornRate, 0.76f * (1.0f - 0.08f * 0.18f));
    e->getParameters().set(53, 0); // intensity 0: the plain rotor speeds
    e->getParameters().set(44, 3); // BRAKE
    run(4);
    EXPECT_EQ(e->getStatus().hornRate, 0.0f);
    EXPECT_EQ(e->getStatus().drumRate, 0.0f);
    e->getParameters().set(44, 2); // FAST from rest
    run(1.2);
    EXPECT_NEAR(e->getStatus().hornRate / 6.15, 1.0 - std::exp(-1.0), 0.01);
    run(3.85 - 1.2);
    EXPECT_NEAR(e->getStatus().drumRate / 5.05, 1.0 - std::exp(-1.0), 0.01);
}

TEST(TonewheelEngine, RenderPathDoesNotAllocateAfterPrepare)
{
    auto e = makeEngine(48000, 128);
    auto& p = e->getParameters();
    std::vector<float> l(128), r(128);
    tavreltest::AllocationProbe probe;
    p.set(26, 1);
    p.set(31, 5);
    p.set(44, 2);
    for (int key = 48; key < 58; ++key)
        e->noteOn(0, key, 100, (std::uint32_t) key);
    e->noteOn(1, 40, 90, 3);
    e->noteOn(2, 36, 90, 3);
    for (int b = 0; b < 400; ++b)
    {
        if (b == 200)
        {
            p.set(4, 3);
            e->allNotesOff(0, 5);
            e->setExpression(64, 7);
        }
        ASSERT_TRUE(e->process({ l.data(), r.data(), 128 }));
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_EQ(e->getStatus().nonFiniteSamples, 0u);
}

TEST(TonewheelEngine, DrawbarsGlideAndExpressionWritesItsParameter)
{
    auto e = makeEngine(48000, 480);
    std::vector<float> l(480), r(480);
    EXPECT_FLOAT_EQ(e->currentDrawbar(0, 2), 1.0f); // 8' at 8 after prepare
    e->getParameters().set(6, 0);
    ASSERT_TRUE(e->process({ l.data(), r.data(), 480 }));
    // 18 ms time constant: after 480 samples (10 ms) exp(-480 / 864) of the way is left.
    EXPECT_NEAR(e->currentDrawbar(0, 2), std::exp(-480.0 / 864.0), 1e-3);

    ASSERT_TRUE(e->setExpression(0, 0));
    ASSERT_TRUE(e->process({ l.data(), r.data(), 480 }));
    EXPECT_EQ(e->getParameters().get(3), 0.0f);
    ASSERT_TRUE(e->setExpression(127, 0));
    ASSERT_TRUE(e->process({ l.data(), r.data(), 480 }));
    EXPECT_EQ(e->getParameters().get(3), 1.0f);
}
