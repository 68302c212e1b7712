#include "main/HeldDeviceManager.h"

#include "platform/JackShutdownGate.h"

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
                                     + (leftToProcessEnd ? juce::String(" (deixado aberto para o fim do processo)")
                                                         : juce::String(" (seu callback ficou preso; abandonado sem parar nem liberar)")));
            relay->device = nullptr;
            (void) inner.release();
            (void) relay.release();
            return;
        }
        if (jackLink.has_value() && jackLink->noticeThread != 0)
        {
            forgetClient();
            // With its client still its own, closing takes the device's
            // callbacks off the client; after a server's shutdown notice it
            // no longer can, and the library still holds the device.
            inner->close();
            // The notices its close brings (ports leaving) are handled in moments.
            if (briefly([this] { return noCallCanReach(*inner, *jackLink); }))
                return;
            juce::Logger::writeToLog("AUDIO_DEVICE_KEPT " + inner->getName()
                                     + " (seu cliente JACK ainda pode chama-lo; liberado quando nao puder)");
            JackShutdownGate::noteClientKept();
            relay->device = nullptr;
            shared->kept.push_back({ std::move(inner), std::move(relay), *jackLink });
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

    // A JACK client's device is out of the library's reach once its notice
    // thread has ended, or once that thread waits with nothing arrived while
    // the device still has its client (it has not been told of a shutdown,
    // so its close took its callbacks off the client).
    static bool noCallCanReach(juce::AudioIODevice& device, const tavrelplatform::JackClientEviction::Link& link)
    {
        using tavrelplatform::JackClientEviction;
        if (JackClientEviction::noticeThreadEnded(link))
            return true;
        // In this order: a device that has its client after the wait was
        // seen had it when it was closed.
        return JackClientEviction::noticeThreadWaits(link) && device.getCurrentSampleRate() > 0.0;
    }

    // Whether `done` holds within busyWaitMs (looked at every millisecond).
    template <typename Done>
    static bool briefly(Done&& done)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) Shared::busyWaitMs;
        while (! done())
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

    void setJackLink(std::optional<tavrelplatform::JackClientEviction::Link> link)
    {
        jackLink = std::move(link);
        if (jackLink.has_value())
            shared->liveClients.push_back(*jackLink);
    }

    juce::AudioIODevice& driverDevice() const noexcept { return *inner; }
    const std::optional<tavrelplatform::JackClientEviction::Link>& getJackLink() const noexcept { return jackLink; }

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
            // Its client is left to its stuck thread (and may be taken off the
            // graph): it no longer counts among the live ones.
            forgetClient();
            shared->abandoned.fetch_add(1);
            juce::Logger::writeToLog("AUDIO_DEVICE_ABANDONED device=\"" + getName()
                                     + "\" reason=\"callback preso ha mais de "
                                     + juce::String(HeldDeviceManager::stuckCallbackMs) + " ms\"");
            return;
        }
        inner->stop();
    }
    bool isPlaying() override { return ! abandoned && inner->isPlaying(); }
    // Stops calling into the program (the driver's stop only takes its
    // callback away; a stuck block gives the device up as before) and is
    // never closed or deleted after it.
    void leaveToProcessEnd()
    {
        stop();
        if (abandoned)
            return;
        abandoned = true;
        leftToProcessEnd = true;
        forgetClient();
    }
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
    void forgetClient()
    {
        if (! jackLink.has_value())
            return;
        auto& live = shared->liveClients;
        for (auto it = live.begin(); it != live.end(); ++it)
            if (it->noticeSocket == jackLink->noticeSocket && it->noticeThread == jackLink->noticeThread)
            {
                live.erase(it);
                break;
            }
    }

    std::unique_ptr<juce::AudioIODevice> inner;
    std::shared_ptr<Shared> shared;
    std::unique_ptr<Relay> relay;
    std::optional<tavrelplatform::JackClientEviction::Link> jackLink;
    bool abandoned = false; // message thread
    bool leftToProcessEnd = false; // message thread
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

    void scanForDevices() override
    {
        // A scan opens a client: while one may not be opened, the type lists
        // nothing, so that a setup is tried once the scan can run.
        scanHeld = isJack() && ! shared->mayOpenJackClient();
        if (! scanHeld)
            inner->scanForDevices();
    }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return scanHeld ? juce::StringArray() : inner->getDeviceNames(wantInputNames);
    }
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
        if (isJack())
        {
            if (! shared->mayOpenJackClient())
                return nullptr;
            link = tavrelplatform::JackClientEviction::openedBy(make);
        }
        else
            make();
        if (device == nullptr)
            return nullptr;
        auto* held = new HeldDevice(std::move(device), shared);
        held->setJackLink(std::move(link));
        return held;
    }

private:
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }
    bool isJack() const { return getTypeName() == "JACK"; }

    std::unique_ptr<juce::AudioIODeviceType> inner;
    std::shared_ptr<Shared> shared;
    bool scanHeld = false;
};

bool HeldDeviceManager::Shared::releaseKept()
{
    for (auto it = kept.begin(); it != kept.end();)
    {
        if (HeldDevice::noCallCanReach(*it->device, it->link))
        {
            juce::Logger::writeToLog("AUDIO_DEVICE_RELEASED " + it->device->getName());
            it = kept.erase(it);
            JackShutdownGate::noteKeptClientReleased();
        }
        else
            ++it;
    }
    return kept.empty();
}

bool HeldDeviceManager::Shared::mayOpenJackClient()
{
    using tavrelplatform::JackClientEviction;
    // A call of the library's that never answered may hold the lock every
    // opening takes: opening here would hang the message thread for good.
    if (JackShutdownGate::libraryStuck())
        return false;
    // A notice under way (ports leaving, a shutdown) is handled in moments;
    // a device told of its server's shutdown is kept until its thread ends.
    return HeldDevice::briefly([this] {
        if (! releaseKept())
            return false;
        for (const auto& link : liveClients)
            if (link.noticeThread != 0 && ! JackClientEviction::noticeThreadEnded(link)
                && ! JackClientEviction::noticeThreadWaits(link))
                return false;
        return true;
    });
}

HeldDeviceManager::Shared::~Shared()
{
    // The manager goes (the program quits): a device some thread may still
    // call is left undeleted, where that thread finds it.
    releaseKept();
    for (auto& k : kept)
    {
        (void) k.device.release();
        (void) k.relay.release();
        JackShutdownGate::noteKeptClientReleased();
    }
}

bool HeldDeviceManager::leaveDeviceToProcessEnd()
{
    auto* device = dynamic_cast<HeldDevice*>(getCurrentAudioDevice());
    if (device == nullptr)
        return false;
    device->leaveToProcessEnd();
    return true;
}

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
        return held->getJackLink();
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
