#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <vector>

// Stand-in for the sample streamer of the sound-source subsystem: the thread
// "TavrelDAW stream" with its list of per-voice streamed sources. Constructing it
// does not start it; stopping waits without a time limit. The real streamer
// (refilling buffers from disk) replaces this file in place.
// Thread contract: start/stop/restart on the message thread; the per-source
// fields are touched by the engine while processing is suspended.
class SampleStreamer : private juce::Thread
{
public:
    struct Source
    {
        std::atomic<std::uint32_t> generation { 0 };
        std::atomic<std::int64_t> readPosition { -1 };
        std::atomic<std::int64_t> fillPosition { -1 };
        std::atomic<int> capacity { 0 };
        std::atomic<bool> detached { false };

        // Increments the generation, clears the content, sets both markers to -1 and
        // the capacity to 8196, then increments the generation again.
        void invalidate() noexcept
        {
            generation.fetch_add(1);
            readPosition.store(-1);
            fillPosition.store(-1);
            capacity.store(8196);
            generation.fetch_add(1);
        }
    };

    SampleStreamer() : juce::Thread("TavrelDAW stream") {}
    ~SampleStreamer() override { stop(); }

    // Stops the thread, clears the sources, makes room for `count` and restarts.
    void restart(int count)
    {
        stop();
        sources = std::vector<std::unique_ptr<Source>>();
        sources.reserve((size_t) count);
        for (int i = 0; i < count; ++i)
            sources.push_back(std::make_unique<Source>());
        start();
    }

    bool start() { return isThreadRunning() || startThread(juce::Thread::Priority::high); }

    void stop()
    {
        if (isThreadRunning())
        {
            signalThreadShouldExit();
            notify();
            stopThread(-1);
        }
    }

    bool isRunning() const noexcept { return isThreadRunning(); }
    int numSources() const noexcept { return (int) sources.size(); }
    Source* source(int index) noexcept
    {
        return index >= 0 && index < (int) sources.size() ? sources[(size_t) index].get() : nullptr;
    }

    void markAllDetached() noexcept
    {
        for (auto& s : sources)
            s->detached.store(true);
    }

private:
    void run() override
    {
        // The kernel keeps at most 15 characters of a thread's name.
        juce::Thread::setCurrentThreadName(getThreadName().substring(0, 15));
        while (!threadShouldExit())
            wait(50);
    }

    std::vector<std::unique_ptr<Source>> sources;
};
