// The continuous pad over a folder of sox-made WAVs, rendered block by block:
// a key sounds at its letter's pitch, sharps a semitone above, key changes and
// switching off fade over 1.6 s, and a letter that cannot be read fades out.
#include "PadTestFolder.h"
#include "pads/PadLibrary.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
class ContinuousPadPlayback : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!padtest::soxAvailable())
            GTEST_SKIP() << "sox is not installed";
        ASSERT_TRUE(padtest::makePadFolder(box.pads()));
    }

    // Builds the key's letter on this thread (the loader would, a moment later)
    // and sets the key, so the next block starts it.
    static void playKey(PadProcessor& pad, int key)
    {
        pad.setKey(key);
        pad.loadLetter(padlibrary::letterForKey(key));
    }

    padtest::Sandbox box;
    // sox's sine at "vol 0.5" through the pad's default volume 0.9.
    static constexpr double fullAmplitude = 0.5 * 0.9;
};
} // namespace

TEST_F(ContinuousPadPlayback, AKeySoundsAtItsLetterAndASharpPlaysTheLetterBelowASemitoneHigher)
{
    const struct
    {
        int key;
        int note;
    } cases[] = { { 0, 60 }, { 1, 61 }, { 2, 62 }, { 9, 57 }, { 10, 58 }, { 11, 59 } };
    for (const auto& c : cases)
    {
        PadProcessor pad;
        padtest::PadPlayer player(pad);
        playKey(pad, c.key);
        const auto start = player.renderUntilSounding();
        ASSERT_NE(start, SIZE_MAX) << "key " << c.key << " never sounded";
        player.render(2.5);
        const double hz = tavreltest::strongestHz(player.out.left, player.rate, start + player.at(1.8), player.at(0.5), 150.0, 600.0);
        EXPECT_NEAR(hz, padtest::hzOfNote(c.note), 0.3) << "key " << c.key;
        EXPECT_NEAR(padtest::amplitudeAt(player.out.right, player.rate, start + player.at(2.0), player.at(0.2), padtest::hzOfNote(c.note)),
                    fullAmplitude, 0.02)
            << "key " << c.key << " at full level after its 1.6 s fade-in";
        EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, start + player.at(0.75), player.at(0.1), padtest::hzOfNote(c.note)),
                    fullAmplitude * 0.8 / 1.6, 0.03)
            << "key " << c.key << " half-way up its fade-in";
    }
}

TEST_F(ContinuousPadPlayback, AKeyChangeCrossfadesOverOnePointSixSeconds)
{
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    playKey(pad, 0);
    player.render(2.5);
    playKey(pad, 7); // C to G
    const auto change = player.render(2.5);
    const double c = padtest::hzOfNote(60), g = padtest::hzOfNote(67);
    const auto mid = change + player.at(0.75), after = change + player.at(1.7);
    const auto window = player.at(0.1);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, mid, window, c), fullAmplitude / 2, 0.03);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, mid, window, g), fullAmplitude / 2, 0.03);
    EXPECT_LT(padtest::amplitudeAt(player.out.left, player.rate, after, window, c), 0.005) << "C gone after 1.6 s";
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, after, window, g), fullAmplitude, 0.02);
}

TEST_F(ContinuousPadPlayback, SwitchingOffFadesOutOverOnePointSixSeconds)
{
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    playKey(pad, 4);
    player.render(2.5);
    pad.setKey(-1);
    const auto off = player.render(2.5);
    const double e = padtest::hzOfNote(64);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, off + player.at(0.75), player.at(0.1), e), fullAmplitude / 2, 0.03);
    EXPECT_LT(tavreltest::rms(player.out.left, off + player.at(1.62)), 1.0e-6);
    EXPECT_LT(tavreltest::rms(player.out.right, off + player.at(1.62)), 1.0e-6);
    EXPECT_EQ(pad.getKey(), -1);
    EXPECT_EQ(pad.getLastKey(), 4);
}

