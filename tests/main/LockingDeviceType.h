#pragma once

#include "FakeDeviceType.h"

#include <atomic>
#include <cmath>

// A device whose driver holds its own lock for each whole block and takes it
// to stop, as the framework's JACK device does (a block stuck in the program
// would make its stop wait for good). Blocks run where the test calls
// runBlock, on a thread of its choosing.
namespace maintest
{
class LockingDevice : public tavreltest::FakeDevice
{
public:
    using FakeDevice::FakeDevice;
    ~LockingDevice() override { deleted = true; }

    void start(juce::AudioIODeviceCallback* cb) override
    {
        const juce::ScopedLock hold(lock);
        FakeDevice::start(cb);
        callback = cb;
    }
    void stop() override
    {
        ++stops;
        const juce::ScopedLock hold(lock); // waits for the block under way
        callback = nullptr;
        FakeDevice::stop();
    }
    // One block on the driver's thread, as the driver runs it: under its
    // lock. Whether every output sample came back finite.
    bool runBlock()
    {
        const juce::ScopedLock hold(lock);
        float left[64] = {}, right[64] = {};
        float* outs[] = { left, right };
        if (callback != nullptr)
            callback->audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 64, {});
        for (int i = 0; i < 64; ++i)
            if (!std::isfinite(left[i]) || !std::isfinite(right[i]))
                return false;
        return true;
    }

    static inline std::atomic<bool> deleted { false };
    std::atomic<int> stops { 0 };

private:
    juce::CriticalSection lock;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class LockingType : public tavreltest::FakeDeviceType
{
public:
    LockingType() : FakeDeviceType("Driver", { spec("A"), spec("B") }) {}
    static tavreltest::FakeDeviceSpec spec(const char* name)
    {
        tavreltest::FakeDeviceSpec s;
        s.name = name;
        s.rates = { 48000.0 };
        s.buffers = { 64 };
        return s;
    }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String&) override
    {
        last = new LockingDevice(getTypeName(), spec(outputName.toRawUTF8()));
        return last;
    }
    LockingDevice* last = nullptr;
};
} // namespace maintest
