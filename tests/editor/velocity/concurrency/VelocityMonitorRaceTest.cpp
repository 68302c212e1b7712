// The key-response panel and the audio thread meet in the engine: the audio
// thread writes the last-hit word of every note-on while the panel, on the
// message thread, switches the monitor flag on and off and reads the word.
// Also run under ThreadSanitizer, where a plain shared word is reported.
#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/EngineAudioThread.h"
#include "engine/EngineTestSupport.h"
#include "engine/TimbresProcessor.h"

#include <gtest/gtest.h>

#include <thread>

TEST(VelocityMonitorRace, PanelReadsTheLastHitWhileTheAudioThreadPlays)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 128);
    enginetest::installSineZone(engine, 0);
    int hitsSeen = 0;
    {
        // A note-on in every other block, its note-off in the next.
        enginetest::AudioThread audio(
            engine,
            [](int i, juce::MidiBuffer& midi) {
                if (i % 2 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, 48 + i % 24, (juce::uint8)(1 + i % 127)), 0);
                else
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (i - 1) % 24), 0);
            },
            100);
        for (int round = 0; round < 6; ++round)
        {
            // Opening switches the monitor on and reads the word; closing switches it off.
            auto panel = std::make_unique<VelocityCurvePanel>(engine, 18.0f);
            panel->setSize(1020, 650);
            for (int tick = 0; tick < 40; ++tick)
            {
                panel->timerCallback();
                if (tick % 10 == 0) // edits written through while notes play
                    panel->selectTile((round + tick) % VelocityCurvePanel::numTiles);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            hitsSeen += panel->getHitCount();
        }
        EXPECT_GT(audio.blocks.load(), 0);
    }
    EXPECT_GT(hitsSeen, 0);
    engine.releaseResources();
}
