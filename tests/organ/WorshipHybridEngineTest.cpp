// The worship hybrid engine: which manuals feed the layers, the queue and
// block rules, the space outputs, determinism, silence and no allocation.
#include "organ/engine/WorshipHybridEngine.h"
#include "support/AllocationProbe.h"
#include "support/DspRobustness.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
constexpr std::uint64_t block = 256;

std::unique_ptr<WorshipHybridEngine> makeHybrid(std::uint64_t seed = 0, double sr = 48000, std::uint64_t maxBlock = block)
{
    auto e = std::make_unique<WorshipHybridEngine>();
    WorshipHybridConfig c;
    c.sampleRate = sr;
    c.maximumBlock = maxBlock;
    c.seed = seed;
    EXPECT_TRUE(e->prepare(c));
    return e;
}

struct Out
{
    std::vector<float> left, right, spaceLeft, spaceRight;
};

// spaceChannels: 0 none, 1 space left only, 2 both.
Out render(WorshipHybridEngine& e, std::size_t samples, int spaceChannels = 2)
{
    Out o;
    o.left.assign(samples, 0.0f);
    o.right.assign(samples, 0.0f);
    o.spaceLeft.assign(samples, 0.0f);
    o.spaceRight.assign(samples, 0.0f);
    for (std::size_t done = 0; done < samples; done += block)
    {
        const std::size_t n = std::min<std::size_t>(block, samples - done);
        HybridRenderBlock b { o.left.data() + done, o.right.data() + done,
                              spaceChannels > 0 ? o.spaceLeft.data() + done : nullptr,
                              spaceChannels > 1 ? o.spaceRight.data() + done : nullptr, n };
        EXPECT_TRUE(e.process(b));
    }
    return o;
}

bool allZero(const std::vector<float>& x)
{
    for (float v : x)
        if (v != 0.0f)
            return false;
    return true;
}
} // namespace

TEST(WorshipHybridEngine, PrepareLimits)
{
    auto e = std::make_unique<WorshipHybridEngine>();
    WorshipHybridConfig c;
    c.sampleRate = 44100;
    c.maximumBlock = 4096;
    EXPECT_TRUE(e->prepare(c));
    EXPECT_TRUE(e->isPrepared());
    c.sampleRate = 192001;
    EXPECT_FALSE(e->prepare(c));
    EXPECT_FALSE(e->isPrepared());
    c.sampleRate = 48000;
    c.maximumBlock = 4097;
    EXPECT_FALSE(e->prepare(c));
    EXPECT_FALSE(e->isPrepared());
    // Unprepared: events are refused and counted, process writes silence.
    EXPECT_FALSE(e->noteOn(0, 60, 100, 0));
    std::vector<float> l(64, 1.0f);
    EXPECT_FALSE(e->process({ l.data(), nullptr, nullptr, nullptr, 64 }));
    EXPECT_TRUE(allZero(l));

    c.maximumBlock = 512;
    c.quality = 9;
    c.seed = 0;
    ASSERT_TRUE(e->prepare(c));
    EXPECT_EQ(e->getConfig().quality, 1);
    EXPECT_EQ(e->getConfig().seed, OrganRandom::tag("HYBRIDOR"));
    EXPECT_EQ(e->getActiveCore().getParameters().get(0), 3.0f); // family
    EXPECT_EQ(e->getActiveLayerSynth().getVoiceCount(), 32);
}

TEST(WorshipHybridEngine, PedalNotesNeverFeedTheLayers)
{
    auto e = makeHybrid();
    e->noteOn(2, 36, 100, 0);
    const auto pedal = render(*e, 9600);
    const auto st = e->getStatus();
    EXPECT_GE(st.coreSoundingKeys, 1u);
    EXPECT_EQ(st.layerHeldVoices, 0u);
    EXPECT_GT(tavreltest::rms(pedal.left, 4800), 1e-4); // the core sounds
    // The space pair carries the layers' sends only: nothing at all.
    EXPECT_TRUE(allZero(pedal.spaceLeft));
    EXPECT_TRUE(allZero(pedal.spaceRight));

    // An upper-manual note does feed them.
    e->noteOn(0, 60, 100, 0);
    const auto upper = render(*e, 9600);
    EXPECT_EQ(e->getStatus().layerHeldVoices, 1u);
    EXPECT_GT(tavreltest::rms(upper.spaceLeft, 4800), 1e-5);
}

