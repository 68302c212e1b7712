// The organ word, its change counter, the reset request, the stage organ flag
// and the channel values are written by the message thread while the audio
// thread renders: every one of them must be an atomic (ThreadSanitizer).
#include "engine/stageorgan/StageOrganBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(StageOrganThreads, WordsWrittenWhileTheAudioThreadRenders)
{
    StageOrganBank bank;
    bank.prepare(48000.0);
    tavreldaw::nord::Stage4OrganSection s;
    s.layers[0].model = 0;
    bank.apply(3, s, 0, true);

    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 64);
        juce::MidiBuffer on, none;
        on.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 0);
        on.addEvent(juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100), 3);
        auto& ch = bank.channel(3);
        while (!stop.load())
        {
            const int b = blocks.fetch_add(1);
            if (ch.isActive())
                ch.render(buffer, b % 50 == 0 ? on : none, 64, b % 3 == 0);
            // What the render loop and the state writer read.
            (void) ch.drive();
            (void) ch.stop();
            (void) ch.resetRequested();
        }
    });

    // Every model, drawbar moves, forced resets and hand-backs, as fast as the
    // message thread can send them.
    for (int i = 0; i < 3000 || blocks.load() < 200; ++i)
    {
        s.layers[0].model = i % 97 == 0 ? 6 : i % 6;
        s.layers[0].drawbars[(size_t) (i % 9)] = i % 9;
        s.layers[0].vibratoOn = (std::uint8_t)(i & 1);
        s.rotaryDrive = i % 128;
        s.organPitchStickOn = (std::uint8_t)((i >> 1) & 1);
        bank.apply(3, s, 0, i % 11 == 0);
        (void) bank.channel(3).word();
    }
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_NE(bank.channel(3).b3(), nullptr);
    EXPECT_NE(bank.channel(3).farfisa(), nullptr);
}
