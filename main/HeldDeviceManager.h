#pragma once

#include "platform/JackClientEviction.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

// The device manager the audio host runs on. Every device it creates is
// wrapped (a held device) for three reasons:
// - Deleting a device first asks one hook whether it may go: a device that
//   its driver closed from a thread of its own (a JACK server that quit) is
//   called by that thread once more a moment later, so whatever deletes it
//   (the audio page's driver, card, input or rate change, the first-run
//   tuning, a reconnect, a restart, the quit) waits here for that thread. The
//   framework deletes devices in several places without any hook of its own;
//   the device's own destructor is the one place they all pass through.
// - The direct callback (the audio host) is called by the wrapper itself, not
//   through the framework's manager, whose callback lock would be held for
//   the whole block: a block that never ends (a hosted plug-in stuck in its
//   processing) would then hold that lock for good, and every later device
//   start, on any device, waits on it. The manager still sees every block for
//   its own meters, with its outputs on a scratch.
// - Stopping a device never waits on its callback for good: the wrapper stops
//   calling into the program first, and when the callback under way does not
//   end within stuckCallbackMs the device is abandoned: left to its stuck
//   thread, never stopped, closed or deleted (its driver's own stop would
//   wait on that thread's lock forever).
// Thread: message thread only (the framework creates and deletes devices
// there), apart from the callbacks.
class HeldDeviceManager : public juce::AudioDeviceManager
{
public:
    // Called before a closed device is deleted; waits until it may go and
    // returns false when it may not (the device is then left undeleted: a
    // leak is safer than a driver thread calling into freed memory). Null: no
    // wait. Every device asks the hook set when it is deleted.
    using DeletionWait = std::function<bool()>;
    void setDeletionWait(DeletionWait wait);

    // The callback every held device calls directly (see above); the running
    // device (if any) is started on it, and a callback taken away is stopped
    // once the running device has left it. Null: none.
    void setDirectCallback(juce::AudioIODeviceCallback* callback);

    // How long a stop waits for the callback under way before it gives the
    // device up as stuck.
    static constexpr int stuckCallbackMs = 1000;
    // Devices given up as stuck in this manager's life.
    int getAbandonedDeviceCount() const noexcept { return shared->abandoned.load(); }

    // The JACK client a device of this manager opened (told apart by its
    // sockets as it opened); nothing for other devices or when unknown.
    std::optional<tavrelplatform::JackClientEviction::Link> jackClientOf(juce::AudioIODevice* device) const;

    // Wraps a device type so that its devices ask the manager's hook before
    // they are deleted (types added with addAudioDeviceType are not wrapped
    // otherwise).
    std::unique_ptr<juce::AudioIODeviceType> wrap(std::unique_ptr<juce::AudioIODeviceType> type);

    // What the held devices of this manager share with it.
    struct Shared
    {
        DeletionWait deletionWait;
        std::atomic<juce::AudioIODeviceCallback*> direct { nullptr };
        // Direct callbacks under way; a device abandoned inside one takes its
        // count away (that call never ends).
        std::atomic<int> directUnderWay { 0 };
        std::atomic<int> abandoned { 0 };
    };

protected:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