TEST(WorshipHybridEngine, LayerVoicesFollowTheManualsOncePerNote)
{
    auto e = makeHybrid();
    const auto held = [&] {
        render(*e, block);
        return e->getStatus().layerHeldVoices;
    };
    // Held on upper and lower: one voice, stopped only when both are up.
    e->noteOn(0, 60, 100, 0);
    e->noteOn(1, 60, 100, 0);
    EXPECT_EQ(held(), 1u);
    e->noteOff(0, 60, 0);
    EXPECT_EQ(held(), 1u);
    e->noteOff(1, 60, 0);
    EXPECT_EQ(held(), 0u);

    // Sustain on the upper manual keeps a released key's voice until it lifts.
    e->setSustain(0, true, 0);
    e->noteOn(0, 64, 100, 0);
    e->noteOff(0, 64, 5);
    EXPECT_EQ(held(), 1u);
    e->setSustain(0, false, 0);
    EXPECT_EQ(held(), 0u);

    // All-notes-off on the lower manual leaves the upper manual's note.
    e->noteOn(0, 67, 100, 0);
    e->noteOn(1, 67, 100, 0);
    e->allNotesOff(1, 0);
    EXPECT_EQ(held(), 1u);
    e->allNotesOffAllManuals(0);
    EXPECT_EQ(held(), 0u);
    EXPECT_EQ(e->getStatus().failedEvents, 0u);
}

// A burst in one block gives the layers more events than their queue holds:
// the releases it refuses still end their voices at the end of the block, and
// an all-notes-off that leaves no key for the layers ends every layer voice,
// also one whose release was lost.
TEST(WorshipHybridEngine, NoLayerVoiceOutlivesABurstThatFillsItsQueue)
{
    const auto burst = [](WorshipHybridEngine& e) {
        // 255 strokes of C5, then Bb2 and D5 pressed and let go: the layers'
        // 513th and 514th events are the two releases.
        for (int i = 0; i < 255; ++i)
        {
            e.noteOn(0, 72, 100, (std::uint32_t) i % block);
            e.noteOff(0, 72, (std::uint32_t) i % block);
        }
        e.noteOn(0, 46, 100, block - 1);
        e.noteOn(0, 74, 100, block - 1);
        e.noteOff(0, 46, block - 1);
        e.noteOff(0, 74, block - 1);
    };
    {
        auto e = makeHybrid();
        burst(*e);
        render(*e, block);
        EXPECT_EQ(e->getStatus().layerHeldVoices, 0u) << "a released key kept its layer voice";
    }
    {
        // A layer voice the manuals no longer account for (its key's state
        // lost): all notes off still ends it.
        auto e = makeHybrid();
        e->noteOn(0, 60, 100, 0);
        e->getActiveLayerSynth().noteOn(46, 100, 0);
        render(*e, block);
        ASSERT_EQ(e->getStatus().layerHeldVoices, 2u);
        e->allNotesOffAllManuals(0);
        render(*e, block);
        EXPECT_EQ(e->getStatus().layerHeldVoices, 0u) << "all notes off left a layer voice held";
    }
}

TEST(WorshipHybridEngine, AllNotesOffGoesLastAtItsOffset)
{
    // Queued first, the all-notes-off still acts after the note-on of the same
    // sample; a note-on one sample later survives it.
    auto e = makeHybrid();
    e->allNotesOff(0, 10);
    e->noteOn(0, 60, 100, 10);
    e->noteOn(0, 64, 100, 11);
    render(*e, block);
    EXPECT_EQ(e->getStatus().layerHeldVoices, 1u);
    EXPECT_EQ(e->getActiveCore().getManual(0).keyDown[60], false);
    EXPECT_EQ(e->getActiveCore().getManual(0).keyDown[64], true);
}

