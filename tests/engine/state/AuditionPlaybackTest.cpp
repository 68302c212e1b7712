// A timbre audition through the engine: a posted preview is heard in the engine's
// output at the preview level and pitch, a newer post fades it out, a cancel
// stops it at once.
#include "engine/TimbresProcessor.h"
#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace
{
// A one-second 441 Hz sine at 44100 Hz with peak 0.5 (normalised to 1.0 on publish).
TimbreAudition::Job sine(double hz = 441.0)
{
    return [hz](juce::AudioBuffer<float>& b, double& rate, const std::function<bool()>&) {
        rate = 44100.0;
        b.setSize(1, 44100);
        for (int i = 0; i < 44100; ++i)
            b.setSample(0, i, 0.5f * (float) std::sin(juce::MathConstants<double>::twoPi * hz * i / 44100.0));
        return true;
    };
}

struct Rig
{
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 256;

    Rig() { engine->prepareToPlay(kRate, kBlock); }
    ~Rig() { engine->releaseResources(); }
    // Renders `blocks` blocks; returns left and right.
    std::pair<std::vector<float>, std::vector<float>> render(int blocks)
    {
        std::pair<std::vector<float>, std::vector<float>> out;
        juce::AudioBuffer<float> buffer(2, kBlock);
        for (int k = 0; k < blocks; ++k)
        {
            juce::MidiBuffer midi;
            engine->processBlock(buffer, midi);
            for (int i = 0; i < kBlock; ++i)
            {
                out.first.push_back(buffer.getSample(0, i));
                out.second.push_back(buffer.getSample(1, i));
            }
        }
        return out;
    }
};

float peak(const std::vector<float>& y, size_t from, size_t to)
{
    float p = 0.0f;
    for (size_t i = from; i < std::min(to, y.size()); ++i)
        p = std::max(p, std::abs(y[i]));
    return p;
}
} // namespace

TEST(AuditionPlayback, PostedPreviewIsHeardAtTheLevelAndPitchThenEnds)
{
    Rig rig;
    rig.engine->getTimbreAudition().post(sine());
    ASSERT_TRUE(rig.engine->getTimbreAudition().waitIdle(3000));
    ASSERT_EQ(rig.engine->getTimbreAudition().state().status.load(), TimbreAudition::ready);

    const auto [left, right] = rig.render((int) (1.2 * Rig::kRate / Rig::kBlock));
    // -24 dB of a full-scale (normalised) sine, on both sides.
    EXPECT_NEAR(peak(left, 4800, 24000), 0.0630957f, 0.002f);
    EXPECT_NEAR(peak(right, 4800, 24000), 0.0630957f, 0.002f);
    // Pitch by rising zero crossings between 0.1 s and 0.5 s.
    int rising = 0;
    double first = -1.0, last = 0.0;
    for (size_t i = 4800; i < 24000; ++i)
        if (left[i - 1] < 0.0f && left[i] >= 0.0f)
        {
            const double t = (double) (i - 1) + left[i - 1] / (left[i - 1] - left[i]);
            first = first < 0.0 ? t : first;
            last = t;
            ++rising;
        }
    ASSERT_GT(rising, 100);
    EXPECT_NEAR((rising - 1) * Rig::kRate / (last - first), 441.0, 0.5);
    // The one-second clip is over: silence and the state back to idle.
    EXPECT_EQ(peak(left, (size_t) (1.01 * Rig::kRate), left.size()), 0.0f);
    EXPECT_EQ(rig.engine->getTimbreAudition().state().status.load(), TimbreAudition::idle);
    EXPECT_FALSE(rig.engine->getTimbreAudition().state().playing);
}

TEST(AuditionPlayback, NewerPostFadesTheRunningPreviewOutWithinTwelveMilliseconds)
{
    Rig rig;
    rig.engine->getTimbreAudition().post(sine());
    ASSERT_TRUE(rig.engine->getTimbreAudition().waitIdle(3000));
    auto before = rig.render(40);
    EXPECT_GT(peak(before.first, before.first.size() - 512, before.first.size()), 0.05f);

    // A second request that takes a while to render: the first fades out meanwhile.
    std::atomic<bool> release { false };
    rig.engine->getTimbreAudition().post([&release](juce::AudioBuffer<float>& b, double& rate, const std::function<bool()>& cancelled) {
        while (!release.load() && !cancelled())
            juce::Thread::sleep(1);
        rate = 44100.0;
        b.setSize(1, 4410);
        b.clear();
        b.setSample(0, 100, 0.5f);
        return true;
    });
    const auto after = rig.render(8);
    const auto fadeEnd = (size_t) std::ceil(0.012 * Rig::kRate) + 1;
    EXPECT_GT(peak(after.first, 0, 64), 0.01f);               // still fading at first
    EXPECT_EQ(peak(after.first, fadeEnd, after.first.size()), 0.0f);
    EXPECT_EQ(rig.engine->getTimbreAudition().state().status.load(), TimbreAudition::rendering);
    release.store(true);
    ASSERT_TRUE(rig.engine->getTimbreAudition().waitIdle(3000));
    EXPECT_EQ(rig.engine->getTimbreAudition().state().status.load(), TimbreAudition::ready);
}

TEST(AuditionPlayback, CancelStopsThePreviewAtOnce)
{
    Rig rig;
    rig.engine->getTimbreAudition().post(sine());
    ASSERT_TRUE(rig.engine->getTimbreAudition().waitIdle(3000));
    rig.render(20);
    rig.engine->getTimbreAudition().cancel();
    const auto after = rig.render(4);
    EXPECT_EQ(peak(after.first, 0, after.first.size()), 0.0f);
    EXPECT_EQ(rig.engine->getTimbreAudition().state().status.load(), TimbreAudition::idle);
}
