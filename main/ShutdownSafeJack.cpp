/*
 * Swaps the device manager's JACK type for one that hands out wrapped devices, and decides when a
 * wrapper is destroyed whether the framework device inside is deleted or kept. Control goes down
 * from the manager through the wrapper to the framework device; audio and the start, stop and
 * error notices come back up through a relay to the manager's callback. The relay and the device
 * share one heap object, so a wrapper can hand over both at once without either changing its
 * address. Atomics in that object carry the state between the message thread and JACK's threads.
 */
#include "main/ShutdownSafeJack.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace ShutdownSafeJack
{
namespace
{
// The framework device and the relay it calls back, kept together: the
// client's notification thread may still be inside the relay, or call the
// device, after the wrapper is gone.
struct Held : juce::AudioIODeviceCallback
{
    std::unique_ptr<juce::AudioIODevice> device;
    std::atomic<juce::AudioIODevice*> outer { nullptr };
    // The manager's callback while the device is started through the wrapper. Null makes the relay
    // drop whatever the framework device still reports.
    std::atomic<juce::AudioIODeviceCallback*> target { nullptr };
    // Set when the device stopped itself off the message thread (its server
    // closed it from the client's notification thread).
    std::atomic<bool> stoppedByServer { false };

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext& context) override
    {
        // Read once into a local, because stop() on the message thread may set the target to null
        // between a test and the call.
        if (auto* t = target.load(std::memory_order_acquire))
            t->audioDeviceIOCallbackWithContext(in, numIn, out, numOut, n, context);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice* device) override
    {
        // The wrapper is what the manager knows as its device. Once the wrapper's destructor has
        // cleared outer, the framework device's own pointer is passed on instead.
        auto* shown = outer.load();
        if (auto* t = target.load())
            t->audioDeviceAboutToStart(shown != nullptr ? shown : device);
    }
    void audioDeviceStopped() override
    {
        // Stops asked for through the wrapper run on the message thread and leave the flag alone.
        // Nothing clears it again, so one stop from another thread marks the device to be kept
        // even if it is reopened later.
        if (!juce::MessageManager::existsAndIsCurrentThread())
            stoppedByServer.store(true);
        if (auto* t = target.load())
            t->audioDeviceStopped();
    }
    void audioDeviceError(const juce::String& message) override
    {
        if (auto* t = target.load())
            t->audioDeviceError(message);
    }
};

std::atomic<int> keptCount { 0 };

// Kept devices live until the process ends: their dead clients hold their
// address. Reachable from here, so leak checkers do not report them.
void keep(std::unique_ptr<Held> held)
{
    static std::mutex lock;
    static std::vector<Held*>* kept = new std::vector<Held*>();
    const std::lock_guard<std::mutex> guard(lock);
    // release() gives up ownership without deleting. Nothing leaves the list, so the count only
    // grows.
    kept->push_back(held.release());
    keptCount.fetch_add(1);
}

class SafeDevice : public juce::AudioIODevice
{
public:
    // The device must not be null: its names are read for the base class first, and only then is
    // it moved into the relay object.
    explicit SafeDevice(std::unique_ptr<juce::AudioIODevice> device)
        : juce::AudioIODevice(device->getName(), device->getTypeName()), held(std::make_unique<Held>())
    {
        held->device = std::move(device);
        held->outer.store(this);
    }

    ~SafeDevice() override
    {
        auto& device = *held->device;
        held->outer.store(nullptr);
        // The second test catches a server that quit while no callback was running, when no stop
        // notice came: open() succeeded, close() was not called, yet the device is no longer open.
        // A failed open leaves openedByUs false, so such a device is deleted normally.
        if (held->stoppedByServer.load() || (openedByUs && !closedByUs && !device.isOpen()))
        {
            // The manager's callback may be gone by the time a late notice arrives, so the relay
            // is cut off before the object goes to the list.
            held->target.store(nullptr);
            keep(std::move(held));
            return;
        }
        // Closed while the relay is still whole. Members are destroyed in reverse order, so inside
        // Held the atomics would go before the device that reports to them.
        device.close();
    }

    juce::AudioIODevice& wrapped() const noexcept { return *held->device; }

    juce::StringArray getOutputChannelNames() override { return wrapped().getOutputChannelNames(); }
    juce::StringArray getInputChannelNames() override { return wrapped().getInputChannelNames(); }
    juce::Array<double> getAvailableSampleRates() override { return wrapped().getAvailableSampleRates(); }
    juce::Array<int> getAvailableBufferSizes() override { return wrapped().getAvailableBufferSizes(); }
    int getDefaultBufferSize() override { return wrapped().getDefaultBufferSize(); }

    juce::String open(const juce::BigInteger& inputs, const juce::BigInteger& outputs, double rate,
                      int bufferSize) override
    {
        // Reset on each open, so that a device closed and opened again can still be recognised as
        // closed by its server.
        closedByUs = false;
        const auto error = wrapped().open(inputs, outputs, rate, bufferSize);
        openedByUs = error.isEmpty();
        return error;
    }
    void close() override
    {
        // Set before the framework device closes, so the destructor takes the closed state as the
        // program's own doing. The target is cleared last, which lets a stop notice sent during
        // the close still reach the callback.
        closedByUs = true;
        wrapped().close();
        held->target.store(nullptr);
    }
    bool isOpen() override { return wrapped().isOpen(); }
    void start(juce::AudioIODeviceCallback* callback) override
    {
        if (callback == nullptr)
        {
            stop();
            return;
        }
        // The framework device starts a callback it does not already run, and
        // tells it it is about to start; a new callback takes the relay's place
        // only through a stop.
        if (held->target.load() != callback && wrapped().isPlaying())
            stop();
        // Stored before the start, because the framework device calls audioDeviceAboutToStart
        // through the relay from inside start(). It is always given the same relay, so it cannot
        // notice by itself that the callback behind it changed.
        held->target.store(callback);
        wrapped().start(held.get());
    }
    void stop() override
    {
        wrapped().stop(); // tells the callback it stopped, through the relay
        held->target.store(nullptr);
    }
    bool isPlaying() override { return wrapped().isPlaying(); }
    juce::String getLastError() override { return wrapped().getLastError(); }
    int getCurrentBufferSizeSamples() override { return wrapped().getCurrentBufferSizeSamples(); }
    double getCurrentSampleRate() override { return wrapped().getCurrentSampleRate(); }
    int getCurrentBitDepth() override { return wrapped().getCurrentBitDepth(); }
    juce::BigInteger getActiveOutputChannels() const override { return wrapped().getActiveOutputChannels(); }
    juce::BigInteger getActiveInputChannels() const override { return wrapped().getActiveInputChannels(); }
    int getOutputLatencyInSamples() override { return wrapped().getOutputLatencyInSamples(); }
    int getInputLatencyInSamples() override { return wrapped().getInputLatencyInSamples(); }
    bool hasControlPanel() const override { return wrapped().hasControlPanel(); }
    bool showControlPanel() override { return wrapped().showControlPanel(); }
    bool setAudioPreprocessingEnabled(bool on) override { return wrapped().setAudioPreprocessingEnabled(on); }
    int getXRunCount() const noexcept override { return wrapped().getXRunCount(); }

private:
    std::unique_ptr<Held> held;
    bool openedByUs = false, closedByUs = false;
};

class SafeType : public juce::AudioIODeviceType, private juce::AudioIODeviceType::Listener
{
public:
    explicit SafeType(std::unique_ptr<juce::AudioIODeviceType> jack)
        : juce::AudioIODeviceType(jack->getTypeName()), type(std::move(jack))
    {
        type->addListener(this);
    }
    ~SafeType() override { type->removeListener(this); }

    void scanForDevices() override { type->scanForDevices(); }
    juce::StringArray getDeviceNames(bool wantInputNames) const override
    {
        return type->getDeviceNames(wantInputNames);
    }
    int getDefaultDeviceIndex(bool forInput) const override { return type->getDefaultDeviceIndex(forInput); }
    int getIndexOfDevice(juce::AudioIODevice* device, bool asInput) const override
    {
        // The framework's type knows only the devices it made, so a wrapper is exchanged for the
        // device inside it. Other pointers, null included, pass unchanged.
        if (auto* safe = dynamic_cast<SafeDevice*>(device))
            device = &safe->wrapped();
        return type->getIndexOfDevice(device, asInput);
    }
    bool hasSeparateInputsAndOutputs() const override { return type->hasSeparateInputsAndOutputs(); }
    juce::AudioIODevice* createDevice(const juce::String& outputName, const juce::String& inputName) override
    {
        std::unique_ptr<juce::AudioIODevice> device(type->createDevice(outputName, inputName));
        // A null from the framework's type stays null, which keeps SafeDevice's constructor from
        // reading names through it. Otherwise the caller owns the new wrapper.
        return device != nullptr ? new SafeDevice(std::move(device)) : nullptr;
    }

private:
    // The framework device reports port changes to its own type.
    void audioDeviceListChanged() override { callDeviceChangeListeners(); }

    std::unique_ptr<juce::AudioIODeviceType> type;
};
} // namespace

bool install(juce::AudioDeviceManager& manager)
{
    for (auto* type : manager.getAvailableDeviceTypes())
    {
        // The cast recognises a type that is already wrapped, so a second install changes nothing
        // and returns false.
        if (type->getTypeName() != "JACK" || dynamic_cast<SafeType*>(type) != nullptr)
            continue;
        // A new type is created because the manager owns the present one. It is checked for null
        // before the removal, so a build without JACK support keeps its list as it was.
        std::unique_ptr<juce::AudioIODeviceType> jack(juce::AudioIODeviceType::createAudioIODeviceType_JACK());
        if (jack == nullptr)
            return false;
        // This deletes the type the loop variable points to and changes the array being walked, so
        // the function must return without another pass.
        manager.removeAudioDeviceType(type);
        manager.addAudioDeviceType(std::make_unique<SafeType>(std::move(jack)));
        return true;
    }
    return false;
}

int keptDeviceCount() noexcept
{
    return keptCount.load();
}
} // namespace ShutdownSafeJack
