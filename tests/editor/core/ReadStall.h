#pragma once

// What a file behind a network share that stops answering looks like to the
// program: the checked door's read hook holds every read of one file name until
// the test lets it go (or 8 s pass, which is noted and lets every later read
// through: only a reader on the message thread makes a test wait that long).

#include "platform/OutsideBytesFile.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace stalltest
{
// Holds every read of one file name until released; a hold that lasts 8 s is
// noted and lets every later read through.
struct ReadStall
{
    static inline std::mutex lock;
    static inline std::condition_variable changed;
    static inline juce::String stalledName;
    static inline bool released = false, timedOut = false;
    // Whether a held read was the message thread's: the window waited on the file.
    static inline bool heldOnMessageThread = false;
    static inline int holding = 0, entered = 0;

    static void hook(const juce::File& file)
    {
        std::unique_lock<std::mutex> held(lock);
        if (released || file.getFileName() != stalledName)
            return;
        ++holding;
        ++entered;
        if (auto* messages = juce::MessageManager::getInstanceWithoutCreating();
            messages != nullptr && messages->isThisTheMessageThread())
            heldOnMessageThread = true;
        changed.notify_all();
        if (!changed.wait_for(held, std::chrono::seconds(8), [] { return released; }))
        {
            timedOut = true;
            released = true;
        }
        --holding;
        changed.notify_all();
    }
    static void stall(const juce::String& name)
    {
        std::lock_guard<std::mutex> held(lock);
        stalledName = name;
        released = timedOut = heldOnMessageThread = false;
        holding = entered = 0;
        tavrel::outside::setReadHookForTests(&hook);
    }
    static void release()
    {
        std::lock_guard<std::mutex> held(lock);
        released = true;
        changed.notify_all();
    }
    template <typename F>
    static auto read(F f)
    {
        std::lock_guard<std::mutex> held(lock);
        return f();
    }
};

struct HookGuard
{
    ~HookGuard()
    {
        ReadStall::release();
        tavrel::outside::setReadHookForTests(nullptr);
    }
};
} // namespace stalltest
