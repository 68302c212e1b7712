#pragma once

#include "engine/ChannelCount.h"
#include "engine/sources/ChannelMixState.h"
#include "engine/sources/LibraryTimbreLoaderEngine.h"
#include "engine/sources/SampleSetCache.h"
#include "engine/sources/SoundReloads.h"
#include "engine/sources/TimbreEntry.h"
#include "engine/voice/Zone.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// Loads library timbres into the engine's channels: the background build on the
// library pool, the hand-back to the message thread, the install into the channel
// (defaults and profile included) and the retired sets that are freed once no voice
// and no stream slot uses them.
//
// Thread contract: every public function runs on the message thread. The build job
// runs on a library-pool thread and reaches the loader (and through it the engine)
// only through a weak reference, on the message thread. The audio thread never sees
// this class: it reads the zone set the install publishes while processing is suspended.
class LibraryTimbreLoader
{
public:
    using ZoneList = tavrel::voice::ZoneList;

    explicit LibraryTimbreLoader(LibraryTimbreLoaderEngine& engine);
    ~LibraryTimbreLoader();

    // Cancels the channel's load in flight and starts a new one (a channel of the
    // stage-keyboard session leaves the session first). A sound whose set is still
    // in memory (kept, retired, or on another channel) is installed at once, in
    // this call, without reading its files.
    void startTimbreLoadWorker(int channel, const TimbreEntry& entry, bool applyDefaults);
    void cancelChannelTimbreLoad(int channel);
    // Makes the channel's request in flight stale: its result is released when it
    // arrives, installs nothing and shows no failure (a restore replaces the setup
    // the request was made for). The loading texts are cleared.
    void dropChannelRequest(int channel);
    // Installs a built set (a stale request id releases it; an empty set shows the failure).
    void loadLibraryTimbreIntoChannel(int channel, ZoneList zones, const juce::String& name, const juce::String& path,
                                      const juce::String& category, int requestId, bool applyDefaults);

    // The channel's pending effect program (see ChannelMixState): kept by a restore,
    // taken (and reset to its defaults) by the next sound installed on the channel.
    void keepChannelMixState(int channel, ChannelMixState state);
    ChannelMixState captureChannelMixState(int channel);

    // Parks a replaced set; true when parked (a drain must then be scheduled).
    bool retireZoneSet(ZoneList zones);
    void drainRetiredZoneSets();
    void scheduleRetiredZoneDrain();
    void releaseZonesOffThread(ZoneList zones);

    int retiredSetCount() const noexcept { return (int) retired.size(); }
    // The sets kept after they left their channels.
    SampleSetCache& sampleSets() noexcept { return cache; }
    juce::String getLoadingName(int channel) const;
    // The sound a request in flight brings to the channel: its name and library
    // location (both empty when none). Takes the engine's sound lock.
    struct LoadingSound
    {
        juce::String name, path;
    };
    LoadingSound getLoadingSound(int channel) const;
    // The channel's load failure: flag and status text ("Falha ao carregar — " + name).
    bool hasLoadFailed(int channel) const;
    juce::String getStatusText(int channel) const;
    int currentRequestId(int channel) const noexcept { return requestCounter[(size_t) juce::jlimit(0, tavrel::engine::kNumChannels - 1, channel)].load(); }
    int pendingLoads() const noexcept { return pending->load(); }

    // Sounds named by saved setups, the first run and the self-test.
    SoundReloads& reloads() noexcept { return soundReloads; }

    // The delay before a drain, 1500 ms (tests shorten it).
    int drainDelayMs = 1500;
    // How long a set that cannot be parked waits for the stream thread to finish a
    // read from one of its files before it is let go.
    static constexpr int streamerWaitMs = 1000;

private:
    struct Job;
    static void runJob(std::shared_ptr<Job> job);
    static void deliver(std::shared_ptr<Job> job, bool emptyResult);
    bool isSetFree(const ZoneList& zones) const;
    // A set already in memory for the key: a retired or kept one (moved), else a
    // copy of one a channel plays. Empty when none.
    ZoneList findSetInMemory(const juce::String& key);
    // loadLibraryTimbreIntoChannel, noting the set's key when it was installed.
    void installBuiltSet(int channel, ZoneList zones, const juce::String& key, const juce::String& name,
                         const juce::String& path, const juce::String& category, int requestId, bool applyDefaults);
    // What startTimbreLoadWorker does to the channel before any load: returns the request id.
    int beginChannelRequest(int channel, const TimbreEntry& entry, const std::shared_ptr<std::atomic<bool>>& cancel);

    struct RetiredSet
    {
        ZoneList zones;
        juce::String key;
    };

    LibraryTimbreLoaderEngine& engine;
    std::array<std::atomic<int>, tavrel::engine::kNumChannels> requestCounter {};
    std::array<std::shared_ptr<std::atomic<bool>>, tavrel::engine::kNumChannels> cancelFlags;
    std::array<juce::String, tavrel::engine::kNumChannels> loadingName, loadingPath; // engine's sound lock
    std::shared_ptr<std::atomic<bool>> shutdown; // the engine's library shutdown flag
    std::shared_ptr<std::atomic<int>> pending;
    std::shared_ptr<std::mutex> buildMutex = std::make_shared<std::mutex>();
    std::vector<RetiredSet> retired; // in retirement order
    SampleSetCache cache { SampleSetCache::capFromSettings() };
    std::array<ChannelMixState, tavrel::engine::kNumChannels> mixStates;
    bool drainScheduled = false;
    SoundReloads soundReloads { engine };

    JUCE_DECLARE_WEAK_REFERENCEABLE(LibraryTimbreLoader)
};
