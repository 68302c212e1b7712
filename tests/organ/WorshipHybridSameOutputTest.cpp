// The worship hybrid's output and its layer synthesizer's, bit for bit, over a
// dense performance: chords, the sustain pedal, a burst of many keys in one
// block (more than the voices, so voices are stolen, and for the synthesizer
// alone more than its queue holds), keys at 20 a second, expression and
// intensity moving, releases and their tails. The layer synthesizer is where
// the hybrid spends much of its time, and making it cheaper must not change
// one sample. Nothing independent gives these exact bits, so the expected
// fingerprints were taken once from the engine as it was before that work
// (same performance, same seeds).
#include "organ/engine/WorshipHybridEngine.h"
#include "organ/engine/WorshipLayerSynth.h"
#include "support/OutputFingerprint.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <random>
#include <string>
#include <utility>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct HybridSetup
{
    const char* name;
    std::uint8_t quality;
    float intensity;
    std::uint64_t expectedHash;
};

void PrintTo(const HybridSetup& s, std::ostream* os) { *os << s.name; }

// Two seconds at 128 frames: a chord, the pedal down, a burst of 150 keys
// struck and released in one block on both manuals, keys at 20 a second,
// expression and intensity moving, the pedal up, every note off and the tails.
tavreltest::OutputFingerprint playHybrid(const HybridSetup& s)
{
    auto engine = std::make_unique<WorshipHybridEngine>();
    WorshipHybridConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = s.quality;
    EXPECT_TRUE(engine->prepare(config));
    engine->setIntensity(s.intensity);
    std::mt19937 random(61);
    std::uniform_int_distribution<int> key(36, 96), velocity(30, 127), offset(0, 127);
    std::vector<float> left(128), right(128), spaceLeft(128), spaceRight(128);
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 750; ++b)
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
        if (b > 30 && b < 450 && b % 3 == 0)
        {
            engine->noteOn(b % 2, key(random), velocity(random), (std::uint32_t) offset(random));
            engine->noteOff(b % 2, key(random), (std::uint32_t) offset(random));
        }
        if (b > 60 && b < 200 && b % 7 == 0)
            engine->setExpression((b * 5) % 128, (std::uint32_t) offset(random));
        if (b == 150)
            engine->setIntensity(1.0f);
        if (b == 250)
            engine->setSustain(0, false, 50);
        if (b == 320)
            engine->setIntensity(0.1f);
        if (b == 460)
            engine->allNotesOffAllManuals(64);
        EXPECT_TRUE(engine->process({ left.data(), right.data(), spaceLeft.data(), spaceRight.data(), 128 }));
        f.add(left.data(), 128);
        f.add(right.data(), 128);
        f.add(spaceLeft.data(), 128);
        f.add(spaceRight.data(), 128);
    }
    return f;
}

class WorshipHybridSameOutput : public testing::TestWithParam<HybridSetup>
{
};

