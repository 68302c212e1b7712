// Keys struck inside a stretch, whose voices are made sample by sample where
// they start and then run by run: the engine in blocks of 128 samples must
// give, bit for bit, what it gives one sample at a time (where every stretch
// is a single sample, made entry by entry and voice by voice as the voices
// are defined), and leave every voice in the same state. The cases strike,
// let go and strike again keys at chosen samples of a stretch (at its first
// and last samples too), with a release so short that voices finish and start
// again within one stretch, a key struck again while it dies away, all notes
// off in the middle, a crowded block, and a long run of strikes and releases
// of a few keys that die away fast, or while the ranks they sound fall
// silent.
#include "organ/engine/PipeOrganEngine.h"
#include "support/FloatBits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct StrikeEvent
{
    int block, offset, division, key;
    int kind; // 1 on, 0 off, -1 all notes off
};

struct StrikesCase
{
    const char* name;
    float releaseMs; // 0: the ranks' own
    std::vector<StrikeEvent> events;
    bool crowded; // and 300 random strikes and releases in block 4
    bool dense = false; // and, in every block, a few random strikes and releases of five keys
    bool silenced = false; // and division 0's ranks turned off in block 2
};

constexpr int strikeBlocks = 60;
// Division 0's ranks, turned off, glide below the audible level at samples of
// their own from about block 100 on, while its keys are struck all the time.
constexpr int silencedBlocks = 140;

int blocksOf(const StrikesCase& c) { return c.silenced ? silencedBlocks : strikeBlocks; }

std::vector<StrikeEvent> eventsOf(const StrikesCase& c)
{
    // A chord held throughout, so that the stretches have entries of their own.
    std::vector<StrikeEvent> events = { { 0, 0, 0, 48, 1 }, { 0, 0, 0, 52, 1 }, { 0, 0, 0, 55, 1 },
                                        { 0, 3, 1, 43, 1 } };
    events.insert(events.end(), c.events.begin(), c.events.end());
    if (c.crowded)
    {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> key(50, 70), division(0, 1), on(0, 2);
        for (int i = 0; i < 300; ++i)
            events.push_back({ 4, i * 128 / 300, division(random), key(random), on(random) == 0 ? 0 : 1 });
    }
    if (c.silenced)
    {
        std::mt19937 random(13);
        std::uniform_int_distribution<int> key(60, 64), offset(0, 127), on(0, 2);
        for (int b = 95; b < silencedBlocks; ++b)
            for (int i = 0; i < 24; ++i)
                events.push_back({ b, offset(random), 0, key(random), on(random) == 0 ? 0 : 1 });
    }
    if (c.dense)
    {
        // Keys let go die away and finish at all sorts of samples, and are
        // often struck again in the stretch they finish in.
        std::mt19937 random(11);
        std::uniform_int_distribution<int> key(60, 64), offset(0, 127), on(0, 1);
        for (int b = 1; b < strikeBlocks; ++b)
            for (int i = 0; i < 6; ++i)
                events.push_back({ b, offset(random), 0, key(random), on(random) });
    }
    return events;
}

void send(PipeOrganEngine& e, const StrikeEvent& ev, std::uint32_t offset)
{
    if (ev.kind == 1)
        ASSERT_TRUE(e.noteOn(ev.division, ev.key, 90, offset));
    else if (ev.kind == 0)
        ASSERT_TRUE(e.noteOff(ev.division, ev.key, offset));
    else
        ASSERT_TRUE(e.allNotesOff(ev.division, offset));
}

// Left and right of every sample of every block.
std::vector<float> playStrikes(PipeOrganEngine& e, const StrikesCase& c, int samplesAtOnce)
{
    const std::vector<StrikeEvent> events = eventsOf(c);
    std::vector<float> out;
    std::vector<float> l(128), r(128);
    for (int b = 0; b < blocksOf(c); ++b)
        for (int start = 0; start < 128; start += samplesAtOnce)
        {
            if (c.silenced && b == 2 && start == 0)
                for (int rank = 0; rank < PipeOrganEngine::numRanks; ++rank)
                    e.setRankLevel(0, rank, 0.0f);
            for (const StrikeEvent& ev : events)
                if (ev.block == b && ev.offset >= start && ev.offset < start + samplesAtOnce)
                    send(e, ev, (std::uint32_t)(ev.offset - start));
            EXPECT_TRUE(e.process(l.data(), r.data(), (std::uint64_t) samplesAtOnce));
            for (int i = 0; i < samplesAtOnce; ++i)
            {
                out.push_back(l[(std::size_t) i]);
                out.push_back(r[(std::size_t) i]);
            }
        }
    return out;
}

using tavreltest::sameFloatBits;

// Field by field (the padding of a voice holds nothing).
bool sameVoice(const PipeVoice& a, const PipeVoice& b)
{
    return sameFloatBits(a.phase, b.phase) && sameFloatBits(a.celestePhase, b.celestePhase) && sameFloatBits(a.increment, b.increment)
           && sameFloatBits(a.celesteIncrement, b.celesteIncrement) && sameFloatBits(a.envelope, b.envelope)
           && sameFloatBits(a.attackBlend, b.attackBlend) && sameFloatBits(a.chiffEnvelope, b.chiffEnvelope)
           && sameFloatBits(a.wobble, b.wobble) && sameFloatBits(a.wobbleTarget, b.wobbleTarget)
           && sameFloatBits(a.chiffLow, b.chiffLow) && sameFloatBits(a.chiffBand, b.chiffBand) && a.random == b.random
           && a.active == b.active;
}

