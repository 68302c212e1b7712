// The pipe organ's output, bit for bit, where one block is crowded with
// strikes: 750 notes in 128 samples (about six at every sample), most of them
// of keys that sound in no entry yet, and keys struck, released and struck
// again within a few samples; later a block in which the entries climb
// through the 96 at which Standard stops rendering the celeste. The expected
// fingerprints were taken once from the engine as it was before its stretches
// ran on through such strikes (same performance, same seed); a failure means
// the change altered what is heard.
#include "organ/engine/PipeOrganEngine.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct PipeBurstSetup
{
    const char* name;
    std::uint8_t quality;
    bool coupled; // division 1 coupled to division 2: its strikes also strike the pedal
    bool mono;
    std::uint64_t expectedHash;
};

// Two and a half seconds at 128 frames: 20 notes a second in all three
// divisions, the crowded block, the three blocks after it with a few more
// strikes, releases at random offsets, everything released, a climb of 110
// distinct keys through one block, everything released again and the tails.
tavreltest::OutputFingerprint playPipeBurst(const PipeBurstSetup& s)
{
    auto engine = std::make_unique<PipeOrganEngine>();
    PipeOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = s.quality;
    // Every event at its own sample even in the crowded block (which would
    // otherwise strike at the starts of its runs of 16): the fingerprints
    // are of that form, which blocks a little less crowded still take.
    config.denseBlockEvents = 0;
    EXPECT_TRUE(engine->prepare(config));
    if (s.coupled)
        engine->setCoupler(1, 2, true);
    engine->setRankLevel(2, 1, 0.4f); // a fourth pedal rank
    std::mt19937 random(95);
    std::uniform_int_distribution<int> key(36, 96), velocity(30, 127), offset(0, 127), division(0, 2);
    std::vector<float> left(128), right(128);
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 940; ++b)
    {
        if (b < 240 && b % 19 == 0)
        {
            engine->noteOn(division(random), key(random), velocity(random), (std::uint32_t) offset(random));
            engine->noteOff(division(random), key(random), (std::uint32_t) offset(random));
        }
        if (b == 240)
            for (int i = 0; i < 750; ++i)
            {
                const auto at = (std::uint32_t) (i * 128 / 750);
                const int d = division(random), k = key(random);
                if (i % 2 == 0)
                    engine->noteOn(d, k, velocity(random), at);
                else
                    engine->noteOff(d, k, at);
            }
        if (b > 240 && b < 244)
            for (int i = 0; i < 24; ++i)
                engine->noteOn(division(random), key(random), velocity(random), (std::uint32_t) offset(random));
        if (b > 244 && b < 400 && b % 3 == 0)
            engine->noteOff(division(random), key(random), (std::uint32_t) offset(random));
        if (b == 420)
            for (int d = 0; d < 3; ++d)
                engine->allNotesOff(d, (std::uint32_t) (d * 40));
        if (b == 700)
            for (int i = 0; i < 110; ++i)
                engine->noteOn(i % 2, 24 + i % 55 + (i % 2) * 20, 100, (std::uint32_t) i);
        if (b == 760)
            for (int d = 0; d < 3; ++d)
                engine->allNotesOff(d, 3);
        EXPECT_TRUE(engine->process(left.data(), s.mono ? nullptr : right.data(), 128));
        f.add(left.data(), 128);
        if (!s.mono)
            f.add(right.data(), 128);
    }
    return f;
}

void PrintTo(const PipeBurstSetup& s, std::ostream* os) { *os << s.name; }

class PipeOrganBurstSameOutput : public testing::TestWithParam<PipeBurstSetup>
{
};

TEST_P(PipeOrganBurstSameOutput, ACrowdedBlockGivesTheSameBits)
{
    const PipeBurstSetup& s = GetParam();
    const tavreltest::OutputFingerprint f = playPipeBurst(s);
    EXPECT_GT(f.rms(), 0.01) << s.name;
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(Setups, PipeOrganBurstSameOutput,
                         testing::Values(PipeBurstSetup { "standard", 1, false, false, 0x7c4fd1fb5836808bull },
                                         PipeBurstSetup { "eco", 0, false, false, 0xa69bb2f7f89c3b20ull },
                                         PipeBurstSetup { "ultra", 2, false, false, 0x24a4768da16e1843ull },
                                         PipeBurstSetup { "standardCoupledMono", 1, true, true, 0xa87b11248ab53624ull }),
                         [](const testing::TestParamInfo<PipeBurstSetup>& info) { return std::string(info.param.name); });
} // namespace
