#pragma once

#include "engine/TimbresProcessor.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace enginetest
{
// Calls processBlock from a thread of its own the way the device callback does:
// under the engine's callback lock, skipped while processing is suspended. The
// MIDI of block i comes from `pattern` (by default a note-on every 10 blocks and
// its note-off 5 blocks later); runs until destroyed.
class AudioThread
{
public:
    using Pattern = std::function<void(int block, juce::MidiBuffer& midi)>;

    explicit AudioThread(TimbresProcessor& e, Pattern p = everyTenthBlock, int pauseMicroseconds = 200)
        : engine(e), pattern(std::move(p))
    {
        thread = std::thread([this, pauseMicroseconds] {
            juce::AudioBuffer<float> buffer(2, 128);
            juce::MidiBuffer midi;
            midi.ensureSize(8192);
            for (int i = 0; !stop.load(); ++i)
            {
                midi.clear();
                pattern(i, midi);
                {
                    const juce::ScopedLock lock(engine.getCallbackLock());
                    if (!engine.isSuspended())
                        engine.processBlock(buffer, midi);
                }
                blocks.fetch_add(1);
                std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds));
            }
        });
    }
    ~AudioThread()
    {
        stop.store(true);
        thread.join();
    }
    std::atomic<int> blocks { 0 };

    static void everyTenthBlock(int i, juce::MidiBuffer& midi)
    {
        if (i % 10 == 0)
            midi.addEvent(juce::MidiMessage::noteOn(1, 48 + i % 24, (juce::uint8) 100), 0);
        if (i % 10 == 5)
            midi.addEvent(juce::MidiMessage::noteOff(1, 48 + (i - 5) % 24), 0);
    }

private:
    TimbresProcessor& engine;
    Pattern pattern;
    std::atomic<bool> stop { false };
    std::thread thread;
};
} // namespace enginetest
