// The compact drawbar organ: drawbar storage, pitch and level of one wheel,
// the release time, event refusals, determinism, silence and no allocation.
#include "organ/engine/CompactDrawbarOrgan.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
// A refused configuration is only recorded as a failure here, and the caller still gets the organ
// back unprepared.
std::unique_ptr<CompactDrawbarOrgan> makeCompact(CompactOrganConfig c = {})
{
    auto o = std::make_unique<CompactDrawbarOrgan>();
    EXPECT_TRUE(o->prepare(c));
    return o;
}

// Feeds the organ blocks of at most 512 samples, since the default configuration refuses 513. 4800
// samples become nine full blocks and one of 192. Event offsets count from the next block, and
// those beyond it carry over, so callers can queue a note thousands of samples ahead before
// calling this.
std::vector<float> render(CompactDrawbarOrgan& o, std::size_t samples, std::vector<float>* right = nullptr)
{
    std::vector<float> left(samples);
    if (right != nullptr)
        right->assign(samples, 0.0f);
    for (std::size_t done = 0; done < samples; done += 512)
    {
        const std::size_t n = std::min<std::size_t>(512, samples - done);
        EXPECT_TRUE(o.process(left.data() + done, right != nullptr ? right->data() + done : nullptr, n));
    }
    return left;
}
} // namespace

TEST(CompactDrawbarOrgan, PrepareRefusesInvalidConfigurations)
{
    // The same organ goes through every case in turn, so a refusal must also clear the prepared
    // state that an earlier success left: "defaults" succeeds, then "rate 31999" has to leave
    // isPrepared() false.
    CompactDrawbarOrgan o;
    float l[8] {};
    EXPECT_FALSE(o.process(l, nullptr, 8)); // unprepared
    struct Case
    {
        const char* what;
        CompactOrganConfig config;
        bool ok;
    };
    std::vector<Case> cases(6);
    cases[0] = { "defaults", {}, true };
    cases[1].what = "rate 31999";
    cases[1].config.sampleRate = 31999;
    cases[2].what = "rate 384001";
    cases[2].config.sampleRate = 384001;
    cases[3].what = "block 16385";
    cases[3].config.maximumBlock = 16385;
    cases[4].what = "NaN gain";
    cases[4].config.outputGain = std::numeric_limits<float>::quiet_NaN();
    // Both upper limits are inclusive and hold together; one step past either is refused in the
    // cases above.
    cases[5] = { "block 16384 at 384 kHz", {}, true };
    cases[5].config.maximumBlock = 16384;
    cases[5].config.sampleRate = 384000;
    for (const auto& c : cases)
    {
        EXPECT_EQ(o.prepare(c.config), c.ok) << c.what;
        EXPECT_EQ(o.isPrepared(), c.ok) << c.what;
    }
}

TEST(CompactDrawbarOrgan, SilentUntilDrawbarsAreSet)
{
    auto o = makeCompact();
    o->noteOn(60, 100, 0);
    o->noteOn(69, 100, 0);
    const auto out = render(*o, 4800);
    for (float x : out)
        ASSERT_EQ(x, 0.0f);
    // The keys are held and counted even though no drawbar lets them sound.
    EXPECT_EQ(o->getStatus().activeKeys, 2u);

    auto idle = makeCompact();
    idle->setDrawbar(2, 8);
    for (float x : render(*idle, 4800))
        ASSERT_EQ(x, 0.0f); // no key, no sound
}

