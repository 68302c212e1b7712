// The pipe organ's output, bit for bit, over a dense performance: the voice
// loop is where a full keyboard under the pedal spends its time, and making it
// cheaper must not change one sample. Nothing independent gives these exact
// bits, so the expected fingerprints were taken once from the engine as it
// was before its voice loop was reworked (same performance, same seed); a
// failure means the rework changed what is heard.
// The crowd's fingerprint was taken the same way, from the engine as it was
// before its voices were rendered over stretches of samples.
#include "organ/engine/PipeOrganEngine.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <ostream>
#include <random>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
using Fingerprint = tavreltest::OutputFingerprint;

struct PipeSetup
{
    const char* name;
    std::uint8_t quality;
    bool everyRank; // every rank of divisions 0 and 1 out, tremulant, coupler 0 -> 1
    bool mono;
    std::uint64_t expectedHash;
};

// Three seconds at 128 frames: a chord struck and held, a burst of 120 keys
// struck and released in one block (many keys in their attack at once), 20
// notes a second with releases at random offsets, pedal-division notes, then
// everything released and the tails rendered.
Fingerprint play(const PipeSetup& s)
{
    auto engine = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = s.quality;
    // Every event at its own sample even in the crowded blocks below, as
    // when the fingerprints were taken (past 64 events a block would
    // otherwise strike at the starts of its runs of 16).
    config.denseBlockEvents = 0;
    EXPECT_TRUE(engine->prepare(config));
    if (s.everyRank)
    {
        for (int d = 0; d < 2; ++d)
            for (int r = 0; r < PipeOrganEngine::numRanks; ++r)
                engine->setRankLevel(d, r, 0.7f);
        engine->setTremulant(0, true, 0.5f, 6.0f);
        engine->setCoupler(0, 1, true);
    }
    std::mt19937 random(85);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, 127);
    std::vector<float> left(128), right(128);
    Fingerprint f;
    const int blocks = 3 * 375;
    for (int b = 0; b < blocks; ++b)
    {
        if (b == 2)
            for (int k : { 48, 52, 55, 60, 64, 67 })
                engine->noteOn(0, k, 100, (std::uint32_t) (k % 7) * 11);
        if (b == 40)
            for (int i = 0; i < 120; ++i)
            {
                const int k = key(random);
                if (i % 3 == 2)
                    engine->noteOff(i % 2, k, (std::uint32_t) i);
                else
                    engine->noteOn(i % 2, k, velocity(random), (std::uint32_t) i);
            }
        if (b > 60 && b < 700 && b % 19 == 0)
        {
            engine->noteOn(b % 2, key(random), velocity(random), (std::uint32_t) offset(random));
            engine->noteOff(b % 2, key(random), (std::uint32_t) offset(random));
        }
        if (b == 100)
            engine->noteOn(2, 36, 90, 5);
        if (b == 300)
            engine->noteOff(2, 36, 70);
        if (b == 500)
            engine->setRankLevel(0, 7, 0.5f); // a rank drawn while keys sound
        if (b == 760)
            for (int d = 0; d < 3; ++d)
                engine->allNotesOff(d, 64);
        EXPECT_TRUE(engine->process(left.data(), s.mono ? nullptr : right.data(), 128));
        f.add(left.data(), 128);
        if (!s.mono)
            f.add(right.data(), 128);
    }
    return f;
}

// Two seconds of a crowd in Standard: 80 keys of division 0 coupled to both
// other divisions (240 entries, far above the 96 at which Standard stops
// rendering the celeste), released one at a time at random offsets so that
// the count falls through 96 while the tails fade (short releases), with the
// crescendo swept up and back, a rank drawn and the swell moved meanwhile,
// then everything released.
Fingerprint playCrowd()
{
    auto engine = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = 1;
    // Every event at its own sample even in the crowded blocks below, as
    // when the fingerprints were taken (past 64 events a block would
    // otherwise strike at the starts of its runs of 16).
    config.denseBlockEvents = 0;
    EXPECT_TRUE(engine->prepare(config));
    engine->setCoupler(0, 1, true);
    engine->setCoupler(0, 2, true);
    engine->setAttackRelease(0.0f, 25.0f); // tails short enough to end within the test
    std::mt19937 random(31);
    std::uniform_int_distribution<int> key(24, 103), offset(0, 127);
    std::vector<float> left(128), right(128);
    Fingerprint f;
    for (int b = 0; b < 750; ++b)
    {
        if (b == 1)
            for (int k = 24; k < 104; ++k)
                engine->noteOn(0, k, 90, (std::uint32_t) (k * 5) % 128);
        if (b >= 60 && b < 420 && b % 4 == 0)
            engine->noteOff(0, key(random), (std::uint32_t) offset(random));
        if (b == 120)
            engine->setCrescendo(0.9f); // ranks come in one after another, within blocks
        if (b == 160)
            engine->setCrescendo(0.0f);
        if (b == 200)
            engine->setRankLevel(1, 4, 0.6f);
        if (b == 250)
            engine->setSwell(1, 0.3f);
        if (b == 450)
            engine->allNotesOff(0, 17);
        EXPECT_TRUE(engine->process(left.data(), right.data(), 128));
        f.add(left.data(), 128);
        f.add(right.data(), 128);
    }
    return f;
}

