#include "engine/sf2/SoundFontVoice.h"

#include <gtest/gtest.h>

using namespace tavrelsf2;

namespace
{
struct PitchCase
{
    int32_t rootKey, transpose, tune, keyTracking;
    uint32_t sampleRate;
    int key;
    float firstShift, laterShift, firstRate, laterRate;
};

class SoundFontVoicePitch : public ::testing::TestWithParam<PitchCase>
{
};

// A bend moves a playing voice's pitch; the voice must end exactly where
// making its whole ratio afresh puts it, so a burst of bends sounds as before.
TEST_P(SoundFontVoicePitch, MovingThePitchGivesTheRatioMadeAfresh)
{
    const auto c = GetParam();
    SoundFontZone z;
    z.rootKey = c.rootKey;
    z.transpose = c.transpose;
    z.tune = c.tune;
    z.keyTracking = c.keyTracking;
    z.sampleRate = c.sampleRate;

    SoundFontVoice moved;
    moved.zone = &z;
    moved.key = c.key;
    moved.calcPitchRatio(c.firstShift, c.firstRate);
    moved.movePitch(c.laterShift, c.laterRate);

    SoundFontVoice afresh;
    afresh.zone = &z;
    afresh.key = c.key;
    afresh.calcPitchRatio(c.laterShift, c.laterRate);

    EXPECT_EQ(moved.pitchCents, afresh.pitchCents);
    EXPECT_EQ(moved.pitchOutputFactor, afresh.pitchOutputFactor);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SoundFontVoicePitch,
    ::testing::Values(PitchCase { 60, 0, 0, 100, 44100, 60, 0.0f, 2.0f, 48000.0f, 48000.0f },
                      PitchCase { 69, -12, 37, 100, 32000, 81, 1.25f, -1.9990234f, 48000.0f, 48000.0f },
                      PitchCase { 48, 3, -50, 50, 22050, 30, -2.0f, 0.0001220703f, 44100.0f, 44100.0f },
                      PitchCase { 72, 0, 13, 0, 48000, 96, 0.5f, -0.5f, 96000.0f, 96000.0f },
                      // The output rate changed since the ratio was made: the factor follows it.
                      PitchCase { 60, 0, 0, 100, 44100, 64, 0.0f, 1.0f, 44100.0f, 48000.0f },
                      PitchCase { 57, 2, -7, 100, 96000, 45, -1.0f, -1.0f, 96000.0f, 44100.0f }));
} // namespace