TEST(WorshipHybridEngine, LayerManualMask)
{
    auto e = makeHybrid();
    EXPECT_EQ(e->getLayerManualMask(), 3);
    EXPECT_FALSE(e->setLayerManualMask(8));
    e->noteOn(0, 60, 100, 0);
    EXPECT_FALSE(e->setLayerManualMask(7)); // queued
    render(*e, block);
    EXPECT_FALSE(e->setLayerManualMask(7)); // held
    e->noteOff(0, 60, 0);
    render(*e, block);
    EXPECT_TRUE(e->setLayerManualMask(7));
    // Now the pedal plays the layers too.
    e->noteOn(2, 36, 100, 0);
    render(*e, block);
    EXPECT_EQ(e->getStatus().layerHeldVoices, 1u);
}

// Which keys hold a layer voice, as a plain record of every manual's keys and
// pedal says, against the engine through random runs of note-ons, note-offs,
// pedal moves and all-notes-offs on all three manuals, for every manual mask.
TEST(WorshipHybridEngine, LayerVoicesMatchAModelOfTheManualsForEveryMask)
{
    for (int mask = 0; mask < 8; ++mask)
    {
        auto e = makeHybrid(0, 48000, 64);
        ASSERT_TRUE(e->setLayerManualMask(mask));
        bool down[3][12] = {}, sustained[3][12] = {}, pedal[3] = {};
        std::uint32_t state = 0x9E3779B9u ^ (std::uint32_t) mask;
        const auto next = [&state](std::uint32_t range) {
            state = state * 1664525u + 1013904223u;
            return (state >> 8) % range;
        };
        for (int b = 0; b < 300; ++b)
        {
            const std::uint32_t events = 1 + next(6);
            for (std::uint32_t i = 0; i < events; ++i)
            {
                const int m = (int) next(3);
                const int k = (int) next(12);
                const std::uint32_t roll = next(100), at = i * 7; // in order within the block
                if (roll < 40)
                {
                    e->noteOn(m, 60 + k, 100, at);
                    down[m][k] = true;
                    sustained[m][k] = false;
                }
                else if (roll < 80)
                {
                    e->noteOff(m, 60 + k, at);
                    sustained[m][k] = pedal[m] && (down[m][k] || sustained[m][k]);
                    down[m][k] = false;
                }
                else if (roll < 96)
                {
                    const bool on = next(2) == 0;
                    e->setSustain(m, on, at);
                    pedal[m] = on;
                    if (!on)
                        for (int n = 0; n < 12; ++n)
                            sustained[m][n] = sustained[m][n] && down[m][n];
                }
                else
                {
                    e->allNotesOff(m, at);
                    pedal[m] = false;
                    for (int n = 0; n < 12; ++n)
                        down[m][n] = sustained[m][n] = false;
                }
            }
            render(*e, 64);
            std::uint32_t expected = 0;
            for (int n = 0; n < 12; ++n)
            {
                bool holds = false;
                for (int m = 0; m < 3; ++m)
                    holds = holds || ((mask >> m & 1) != 0 && (down[m][n] || sustained[m][n]));
                expected += holds ? 1u : 0u;
            }
            ASSERT_EQ(e->getStatus().layerHeldVoices, expected) << "mask " << mask << ", block " << b;
        }
        EXPECT_EQ(e->getStatus().failedEvents, 0u);
    }
}