TEST_P(WorshipHybridSameOutput, ADensePerformanceGivesTheSameBits)
{
    const HybridSetup& s = GetParam();
    const auto f = playHybrid(s);
    EXPECT_GT(f.rms(), 0.01) << s.name; // sound, not a hash of silence
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(Setups, WorshipHybridSameOutput,
                         testing::Values(HybridSetup { "standard", 1, 0.35f, 0x316fa76d769a2847ull },
                                         HybridSetup { "economy", 0, 0.6f, 0x5224cb4ba10c6de4ull },
                                         HybridSetup { "highest", 2, 0.9f, 0xe734946f0d1e3a0bull }),
                         [](const testing::TestParamInfo<HybridSetup>& info) { return std::string(info.param.name); });

struct LayerSetup
{
    const char* name;
    std::uint8_t quality;
    bool monoMain;
    int spaceChannels; // 0 none, 1 one channel for both, 2 a pair
    bool ownLayers;    // key ranges, a disabled layer, short envelopes
    bool changeLayers; // layer settings changed while voices sound
    std::uint64_t expectedHash;
};

void PrintTo(const LayerSetup& s, std::ostream* os) { *os << s.name; }

// The synthesizer alone, so its mono folds, its missing or single space
// channel and its own layer settings are played too: a chord, a burst of 600
// events in one block (beyond its queue, so releases are lost and applied at
// the block's end), keys at 20 a second, expression, ducking and intensity,
// layer settings changed under sounding voices, every note off and the tails.
tavreltest::OutputFingerprint playLayers(const LayerSetup& s)
{
    auto synth = std::make_unique<WorshipLayerSynth>();
    WorshipLayerSynthConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = s.quality;
    if (s.ownLayers)
        for (int k = 0; k < kNumWorshipLayers; ++k)
        {
            WorshipLayerSettings l = getFactoryLayer(k);
            l.level = 0.3f + 0.1f * (float) k;
            l.attackMs = k % 2 == 0 ? 2.0f : 120.0f;
            l.releaseMs = k % 3 == 0 ? 40.0f : 700.0f;
            l.lowKey = (std::uint8_t) (30 + 6 * k);
            l.highKey = (std::uint8_t) (70 + 5 * k);
            l.velocitySensitivity = 0.15f * (float) k;
            l.enabled = k != 4;
            synth->setLayerSettings(k, l);
        }
    EXPECT_TRUE(synth->prepare(config));
    synth->setIntensity(0.8f);
    std::mt19937 random(29);
    std::uniform_int_distribution<int> key(24, 108), velocity(1, 127), offset(0, 127);
    std::vector<float> left(128), right(128), spaceLeft(128), spaceRight(128);
    tavreltest::OutputFingerprint f;
    for (int b = 0; b < 750; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::fill(spaceLeft.begin(), spaceLeft.end(), 0.0f);
        std::fill(spaceRight.begin(), spaceRight.end(), 0.0f);
        if (b == 2)
            for (int k : { 43, 50, 55, 59, 62 })
                synth->noteOn(k, 96, (std::uint32_t) (k % 7) * 11);
        if (b == 20)
            for (int i = 0; i < 600; ++i)
            {
                const int k = key(random);
                if (i % 3 == 2)
                    synth->noteOff(k, (std::uint32_t) (i * 128 / 600));
                else
                    synth->noteOn(k, velocity(random), (std::uint32_t) (i * 128 / 600));
            }
        if (b > 30 && b < 450 && b % 3 == 0)
        {
            synth->noteOn(key(random), velocity(random), (std::uint32_t) offset(random));
            synth->noteOff(key(random), (std::uint32_t) offset(random));
        }
        if (b > 60 && b < 200 && b % 5 == 0)
            synth->setExpression((float) ((b * 7) % 100) / 99.0f, (std::uint32_t) offset(random));
        if (b == 120)
            synth->setDucking(0.7f);
        if (b == 180)
            synth->setAutoDuck(0.6f);
        if (b == 240)
            synth->setIntensity(0.2f);
        if (b == 300)
            synth->setMasterLevel(0.4f);
        if (s.changeLayers && (b == 100 || b == 350))
            for (int k = 0; k < kNumWorshipLayers; ++k)
            {
                WorshipLayerSettings l = synth->getLayerSettings(k);
                l.lowKey = (std::uint8_t) (b == 100 ? 40 + 3 * k : 0);
                l.highKey = (std::uint8_t) (b == 100 ? 75 - 2 * k : 127);
                l.velocitySensitivity = b == 100 ? 0.9f - 0.1f * (float) k : 0.2f;
                l.enabled = b == 100 ? k != 2 : k != 5;
                l.attackMs = b == 100 ? 30.0f : 400.0f;
                l.releaseMs = b == 100 ? 90.0f : 900.0f;
                synth->setLayerSettings(k, l);
            }
        if (b == 460)
            synth->allNotesOff(64);
        HybridRenderBlock r;
        r.left = left.data();
        r.right = s.monoMain ? nullptr : right.data();
        r.spaceLeft = s.spaceChannels > 0 ? spaceLeft.data() : nullptr;
        r.spaceRight = s.spaceChannels > 1 ? spaceRight.data() : s.spaceChannels == 1 ? spaceLeft.data() : nullptr;
        r.numSamples = 128;
        synth->render(r);
        f.add(left.data(), 128);
        if (!s.monoMain)
            f.add(right.data(), 128);
        if (s.spaceChannels > 0)
            f.add(spaceLeft.data(), 128);
        if (s.spaceChannels > 1)
            f.add(spaceRight.data(), 128);
    }
    return f;
}

class WorshipLayerSameOutput : public testing::TestWithParam<LayerSetup>
{
};

TEST_P(WorshipLayerSameOutput, ADensePerformanceGivesTheSameBits)
{
    const LayerSetup& s = GetParam();
    const auto f = playLayers(s);
    EXPECT_GT(f.rms(), 0.003) << s.name; // sound, not a hash of silence
    EXPECT_EQ(f.hash, s.expectedHash) << s.name << ": " << f.describe();
}

INSTANTIATE_TEST_SUITE_P(Setups, WorshipLayerSameOutput,
                         testing::Values(LayerSetup { "economy", 0, false, 2, false, false, 0xe2a6dee9825e1309ull },
                                         LayerSetup { "standard", 1, false, 2, false, false, 0xd6b6001dd77a13d1ull },
                                         LayerSetup { "highest", 2, false, 2, false, false, 0x697784cfb208eb2aull },
                                         LayerSetup { "standardMonoNoSpace", 1, true, 0, false, false, 0x6e32f5cf39a47155ull },
                                         LayerSetup { "highestMonoSpace", 2, false, 1, true, false, 0xa6690e7dcf6a8367ull },
                                         LayerSetup { "economyOwnLayers", 0, true, 2, true, false, 0xbc828ec69b481e08ull },
                                         LayerSetup { "standardLayersChanged", 1, false, 2, false, true, 0xdc25679161686990ull }),
                         [](const testing::TestParamInfo<LayerSetup>& info) { return std::string(info.param.name); });

// The synthesizer alone with held and releasing notes while every smoother
// has come to rest, then one smoother moved at a time (a layer's space,
// width, level, band edges, then the master level, ducking and expression),
// each given time to glide and rest again. The fingerprint was taken, as the
// ones above, from the synthesizer before it was made cheaper.
tavreltest::OutputFingerprint playOneSmootherAtATime(std::uint8_t quality)
{
    auto synth = std::make_unique<WorshipLayerSynth>();
    WorshipLayerSynthConfig config;
    config.sampleRate = 48000.0;
    config.maximumBlock = 128;
    config.quality = quality;
    EXPECT_TRUE(synth->prepare(config));
    synth->setIntensity(0.9f);
    std::vector<float> left(128), right(128), spaceLeft(128), spaceRight(128);
    tavreltest::OutputFingerprint f;
    const auto changeLayer = [&](int k, auto change) {
        WorshipLayerSettings l = synth->getLayerSettings(k);
        change(l);
        synth->setLayerSettings(k, l);
    };
    for (int b = 0; b < 4200; ++b)
    {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        std::fill(spaceLeft.begin(), spaceLeft.end(), 0.0f);
        std::fill(spaceRight.begin(), spaceRight.end(), 0.0f);
        if (b == 2)
            for (int k : { 41, 48, 53, 57, 60, 64, 69 })
                synth->noteOn(k, 90, (std::uint32_t) (k % 9) * 13);
        if (b % 40 == 0)
        {
            // A note struck and one released now and then, so voices start
            // and end while the smoothers rest.
            synth->noteOn(72 + (b / 40) % 12, 70, (std::uint32_t) (b % 128));
            synth->noteOff(72 + (b / 40 + 6) % 12, (std::uint32_t) ((b * 3) % 128));
        }
        switch (b)
        {
            case 1500: changeLayer(3, [](WorshipLayerSettings& l) { l.space = 0.9f; }); break;
            case 1800: changeLayer(1, [](WorshipLayerSettings& l) { l.width = 0.1f; }); break;
            case 2100: changeLayer(5, [](WorshipLayerSettings& l) { l.level = 0.2f; }); break;
            case 2400: changeLayer(0, [](WorshipLayerSettings& l) { l.lowCutHz = 400.0f; }); break;
            case 2700: changeLayer(2, [](WorshipLayerSettings& l) { l.highCutHz = 3000.0f; }); break;
            case 3000: synth->setMasterLevel(0.5f); break;
            case 3300: synth->setDucking(0.5f); break;
            case 3600: synth->setAutoDuck(0.7f); break;
            case 3900: synth->setExpression(0.4f, 77); break;
            default: break;
        }
        synth->render({ left.data(), right.data(), spaceLeft.data(), spaceRight.data(), 128 });
        f.add(left.data(), 128);
        f.add(right.data(), 128);
        f.add(spaceLeft.data(), 128);
        f.add(spaceRight.data(), 128);
    }
    return f;
}

TEST(WorshipLayerSameOutputOneSmootherAtATime, GivesTheSameBits)
{
    for (const auto& [quality, expected] : { std::pair<std::uint8_t, std::uint64_t>(1, 0xb813eeaa63cd9e3dull),
                                         std::pair<std::uint8_t, std::uint64_t>(2, 0x1f57f7bd99ed0be3ull) })
    {
        const auto f = playOneSmootherAtATime(quality);
        EXPECT_GT(f.rms(), 0.003) << (int) quality;
        EXPECT_EQ(f.hash, expected) << (int) quality << ": " << f.describe();
    }
}
} // namespace
