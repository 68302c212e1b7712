/*
 * Lets a test decide what JUCE's device manager finds and how opening a device ends. The device
 * type holds a list of specs, offers their names by direction and builds a device from the spec
 * whose name matches. Each device keeps its own copy of the spec, so a later change of the list
 * does not alter devices already created. A device tells its callback about starting and stopping
 * on the calling thread, but never asks it for audio.
 */
#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <stdexcept>

// A device type with chosen devices, sample rates and buffer sizes, for
// driving the device manager without a sound card. Devices never run a
// thread: start() only records the callback.
namespace tavreltest
{
struct FakeDeviceSpec
{
    juce::String name;
    juce::Array<double> rates;
    juce::Array<int> buffers;
    int inputChannels = 2;
    int outputChannels = 2;
    juce::Array<double> refusedRates; // open() fails at these rates
    int defaultBuffer = 0;            // 0: the first offered size
};

class FakeDevice : public juce::AudioIODevice
{
public:
    FakeDevice(const juce::String& typeName, const FakeDeviceSpec& s) : AudioIODevice(s.name, typeName), spec(s) {}
    // Closing first means that a callback still attached hears audioDeviceStopped() before
    // onDeleted runs.
    ~FakeDevice() override
    {
        close();
        if (onDeleted)
            onDeleted();
    }
    // Called at the end of the destructor (tests that must know when the
    // device manager deleted a device).
    std::function<void()> onDeleted;

    juce::StringArray getOutputChannelNames() override { return names("out", spec.outputChannels); }
    juce::StringArray getInputChannelNames() override { return names("in", spec.inputChannels); }
    juce::Array<double> getAvailableSampleRates() override { return spec.rates; }
    juce::Array<int> getAvailableBufferSizes() override { return spec.buffers; }
    // With no default and no offered sizes this gives 0, since juce::Array returns a default value
    // for an index out of range.
    int getDefaultBufferSize() override { return spec.defaultBuffer > 0 ? spec.defaultBuffer : spec.buffers[0]; }

    // Reopening closes the device first, which also stops a running callback. A refused rate
    // therefore leaves it closed, still holding the previous rate, buffer size and masks. The rate
    // and buffer are not compared with the offered lists.
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        close();
        if (spec.refusedRates.contains(rate))
            return "taxa recusada pelo driver";
        activeIns = ins;
        // Clears requested channels the device does not have. With 2 inputs and bits 0 to 3
        // requested, the highest bit is 3, so 2 bits from bit 2 on are cleared and bits 0 and 1
        // remain. An empty request has highest bit -1; jmax turns the negative count into 0.
        activeIns.setRange(spec.inputChannels, juce::jmax(0, activeIns.getHighestBit() + 1 - spec.inputChannels), false);
        activeOuts = outs;
        activeOuts.setRange(spec.outputChannels, juce::jmax(0, activeOuts.getHighestBit() + 1 - spec.outputChannels), false);
        currentRate = rate;
        currentBuffer = buffer;
        opened = true;
        return {};
    }
    void close() override
    {
        stop();
        opened = false;
    }
    bool isOpen() override { return opened; }
    void start(juce::AudioIODeviceCallback* cb) override
    {
        // Ignored on a closed device or without a callback, so isPlaying() can become true only
        // after a successful open().
        if (opened && cb != nullptr)
        {
            callback = cb;
            cb->audioDeviceAboutToStart(this);
        }
    }
    // Can be called repeatedly: the pointer is cleared after the notice, so one start gives at
    // most one audioDeviceStopped().
    void stop() override
    {
        if (callback != nullptr)
            callback->audioDeviceStopped();
        callback = nullptr;
    }
    bool isPlaying() override { return callback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBuffer; }
    double getCurrentSampleRate() override { return currentRate; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOuts; }
    juce::BigInteger getActiveInputChannels() const override { return activeIns; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    static juce::StringArray names(const juce::String& prefix, int n)
    {
        juce::StringArray s;
        for (int i = 0; i < n; ++i)
            s.add(prefix + juce::String(i + 1));
        return s;
    }

    FakeDeviceSpec spec;
    bool opened = false;
    double currentRate = 0.0;
    int currentBuffer = 0;
    juce::BigInteger activeIns, activeOuts;
    juce::AudioIODeviceCallback* callback = nullptr;
};

class FakeDeviceType : public juce::AudioIODeviceType
{
public:
    FakeDeviceType(const juce::String& typeName, juce::Array<FakeDeviceSpec> deviceSpecs)
        : AudioIODeviceType(typeName), specs(std::move(deviceSpecs)) {}

    // Changes the device list (as when an interface is plugged or unplugged).
    void setDevices(juce::Array<FakeDeviceSpec> deviceSpecs) { specs = std::move(deviceSpecs); }
    bool throwOnScan = false;
    int scans = 0;

    void scanForDevices() override
    {
        // Counted before the throw, so failed scans are included.
        ++scans;
        if (throwOnScan)
            throw std::runtime_error("scan");
    }
    // A device with no channels in the wanted direction is left out, so one device can have
    // different indexes as input and as output.
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        juce::StringArray s;
        for (auto& d : specs)
            if ((wantInputNames ? d.inputChannels : d.outputChannels) > 0)
                s.add(d.name);
        return s;
    }
    int getDefaultDeviceIndex(bool) const override { return 0; }
    // Looks the name up in the list for that direction. If the first of two devices has outputs
    // only, the second is index 1 as output and 0 as input. A null or unlisted device gives -1.
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        return device != nullptr ? getDeviceNames(asInput).indexOf(device->getName()) : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    // The output name decides when both are given; the input name counts only when the output name
    // is empty. The caller owns the returned device, and an unknown name gives null.
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        const auto& wanted = outputName.isNotEmpty() ? outputName : inputName;
        for (auto& d : specs)
            if (d.name == wanted)
                return new FakeDevice(getTypeName(), d);
        return nullptr;
    }

private:
    juce::Array<FakeDeviceSpec> specs;
};
} // namespace tavreltest
