// The loader thread and the audio thread share the record of the last failed
// load: the audio thread reads it every block while the loader writes it. Run
// under ThreadSanitizer (label "tsan") this shows the values are atomics.
#include "PadTestFolder.h"
#include "pads/PadLibrary.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(ContinuousPadThreads, FailedLoadRecordIsSharedSafelyWithTheAudioThread)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    padtest::Sandbox box;
    ASSERT_TRUE(padtest::makePadFolder(box.pads(), 1.0));
    ASSERT_TRUE(box.pads().getChildFile("pad_E.wav").replaceWithText("not a wave file"));
    PadProcessor pad;
    pad.prepareToPlay(48000.0, 128);
    std::atomic<bool> done { false };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        while (!done.load())
            pad.processBlock(buffer, midi);
    });
    // Each setKey clears the record and the loader writes it again for E.
    for (int i = 0; i < 60; ++i)
    {
        pad.setKey(i % 2 == 0 ? 4 : 0);
        juce::Thread::sleep(5);
    }
    pad.setKey(4);
    for (int i = 0; i < 500 && pad.failedKey.load() < 0; ++i)
        juce::Thread::sleep(10);
    done.store(true);
    audio.join();
    EXPECT_EQ(pad.failedKey.load(), (std::int64_t) pad.getGeneration() * 256 + 'E');
    EXPECT_EQ(pad.failedGeneration.load(), pad.getGeneration());
}

TEST(ContinuousPadThreads, ANewSourceRetiresTheSoundingEntryUntilItsVoiceEnds)
{
    if (!padtest::soxAvailable())
        GTEST_SKIP() << "sox is not installed";
    padtest::Sandbox box;
    ASSERT_TRUE(padtest::makePadFolder(box.pads(), 6.0));
    PadProcessor pad;
    padtest::PadPlayer player(pad);
    pad.setKey(0);
    pad.loadLetter('C');
    player.render(0.5);
    pad.unloadPad(); // a new generation: the sounding entry is retired, not freed
    EXPECT_GE(pad.retiredSampleCount(), 1);
    const auto from = player.render(0.2);
    EXPECT_GT(tavreltest::rms(player.out.left, from), 0.01) << "the old sample keeps playing";
    pad.loadLetter('C');
    player.render(2.0); // the new entry starts; the old voice fades out and lets go
    for (int i = 0; i < 300 && pad.retiredSampleCount() > 0; ++i)
        juce::Thread::sleep(10);
    EXPECT_EQ(pad.retiredSampleCount(), 0);
}