TEST(WorshipHybridEngine, BlockAndQueueLimits)
{
    auto e = makeHybrid();
    e->noteOn(0, 60, 100, 0);
    std::vector<float> l(block + 1, 1.0f), r(block + 1, 1.0f);
    EXPECT_FALSE(e->process({ l.data(), r.data(), nullptr, nullptr, block + 1 }));
    EXPECT_TRUE(allZero(l));
    EXPECT_TRUE(allZero(r));
    // The event stayed queued and plays at the next good block.
    EXPECT_EQ(e->getStatus().pendingEvents, 0u); // status is from the last good block
    render(*e, block);
    EXPECT_EQ(e->getStatus().layerHeldVoices, 1u);

    // 1025 events in one block: the 1025th is refused and counted.
    auto f = makeHybrid();
    for (int i = 0; i < 1024; ++i)
        ASSERT_TRUE(f->noteOn(0, i % 128, 100, 5000));
    EXPECT_FALSE(f->noteOn(0, 1, 100, 5000));
    EXPECT_FALSE(f->noteOn(3, 1, 100, 0));   // bad manual
    EXPECT_FALSE(f->noteOff(0, 128, 0));     // bad key
    EXPECT_FALSE(f->allNotesOffAllManuals(0));
    render(*f, block);
    EXPECT_EQ(f->getStatus().rejectedEvents, 4u);
    EXPECT_EQ(f->getStatus().pendingEvents, 1024u);
}

TEST(WorshipHybridEngine, SpaceOutputs)
{
    // Only a space left pointer: it receives (sL + sR) / 2 of the stereo twin.
    auto stereo = makeHybrid(), monoSpace = makeHybrid(), none = makeHybrid();
    for (auto* e : { stereo.get(), monoSpace.get(), none.get() })
    {
        e->setIntensity(1.0f);
        for (int n : { 48, 55, 60, 64, 67 })
            e->noteOn(0, n, 110, 0);
    }
    const auto rs = render(*stereo, 9600, 2);
    const auto rm = render(*monoSpace, 9600, 1);
    const auto rn = render(*none, 9600, 0);
    for (std::size_t i = 0; i < rs.left.size(); i += 5)
        ASSERT_NEAR(rm.spaceLeft[i], (rs.spaceLeft[i] + rs.spaceRight[i]) * 0.5f, 1e-6) << i;
    EXPECT_GT(tavreltest::rms(rm.spaceLeft, 4800), 1e-4);
    EXPECT_TRUE(allZero(rm.spaceRight));
    // The main pair does not depend on where the sends go.
    EXPECT_EQ(rs.left, rm.left);
    EXPECT_EQ(rs.left, rn.left);

    // Mono main: (oL + oR) / 2.
    auto mono = makeHybrid();
    mono->setIntensity(1.0f);
    for (int n : { 48, 55, 60, 64, 67 })
        mono->noteOn(0, n, 110, 0);
    std::vector<float> m(9600);
    for (std::size_t done = 0; done < m.size(); done += block)
        ASSERT_TRUE(mono->process({ m.data() + done, nullptr, nullptr, nullptr, std::min<std::size_t>(block, m.size() - done) }));
    for (std::size_t i = 0; i < m.size(); i += 5)
        ASSERT_NEAR(m[i], (rs.left[i] + rs.right[i]) * 0.5f, 1e-6) << i;
}

