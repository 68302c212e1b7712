// The transistor organ's output, bit for bit, over a dense performance: the
// divider's tick and the sum over keys run every sample, and making them
// cheaper must not change one sample. Nothing independent gives these exact
// bits, so the expected fingerprints were taken once from the engine as it
// was before its tick and key sum were reworked (same performance, same
// seed); a failure means the rework changed what is heard.
#include "organ/engine/TransistorOrganEngine.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct TransistorSetup
{
    const char* name;
    std::uint8_t profile;
    bool vibrato;
    int busThreshold; // 129: always per key; 1: always the footage buses; -1: both in turn
    bool everyTab;
    bool mono;
    double sampleRate;
    std::uint64_t expectedHash;
};

void PrintTo(const TransistorSetup& s, std::ostream* os)
{
    *os << s.name;
}

// Three seconds at 128 frames: a chord struck and held, a burst of 120 keys
// struck and released in one block (the key count crosses the footage-bus
// switch point both ways), 20 notes a second with releases at random
// offsets, keys at both ends of the keyboard (folded back into the divider's
// range), a tab pushed in and one drawn, the vibrato switched and the profile
// changed while keys sound, then everything released and the tails rendered.
tavreltest::OutputFingerprint playTransistor(const TransistorSetup& s)
{
    auto engine = std::make_unique<TransistorOrganEngine>();
    TransistorOrganConfig config;
    config.sampleRate = s.sampleRate;
    config.maximumBlock = 128;
    config.profile = s.profile;
    config.vibratoEnabled = s.vibrato;
    EXPECT_TRUE(engine->prepare(config));
    engine->setBusRenderingThreshold(s.busThreshold);
    if (s.everyTab)
        for (int t = 0; t < TransistorOrganEngine::numTabs; ++t)
            engine->setTab(t, 0.8f);
    std::mt19937 random(85);
    std::uniform_int_distribution<int> key(28, 100), velocity(40, 120), offset(0, 127);
    std::vector<float> left(128), right(128);
    tavreltest::OutputFingerprint f;
    const int blocks = 3 * 375;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 2)
            for (int k : { 48, 52, 55, 60, 64, 67 })
                engine->noteOn(k, 100, (std::uint32_t)(k % 7) * 11);
        if (b == 40)
            for (int i = 0; i < 120; ++i)
            {
                const int k = key(random);
                if (i % 3 == 2)
                    engine->noteOff(k, (std::uint32_t) i);
                else
                    engine->noteOn(k, velocity(random), (std::uint32_t) i);
            }
        if (b == 160)
            engine->allNotesOff(17);
        if (b > 60 && b < 800 && b % 19 == 0)
        {
            engine->noteOn(key(random), velocity(random), (std::uint32_t) offset(random));
            engine->noteOff(key(random), (std::uint32_t) offset(random));
        }
        if (b == 100)
            for (int k : { 0, 5, 17, 110, 121, 127 })
                engine->noteOn(k, 90, (std::uint32_t) k);
        if (b == 250)
            engine->setTab(3, 0.0f); // pushed in while keys sound
        if (b == 300)
            engine->setTab(0, 0.6f);
        if (b == 400)
            engine->setVibratoEnabled(!s.vibrato);
        if (b == 500)
            engine->setProfile((s.profile + 1) % 3, false);
        if (b == 550)
            engine->setVibratoDepth(0.3f);
        if (b == 600)
            engine->setVibratoEnabled(s.vibrato);
        if (s.busThreshold < 0)
        {
            // The two paths in turn, and once the keys' envelopes moving to
            // another settled level (a new attack) while the buses are unused.
            if (b % 50 == 0)
                engine->setBusRenderingThreshold((b / 50) % 2 == 0 ? 1 : 129);
            if (b == 812)
                engine->setBusRenderingThreshold(129);
            if (b == 815)
                engine->setAttackRelease(0.02f, 1.45f);
            if (b == 830)
                engine->setBusRenderingThreshold(1);
        }
        if (b == 850)
            engine->allNotesOff(64);
        EXPECT_TRUE(engine->process(left.data(), s.mono ? nullptr : right.data(), 128));
        f.add(left.data(), 128);
        if (!s.mono)
            f.add(right.data(), 128);
    }
    return f;
}

