#pragma once

#include "main/JackShutdownWatch.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>

// Result of ensureSampleRateAtLeast44k.
struct RateFallbackResult
{
    int outcome = 0; // 0 nothing to do, 1 switched, 2 failed, 3 no rate of at least 44.1 kHz offered
    double rateFound = 0.0;
    double rateAsked = 0.0; // -1 when no rate was offered
    double rateNow = 0.0;   // 0 without a device
    juce::String error;
};

// Driver types the first run prefers, best first. On Windows these are the
// ASIO and low-latency WASAPI types; on Linux JACK (low latency when a server
// runs) and then ALSA take their places.
const juce::StringArray& preferredAudioDeviceTypes();

// Keeps the chosen audio device setup in the settings file and recovers from
// bad drivers: the pending/good promotion of a stored setup, first-run driver
// tuning, the repair of a device that runs below 44.1 kHz, the reconnect after
// an interface is unplugged, and the audio input switch. The audio host
// owns one and forwards its device-setup operations and device-manager change
// broadcasts to it.
// Thread: message thread only (the device manager serialises against its
// audio callback itself), apart from deviceStopped.
class AudioSetupKeeper
{
public:
    // What the keeper shows the user; the audio host supplies these.
    // Every member may be left empty.
    struct Hooks
    {
        std::function<void(const juce::String& text)> showNotice; // transient banner
        std::function<void(const juce::String& title, const juce::String& message)> showAlert;
        std::function<void(const juce::String& text)> setErrorTooltip; // brand subtitle tooltip
        // The device stopped running (lost) or runs again; the status shown follows it.
        std::function<void(bool running)> deviceStateChanged;
        // When the device last called the program back (the clock of
        // juce::Time::getMillisecondCounterHiRes); missing: not watched.
        std::function<double()> lastCallbackMs;
        // A callback is under way now (missing: never). A device silent that
        // long with a callback under way is stuck inside the program, not
        // lost by its driver: it is left alone here (stopping it would wait
        // on the stuck thread).
        std::function<bool()> callbackInProgress;
    };

    // A JACK device that runs but has not called back for this long is taken
    // as lost: its server stopped running the program's client without
    // telling it (seen after quick server restarts), and it would stay silent.
    static constexpr double stalledDeviceMs = 3000.0;

    AudioSetupKeeper(juce::AudioDeviceManager& deviceManager, juce::PropertiesFile& settings,
                     std::atomic<bool>& inputEnabled);
    ~AudioSetupKeeper();

    void setHooks(Hooks newHooks) { hooks = std::move(newHooks); }

    // The audio settings page exists (set by its construction, cleared by its destruction).
    void setAudioPageOpen(bool open) noexcept { audioPageOpen = open; }
    bool isAudioPageOpen() const noexcept { return audioPageOpen; }
    // True until the last step of the audio host's construction.
    void setStarting(bool isStarting) noexcept { starting = isStarting; }

    // Stores the open, playing device's setup as "audioSetup" (marking it
    // pending when its text changed) with "bufferSize" and "sampleRate".
    void saveAudioSetup();
    // Copies the current setup to "audioSetupGood" and clears the pending mark.
    void promoteAudioSetupToGood();
    // One housekeeping tick (every 1000 ms): promotes the setup at the 25th
    // tick after construction or after a stored change, when a device is open,
    // then watches the device (watchDevice).
    void housekeepingTick();
    // Notices a device that stopped running without the device manager
    // saying so (a JACK server that quit closes its client by itself) or that
    // never opened, tells the user once, and while the audio page is closed
    // keeps looking for an output: a new device list is tried at once, the
    // same list again every retryEveryTicks ticks, and when no device has run
    // yet and the current type lists no output, a preferred type that does (a
    // JACK server started after the program) is taken. Logs AUDIO_LOST and
    // AUDIO_BACK.
    void watchDevice();
    static constexpr int retryEveryTicks = 5;
    // A device exists, is open and is calling back.
    bool isDeviceRunning() const;
    // The device manager's callback was told that the device stopped. Any
    // thread (a JACK server that quits stops the device from its own thread);
    // lock-free. A device its server closed is deleted, and no device is
    // looked for, only once that server's shutdown has been delivered (see
    // JackShutdownWatch).
    void deviceStopped() noexcept { jackShutdown.deviceStopped(); }
    int getPromotionTicks() const noexcept { return promotionTicks; }
    // Waits, at most timeoutMs, until a device that its driver closed from a
    // thread of its own may be deleted (JackShutdownWatch::mayRelease), so
    // that a path deleting the device at once (a restart, the quit) never
    // leaves the driver's next call on a deleted device. True when it may go
    // (also when no device is held). Message thread; the driver thread never
    // waits for it.
    bool waitUntilClosedDeviceMayGo(double timeoutMs = closedDeviceWaitMs);
    static constexpr double closedDeviceWaitMs = 2000.0;