TEST(WorshipHybridEngine, CompensationGain)
{
    for (auto [x, g] : { std::pair { 0.0f, 1.0f }, { 0.55f, 1.0f }, { 0.775f, 0.96f }, { 1.0f, 0.92f }, { 2.0f, 0.92f } })
        EXPECT_NEAR(WorshipHybridEngine::compensationGain(x), g, 1e-6) << x;
    auto e = makeHybrid();
    e->setIntensity(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(e->getIntensity(), 0.35f);
    e->setIntensity(0.9f);
    EXPECT_EQ(e->getActiveCore().getParameters().get(53), 0.9f);
    EXPECT_EQ(e->getActiveLayerSynth().getIntensity(), 0.9f);
}

TEST(WorshipHybridEngine, DeterministicForASeedAndSilentWithoutKeys)
{
    auto quiet = makeHybrid();
    const auto q = render(*quiet, 48000);
    EXPECT_TRUE(allZero(q.left));
    EXPECT_TRUE(allZero(q.right));
    EXPECT_TRUE(allZero(q.spaceLeft));
    EXPECT_TRUE(allZero(q.spaceRight));

    auto a = makeHybrid(77), b = makeHybrid(77), c = makeHybrid(78);
    for (auto* e : { a.get(), b.get(), c.get() })
    {
        e->setIntensity(0.7f);
        e->noteOn(0, 60, 100, 3);
        e->noteOn(1, 53, 100, 40);
        e->noteOn(2, 36, 100, 0);
        e->noteOff(0, 60, 7000);
    }
    const auto ra = render(*a, 12000), rb = render(*b, 12000), rc = render(*c, 12000);
    EXPECT_EQ(ra.left, rb.left);
    EXPECT_EQ(ra.right, rb.right);
    EXPECT_EQ(ra.spaceLeft, rb.spaceLeft);
    EXPECT_NE(ra.left, rc.left);
}

TEST(WorshipHybridEngine, StandbySlotFollowsButIsNotRendered)
{
    auto e = makeHybrid();
    e->setIntensity(0.66f);
    e->getActiveCore().getParameters().set(4, 2.0f);
    ASSERT_TRUE(e->prepareStandby(0));
    ASSERT_TRUE(e->isStandbyReady());
    EXPECT_EQ(e->getStandbyCore()->getParameters().get(4), 2.0f);
    EXPECT_EQ(e->getStandbyCore()->getParameters().get(0), 3.0f);
    EXPECT_FLOAT_EQ(e->getStandbyLayerSynth()->getIntensity(), 0.66f);
    e->setIntensity(0.2f);
    EXPECT_FLOAT_EQ(e->getStandbyLayerSynth()->getIntensity(), 0.2f);
    HybridAutoMixSettings s;
    s.reaction = 100;
    e->setAutoMixSettings(s);
    EXPECT_EQ(e->getStandbyAutoMix()->getSettings().reaction, 250.0f);
    EXPECT_TRUE(e->getStatus().standbyReady);
    e->discardStandby();
    EXPECT_EQ(e->getStandbyCore(), nullptr);
}

TEST(WorshipHybridEngine, OutputsStayWithinTheirClippers)
{
    // Every key of two manuals and the pedals, every drawbar out, full
    // intensity: the main pair stays below 0.985 and the space pair below 0.5,
    // whatever the buffers held before (the engine writes, it does not add).
    auto e = makeHybrid();
    auto& p = e->getActiveCore().getParameters();
    for (std::uint16_t i = 4; i <= 23; ++i)
        p.set(i, 8);
    e->setIntensity(1.0f);
    for (int k = 36; k < 97; ++k)
    {
        e->noteOn(0, k, 127, 0);
        e->noteOn(1, k, 127, 0);
    }
    for (int k = 24; k < 48; ++k)
        e->noteOn(2, k, 127, 0);
    tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) {
        ASSERT_TRUE(e->process({ b.getWritePointer(0), b.getWritePointer(1), b.getWritePointer(2), b.getWritePointer(3),
                                 (std::uint64_t) b.getNumSamples() }));
        for (int i = 0; i < b.getNumSamples(); ++i)
            ASSERT_LE(std::max(std::fabs(b.getSample(2, i)), std::fabs(b.getSample(3, i))), 0.5f);
    }, 4, (int) block, 0.985f);
    EXPECT_GT(e->getStatus().organPeak, 0.2f);
    EXPECT_GT(e->getStatus().spacePeak, 0.01f);
    EXPECT_EQ(e->getStatus().nonFiniteSamples, 0u);
}