class TransistorOrganSameOutput : public testing::TestWithParam<TransistorSetup>
{};

TEST_P(TransistorOrganSameOutput, DensePlayingGivesTheSameBits)
{
    const TransistorSetup& s = GetParam();
    const tavreltest::OutputFingerprint f = playTransistor(s);
    // Sound, and not a hash of silence.
    EXPECT_GT(f.rms(), 0.01) << s.name;
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(
    Setups, TransistorOrganSameOutput,
    testing::Values(
        TransistorSetup { "perKeyVibratoOff", 0, false, 129, false, false, 48000.0, 0x9eae0158d113cca9ull },
        TransistorSetup { "perKeyVibratoOnEveryTab", 1, true, 129, true, false, 48000.0, 0x56e62540ad03cf4full },
        TransistorSetup { "busesVibratoOn", 2, true, 1, false, false, 48000.0, 0x0e8353e62e60b7b0ull },
        TransistorSetup { "busesVibratoOffEveryTabMono", 0, false, 1, true, true, 48000.0, 0x528113d934f810d3ull },
        TransistorSetup { "switchingVibratoOnEveryTab", 0, true, TransistorOrganEngine::busRenderingFrom, true, false,
                          48000.0, 0xe768f5317992a265ull },
        TransistorSetup { "switchingVibratoOff96k", 1, false, TransistorOrganEngine::busRenderingFrom, false, false,
                          96000.0, 0xd02dd74f407ecb35ull },
        TransistorSetup { "pathsInTurnVibratoOff", 0, false, -1, false, false, 48000.0, 0xb31c9ec119f63aeeull }),
    [](const testing::TestParamInfo<TransistorSetup>& info) { return std::string(info.param.name); });

// The keys' clicks left alone once every one has died away since the last
// key event, against the same keys with every click stepped each sample, bit
// for bit in every block: keys struck at both velocity ends (and a raw byte
// above them, the loudest click an event can start), held past the clicks,
// released (their own clicks), struck again while the rest holds, keys
// retiring and joining across groups of eight, and a release of everything,
// at the lowest and highest sample rates and both rendering paths. The run
// must also rest for a good part of it.
TEST(TransistorOrganQuietClicks, ClicksLeftAloneAtRestGiveTheSameBits)
{
    struct Setup
    {
        double sampleRate;
        int busThreshold;
        std::uint64_t block;
    };
    const Setup setups[] = { { 48000.0, 129, 128 }, { 48000.0, 1, 128 }, { 32000.0, 48, 64 },
                             { 96000.0, 48, 128 }, { 384000.0, 129, 512 }, { 44100.0, 1, 1 } };
    for (const Setup& s : setups)
    {
        auto skipping = std::make_unique<TransistorOrganEngine>(), stepping = std::make_unique<TransistorOrganEngine>();
        for (TransistorOrganEngine* e : { skipping.get(), stepping.get() })
        {
            TransistorOrganConfig config;
            config.sampleRate = s.sampleRate;
            config.maximumBlock = s.block;
            ASSERT_TRUE(e->prepare(config));
            e->setBusRenderingThreshold(s.busThreshold);
        }
        stepping->setQuietClicksSkipped(false);
        std::mt19937 random(31);
        std::uniform_int_distribution<int> key(30, 100), pick(0, 15);
        std::vector<float> l1(s.block), r1(s.block), l2(s.block), r2(s.block);
        // A second of performance whatever the rate: events every 40 ms or so,
        // with quiet stretches of 70 ms and more between some of them.
        const std::uint64_t blocks = (std::uint64_t) (1.6 * s.sampleRate) / s.block;
        const std::uint64_t every = std::max<std::uint64_t>(1, (std::uint64_t) (0.04 * s.sampleRate) / s.block);
        std::uint64_t rested = 0;
        for (std::uint64_t b = 0; b < blocks; ++b)
        {
            if (b % every == 0 && (b / every) % 3 != 2)
            {
                const std::uint32_t at = (std::uint32_t) (b * 7 % s.block);
                const int event = pick(random), k = key(random);
                for (TransistorOrganEngine* e : { skipping.get(), stepping.get() })
                {
                    if (event < 6)
                        e->noteOn(k, event < 3 ? 1 : 127, at);
                    else if (event < 8)
                    {
                        OrganEngineEvent raw;
                        raw.kind = OrganEngineEvent::noteOn;
                        raw.key = (std::uint8_t) k;
                        raw.value = 255;
                        raw.offset = at;
                        e->queueEvent(raw);
                    }
                    else if (event < 14)
                        e->noteOff(k, at);
                    else if (event == 14)
                        for (int n = 40; n < 52; ++n) // a cluster across groups
                            e->noteOn(n, 90, at);
                    else
                        e->allNotesOff(at);
                }
            }
            ASSERT_TRUE(skipping->process(l1.data(), r1.data(), s.block));
            ASSERT_TRUE(stepping->process(l2.data(), r2.data(), s.block));
            ASSERT_EQ(std::memcmp(l1.data(), l2.data(), s.block * sizeof(float)), 0) << s.sampleRate << " block " << b;
            ASSERT_EQ(std::memcmp(r1.data(), r2.data(), s.block * sizeof(float)), 0) << s.sampleRate << " block " << b;
            EXPECT_FALSE(stepping->clicksAtRest());
            if (skipping->clicksAtRest() && skipping->getActiveKeyCount() > 0)
                ++rested;
        }
        EXPECT_GT(rested, blocks / 10) << s.sampleRate;
    }
}

// Keys an octave apart folding back onto one tone of a footage bus, four and
// five at a time at both ends of the keyboard, struck in scrambled order at
// staggered offsets and released and struck again while their envelopes
// still move, so a tone's sum of differing envelopes depends on the order it
// is taken in. The expected fingerprint was taken once from the engine as it
// was before its footage buses read the envelopes by key (same performance,
// same seed).
TEST(TransistorOrganFoldedSameOutput, OctavesFoldingOntoOneToneGiveTheSameBits)
{
    auto engine = std::make_unique<TransistorOrganEngine>();
    TransistorOrganConfig config;
    ASSERT_TRUE(engine->prepare(config));
    engine->setBusRenderingThreshold(1);
    for (int t = 0; t < TransistorOrganEngine::numTabs; ++t)
        engine->setTab(t, 0.9f);
    engine->setAttackRelease(4.0f, 9.0f); // slow enough for the envelopes to differ for long
    const int high[] = { 108, 84, 120, 72, 96, 121, 85, 109, 97, 73 };
    const int low[] = { 24, 0, 36, 12, 47, 11, 35, 23, 5, 41 };
    std::mt19937 random(2212);
    std::uniform_int_distribution<int> pick(0, 9), velocity(30, 127), offset(0, 127);
    std::vector<float> left(128), right(128);
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 900; ++b)
    {
        if (b < 10)
        {
            engine->noteOn(high[b], 100, (std::uint32_t) (b * 13));
            engine->noteOn(low[b], 100, (std::uint32_t) (b * 11));
        }
        if (b >= 10 && b < 800 && b % 3 == 0)
        {
            const int* keys = (b / 3) % 2 == 0 ? high : low;
            engine->noteOff(keys[pick(random)], (std::uint32_t) offset(random));
            engine->noteOn(keys[pick(random)], velocity(random), (std::uint32_t) offset(random));
        }
        if (b == 820)
            engine->allNotesOff(40);
        ASSERT_TRUE(engine->process(left.data(), right.data(), 128));
        f.add(left.data(), 128);
        f.add(right.data(), 128);
    }
    EXPECT_GT(f.rms(), 0.01);
    EXPECT_EQ(f.hash, 0xf92cfb4364db69acull) << f.describe();
}

