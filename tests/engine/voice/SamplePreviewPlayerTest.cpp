// The timbre preview player: 12 ms fade-in, 40 ms fade at the clip's end, 12 ms
// fade-out when superseded or stopped, at once when cancelled; pitch kept across
// output rates. Times are checked against the stated fade lengths, not against
// recorded output.
#include "engine/voice/SamplePreviewPlayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace
{
// A published preview: a constant (or a sine) clip, already level-normalised.
void publish(TimbreAudition::State& s, double clipRate, int frames, float value, double sineHz = 0.0, int channels = 1)
{
    s.buffer.setSize(channels, frames);
    // A constant clip gets the opposite sign on channels after the first, 0.5 and -0.5, so swapped
    // or merged sides show up. A sine is the same on all channels.
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < frames; ++i)
            s.buffer.setSample(ch, i, sineHz > 0.0 ? value * (float) std::sin(juce::MathConstants<double>::twoPi * sineHz * i / clipRate)
                                                   : value * (ch == 0 ? 1.0f : -1.0f));
    s.sourceRate = clipRate;
    s.position = 0.0;
    s.startGain = 0.0f;
    s.playing = true;
    // Equal numbers mark the clip as the current request. Raising generation alone makes it a
    // superseded one.
    s.generation.store(7);
    s.readyGeneration.store(7);
    s.stopped.store(false);
    s.cancelled.store(false);
    s.status.store(TimbreAudition::ready);
    s.level = 1.0f;
}

// Plays `total` output samples in blocks of `block`; returns the left channel.
std::vector<float> play(TimbreAudition::State& s, double rate, int block, int total, std::vector<float>* right = nullptr,
                        const std::function<void(int)>& beforeBlock = {})
{
    std::vector<float> left;
    juce::AudioBuffer<float> out(2, block);
    // Whole blocks are rendered and the surplus is cut off below. A total of 1440 with blocks of
    // 1024 plays 2048 samples, so the state checked afterwards may be further on than the returned
    // samples.
    for (int done = 0; done < total; done += block)
    {
        if (beforeBlock)
            beforeBlock(done);
        // The player mixes into the buffer, so the previous block has to be wiped first.
        out.clear();
        SamplePreviewPlayer::mixInto(s, out, rate);
        for (int i = 0; i < block; ++i)
        {
            left.push_back(out.getSample(0, i));
            if (right != nullptr)
                right->push_back(out.getSample(1, i));
        }
    }
    left.resize((size_t) total);
    return left;
}

struct Setup
{
    double rate;
    int block;
};

class PreviewFades : public ::testing::TestWithParam<Setup>
{
};
} // namespace

TEST_P(PreviewFades, FadesInOverTwelveMilliseconds)
{
    const auto [rate, block] = GetParam();
    TimbreAudition::State s;
    publish(s, 44100.0, 44100, 0.5f);
    const auto y = play(s, rate, block, (int) (0.03 * rate));
    // Full level is reached 12 ms after the start, not before.
    const int expected = (int) std::ceil(0.012 * rate) - 1;
    // Stays -1 if full level is never reached, which then fails the comparison.
    int reached = -1;
    for (int i = 0; i < (int) y.size() && reached < 0; ++i)
        if (y[(size_t) i] >= 0.5f * 0.9999f)
            reached = i;
    // At 48000 the fade is 576 samples and the expected index 575. At 44100 it is 529.2 samples,
    // so one sample of slack is allowed.
    EXPECT_NEAR(reached, expected, 1);
    EXPECT_NEAR(y[(size_t) (0.006 * rate)], 0.25f, 0.01f); // halfway up at 6 ms
}