TEST(CompactDrawbarOrgan, DrawbarStorage)
{
    auto o = makeCompact();
    o->setDrawbar(2, 8.7f);
    EXPECT_EQ(o->getDrawbar(2), 8.0f); // stored as 65536
    o->setDrawbar(3, 4.5f);
    EXPECT_EQ(o->getDrawbar(3), 4.5f);
    o->setDrawbar(4, std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(o->getDrawbar(4), 0.0f);
    // Only indices 0 to 8 exist. A write to 9 is dropped and a read gives 0; the loop below checks
    // that it did not land in another drawbar.
    o->setDrawbar(9, 8);
    EXPECT_EQ(o->getDrawbar(9), 0.0f);
    for (int d : { 0, 1, 4, 5, 6, 7, 8 })
        EXPECT_EQ(o->getDrawbar(d), 0.0f) << d;
    // The gains glide to the level curve: 0 dB at 8, -21 dB at 1.
    o->setDrawbar(0, 1);
    // The glide advances with no key held, so one second of silence is enough to bring the gains
    // to their targets.
    render(*o, 48000);
    // (A single-precision glide stalls a few 1e-5 short of its target.)
    EXPECT_NEAR(o->getDrawbarGain(2), 1.0f, 1e-4);
    // -21 dB is a gain of about 0.0891.
    EXPECT_NEAR(o->getDrawbarGain(0), std::pow(10.0, -21.0 / 20.0), 1e-4);
    EXPECT_EQ(o->getDrawbarGain(9), 0.0f);
}

TEST(CompactDrawbarOrgan, EightFootA4SoundsWheel45AtFullGain)
{
    CompactOrganConfig c;
    c.detuneCents = 1.5f;
    auto o = makeCompact(c);
    const double f = o->getWheelFrequency(69);
    // 1.5 cents at 440 Hz is about 0.38 Hz, the furthest the seed may move this wheel either way.
    EXPECT_NEAR(f, 440.0, 440.0 * (std::pow(2.0, 1.5 / 1200.0) - 1.0) + 1e-9);
    EXPECT_NE(f, 440.0); // seeded detune
    EXPECT_EQ(o->getWheelFrequency(23), 0.0);
    EXPECT_EQ(o->getWheelFrequency(120), 0.0);

    o->setDrawbar(2, 8);
    o->noteOn(69, 100, 0);
    std::vector<float> right;
    const auto out = render(*o, 48000, &right);
    EXPECT_EQ(out, right);
    EXPECT_NEAR(tavreltest::zeroCrossingHz(out, 48000, 4800), f, 0.05);
    // One wheel of amplitude 1 at gain 1 times the output gain 0.11.
    const auto st = o->getStatus();
    EXPECT_NEAR(st.peak, 0.11f, 0.002f);
    // A sine of peak 0.11 has an rms of about 0.0778.
    EXPECT_NEAR(st.rms, 0.11 / std::sqrt(2.0), 0.002);
    EXPECT_NEAR(st.mean, 0.0, 0.01);
    EXPECT_EQ(st.totalSamples, 48000u);
}

TEST(CompactDrawbarOrgan, ReleaseLeavesTheSetAfterAbout796Samples)
{
    auto o = makeCompact();
    o->setDrawbar(2, 8);
    o->noteOn(60, 100, 0);
    render(*o, 4800); // envelope at exactly 1
    o->noteOff(60, 0);
    std::vector<float> l(1);
    int samples = 0;
    // Blocks of one sample let the active count be read after every sample. The 5000 limit ends
    // the loop if the key never leaves.
    while (o->getStatus().activeKeys > 0 && samples < 5000)
    {
        ASSERT_TRUE(o->process(l.data(), nullptr, 1));
        ++samples;
    }
    // (1 - c)^k < 1e-6 with c = 1 - exp(-1 / 57.6): k = 796.
    EXPECT_NEAR(samples, 796, 1);
}

TEST(CompactDrawbarOrgan, EventRulesAndQueue)
{
    auto o = makeCompact();
    o->setDrawbar(2, 8);
    // Velocity 0 is a note off.
    o->noteOn(60, 100, 0);
    o->noteOn(60, 0, 100);
    render(*o, 4800);
    EXPECT_EQ(o->getStatus().activeKeys, 0u);
    // Key 128 is refused and counted.
    EXPECT_FALSE(o->noteOn(128, 100, 0));
    EXPECT_FALSE(o->noteOff(-1, 0));
    EXPECT_EQ(o->getStatus().droppedEvents, 2u);
    // Other manuals are skipped.
    OrganEngineEvent other;
    // The event is accepted into the queue and ignored when processed. It does not count as
    // dropped: the total goes from 2 to 3 only at the full queue below.
    other.manual = 1;
    other.key = 60;
    other.value = 100;
    EXPECT_TRUE(o->queueEvent(other));
    render(*o, 512);
    EXPECT_EQ(o->getStatus().activeKeys, 0u);
    // A full queue refuses the 513th; later events wait with lowered offsets.
    for (int i = 0; i < 512; ++i)
        ASSERT_TRUE(o->noteOn(40 + i % 40, 100, 600));
    // Releasing all notes needs a queue slot like any other event, so a full queue refuses it too.
    EXPECT_FALSE(o->allNotesOff(0));
    EXPECT_EQ(o->getStatus().droppedEvents, 3u);
    std::vector<float> l(512);
    ASSERT_TRUE(o->process(l.data(), nullptr, 512));
    // Offset 600 lies past this block, so all 512 events stay queued and their offsets fall to 88.
    EXPECT_EQ(o->getStatus().pendingEvents, 512u);
    EXPECT_EQ(o->getStatus().activeKeys, 0u);
    ASSERT_TRUE(o->process(l.data(), nullptr, 512));
    // The 512 presses cover only keys 40 to 79, and repeated presses of a held key count once.
    EXPECT_EQ(o->getStatus().activeKeys, 40u);
    EXPECT_EQ(l[87], 0.0f);
    EXPECT_NE(l[89], 0.0f); // offset 600 - 512 = 88
    // All notes off releases everything.
    o->allNotesOff(0);
    render(*o, 4800);
    EXPECT_EQ(o->getStatus().activeKeys, 0u);
    // Blocks beyond the maximum are refused untouched.
    std::vector<float> big(513, 7.0f);
    // The fill value 7 would be overwritten if a refused block were still rendered or cleared.
    EXPECT_FALSE(o->process(big.data(), nullptr, 513));
    EXPECT_EQ(big[0], 7.0f);
}

TEST(CompactDrawbarOrgan, DeterministicForASeed)
{
    // Drawbars set before prepare start at their gains, so reset returns the
    // organ to exactly its prepared state.
    const auto make = [](std::uint64_t seed) {
        auto o = std::make_unique<CompactDrawbarOrgan>();
        for (int d = 0; d < 9; ++d)
            o->setDrawbar(d, (float) (8 - d));
        CompactOrganConfig c;
        c.detuneCents = 2;
        c.seed = seed;
        EXPECT_TRUE(o->prepare(c));
        return o;
    };
    const auto play = [](CompactDrawbarOrgan& o) {
        o.noteOn(48, 100, 0);
        o.noteOn(64, 100, 33);
        // Offset 5000 falls in the tenth block of render(), at sample 392, so the replay also
        // covers events carried across blocks.
        o.noteOff(48, 5000);
        return render(o, 9600);
    };
    auto a = make(99), b = make(99), other = make(100);
    const auto ra = play(*a), rb = play(*b), ro = play(*other);
    EXPECT_EQ(ra, rb);
    EXPECT_NE(ra, ro);
    // Key 64 is still held when play() ends, so reset has to drop it as well as restore the
    // starting phases and gains.
    a->reset();
    EXPECT_EQ(play(*a), rb);
}

TEST(CompactDrawbarOrgan, ProcessDoesNotAllocate)
{
    auto o = makeCompact();
    for (int d = 0; d < 9; ++d)
        o->setDrawbar(d, 8);
    // The buffers are made before the probe so that their own allocations are not counted.
    std::vector<float> l(512), r(512);
    tavreltest::AllocationProbe probe;
    for (int i = 0; i < 100; ++i)
    {
        // Ten presses every tenth block, at offsets 0 to 63, and a release five blocks later put
        // queueing, attack and release all under the probe. The chord moves up one key each time,
        // from 48..57 to 57..66.
        if (i % 10 == 0)
            for (int k = 0; k < 10; ++k)
                o->noteOn(48 + k + i / 10, 100, (std::uint32_t) k * 7);
        if (i % 10 == 5)
            o->allNotesOff(100);
        ASSERT_TRUE(o->process(l.data(), r.data(), 512));
    }
    EXPECT_EQ(probe.count(), 0);
}
