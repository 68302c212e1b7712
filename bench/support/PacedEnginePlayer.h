#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Plays an engine on a thread of its own in real time, one block per block
// period, as an audio device would, while a benchmark works on the message
// side; records the slowest block and how many took more than half their
// period (the margin a real device callback has).
// Thread: start and stop from one thread; notesFor runs on the player's thread.
class PacedEnginePlayer
{
public:
    // notesFor(block, midi) adds the block's MIDI (called with midi cleared).
    PacedEnginePlayer(juce::AudioProcessor& engine, double sampleRate, int blockSize,
                      std::function<void(int block, juce::MidiBuffer&)> notesFor)
        : blockSeconds(blockSize / sampleRate)
    {
        audio = std::thread([this, &engine, blockSize, notes = std::move(notesFor)] {
            juce::AudioBuffer<float> buffer(2, blockSize);
            juce::MidiBuffer midi;
            midi.ensureSize(1024);
            auto next = std::chrono::steady_clock::now();
            for (int block = 0; running.load(); ++block)
            {
                midi.clear();
                if (notes)
                    notes(block, midi);
                const auto start = std::chrono::steady_clock::now();
                {
                    const juce::ScopedLock lock(engine.getCallbackLock());
                    if (engine.isSuspended())
                        buffer.clear();
                    else
                        engine.processBlock(buffer, midi);
                }
                const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                if (took > slowest.load())
                    slowest.store(took);
                if (took > 0.5 * blockSeconds)
                    overHalf.fetch_add(1);
                played.fetch_add(1);
                next += std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                    std::chrono::duration<double>(blockSeconds));
                std::this_thread::sleep_until(next);
            }
        });
    }

    ~PacedEnginePlayer() { stop(); }

    void stop()
    {
        running.store(false);
        if (audio.joinable())
            audio.join();
    }

    // Stops the player and writes its counters into the benchmark's.
    void report(benchmark::State& state)
    {
        stop();
        state.counters["slowestBlockUs"] = slowest.load() * 1e6;
        state.counters["halfBlockUs"] = 0.5 * blockSeconds * 1e6;
        state.counters["blocksOverHalf"] = overHalf.load();
        state.counters["blocks"] = played.load();
    }

private:
    const double blockSeconds;
    std::atomic<bool> running { true };
    std::atomic<double> slowest { 0.0 };
    std::atomic<int> overHalf { 0 }, played { 0 };
    std::thread audio;
};