TEST(WorshipHybridEngine, TheOutputClippersBendOnlyAboveTheirKnees)
{
    // The same loud performance at output levels 0.75 and 1.5. Before the
    // clippers the second is exactly twice the first (the level scales by a
    // power of two and the DC blocker is linear), so wherever the quieter
    // output lies within the knees (0.82 main, 0.34 space) and so came out
    // as it went in, the louder one must be the clipper of twice it: equal
    // below the knee and bent above it.
    const auto play = [](float level) {
        auto e = makeHybrid(7);
        e->setOutputLevel(level);
        e->reset(); // the level taken at once, not glided to
        auto& p = e->getActiveCore().getParameters();
        for (std::uint16_t i = 4; i <= 23; ++i)
            p.set(i, 8);
        e->setIntensity(1.0f);
        auto& layers = e->getActiveLayerSynth();
        layers.setMasterLevel(1.0f);
        for (int k = 0; k < kNumWorshipLayers; ++k)
        {
            WorshipLayerSettings l = layers.getLayerSettings(k);
            l.enabled = true;
            l.level = 1.2f;
            l.space = 1.0f;
            layers.setLayerSettings(k, l);
        }
        e->setVolume(127, 0);
        e->setExpression(127, 0);
        for (int k = 36; k < 97; ++k)
        {
            e->noteOn(0, k, 127, (std::uint32_t) k);
            e->noteOn(1, k, 127, (std::uint32_t) k);
        }
        for (int k = 24; k < 48; ++k)
            e->noteOn(2, k, 127, 0);
        return render(*e, 48000);
    };
    const Out quiet = play(0.75f), loud = play(1.5f);
    struct Channel
    {
        const std::vector<float>* quiet;
        const std::vector<float>* loud;
        float knee, ceiling;
    };
    const Channel channels[] = { { &quiet.left, &loud.left, 0.82f, 0.985f },
                                 { &quiet.right, &loud.right, 0.82f, 0.985f },
                                 { &quiet.spaceLeft, &loud.spaceLeft, 0.34f, 0.5f },
                                 { &quiet.spaceRight, &loud.spaceRight, 0.34f, 0.5f } };
    for (const Channel& c : channels)
    {
        int bent = 0, straight = 0;
        for (std::size_t i = 0; i < c.quiet->size(); ++i)
        {
            const float q = (*c.quiet)[i];
            if (std::fabs(q) > c.knee)
                continue;
            const float x = 2.0f * q;
            // The clipper's curve: straight to the knee, then knee + t s / (t + 1)
            // for a span s from knee to ceiling and t the excess in spans.
            const double span = (double) c.ceiling - c.knee, t = (std::fabs(x) - c.knee) / span;
            const double expected = std::fabs(x) <= c.knee ? x : std::copysign(c.knee + t * span / (t + 1.0), x);
            ASSERT_NEAR((*c.loud)[i], expected, 1e-5) << "sample " << i << ", knee " << c.knee;
            ++(std::fabs(x) > c.knee ? bent : straight);
        }
        // Both sides of the knee are met, not only the straight part.
        float top = 0.0f;
        for (float v : *c.loud)
            top = std::max(top, std::fabs(v));
        EXPECT_GT(bent, 200) << "knee " << c.knee << " top " << top;
        EXPECT_GT(straight, 200) << "knee " << c.knee;
    }
}

TEST(WorshipHybridEngine, ProcessDoesNotAllocate)
{
    auto e = makeHybrid();
    std::vector<float> l(block), r(block), sl(block), sr(block);
    tavreltest::AllocationProbe probe;
    for (int i = 0; i < 200; ++i)
    {
        if (i % 20 == 0)
            for (int k = 0; k < 10; ++k)
                e->noteOn(k % 3, 48 + k * 2, 100, (std::uint32_t) k * 9);
        if (i % 20 == 10)
        {
            e->setSustain(0, true, 1);
            e->allNotesOffAllManuals(17);
            e->setExpression(90, 30);
        }
        ASSERT_TRUE(e->process({ l.data(), r.data(), sl.data(), sr.data(), block }));
    }
    EXPECT_EQ(probe.count(), 0);
}