    // The device manager's state XML, or, for a device it opened by default
    // (no explicit choice, so no state XML), the same form built from the open
    // device; null without a device.
    static std::unique_ptr<juce::XmlElement> runningSetupXml(juce::AudioDeviceManager& deviceManager);

    // Switches the audio input on or off without disturbing the output.
    // When enabling, the caller has already set the input flag.
    bool setAudioInputEnabled(bool enable);
    bool syncAudioInputState();
    void restartAudio();
    void tuneAudioOnFirstRun();
    void checkLowSampleRate();
    RateFallbackResult ensureSampleRateAtLeast44k(bool treatAsChosenDevice);
    static double pickRateAtLeast44k(double currentRate, const juce::Array<double>& offeredRates);
    bool deviceTypeHasOutputDevices(juce::AudioIODeviceType& type);
    void autoReconnect();

    // Device-manager change broadcast: input policy, the AUDIO_CHANGE line,
    // the low-rate check, a reconnect when no device is open and the page is
    // closed, and a save while the page is open. The caller then rewires the graph.
    void handleDeviceManagerChange();

    const juce::String& getAudioErrorText() const noexcept { return audioErrorText; }
    void setAudioErrorText(const juce::String& text) { audioErrorText = text; }
    void clearAudioErrorText() { audioErrorText.clear(); }

private:
    // Closes a JACK device that runs without calling back (stalledDeviceMs)
    // and has no callback under way; true when it did, and the device is
    // then handled as lost.
    bool closeStalledDevice();
    bool deviceIsOpen() const;
    // The current device closed itself and may not be deleted yet.
    bool closedDeviceHeld() const;
    // Sleeps while held() says so, at most timeoutMs; false when it still does.
    static bool waitWhile(const std::function<bool()>& held, double timeoutMs);
    std::unique_ptr<juce::XmlElement> stateForStorage() const;
    juce::StringArray scanOutputNames(juce::AudioIODeviceType& type);
    bool switchToPreferredTypeWithOutputs();
    // The input that goes with an output: the same device when it has inputs,
    // else the type's default input, else its first; empty when none.
    static juce::String defaultInputName(juce::AudioIODeviceType& type, const juce::String& outputName);

    juce::AudioDeviceManager& deviceManager;
    juce::PropertiesFile& settings;
    std::atomic<bool>& inputEnabled;
    Hooks hooks;

    bool starting = true;
    bool audioPageOpen = false;
    int promotionTicks = 0;
    juce::AudioDeviceManager::AudioDeviceSetup rememberedDeviceSetup;
    juce::String lastLowRateKey;
    juce::String lastDeviceListKey;
    juce::String audioErrorText;

    // Device watch: whether the last tick found no running device, the name
    // of the last device seen running (empty: none yet in this run), when it
    // was lost, ticks since then, and whether the last scan of the current
    // type listed no output device.
    bool deviceLost = false;
    // The running device the stall watch looks at, and since when it runs.
    juce::AudioIODevice* watchedDevice = nullptr;
    double watchedSinceMs = 0.0;
    juce::String lastRunningDevice;
    double lostAtMs = 0.0;
    int lostTicks = 0;
    int abandonedSeen = 0; // devices the manager had given up at the last look
    bool currentTypeListsNoOutputs = false;
    JackShutdownWatch jackShutdown;
};