TEST_P(PreviewFades, ClipEndsWithAFortyMillisecondFade)
{
    const auto [rate, block] = GetParam();
    TimbreAudition::State s;
    const double clipRate = 44100.0;
    const int frames = (int) (0.2 * clipRate);
    publish(s, clipRate, frames, 0.5f);
    const auto y = play(s, rate, block, (int) (0.3 * rate));
    // Time of the last frame, not of the clip's length: 8819 / 44100 is about 0.19998 s.
    const double clipEnd = (frames - 1) / clipRate; // seconds
    auto at = [&](double seconds) { return y[(size_t) std::lround(seconds * rate)]; };
    EXPECT_NEAR(at(clipEnd - 0.05), 0.5f, 1e-4f);           // before the end fade
    EXPECT_NEAR(at(clipEnd - 0.02), 0.25f, 0.01f);          // halfway through it
    // With 4 of the 40 ms left the gain is 0.1, so 0.5 becomes 0.05.
    EXPECT_NEAR(at(clipEnd - 0.004), 0.05f, 0.01f);
    EXPECT_EQ(at(clipEnd + 0.002), 0.0f);                    // and then nothing
    // Nobody stops the clip here; the player itself clears the flag and sets the status to idle.
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.status.load(), TimbreAudition::idle);
}

TEST_P(PreviewFades, NewRequestFadesTheOldPreviewOutOverTwelveMilliseconds)
{
    const auto [rate, block] = GetParam();
    TimbreAudition::State s;
    publish(s, 48000.0, 48000, 0.5f);
    const int start = (int) (0.05 * rate);
    // Rounded down to a block start, because the callback compares for equality and would
    // otherwise never fire. With 48000 and 1024, 2400 becomes 2048, still well past the 576
    // samples of fade-in.
    const int switchAt = (start / block) * block; // the post lands between blocks
    const auto y = play(s, rate, block, (int) (0.1 * rate), nullptr, [&](int done) {
        if (done == switchAt)
        {
            s.generation.fetch_add(1); // a newer request is rendering
            s.stopped.store(true);
            s.status.store(TimbreAudition::rendering);
        }
    });
    EXPECT_NEAR(y[(size_t) switchAt - 1], 0.5f, 1e-4f);
    EXPECT_NEAR(y[(size_t) (switchAt + (int) (0.006 * rate))], 0.25f, 0.01f);
    // For that setup the fade takes 576 samples, so silence is required from 2048 + 577 = 2625 on.
    const int silentFrom = switchAt + (int) std::ceil(0.012 * rate) + 1;
    for (size_t i = (size_t) silentFrom; i < y.size(); ++i)
        ASSERT_EQ(y[i], 0.0f) << i;
    EXPECT_FALSE(s.playing);
    EXPECT_EQ(s.status.load(), TimbreAudition::rendering); // the newer request keeps its state
}

// Blocks of 32 and 97 split each fade over many calls, while 1024 at 48000 holds a whole 12 ms
// fade in one call. The gain must therefore carry over between blocks.
INSTANTIATE_TEST_SUITE_P(Rates, PreviewFades,
                         ::testing::Values(Setup { 44100.0, 32 }, Setup { 48000.0, 1024 }, Setup { 96000.0, 97 },
                                           Setup { 48000.0, 97 }, Setup { 96000.0, 1024 }));

TEST(SamplePreviewPlayer, PitchIsKeptAtEveryOutputRate)
{
    // The clip has 100 frames per cycle. Stepping one frame per output sample would give 480 Hz at
    // 48000 and 960 Hz at 96000 instead of 441.
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        TimbreAudition::State s;
        publish(s, 44100.0, 44100, 0.8f, 441.0);
        const auto y = play(s, rate, 256, (int) (0.5 * rate));
        // Zero crossings (rising) between 0.1 s and 0.4 s.
        int rising = 0;
        double first = -1.0, last = -1.0;
        for (size_t i = (size_t) (0.1 * rate); i < (size_t) (0.4 * rate); ++i)
            if (y[i - 1] < 0.0f && y[i] >= 0.0f)
            {
                // Places the crossing between two samples by linear interpolation: from -0.01 to
                // 0.03 it lies 0.25 of a sample after i - 1.
                const double t = (double) (i - 1) + y[i - 1] / (y[i - 1] - y[i]);
                if (first < 0.0)
                    first = t;
                last = t;
                ++rising;
            }
        // Also keeps the division below from running with first equal to last.
        ASSERT_GT(rising, 10);
        // Crossings enclose one cycle fewer than their number; the times are in samples, hence the
        // factor rate.
        const double hz = (rising - 1) * rate / (last - first);
        EXPECT_NEAR(hz, 441.0, 0.5) << rate;
    }
}

