#include "main/HeldDeviceManager.h"

namespace
{
// Forwards everything to the driver's device; its destructor asks the hook
// before the driver's device is deleted.
class HeldDevice final : public juce::AudioIODevice
{
public:
    HeldDevice(std::unique_ptr<juce::AudioIODevice> device, std::shared_ptr<HeldDeviceManager::DeletionWait> hook)
        : AudioIODevice(device->getName(), device->getTypeName()), inner(std::move(device)), wait(std::move(hook))
    {
    }

    ~HeldDevice() override
    {
        if (! inner->isOpen() && wait != nullptr && *wait && ! (*wait)())
        {
            juce::Logger::writeToLog("AUDIO_DEVICE_KEPT " + inner->getName()
                                     + " (its driver thread still runs; not deleted)");
            inner.release();
        }
    }

    juce::AudioIODevice& driverDevice() const noexcept { return *inner; }

    juce::StringArray getOutputChannelNames() override { return inner->getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return inner->getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return inner->getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return inner->getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return inner->getDefaultBufferSize(); }
    juce::String open(const juce::BigInteger& ins, const juce::BigInteger& outs, double rate, int buffer) override
    {
        return inner->open(ins, outs, rate, buffer);
    }
    void close() override { inner->close(); }
    bool isOpen() override { return inner->isOpen(); }
    void start(juce::AudioIODeviceCallback* callback) override { inner->start(callback); }
    void stop() override { inner->stop(); }
    bool isPlaying() override { return inner->isPlaying(); }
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
    std::shared_ptr<HeldDeviceManager::DeletionWait> wait;
};
} // namespace

// Forwards to the driver's type, hands out HeldDevices and passes its device
// list changes on.
class HeldDeviceType final : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    HeldDeviceType(std::unique_ptr<juce::AudioIODeviceType> type, std::shared_ptr<HeldDeviceManager::DeletionWait> hook)
        : AudioIODeviceType(type->getTypeName()), inner(std::move(type)), wait(std::move(hook))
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
        std::unique_ptr<juce::AudioIODevice> device { inner->createDevice(outputName, inputName) };
        return device != nullptr ? new HeldDevice(std::move(device), wait) : nullptr;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    std::shared_ptr<HeldDeviceManager::DeletionWait> wait;
};

void HeldDeviceManager::setDeletionWait(DeletionWait newWait)
{
    *deletionWait = std::move(newWait);
}

std::unique_ptr<juce::AudioIODeviceType> HeldDeviceManager::wrap(std::unique_ptr<juce::AudioIODeviceType> type)
{
    if (type == nullptr)
        return {};
    return std::make_unique<HeldDeviceType>(std::move(type), deletionWait);
}

void HeldDeviceManager::createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types)
{
    juce::OwnedArray<juce::AudioIODeviceType> driverTypes;
    juce::AudioDeviceManager::createAudioDeviceTypes(driverTypes);
    while (! driverTypes.isEmpty())
        types.add(wrap(std::unique_ptr<juce::AudioIODeviceType>(driverTypes.removeAndReturn(0))).release());
}
