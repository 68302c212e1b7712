// The continuous pad's audio path allocates nothing, also while crossfading
// and stealing voices; a pad WAV read with the heap exhausted fails cleanly.
#include "../PadTestFolder.h"
#include "pads/PadLibrary.h"
#include "pads/PadWavReader.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

TEST(ContinuousPadAllocation, ProcessBlockAllocatesNothingWhileCrossfading)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    padtest::Sandbox box;
    ASSERT_TRUE(padtest::makePadFolder(box.pads(), 6.0));
    PadProcessor pad;
    pad.prepareToPlay(48000.0, 256);
    for (const char letter : { 'C', 'D', 'E' })
        pad.loadLetter(letter);
    juce::AudioBuffer<float> buffer(2, 256);
    juce::MidiBuffer midi;
    long allocations = 0;
    // Five key starts within 1.6 s: crossfades, a steal and its click ramp.
    for (const int key : { 0, 1, 2, 3, 4, 0, -1 })
    {
        pad.setKey(key);
        if (key >= 0)
            pad.loadLetter(padlibrary::letterForKey(key));
        tavreltest::AllocationProbe probe;
        for (int b = 0; b < 40; ++b)
            pad.processBlock(buffer, midi);
        allocations += probe.count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(ContinuousPadAllocation, AWavReadWithoutMemoryFailsInsteadOfThrowing)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    tavreltest::TempDir dir;
    ASSERT_TRUE(padtest::soxSine(dir / "pad_C.wav", 261.63, 1.0));
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto wav = dir / "pad_C.wav";
    PadWavRead r;
    bool threw = false;
    {
        tavreltest::FailingAllocations noMemory;
        try
        {
            r = readPadWav(wav, formats);
        }
        catch (...)
        {
            threw = true;
        }
    }
    EXPECT_FALSE(threw);
    EXPECT_EQ(r.result, PadWavRead::Result::failed);
    EXPECT_EQ(r.buffer, nullptr);
}
