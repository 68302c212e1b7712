// The synth pad's chord: four notes played on the layer's own voices, the
// attack skipped, the tail folded over the start so the whole output loops,
// and sounds that die away rejected. Pitches are read from the render's
// spectrum and compared with equal-tempered frequencies.
#include "pads/PadSynthChord.h"
#include "PadTestFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
// A held sine (the analog oscillator's plain sine), no vibrato or LFO.
NordSynthVoiceParameters heldSine()
{
    // Infinite decay at full sustain keeps the level steady for as long as the note is held, so
    // amplitudes can be compared anywhere in the render. Other tests change single fields of this
    // patch.
    NordSynthVoiceParameters p;
    p.oscillatorKind = 1;
    p.oscillatorGroup = 0;
    p.oscillatorWave = 0;
    p.ampAttack = 0.01f;
    p.ampDecayInfinite = 1;
    p.ampSustain = 1.0f;
    return p;
}

// Copies one channel into a vector, the form the analysis helpers take. The two pointers are the
// start and end of the range, not two elements.
std::vector<float> channel(const juce::AudioBuffer<float>& b, int ch)
{
    return { b.getReadPointer(ch), b.getReadPointer(ch) + b.getNumSamples() };
}

// Reads channels 0 and 1, so the buffer must have both.
float peakOf(const juce::AudioBuffer<float>& b)
{
    return std::max(b.getMagnitude(0, 0, b.getNumSamples()), b.getMagnitude(1, 0, b.getNumSamples()));
}
} // namespace

TEST(PadSynthChord, TheChordIsTheOctaveBelowTheRootTheFifthAndTheOctaveClampedToTheKeyboard)
{
    const struct
    {
        int root;
        std::array<int, 4> notes;
    } cases[] = { { 57, { 45, 57, 64, 69 } },
                  { 67, { 55, 67, 74, 79 } },
                  { 10, { 12, 12, 17, 22 } },
                  { 105, { 93, 105, 108, 108 } } };
    for (const auto& c : cases)
        EXPECT_EQ(padchord::chordNotes(c.root), c.notes) << "root " << c.root;
}

TEST(PadSynthChord, LoopSeamAndAttackSizesFollowTheRate)
{
    const struct
    {
        double rate, seconds;
        int loop, crossfade, preRoll;
    } cases[] = { { 48000.0, 8.0, 384000, 57600, 21600 },
                  { 44100.0, 2.0, 88200, 29400, 19845 }, // the seam limited to a third of the loop
                  { 8000.0, 1.0, 8000, 2666, 3600 } };
    for (const auto& c : cases)
    {
        const auto s = padchord::chordSizes(c.rate, c.seconds);
        EXPECT_EQ(s.loop, c.loop) << c.rate;
        EXPECT_EQ(s.crossfade, c.crossfade) << c.rate;
        EXPECT_EQ(s.preRoll, c.preRoll) << c.rate;
    }
}

TEST(PadSynthChord, TheRenderHoldsTheChordsEqualTemperedPitchesAndNoThird)
{
    const double rate = 44100.0;
    const struct
    {
        int root;
        std::array<int, 4> notes;
    } cases[] = { { 57, { 45, 57, 64, 69 } }, { 62, { 50, 62, 69, 74 } } };
    for (const auto& c : cases)
    {
        juce::AudioBuffer<float> out;
        ASSERT_TRUE(renderSynthPadChord(heldSine(), nullptr, out, rate, 2.0, c.root)) << c.root;
        ASSERT_EQ(out.getNumChannels(), 2);
        ASSERT_EQ(out.getNumSamples(), 88200);
        const auto left = channel(out, 0);
        // For 2 s at this rate the seam covers the first 29400 samples, so a window from 44100 to
        // 66150 holds no overlap of tail and start.
        const std::size_t from = 44100, length = 22050; // past the seam
        const double rootLevel = padtest::amplitudeAt(left, rate, from, length, padtest::hzOfNote(c.root));
        // The later levels are measured against the root, so a silent root would make the 0.3
        // comparison meaningless.
        EXPECT_GT(rootLevel, 0.01) << c.root;
        for (const int note : c.notes)
        {
            const double hz = padtest::hzOfNote(note);
            // Three percent either way is less than a semitone, which is about six, so a
            // neighbouring note cannot be taken for this one.
            const double found = tavreltest::strongestHz(left, rate, from, length, hz * 0.97, hz * 1.03);
            EXPECT_NEAR(found, hz, 0.3) << "note " << note << " of root " << c.root;
            EXPECT_GT(padtest::amplitudeAt(left, rate, from, length, hz), 0.3 * rootLevel) << "note " << note;
        }
        // A fifth, not a third: nothing sounds four semitones above the root.
        EXPECT_LT(padtest::amplitudeAt(left, rate, from, length, padtest::hzOfNote(c.root + 4)), 0.05 * rootLevel)
            << c.root;
    }
}