class PipeStrikesInsideStretch : public testing::TestWithParam<std::tuple<StrikesCase, int>>
{
};

void PrintTo(const StrikesCase& c, std::ostream* os) { *os << c.name; }

TEST_P(PipeStrikesInsideStretch, BlocksGiveWhatSingleSamplesGive)
{
    const StrikesCase& c = std::get<0>(GetParam());
    const int quality = std::get<1>(GetParam());
    PipeOrganConfig config;
    config.maximumBlock = 128;
    config.quality = (std::uint8_t) quality;
    // Every event at its own sample in the crowded blocks too: the test is of
    // strikes inside stretches, which a block past the flood count has none of.
    config.denseBlockEvents = 0;
    auto blocks = std::make_unique<PipeOrganEngine>();
    auto single = std::make_unique<PipeOrganEngine>();
    ASSERT_TRUE(blocks->prepare(config));
    ASSERT_TRUE(single->prepare(config));
    for (PipeOrganEngine* e : { blocks.get(), single.get() })
    {
        if (c.releaseMs > 0.0f)
            e->setAttackRelease(0.0f, c.releaseMs);
        e->setRankLevel(1, 4, 0.5f); // a fifth rank in division 1
    }
    // A block of 128 is made in stretches of up to 16 samples; one sample at
    // a time, every sample is a stretch of its own.
    const std::vector<float> a = playStrikes(*blocks, c, 128);
    const std::vector<float> b = playStrikes(*single, c, 1);
    ASSERT_EQ(a.size(), b.size());
    std::size_t differing = 0, first = a.size();
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0)
        {
            ++differing;
            first = std::min(first, i);
        }
    EXPECT_EQ(differing, 0u) << c.name << ": first at " << first;
    double energy = 0;
    for (float x : a)
        energy += (double) x * x;
    EXPECT_GT(energy, 1e-3) << c.name;
    for (int d = 0; d < PipeOrganEngine::numDivisions; ++d)
        for (int k = 0; k < 128; ++k)
        {
            EXPECT_EQ(blocks->activeRanksOf(d, k), single->activeRanksOf(d, k)) << c.name << " " << d << " " << k;
            EXPECT_EQ(blocks->triggerCountOf(d, k), single->triggerCountOf(d, k)) << c.name << " " << d << " " << k;
            for (int rank = 0; rank < PipeOrganEngine::numRanks; ++rank)
                EXPECT_TRUE(sameVoice(blocks->voiceOf(d, k, rank), single->voiceOf(d, k, rank)))
                    << c.name << " voice " << d << " " << k << " " << rank;
        }
}

// Stretches start at samples 0, 16, 32 ... of a block of 128.
const StrikesCase strikesCases[] = {
    { "heldToTheEnd", 0.0f, { { 2, 37, 0, 60, 1 } }, false },
    { "letGoInside", 0.0f, { { 2, 37, 0, 60, 1 }, { 2, 41, 0, 60, 0 } }, false },
    { "letGoAndStruckAgain", 0.0f, { { 2, 37, 0, 60, 1 }, { 2, 40, 0, 60, 0 }, { 2, 44, 0, 60, 1 } }, false },
    { "twoAtOneSample", 0.0f, { { 2, 37, 0, 60, 1 }, { 2, 37, 0, 64, 1 }, { 2, 38, 1, 67, 1 } }, false },
    { "lastSampleOfAStretch", 0.0f, { { 2, 47, 0, 60, 1 }, { 2, 46, 0, 62, 1 } }, false },
    { "firstSampleOfAStretch", 0.0f, { { 2, 32, 0, 60, 1 }, { 2, 33, 0, 62, 1 }, { 2, 34, 0, 62, 0 } }, false },
    { "finishesAndStartsAgain", 0.05f,
      { { 2, 33, 0, 60, 1 }, { 2, 36, 0, 60, 0 }, { 2, 42, 0, 60, 1 }, { 2, 34, 0, 62, 1 }, { 2, 35, 0, 62, 0 },
        { 2, 45, 0, 62, 1 }, { 2, 46, 0, 62, 0 } },
      false },
    { "struckAgainWhileDying", 0.0f,
      { { 2, 5, 0, 50, 1 }, { 2, 20, 0, 50, 0 }, { 3, 37, 0, 50, 1 }, { 3, 40, 0, 50, 0 }, { 3, 45, 0, 50, 1 } },
      false },
    { "struckAgainWhileDyingFast", 2.0f,
      { { 2, 5, 0, 50, 1 }, { 2, 20, 0, 50, 0 }, { 2, 61, 0, 50, 1 }, { 2, 66, 0, 50, 0 }, { 2, 75, 0, 50, 1 } },
      false },
    { "allNotesOffInside", 0.0f, { { 2, 37, 0, 60, 1 }, { 2, 41, 0, 0, -1 }, { 2, 44, 0, 62, 1 } }, false },
    { "crowded", 0.0f, {}, true },
    { "crowdedFastRelease", 0.3f, {}, true },
    { "denseFastRelease", 0.05f, {}, false, true },
    { "denseRelease", 1.0f, {}, false, true },
    { "ranksFallSilent", 0.0f, {}, false, false, true },
};

INSTANTIATE_TEST_SUITE_P(Cases, PipeStrikesInsideStretch,
                         testing::Combine(testing::ValuesIn(strikesCases), testing::Values(0, 1, 2)),
                         [](const testing::TestParamInfo<std::tuple<StrikesCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "Quality"
                                    + std::to_string(std::get<1>(info.param));
                         });
} // namespace