TEST(PipeOrganSameOutputCrowd, ACrowdFallingThroughTheCelesteLimitGivesTheSameBits)
{
    const Fingerprint f = playCrowd();
    EXPECT_GT(f.rms(), 0.01);
    EXPECT_EQ(f.hash, 0x163e7da8d34bdb17ull) << f.describe();
}

// A key struck again just after its released voices died away, in the same
// run of 16 samples: its voices start anew there, which a stretch rendered
// voice after voice cannot do past its first sample. Played in blocks of 128
// and again one sample at a time (where every sample is a stretch of its
// own), the two must give the same bits. The moments at which the voices die
// are found first by a third engine playing the strikes and releases alone.
struct TimedNote
{
    std::uint64_t at;
    int key;
    bool on;
};

Fingerprint playTimed(const std::vector<TimedNote>& notes, std::uint64_t samples, std::uint64_t block)
{
    auto engine = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    EXPECT_TRUE(engine->prepare(config));
    engine->setAttackRelease(0.0f, 20.0f);
    std::vector<float> left(samples), right(samples);
    std::size_t next = 0;
    for (std::uint64_t start = 0; start < samples; start += block)
    {
        for (; next < notes.size() && notes[next].at < start + block; ++next)
        {
            const auto offset = (std::uint32_t) (notes[next].at - start);
            if (notes[next].on)
                engine->noteOn(0, notes[next].key, 100, offset);
            else
                engine->noteOff(0, notes[next].key, offset);
        }
        EXPECT_TRUE(engine->process(left.data() + start, right.data() + start, block));
    }
    Fingerprint f;
    f.add(left.data(), samples);
    f.add(right.data(), samples);
    return f;
}

TEST(PipeOrganSameOutputRestrike, AKeyStruckJustAfterItsVoicesDiedSoundsAsSampleBySample)
{
    const std::uint64_t samples = 128 * 300;
    std::vector<TimedNote> notes;
    for (int k = 48; k < 72; ++k)
    {
        notes.push_back({ 200u + (std::uint64_t) (k * 5 % 128), k, true });
        notes.push_back({ 4800u + (std::uint64_t) (k * 37), k, false });
    }
    const auto byTime = [](const TimedNote& a, const TimedNote& b) { return a.at < b.at; };
    std::stable_sort(notes.begin(), notes.end(), byTime);

    // The sample at which each key's voices have all died away.
    auto probe = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    ASSERT_TRUE(probe->prepare(config));
    probe->setAttackRelease(0.0f, 20.0f);
    std::vector<std::uint64_t> died(128, 0);
    std::vector<bool> sounded(128, false);
    float l = 0, r = 0;
    std::size_t next = 0;
    for (std::uint64_t j = 0; j < samples; ++j)
    {
        for (; next < notes.size() && notes[next].at == j; ++next)
            notes[next].on ? probe->noteOn(0, notes[next].key, 100, 0) : probe->noteOff(0, notes[next].key, 0);
        ASSERT_TRUE(probe->process(&l, &r, 1));
        for (int k = 48; k < 72; ++k)
        {
            const bool now = probe->activeRanksOf(0, k) != 0;
            if (sounded[(std::size_t) k] && !now && died[(std::size_t) k] == 0)
                died[(std::size_t) k] = j;
            sounded[(std::size_t) k] = now;
        }
    }
    // Each key struck again at the next sample where that lies in the same run of 16.
    int restruck = 0;
    for (int k = 48; k < 72; ++k)
    {
        const std::uint64_t at = died[(std::size_t) k] + 1;
        if (died[(std::size_t) k] != 0 && (at & 15) != 0 && at + 2000 < samples)
        {
            notes.push_back({ at, k, true });
            notes.push_back({ at + 1500, k, false });
            ++restruck;
        }
    }
    EXPECT_GT(restruck, 10);
    std::stable_sort(notes.begin(), notes.end(), byTime);

    const Fingerprint blocks = playTimed(notes, samples, 128);
    const Fingerprint single = playTimed(notes, samples, 1);
    EXPECT_GT(blocks.rms(), 0.01);
    EXPECT_EQ(blocks.hash, single.hash) << blocks.describe() << " / " << single.describe();
}

void PrintTo(const PipeSetup& s, std::ostream* os) { *os << s.name; }

class PipeOrganSameOutput : public testing::TestWithParam<PipeSetup>
{
};

TEST_P(PipeOrganSameOutput, DensePlayingGivesTheSameBits)
{
    const PipeSetup& s = GetParam();
    const Fingerprint f = play(s);
    // Sound, and not a hash of silence.
    EXPECT_GT(f.rms(), 0.01) << s.name;
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(Setups, PipeOrganSameOutput,
                         testing::Values(PipeSetup { "standard", 1, false, false, 0xae0dbf529bd07638ull },
                                         PipeSetup { "eco", 0, false, false, 0xa1e3b4c1024aaeb8ull },
                                         PipeSetup { "ultraEveryRank", 2, true, false, 0x8b6375b3202f6fbdull },
                                         PipeSetup { "standardEveryRankMono", 1, true, true, 0x72af61a0381cf772ull }),
                         [](const testing::TestParamInfo<PipeSetup>& info) { return std::string(info.param.name); });
} // namespace