TEST(PadSynthChord, TheLoopJoinsItsEndToItsStartWithoutAJump)
{
    juce::AudioBuffer<float> out;
    ASSERT_TRUE(renderSynthPadChord(heldSine(), nullptr, out, 44100.0, 2.0, 60));
    const int n = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* x = out.getReadPointer(ch);
        float largestStep = 0.0f;
        for (int i = 1; i < n; ++i)
            largestStep = std::max(largestStep, std::abs(x[i] - x[i - 1]));
        // In a silent buffer the steps and the join would all be zero and the next check would
        // pass without proving anything.
        ASSERT_GT(largestStep, 0.0f);
        // The step from the last sample back to the first is measured against the largest step
        // inside the loop, so the limit holds at any level and only a real click exceeds it.
        EXPECT_LE(std::abs(x[0] - x[n - 1]), 1.2f * largestStep) << "channel " << ch;
    }
}

TEST(PadSynthChord, APluckThatDiesAwayIsRejected)
{
    auto pluck = heldSine();
    // With a finite decay towards a sustain of 0 the note fades even while held, so there is
    // nothing steady to loop.
    pluck.ampDecayInfinite = 0;
    pluck.ampSustain = 0.0f;
    pluck.ampDecay = 0.2f;
    juce::AudioBuffer<float> out;
    EXPECT_FALSE(renderSynthPadChord(pluck, nullptr, out, 44100.0, 2.0, 57));
}

TEST(PadSynthChord, RatesBelow8000AndLengthsBelowOneSecondAreRefused)
{
    juce::AudioBuffer<float> out;
    // Both values lie just under their limits; the size cases above use exactly 8000 Hz and 1 s.
    EXPECT_FALSE(renderSynthPadChord(heldSine(), nullptr, out, 7999.0, 2.0, 57));
    EXPECT_FALSE(renderSynthPadChord(heldSine(), nullptr, out, 44100.0, 0.99, 57));
    // Rate and length are valid here, so the refusal comes from the silent result alone.
    auto silent = heldSine();
    silent.level = 0.0f;
    EXPECT_FALSE(renderSynthPadChord(silent, nullptr, out, 44100.0, 2.0, 57));
}

TEST(PadSynthChord, ALoudChordIsScaledToPeakAt085AndAQuietOneIsLeftAlone)
{
    auto loud = heldSine();
    loud.level = 8.0f;
    juce::AudioBuffer<float> out;
    ASSERT_TRUE(renderSynthPadChord(loud, nullptr, out, 44100.0, 2.0, 57));
    EXPECT_NEAR(peakOf(out), 0.85f, 1e-5f);

    auto quiet = heldSine();
    quiet.level = 0.05f;
    // The second render needs its own buffer, because the peak of the first is read only after
    // both are done.
    juce::AudioBuffer<float> twice;
    ASSERT_TRUE(renderSynthPadChord(quiet, nullptr, out, 44100.0, 2.0, 57));
    quiet.level = 0.1f;
    ASSERT_TRUE(renderSynthPadChord(quiet, nullptr, twice, 44100.0, 2.0, 57));
    const float a = peakOf(out), b = peakOf(twice);
    // At 0.85 or above the louder render could have been scaled down, and the ratio of the peaks
    // would no longer show the levels.
    ASSERT_LT(b, 0.85f);
    // Unscaled output follows the level: twice the level, twice the peak.
    EXPECT_NEAR(b / a, 2.0f, 0.05f);
}
