// An organ that holds no key and whose sound has died away computes nothing:
// its blocks are exact silence, a key wakes it within the block it falls in,
// and the rotary cabinet has turned on meanwhile as if it had been computed.
#include "organ/TavrelOrganLayer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

using namespace tavreldaw::organ;

namespace organrest
{
constexpr double restRate = 48000.0;
constexpr int restBlock = 256;

std::unique_ptr<TavrelOrganLayer> makeLayer(int family, bool rests)
{
    auto layer = std::make_unique<TavrelOrganLayer>();
    layer->setRests(rests);
    TavrelOrganConfig c;
    c.sampleRate = restRate;
    c.maxBlock = restBlock;
    c.family = (std::uint8_t) family;
    EXPECT_TRUE(layer->prepare(c));
    return layer;
}

struct BlockResult
{
    float peak = 0.0f;
    int firstAudible = -1; // first sample above -80 dBFS
    bool resting = false;
};

BlockResult renderBlock(TavrelOrganLayer& l, const juce::MidiBuffer& midi = {})
{
    juce::AudioBuffer<float> out(2, restBlock), aux(2, restBlock);
    out.applyGain(0.0f);
    EXPECT_TRUE(l.process(out, midi, &aux));
    BlockResult r;
    for (int i = 0; i < restBlock; ++i)
        for (const auto* b : { &out, &aux })
            for (int ch = 0; ch < 2; ++ch)
            {
                const float x = std::abs(b->getSample(ch, i));
                r.peak = std::max(r.peak, x);
                if (x > 1.0e-4f && r.firstAudible < 0)
                    r.firstAudible = i;
            }
    r.resting = l.isResting();
    return r;
}

juce::MidiBuffer chord(bool on, int offset)
{
    juce::MidiBuffer m;
    for (int key : { 60, 64, 67 })
        m.addEvent(on ? juce::MidiMessage::noteOn(1, key, (juce::uint8) 100) : juce::MidiMessage::noteOff(1, key), offset);
    return m;
}

RotaryStatus rotaryOf(TavrelOrganLayer& l, int family)
{
    return family == 3 ? l.getHybridEngine().getActiveCore().getRotaryStatus() : l.getTonewheelEngine().getRotaryStatus();
}

double turnsBetween(double a, double b)
{
    double d = b - a;
    return d - std::round(d);
}

const char* const familyNames[] = { "tonewheel", "transistor", "pipe", "worship hybrid" };
} // namespace organrest

using namespace organrest;

// Per family: a chord, its release, then silence. The resting layer is
// compared block by block with a twin that computes every block; it must
// rest, give exact zeros while it does, and sound the next chord in the same
// block and at the same sample as the twin.
TEST(OrganRest, RestsInSilenceAndWakesAtOnce)
{
    for (int family = 0; family < 4; ++family)
    {
        SCOPED_TRACE(familyNames[family]);
        auto resting = makeLayer(family, true);
        auto full = makeLayer(family, false);
        auto both = [&](const juce::MidiBuffer& m) { return std::make_pair(renderBlock(*resting, m), renderBlock(*full, m)); };

        both(chord(true, 10));
        for (int b = 0; b < 40; ++b)
        {
            const auto [r, f] = both({});
            ASSERT_FALSE(r.resting) << "a key is held";
        }
        both(chord(false, 0));
        int restingBlocks = 0, firstRest = -1;
        const int silentBlocks = (int) (30.0 * restRate / restBlock);
        for (int b = 0; b < silentBlocks; ++b)
        {
            const auto [r, f] = both({});
            ASSERT_FALSE(f.resting);
            if (r.resting)
            {
                ASSERT_EQ(r.peak, 0.0f) << "block " << b;
                // The twin's dying tail may still wander about the rest's
                // threshold (-100 dBFS), never up to -80 dBFS.
                ASSERT_LT(f.peak, 1.0e-4f) << "resting while the twin still sounds, block " << b;
                firstRest = firstRest < 0 ? b : firstRest;
                ++restingBlocks;
            }
            else
                ASSERT_LT(firstRest, 0) << "woke without a cause, block " << b;
        }
        EXPECT_GT(restingBlocks, silentBlocks / 4) << "first rest at block " << firstRest;

        const int offset = 100;
        const auto [r, f] = both(chord(true, offset));
        EXPECT_FALSE(r.resting);
        EXPECT_GE(r.firstAudible, offset);
        EXPECT_NEAR(r.firstAudible, f.firstAudible, 2) << "the twin starts at " << f.firstAudible;
        EXPECT_GT(r.peak, 0.3f * f.peak);
    }
}

// The rotary keeps turning through the rest: after seconds of rest and a key,
// its rotors stand where the twin's computed turning put them, and that is
// where their speed takes them from where they stood when the rest began.
TEST(OrganRest, RotaryTurnsOnThroughTheRest)
{
    for (int family : { 0, 3 })
    {
        SCOPED_TRACE(familyNames[family]);
        auto resting = makeLayer(family, true);
        auto full = makeLayer(family, false);
        renderBlock(*resting, chord(true, 0));
        renderBlock(*full, chord(true, 0));
        for (int b = 0; b < (int) (4.0 * restRate / restBlock); ++b) // the rotors reach their speed
        {
            renderBlock(*resting);
            renderBlock(*full);
        }
        renderBlock(*resting, chord(false, 0));
        renderBlock(*full, chord(false, 0));
        int blocks = 0;
        while (!renderBlock(*resting).resting && blocks < 8000)
        {
            renderBlock(*full);
            ++blocks;
        }
        renderBlock(*full);
        ASSERT_TRUE(resting->isResting());
        const RotaryStatus start = rotaryOf(*full, family);
        ASSERT_GT(start.hornSpeed, 0.1f);
        ASSERT_EQ(start.hornSpeed, start.hornTarget) << "still gliding";

        const int restBlocks = (int) (7.3 * restRate / restBlock);
        for (int b = 0; b < restBlocks; ++b)
        {
            ASSERT_TRUE(renderBlock(*resting).resting);
            renderBlock(*full);
        }
        const RotaryStatus turnedAlone = rotaryOf(*resting, family), computed = rotaryOf(*full, family);
        const double samples = (double) restBlocks * restBlock;
        const double expectedHorn = start.hornPhase + samples * start.hornSpeed / restRate;
        const double expectedDrum = start.drumPhase + samples * start.drumSpeed / restRate;
        EXPECT_NEAR(turnsBetween(expectedHorn, turnedAlone.hornPhase), 0.0, 1.0e-6);
        EXPECT_NEAR(turnsBetween(expectedDrum, turnedAlone.drumPhase), 0.0, 1.0e-6);
        EXPECT_NEAR(turnsBetween(computed.hornPhase, turnedAlone.hornPhase), 0.0, 1.0e-4);
        EXPECT_NEAR(turnsBetween(computed.drumPhase, turnedAlone.drumPhase), 0.0, 1.0e-4);

        const auto woke = renderBlock(*resting, chord(true, 0));
        EXPECT_FALSE(woke.resting);
        EXPECT_GT(woke.peak, 1.0e-3f);
    }
}

// With its rest switched off the organ never rests.
TEST(OrganRest, NoRestWhenSwitchedOff)
{
    auto l = makeLayer(2, false);
    renderBlock(*l, chord(true, 0));
    renderBlock(*l, chord(false, 0));
    for (int b = 0; b < (int) (5.0 * restRate / restBlock); ++b)
        ASSERT_FALSE(renderBlock(*l).resting);
}
