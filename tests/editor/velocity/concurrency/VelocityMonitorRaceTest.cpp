// The key-response panel and the audio thread meet in the engine: the audio
// thread writes the last-hit word of every note-on while the panel, on the
// message thread, switches the monitor flag on and off and reads the word.
// Also run under ThreadSanitizer, where a plain shared word is reported.
#include "editor/velocity/VelocityCurvePanel.h"
#include "engine/EngineTestSupport.h"
#include "engine/TimbresProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{
// Calls processBlock the way the device callback does, under the engine's callback
// lock, with a note-on in every other block.
class NotePlayingThread
{
public:
    explicit NotePlayingThread(TimbresProcessor& e) : engine(e)
    {
        thread = std::thread([this] {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            for (int i = 0; !stop.load(); ++i)
            {
                midi.clear();
                const int note = 48 + i % 24;
                if (i % 2 == 0)
                    midi.addEvent(juce::MidiMessage::noteOn(1, note, (juce::uint8) (1 + i % 127)), 0);
                else
                    midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (i - 1) % 24), 0);
                {
                    const juce::ScopedLock lock(engine.getCallbackLock());
                    engine.processBlock(buffer, midi);
                }
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    }
    ~NotePlayingThread()
    {
        stop.store(true);
        thread.join();
    }
    std::atomic<int> blocks { 0 };

private:
    TimbresProcessor& engine;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace

TEST(VelocityMonitorRace, PanelReadsTheLastHitWhileTheAudioThreadPlays)
{
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 128);
    enginetest::installSineZone(engine, 0);
    int hitsSeen = 0;
    {
        NotePlayingThread audio(engine);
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
