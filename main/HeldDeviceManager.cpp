#include "main/HeldDeviceManager.h"

#include <thread>
#include <utility>

namespace
{
using Shared = HeldDeviceManager::Shared;

// What the driver calls back: each block goes to the manager's handler (for
// its meters, on a scratch) and then to the direct callback. It lives apart
// from the device so that a device given up as stuck can leave it behind,
// with the driver's device, for the stuck thread to come back to (if it ever
// does) instead of freed memory.
class Relay final : public juce::AudioIODeviceCallback
{
public:
    explicit Relay(std::shared_ptr<Shared> s) : shared(std::move(s)) {}

    juce::AudioIODeviceCallback* managerCallback = nullptr;
    juce::AudioIODevice* device = nullptr; // the held device, as its callbacks see it
    std::atomic<bool> inCallback { false }, stopping { false };

    // Gives the device up while its block is stuck: the direct call under way
    // is no longer counted (it never ends). False when no block is under way.
    bool abandonIfStuck()
    {
        if (!inCallback.load())
            return false;
        int expected = inDirect;
        if (directState.compare_exchange_strong(expected, abandonedInDirect))
            shared->directUnderWay.fetch_sub(1);
        return true;
    }

    void audioDeviceIOCallbackWithContext(const float* const* inputs, int numInputs, float* const* outputs,
                                          int numOutputs, int numSamples,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        inCallback.store(true);
        if (stopping.load() || managerCallback == nullptr)
        {
            for (int c = 0; c < numOutputs; ++c)
                if (outputs != nullptr && outputs[c] != nullptr)
                    juce::FloatVectorOperations::clear(outputs[c], numSamples);
            inCallback.store(false);
            return;
        }
        auto* direct = shared->direct.load();
        if (direct == nullptr)
        {
            managerCallback->audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
            inCallback.store(false);
            return;
        }
        // The manager sees the block first, on a scratch; its callback lock is
        // free again before the program renders.
        if (numOutputs <= scratch.getNumChannels() && numSamples <= scratch.getNumSamples())
            managerCallback->audioDeviceIOCallbackWithContext(inputs, numInputs, scratch.getArrayOfWritePointers(),
                                                              numOutputs, numSamples, context);
        shared->directUnderWay.fetch_add(1);
        directState.store(inDirect);
        direct->audioDeviceIOCallbackWithContext(inputs, numInputs, outputs, numOutputs, numSamples, context);
        int expected = inDirect;
        if (directState.compare_exchange_strong(expected, idle))
            shared->directUnderWay.fetch_sub(1);
        inCallback.store(false);
    }

    void audioDeviceAboutToStart(juce::AudioIODevice*) override
    {
        const int channels = device != nullptr ? juce::jmax(2, device->getActiveOutputChannels().getHighestBit() + 1) : 2;
        const int samples = device != nullptr ? juce::jmax(8192, device->getCurrentBufferSizeSamples()) : 8192;
        scratch.setSize(channels, samples, false, false, true);
        if (managerCallback != nullptr)
            managerCallback->audioDeviceAboutToStart(device);
        if (auto* direct = shared->direct.load())
            direct->audioDeviceAboutToStart(device);
    }

    void audioDeviceStopped() override
    {
        if (managerCallback != nullptr)
            managerCallback->audioDeviceStopped();
        if (auto* direct = shared->direct.load())
            direct->audioDeviceStopped();
    }

    void audioDeviceError(const juce::String& message) override
    {
        if (managerCallback != nullptr)
            managerCallback->audioDeviceError(message);
        if (auto* direct = shared->direct.load())
            direct->audioDeviceError(message);
    }

private:
    static constexpr int idle = 0, inDirect = 1, abandonedInDirect = 2;
    std::shared_ptr<Shared> shared;
    juce::AudioBuffer<float> scratch;
    std::atomic<int> directState { idle };
};

// Forwards everything to the driver's device, which calls the relay back;
// stops calling into the program before the driver's stop runs, and gives a
// stuck device up instead of stopping it.
class HeldDevice final : public juce::AudioIODevice
{
public:
    HeldDevice(std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<Shared> s)
        : AudioIODevice(device->getName(), device->getTypeName()), inner(std::move(device)), shared(s),
          relay(std::make_unique<Relay>(std::move(s)))
    {
        relay->device = this;
    }

    ~HeldDevice() override
    {
        if (abandoned)
        {
            juce::Logger::writeToLog("AUDIO_DEVICE_KEPT " + getName()
                                     + " (seu callback ficou preso; abandonado sem parar nem liberar)");
            relay->device = nullptr;
            (void) inner.release();
            (void) relay.release();
            return;
        }
        if (! inner->isOpen() && shared->deletionWait && ! shared->deletionWait())
        {
            juce::Logger::writeToLog("AUDIO_DEVICE_KEPT " + inner->getName()
                                     + " (its driver thread still runs; not deleted)");
            (void) inner.release();
            (void) relay.release();
        }
    }

    juce::AudioIODevice& driverDevice() const noexcept { return *inner; }
    std::optional<tavrelplatform::JackClientEviction::Link> jackLink;

    juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        return abandoned ? juce::String("dispositivo abandonado") : inner->open(ins, outs, rate, buffer);
    }
    void close() override
    {
        if (! abandoned)
            inner->close();
    }
    bool isOpen() override { return ! abandoned && inner->isOpen(); }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        if (abandoned)
            return;
        relay->managerCallback = callback;
        relay->stopping.store(false);
        inner->start(callback != nullptr ? relay.get() : nullptr);
    }
    void stop() override
    {
        if (abandoned)
            return;
        // From here no block calls into the program; the one under way ends
        // first, or the device is given up.
        relay->stopping.store(true);
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) HeldDeviceManager::stuckCallbackMs;
        while (relay->inCallback.load() && juce::Time::getMillisecondCounter() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (relay->abandonIfStuck())
        {
            abandoned = true;
            shared->abandoned.fetch_add(1);
            juce::Logger::writeToLog("AUDIO_DEVICE_ABANDONED device=\"" + getName()
                                     + "\" reason=\"callback preso ha mais de "
                                     + juce::String(HeldDeviceManager::stuckCallbackMs) + " ms\"");
            return;
        }
        inner->stop();
    }
    bool isPlaying() override { return ! abandoned && inner->isPlaying(); }
    juce::String getLastError() override { return inner->getLastError(); }
    int getCurrentBufferSizeSamples() override { return inner->getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return inner->getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return inner->getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return inner->getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return inner->getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return inner->getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return inner->getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return inner->hasControlPanel(); }
    bool showControlPanel() override { return inner->showControlPanel(); }
    bool setAudioPreprocessingEnabled(bool enabled) override { return inner->setAudioPreprocessingEnabled(enabled); }
    int getXRunCount() const noexcept override { return inner->getXRunCount(); }

private:
    std::unique_ptr<juce::AudioIODevice> inner;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Relay> relay;
    bool abandoned = false; // message thread
};
} // namespace

// Forwards to the driver's type, hands out HeldDevices and passes its device
// list changes on.
class HeldDeviceType final : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    HeldDeviceType(std::unique_ptr<juce::AudioIODeviceType> type, std::shared_ptr<Shared> s)
        : AudioIODeviceType(type->getTypeName()), inner(std::move(type)), shared(std::move(s))
    {
        inner->addListener(this);
    }
    ~HeldDeviceType() override { inner->removeListener(this); }

    void scanForDevices() override { inner->scanForDevices(); }
    juce::StringArray getDeviceNames(bool wantInputNames) const override { return inner->getDeviceNames(wantInputNames); }
    int getDefaultDeviceIndex(bool forInput) const override { return inner->getDefaultDeviceIndex(forInput); }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        if (auto* held = dynamic_cast<HeldDevice*>(device))
            device = &held->driverDevice();
        return inner->getIndexOfDevice(device, asInput);
    }
    bool hasSeparateInputsAndOutputs() const override { return inner->hasSeparateInputsAndOutputs(); }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        std::unique_ptr<juce::AudioIODevice> device;
        // A JACK device opens its client as it is made; its sockets tell it
        // apart, should its process thread ever need to be taken off the graph.
        std::optional<tavrelplatform::JackClientEviction::Link> link;
        const auto make = [&] { device.reset(inner->createDevice(outputName, inputName)); };
        if (getTypeName() == "JACK")
            link = tavrelplatform::JackClientEviction::openedBy(make);
        else
            make();
        if (device == nullptr)
            return nullptr;
        auto* held = new HeldDevice(std::move(device), shared);
        held->jackLink = std::move(link);
        return held;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    std::shared_ptr<Shared> shared;
};

void HeldDeviceManager::setDeletionWait(DeletionWait newWait)
{
    shared->deletionWait = std::move(newWait);
}

void HeldDeviceManager::setDirectCallback(juce::AudioIODeviceCallback* callback)
{
    auto* device = getCurrentAudioDevice();
    const bool running = device != nullptr && device->isPlaying();
    if (callback != nullptr && running)
        callback->audioDeviceAboutToStart(device);
    auto* old = shared->direct.exchange(callback);
    if (old == nullptr || old == callback)
        return;
    // The block under way (if any) ends before the old callback hears it stopped.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) stuckCallbackMs;
    while (shared->directUnderWay.load() > 0 && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (running)
        old->audioDeviceStopped();
}

std::optional<tavrelplatform::JackClientEviction::Link> HeldDeviceManager::jackClientOf(juce::AudioIODevice* device) const
{
    if (auto* held = dynamic_cast<HeldDevice*>(device))
        return held->jackLink;
    return std::nullopt;
}

std::unique_ptr<juce::AudioIODeviceType> HeldDeviceManager::wrap(std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return {};
    return std::make_unique<HeldDeviceType>(std::move(type), shared);
}

void HeldDeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> driverTypes;
    juce::AudioDeviceManager::createAudioDeviceTypes(driverTypes);
    while (! driverTypes.isEmpty())
        types.add(wrap(std::unique_ptr<juce::AudioIODeviceType>(driverTypes.removeAndReturn(0))).release());
}
