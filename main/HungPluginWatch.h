#pragma once

#include "main/GraphRunner.h"
#include "platform/JackClientEviction.h"
#include "platform/PluginCallTrace.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_data_structures/juce_data_structures.h>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class DeviceCallbackPath;
class GraphSlots;
class HeldDeviceManager;

// The watchdog of the audio callback: a plug-in that never returns from its
// processing stops the whole program's sound, and everything that waits on
// the locks the stuck audio thread holds would stop with it. So:
// 1. On a thread of its own, without taking any lock, it watches the device
//    callback; one stuck for stuckAfterMs inside a hosted plug-in's call (the
//    audio thread publishes its current call, see tavrelplatform::
//    PluginCallScope) has that call given up: from then on the stuck thread
//    never comes back into the program (it parks where the call returns), and
//    the program's waits on the locks it holds go on without them.
// 2. On the message thread it then names the plug-in and tells the player,
//    notes it for the next start (boot-recovery's plug-in fault note), puts it
//    into the quarantine ("Com erro", with the reason), and brings the sound
//    back: the engine the thread is parked in is left for good (never called
//    or freed again, with every buffer the plug-in may still write to) and a
//    fresh engine takes its slot with its state as it was (the plug-in is not
//    loaded again: quarantined); the stuck device is abandoned (never stopped,
//    closed or deleted), its last output buffers silenced, and the same setup
//    opened anew, played through a graph runner that takes none of the locks
//    the parked thread holds. A JACK device's client leaves its server's
//    graph first (see tavrelplatform::JackClientEviction) and its connections
//    are made again on the new client.
// A callback stuck outside any known plug-in is told once; nothing is given
// up then (there is no safe place to park that thread).
//
// Thread contract: construction and destruction on the message thread; the
// watch thread reads atomics only; the rescue and the notices run on the
// message thread (posted; dropped once this object is gone).
class HungPluginWatch : private juce::Thread
{
public:
    struct Context
    {
        DeviceCallbackPath& path;
        HeldDeviceManager& devices;
        GraphSlots& slots;
        juce::AudioProcessorGraph& graph;
        juce::KnownPluginList& known;
        juce::StringArray& quarantine;
        std::function<juce::PropertiesFile*()> settings;
        // A notice for the player (shown and logged).
        std::function<void(const juce::String& text)> notify;
    };

    // How long a callback must be stuck inside a plug-in before that call is given up.
    static constexpr juce::uint32 stuckAfterMs = 1500;
    static constexpr int pollMs = 100;
    // How long the rescue waits for the server to drop a stuck JACK client.
    static constexpr int evictWaitMs = 3000;
    // How long the eviction's library calls may take in all before the
    // rescue goes on without them.
    static constexpr int evictAnswerMs = evictWaitMs + 3000;

    explicit HungPluginWatch(Context context);
    ~HungPluginWatch() override;

    // A thread of the program is parked for good (the audio host then cannot
    // be torn down: the parked thread holds the locks its teardown takes).
    bool hasParkedThread() const noexcept { return parked.load(); }

    // One look at the callback (the watch thread's, every pollMs); exposed for tests.
    void check(juce::uint32 nowMs);
    // What the message thread does for a call that was given up; exposed for tests.
    void rescue(const void* instance, tavrelplatform::PluginCall call);

private:
    void run() override;
    // Where the instance sits ("canal 1, efeito 1", "Master FX 2", "canal 3,
    // instrumento"), and the graph slot of its engine (-1: none found).
    juce::String placeOf(const void* instance, int& engineSlot) const;
    bool reopenDevice();
    // Opens the setup again (unless a device already plays) and makes the
    // evicted client's connections on the new client.
    bool finishRescue(const juce::AudioDeviceManager::AudioDeviceSetup& setup, const juce::String& type,
                      std::optional<tavrelplatform::JackClientEviction::Outcome> eviction);

    Context ctx;
    GraphRunner runner;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    std::atomic<bool> parked { false };
    std::atomic<bool> toldStuckOutside { false };
};
