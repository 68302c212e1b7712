#pragma once

#include "platform/JackClientEviction.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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
// - A JACK device outlives every call its client's library can still make
//   into it. A server that quits tells each client twice on the client's
//   notice thread (its shutdown notice, then its hang-up), and the framework's
//   device forgets its client at the first, so the library keeps calling the
//   second into the device whatever deletes it. A deleted device whose notice
//   thread may still call it is therefore kept until that thread has ended
//   (or, with its client still its own, until the thread waits with nothing
//   arrived: closing took the callbacks off the client). And no JACK client is
//   opened (a scan, a device) while such a thread runs: the library's next
//   opening discards every client of a quit server, cancelling their notice
//   threads wherever they are.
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
    // The running device is stopped (no word to its server) and left to the
    // process's end: never closed nor deleted, since its close would wait on
    // a JACK library lock a close left running holds (the quit, when a MIDI
    // client's close did not end in time). False when there is no device.
    bool leaveDeviceToProcessEnd();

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

        // JACK devices deleted while their notice thread could still call
        // them, with what they call back; message thread.
        struct Kept
        {
            std::unique_ptr<juce::AudioIODevice> device;
            std::unique_ptr<juce::AudioIODeviceCallback> relay;
            tavrelplatform::JackClientEviction::Link link;
        };
        std::vector<Kept> kept;
        // The clients of the JACK devices alive now (not given up as stuck).
        std::vector<tavrelplatform::JackClientEviction::Link> liveClients;

        // Deletes the kept devices no thread can call any more; true when
        // none is left.
        bool releaseKept();
        // Whether a JACK client may be opened now (see above); waits at most
        // busyWaitMs for a live client's notice thread that is handling a
        // notice.
        bool mayOpenJackClient();
        static constexpr int busyWaitMs = 100;
        ~Shared();
    };

    // JACK devices deleted but kept until their notice thread is done.
    int getKeptDeviceCount() const noexcept { return (int) shared->kept.size(); }
    // Deletes the kept devices that no thread can call any more (a scan and a
    // device's creation do so too).
    void releaseKeptDevices() { shared->releaseKept(); }

protected:
    void createAudioDeviceTypes(juce::OwnedArray<juce::AudioIODeviceType>& types) override;

private:
    std::shared_ptr<Shared> shared = std::make_shared<Shared>();
};
