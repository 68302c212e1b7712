/*
 * Posts audio-producing jobs to a TimbreAudition, waits until it is idle and inspects the shared
 * playback state it publishes. A job fills a buffer and a sample rate; the result is then checked,
 * scaled and marked ready or failed. Jobs run on another thread, so the tests call waitIdle before
 * they read the state, and the ordering test holds a job back with atomics.
 */
#include "engine/state/TimbreAudition.h"

#include <gtest/gtest.h>

#include <atomic>
#include <limits>

namespace
{
TimbreAudition::Job constant(float value, double rate, int samples = 100)
{
    // Captures by value, because the job runs after this function has returned.
    return [=](juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&) {
        b.setSize(2, samples);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < samples; ++i)
                b.setSample(ch, i, value);
        r = rate;
        return true;
    };
}

// Magnitude is absolute and covers all channels, so a constant -0.25 counts as a peak of 0.25.
float peakOf(const juce::AudioBuffer<float>& b) { return b.getMagnitude(0, b.getNumSamples()); }

struct LevelCase
{
    float value;
    double rate;
    int samples;
    int status;
    float peak; // after normalising: min(1 / peak, 4) x peak
};

class AuditionLevels : public ::testing::TestWithParam<LevelCase> {};

TEST_P(AuditionLevels, ChecksAndNormalises)
{
    const auto& c = GetParam();
    TimbreAudition audition;
    audition.post(constant(c.value, c.rate, c.samples));
    ASSERT_TRUE(audition.waitIdle(3000));
    auto state = audition.getState();
    EXPECT_EQ(state->status.load(), c.status);
    if (c.status == TimbreAudition::ready)
    {
        EXPECT_NEAR(peakOf(state->buffer), c.peak, 1e-5f);
        EXPECT_TRUE(state->playing);
        EXPECT_FALSE(state->stopped.load());
        EXPECT_EQ(state->startGain, 0.0f);
    }
}

// The gain is capped at 4: a peak of 0.1 would need 10, gets 4 and ends at 0.4, while 0.25 needs
// exactly 4 and reaches 1.0. The failing cases each break one condition: rate too low, rate too
// high, a single sample, or a peak too small to count as sound.
INSTANTIATE_TEST_SUITE_P(Cases, AuditionLevels,
                         ::testing::Values(LevelCase { 0.1f, 44100.0, 100, TimbreAudition::ready, 0.4f },
                                           LevelCase { 0.5f, 48000.0, 100, TimbreAudition::ready, 1.0f },
                                           LevelCase { -0.25f, 96000.0, 100, TimbreAudition::ready, 1.0f },
                                           LevelCase { 0.5f, 4000.0, 100, TimbreAudition::failed, 0.0f },
                                           LevelCase { 0.5f, 200000.0, 100, TimbreAudition::failed, 0.0f },
                                           LevelCase { 0.5f, 44100.0, 1, TimbreAudition::failed, 0.0f },
                                           LevelCase { 0.000001f, 44100.0, 100, TimbreAudition::failed, 0.0f }));

TEST(TimbreAudition, NonFiniteSamplesPlayAsSilence)
{
    TimbreAudition audition;
    audition.post([](juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&) {
        b.setSize(1, 10);
        b.clear();
        b.setSample(0, 3, std::numeric_limits<float>::quiet_NaN());
        b.setSample(0, 5, 0.5f);
        r = 44100.0;
        return true;
    });
    ASSERT_TRUE(audition.waitIdle(3000));
    auto state = audition.getState();
    ASSERT_EQ(state->status.load(), TimbreAudition::ready);
    EXPECT_EQ(state->buffer.getSample(0, 3), 0.0f);
    // The NaN must not enter the peak: the gain comes from 0.5 alone, 1 / 0.5 = 2, giving 1.0.
    EXPECT_FLOAT_EQ(state->buffer.getSample(0, 5), 1.0f);
}

TEST(TimbreAudition, NewestPostWinsEvenWhenTheOlderJobFinishesLater)
{
    TimbreAudition audition;
    std::atomic<bool> release { false }, started { false };
    audition.post([&](juce::AudioBuffer<float>& b, double& r, const std::function<bool()>&) {
        started = true;
        while (!release.load())
            juce::Thread::sleep(1);
        b.setSize(1, 50);
        b.clear();
        b.setSample(0, 0, 0.2f); // would become 0.8
        r = 44100.0;
        return true;
    });
    // The first job must be running before the second is posted; otherwise it might be replaced
    // before it ever started, and no late finish would be tested.
    while (!started.load())
        juce::Thread::sleep(1);
    std::atomic<bool> sawCancel { false };
    audition.post([&](juce::AudioBuffer<float>& b, double& r, const std::function<bool()>& cancelled) {
        sawCancel = cancelled();
        b.setSize(1, 50);
        b.clear();
        b.setSample(0, 0, 0.5f);
        r = 48000.0;
        return true;
    });
    // Released only now, so the older job delivers its result after the newer post exists.
    release = true;
    ASSERT_TRUE(audition.waitIdle(3000));
    auto state = audition.getState();
    EXPECT_EQ(state->status.load(), TimbreAudition::ready);
    // Two posts were made, so the ready result belongs to generation 2. Rate and level confirm it:
    // the older job would have left 44100 and 0.8.
    EXPECT_EQ(state->readyGeneration.load(), 2);
    EXPECT_EQ(state->sourceRate, 48000.0);
    EXPECT_FLOAT_EQ(state->buffer.getSample(0, 0), 1.0f);
    EXPECT_FALSE(sawCancel.load());

    audition.stop(); // a program file that is missing stops the preview
    EXPECT_EQ(state->status.load(), TimbreAudition::idle);
    EXPECT_TRUE(state->stopped.load());
    // Stopping leaves the finished result behind the current generation, so it no longer counts as
    // the newest.
    EXPECT_NE(state->generation.load(), state->readyGeneration.load());
}
} // namespace