// The tone generator alone, every tone listed: its square, pulse and saw
// outputs and phases over factors that stay, glide, jump, leave the clamp
// range or are not finite, with the active list changing on the way.
TEST(TransistorToneGeneratorSameOutput, TonesOverChangingFactorsGiveTheSameBits)
{
    TransistorToneGenerator g;
    ASSERT_TRUE(g.prepare(44100.0, 77));
    tavreltest::OutputFingerprint f;
    std::uint64_t phases = 0;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < 20000; ++i)
    {
        if (i == 0)
            g.setActiveTones(~0ull, ~0u);
        if (i == 9000)
            g.setActiveTones(0x00f0f0f0f0f0f0f0ull, 0x0f0f0u); // some tones keep their last outputs
        if (i == 14000)
            g.setActiveTones(~0ull, 0xffffffffu);
        double factor = 1.0;
        if (i >= 2000 && i < 8000)
            factor = 1.0 + 0.004 * std::sin(i * 0.001); // a vibrato-like glide
        else if (i >= 8000 && i < 10000)
            factor = (i / 50) % 2 == 0 ? 1.01 : 0.99; // jumps, each held for 50 samples
        else if (i >= 10000 && i < 12000)
            factor = (i % 4 == 0)   ? nan
                     : (i % 4 == 1) ? 0.5
                     : (i % 4 == 2) ? 2.0
                                    : std::numeric_limits<double>::infinity();
        else if (i >= 12000 && i < 13000)
            factor = 0.97 + 0.06 * (i - 12000) / 1000.0;
        g.tick(factor);
        f.add(g.squareOutputs(), TransistorToneGenerator::numTones);
        f.add(g.pulseOutputs(), TransistorToneGenerator::numTones);
        f.add(g.sawOutputs(), TransistorToneGenerator::numTones);
        for (int k = 0; k < 12; ++k)
            phases = phases * 0x100000001b3ull + g.phaseOf(k);
    }
    EXPECT_GT(f.rms(), 0.1);
    EXPECT_EQ(f.hash, 0xf2a241a597cdc4caull) << f.describe();
    EXPECT_EQ(phases, 0xb77ecec6fd8a5911ull) << "phases 0x" << std::hex << phases;
}
} // namespace