TEST(SamplePreviewPlayer, MonoClipIsHeardOnBothSidesAndStereoKeepsItsSides)
{
    TimbreAudition::State mono;
    publish(mono, 48000.0, 4800, 0.5f);
    std::vector<float> right;
    auto left = play(mono, 48000.0, 512, 2048, &right);
    // Sample 1500 lies between the end of the fade-in at 576 and the start of the end fade near
    // 2879.
    EXPECT_NEAR(left[1500], 0.5f, 1e-5f);
    EXPECT_NEAR(right[1500], 0.5f, 1e-5f);

    TimbreAudition::State stereo;
    publish(stereo, 48000.0, 4800, 0.5f, 0.0, 2);
    // play() appends, so without this index 1500 would still read the mono run.
    right.clear();
    left = play(stereo, 48000.0, 512, 2048, &right);
    EXPECT_NEAR(left[1500], 0.5f, 1e-5f);
    EXPECT_NEAR(right[1500], -0.5f, 1e-5f);
}

TEST(SamplePreviewPlayer, LevelScalesAndSamplesAreLimited)
{
    TimbreAudition::State s;
    publish(s, 48000.0, 4800, 3.0f); // out of range: limited to 1
    s.level = 0.0630957f;
    const auto y = play(s, 48000.0, 512, 2048);
    // The limit has to apply before the level: 3 scaled first would be about 0.19, which no limit
    // at 1 would touch.
    EXPECT_NEAR(y[1500], 0.0630957f, 1e-5f);
}

TEST(SamplePreviewPlayer, CancelStopsAtOnceAndAHeldLockSkipsTheBlock)
{
    TimbreAudition::State s;
    publish(s, 48000.0, 48000, 0.5f);
    play(s, 48000.0, 1024, 2048);
    const double position = s.position;
    {
        // juce::SpinLock is not re-entrant and this thread already holds it, so mixInto must only
        // try the lock; waiting for it would hang the test.
        const juce::SpinLock::ScopedLockType loaderHoldsIt(s.lock);
        juce::AudioBuffer<float> out(2, 256);
        out.clear();
        SamplePreviewPlayer::mixInto(s, out, 48000.0);
        EXPECT_EQ(out.getMagnitude(0, 256), 0.0f);
        // A skipped block doesn't advance the clip, which can go on from the same place.
        EXPECT_EQ(s.position, position);
    }
    s.cancelled.store(true);
    // Zero is required from the first sample, where a stop would still be fading for 576 samples.
    const auto y = play(s, 48000.0, 256, 256);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
    EXPECT_FALSE(s.playing);
}

TEST(SamplePreviewPlayer, NothingPlaysBelowEightKilohertzOrWhenIdle)
{
    TimbreAudition::State s;
    publish(s, 48000.0, 4800, 0.5f);
    auto y = play(s, 4000.0, 256, 256);
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0f);
    // NaN compares false with everything, so a plain "rate below 8000" test would let it through.
    y = play(s, std::numeric_limits<double>::quiet_NaN(), 256, 256);
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0f);
    // The rate is valid again here, so silence has to come from the player's state.
    s.playing = false;
    y = play(s, 48000.0, 256, 256);
    EXPECT_EQ(*std::max_element(y.begin(), y.end()), 0.0f);
}
