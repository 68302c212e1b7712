#pragma once

#include "engine/ChannelCount.h"
#include "engine/sf2/SoundFontBankCache.h"
#include "engine/sf2/SoundFontChannelLoader.h"

#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

// SoundFont banks chosen for the engine's channels, read away from the message
// thread: a bank on a network share that stalls, or one of hundreds of
// megabytes, must not hold the window. Each load reads on a thread of its own
// and hands the bank back to the message thread, where it replaces the
// channel's sound in one step (the channel keeps playing what it had until
// then). A later choice for the channel (another SoundFont, any other sound,
// emptying it, a restore) makes the load stale: its bank is dropped when it
// arrives.
//
// A read that never answers holds only its own thread, which owns nothing of
// the engine: when the engine goes, it waits a bounded time for the reads, then
// leaves any still blocked behind.
//
// Thread contract: every public function runs on the message thread, except
// channelsLoading (any thread but the audio thread). The host's functions are
// called on the message thread.
class SoundFontChannelLoads
{
public:
    struct Host
    {
        // The rate a bank is read for (0: not prepared yet).
        std::function<double()> engineRate;
        // Makes the channel's earlier loads of every kind stale; returns the
        // token a later `isCurrent` compares against.
        std::function<std::uint64_t(int channel)> supersede;
        std::function<bool(int channel, std::uint64_t token)> isCurrent;
        // Puts a read bank on the channel (the engine's swap); false when it could not.
        // `restoring`: the bank a restore named, arriving after the restore
        // gave the emptied channel its settings and effects, which stay.
        std::function<bool(int channel, const juce::File& file, tavrelsf2::SoundFontChannelLoad load,
                           bool applyDefaults, bool restoring)>
            install;
        // Something about the channels changed (the status line follows).
        std::function<void()> changed;
    };

    // Called on the message thread when a load that is still current ends:
    // true when the bank is on the channel; false with the Portuguese reason.
    using Done = std::function<void(bool installed, const juce::String& errorText)>;

    SoundFontChannelLoads(Host host, std::shared_ptr<tavrelsf2::SoundFontBankCache> banks);
    // Stops (see stop).
    ~SoundFontChannelLoads();
    // For the engine's end: no load starts or is installed from now on; waits
    // at most quitWaitMs for the reads in flight, then leaves them.
    void stop();

    // Starts reading `file` for the channel (see the class note). False only
    // for a bad channel or when no thread could be started (`done` is then not called).
    bool start(int channel, const juce::File& file, int presetIndex, bool applyDefaults, Done done = {});
    // The bank a restore names for a channel it has emptied (see Host::install).
    bool startRestore(int channel, const juce::File& file, int presetIndex, Done done);
    // Whether a bank for this file is in memory (played or kept), so that a load
    // of it reads nothing from the disk. Asks nothing of the file itself.
    bool holdsBankOf(const juce::File& file) const;

    // Channels whose load in flight is still current.
    int channelsLoading() const;
    bool isLoading(int channel) const;
    // Reads still running, stale ones included (any thread).
    int readsInFlight() const;

    static constexpr int quitWaitMs = 2000;

private:
    struct Reads; // the reads in flight, shared with their threads
    struct Job;
    bool begin(int channel, const juce::File& file, int presetIndex, bool applyDefaults, bool restoring, Done done);
    static void run(std::shared_ptr<Job> job);
    void finish(Job& job);

    Host host;
    std::shared_ptr<tavrelsf2::SoundFontBankCache> banks;
    std::shared_ptr<Reads> reads;
    // The token of the channel's newest load (0: none); read by channelsLoading.
    std::array<std::atomic<std::uint64_t>, tavrel::engine::kNumChannels> newest {};

    JUCE_DECLARE_WEAK_REFERENCEABLE(SoundFontChannelLoads)
    JUCE_DECLARE_NON_COPYABLE(SoundFontChannelLoads)
};