namespace
{
// The tone generator with octaves listed alone, their neighbours silent:
// first one octave here and there, then the lowest and the highest, then
// every other one, over a glide of the factor. The unlisted tones keep the
// outputs they last had. The expected fingerprint was taken once from the
// generator as it was before its octaves were rendered two at a time (same
// seed, same factors).
TEST(TransistorToneGeneratorSameOutput, OctavesListedAloneGiveTheSameBits)
{
    TransistorToneGenerator g;
    ASSERT_TRUE(g.prepare(48000.0, 4242));
    tavreltest::OutputFingerprint f;
    const auto octaveMask = [](int o, std::uint64_t& low, std::uint32_t& high) {
        for (int j = o * 12; j < o * 12 + 12; ++j)
        {
            if (j < 64)
                low |= 1ull << j;
            else
                high |= 1u << (j - 64);
        }
    };
    for (int i = 0; i < 9000; ++i)
    {
        if (i == 0 || i == 3000 || i == 6000)
        {
            std::uint64_t low = 0;
            std::uint32_t high = 0;
            if (i == 0)
            {
                octaveMask(1, low, high);
                octaveMask(4, low, high);
                high |= 1u << (6 * 12 + 5 - 64); // one tone of octave 6
            }
            else if (i == 3000)
            {
                octaveMask(0, low, high);
                octaveMask(7, low, high);
            }
            else
                for (int o = 1; o < 8; o += 2)
                    octaveMask(o, low, high);
            g.setActiveTones(low, high);
        }
        const double factor = i < 1500 ? 1.0 : 1.0 + 0.012 * std::sin(i * 0.0023);
        g.tick(factor);
        f.add(g.squareOutputs(), TransistorToneGenerator::numTones);
        f.add(g.pulseOutputs(), TransistorToneGenerator::numTones);
        f.add(g.sawOutputs(), TransistorToneGenerator::numTones);
    }
    EXPECT_GT(f.rms(), 0.1);
    EXPECT_EQ(f.hash, 0xcab50a883a29d216ull) << f.describe();
}
} // namespace