TEST_F(ContinuousPadPlayback, ALetterThatCannotBeReadFadesTheOldKeyOut)
{
    ASSERT_TRUE(box.pads().getChildFile("pad_D.wav").replaceWithText("not a wave file"));
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    playKey(pad, 0);
    player.render(2.5);
    playKey(pad, 2); // D fails to load
    EXPECT_EQ(pad.failedKey.load(), (std::int64_t) pad.getGeneration() * 256 + 'D');
    const auto change = player.render(2.5);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, change + player.at(0.75), player.at(0.1), padtest::hzOfNote(60)),
                fullAmplitude / 2, 0.03);
    EXPECT_LT(tavreltest::rms(player.out.left, change + player.at(1.62)), 1.0e-6) << "the old key does not hold";
}

TEST_F(ContinuousPadPlayback, TranspositionRetunesTheSoundingVoiceAtOnce)
{
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    playKey(pad, 0);
    player.render(2.0);
    pad.setTranspose(12);
    const auto from = player.render(0.5);
    EXPECT_NEAR(tavreltest::strongestHz(player.out.left, player.rate, from, player.at(0.5), 150.0, 900.0),
                2.0 * padtest::hzOfNote(60), 0.5);
}

TEST_F(ContinuousPadPlayback, AMonoOutputGetsTheLeftSide)
{
    PadProcessor pad;
    pad.prepareToPlay(48000.0, 256);
    playKey(pad, 0);
    juce::AudioBuffer<float> mono(1, 256);
    juce::MidiBuffer midi;
    double peak = 0.0;
    for (int b = 0; b < 400; ++b)
    {
        pad.processBlock(mono, midi);
        peak = std::max(peak, (double) mono.getMagnitude(0, 0, 256));
    }
    EXPECT_NEAR(peak, fullAmplitude, 0.02);
}

TEST_F(ContinuousPadPlayback, AKeyWrittenOutOfRangeDirectlyPlaysBSteadily)
{
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    pad.currentTone.store(40); // callers may write the published key without setKey's clamp
    pad.loadLetter('B');
    player.render(2.5);
    EXPECT_NEAR(padtest::amplitudeAt(player.out.left, player.rate, player.at(2.0), player.at(0.2), padtest::hzOfNote(59)),
                fullAmplitude, 0.02);
}

// With the cutoff lowered, a key played again after the pad has fallen silent
// sounds as it did the first time from a freshly prepared pad, sample for
// sample: the silent stretch between (where the filter has nothing to do)
// leaves it as a fresh filter, with no click and no lost state.
TEST_F(ContinuousPadPlayback, AKeyAfterSilenceUnderALowCutoffSoundsAsTheFirstTime)
{
    PadProcessor pad;
    pad.setCutoff(0.3f);
    padtest::PadPlayer player(pad);
    player.render(0.5); // the cutoff settles before the first note
    playKey(pad, 0);
    const auto first = player.render(2.5);
    pad.setKey(-1);
    player.render(3.0); // the fade-out, then the filter's own tail runs out
    const auto quiet = player.render(1.0);
    playKey(pad, 0);
    const auto again = player.render(2.5);

    for (auto i = quiet; i < again; ++i)
        ASSERT_EQ(player.out.left[i], 0.0f) << "silence at sample " << i - quiet;
    const auto length = player.at(2.5);
    float worst = 0.0f;
    for (std::size_t i = 0; i < length; ++i)
    {
        worst = std::max(worst, std::abs(player.out.left[again + i] - player.out.left[first + i]));
        worst = std::max(worst, std::abs(player.out.right[again + i] - player.out.right[first + i]));
    }
    EXPECT_LE(worst, 1.0e-6f);
    EXPECT_GT(tavreltest::rms(player.out.left, again + player.at(2.0)), 0.05) << "the second note sounds";
}
