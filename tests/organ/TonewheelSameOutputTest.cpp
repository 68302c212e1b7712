// The tonewheel organ's output, bit for bit, over a burst of keys: after a
// burst every key's contacts are closing or opening and bouncing, which is
// where the organ spends its time, and the contacts' clamp written without
// library calls must not change one sample. Nothing independent gives these
// exact bits, so the expected fingerprints were taken once from the engine as
// it was before that change (same performance, same seed). The factory
// registration leaves the upper drawbars in, whose terms then add nothing
// in any order; with every drawbar out each contact and each wheel counts,
// and that setup's fingerprint was taken from the engine before its key
// contacts and voice sum were stepped four lanes at a time. The setup with a
// channel's slow attack and long release (changed while keys still open)
// was taken from the engine before the contacts of keys partly home were
// stepped apart from the rest: there a released key's contacts travel for
// seconds.
#include "organ/engine/TonewheelOrganEngine.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct TonewheelSetup
{
    const char* name;
    std::uint8_t quality;
    bool mono;
    std::uint64_t expectedHash;
    bool everyDrawbar = false; // every drawbar of both manuals and the pedal all the way out
    // Contact attack and release in ms (0: the configured ones), and the
    // release set at block 330, while the keys the pedal let go still open.
    float attackMs = 0, releaseMs = 0, laterReleaseMs = 0;
};

void PrintTo(const TonewheelSetup& s, std::ostream* os) { *os << s.name; }

// One and a half seconds at 128 frames: a chord, the sustain pedal down, a
// burst of 150 keys struck and released in one block on both manuals, keys
// at 20 a second, the pedal up, and the release.
tavreltest::OutputFingerprint play(const TonewheelSetup& s)
{
    auto engine = std::make_unique<TonewheelOrganEngine>();
    TonewheelOrganConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = s.quality;
    EXPECT_TRUE(engine->prepare(config));
    if (s.everyDrawbar)
        for (std::uint16_t i = 4; i <= 23; ++i)
            engine->getParameters().set(i, 8);
    engine->getParameters().set(64, s.attackMs);
    engine->getParameters().set(65, s.releaseMs);
    std::mt19937 random(85);
    std::uniform_int_distribution<int> key(36, 96), velocity(40, 120), offset(0, 127);
    std::vector<float> left(128), right(128);
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 560; ++b)
    {
        if (b == 2)
            for (int k : { 48, 52, 55, 60 })
                engine->noteOn(0, k, 100, (std::uint32_t) (k % 5) * 13);
        if (b == 10)
            engine->setSustain(0, true, 3);
        if (b == 20)
            for (int i = 0; i < 150; ++i)
            {
                const int k = key(random);
                if (i % 3 == 2)
                    engine->noteOff(i % 2, k, (std::uint32_t) (i * 128 / 150));
                else
                    engine->noteOn(i % 2, k, velocity(random), (std::uint32_t) (i * 128 / 150));
            }
        if (b > 30 && b < 400 && b % 19 == 0)
        {
            engine->noteOn(b % 2, key(random), velocity(random), (std::uint32_t) offset(random));
            engine->noteOff(b % 2, key(random), (std::uint32_t) offset(random));
        }
        if (b == 200)
            engine->noteOn(2, 36, 90, 7);
        if (b == 300)
            engine->setSustain(0, false, 50);
        if (b == 330 && s.laterReleaseMs > 0)
            engine->getParameters().set(65, s.laterReleaseMs);
        if (b == 420)
            for (int m = 0; m < 3; ++m)
                engine->allNotesOff(m, 64);
        EXPECT_TRUE(engine->process({ left.data(), s.mono ? nullptr : right.data(), 128 }));
        f.add(left.data(), 128);
        if (!s.mono)
            f.add(right.data(), 128);
    }
    return f;
}

class TonewheelSameOutput : public testing::TestWithParam<TonewheelSetup>
{
};

TEST_P(TonewheelSameOutput, ABurstOfKeysGivesTheSameBits)
{
    const TonewheelSetup& s = GetParam();
    const auto f = play(s);
    EXPECT_GT(f.rms(), 0.01) << s.name; // sound, not a hash of silence
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(Setups, TonewheelSameOutput,
                         testing::Values(TonewheelSetup { "standard", 1, false, 0x4ef3b756286f64c3ull },
                                         TonewheelSetup { "economy", 0, false, 0x145c512586a7acbbull },
                                         TonewheelSetup { "highestMono", 2, true, 0xbd238feca8a270c1ull },
                                         TonewheelSetup { "everyDrawbar", 1, false, 0x29a60dc7214d31c4ull, true },
                                         TonewheelSetup { "longRelease", 1, false, 0xfd6ad4273285ba12ull, true, 3.0f, 550.0f, 140.0f }),
                         [](const testing::TestParamInfo<TonewheelSetup>& info) { return std::string(info.param.name); });
} // namespace
