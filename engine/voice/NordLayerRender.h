#pragma once

#include "engine/ChannelCount.h"
#include "engine/ChannelRenderer.h"
#include "engine/TavrelDAWVoiceRenderWorker.h"
#include "engine/voice/NordLayerSync.h"
#include "engine/voice/VoiceTone.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>

namespace tavreldaw::nord
{
class NordLayerInstance;
} // namespace tavreldaw::nord
class HeldKeyRequests;
class TranspositionMemory;
class VoiceAllocator;

// Renders the channels that play a stage-keyboard layer: each block it feeds
// the layer the channel's MIDI in sample order, after the keys held while the
// layer loaded when the channel asks for them (channel filter, key range,
// transposition, pedal with its half-pedal steps, the morph controllers, which
// also move the channel's effects chain), rendering the layer between events.
// The stage-keyboard session's synth layers follow its clock: the block's
// restart points split their rendering and restart their phase.
// With layer workers the block's layer channels are spread over the audio
// thread and up to three workers in groups, each group on exactly one thread,
// the heaviest first onto the least loaded thread. The session's layers of one
// kind share a voice budget (they are linked while they render) and form one
// group that stays on one thread, unless their work is well below the budget
// and the block resets nothing.
//
// Thread contract: prepare on the preparing thread with processing suspended;
// beginBlock/renderChannel/finishBlock on the audio thread. Between beginBlock
// and finishBlock a worker renders the channels of its own list only (their
// layers, buffers, transposition rows and states); the audio thread does not
// touch those channels until finishBlock has collected the worker. No
// allocation, no lock.
class NordLayerRender : private NordLayerSync::ChannelGate
{
public:
    static constexpr int kChannels = tavrel::engine::kNumChannels;
    static constexpr int kWorkers = 3;

    // heldKeys: the block's requests to start the keys held while a channel's
    // new sound loaded (read during the block, taken before beginBlock).
    NordLayerRender(TranspositionMemory& memory, const HeldKeyRequests& heldKeys)
        : transpositions(memory), heldKeyRequests(heldKeys)
    {}

    void prepare(VoiceAllocator* voiceAllocator) noexcept;

    // The channel's layer when it plays one (null otherwise).
    static tavreldaw::nord::NordLayerInstance* layerOf(const ChannelRenderContext& ctx, int channel) noexcept;

    // Block start: takes the channels' inputs, runs the clock's prologue,
    // schedules the layer channels (otherWork: another heavy source runs on
    // the audio thread; skipped: channels whose layer another source
    // overrides) and starts the workers.
    void beginBlock(const ChannelRenderContext& ctx, int numSamples, std::array<juce::AudioBuffer<float>, kChannels>& buffers,
                    std::array<bool, kChannels>& produced, bool pedal, bool otherWork,
                    std::uint32_t skipped = 0) noexcept;
    // Whether a list took the channel this block (the source pass skips it).
    bool isScheduled(int channel) const noexcept { return slots[(size_t) channel] >= 0; }
    int parallelSlot(int channel) const noexcept { return slots[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }
    // Renders one layer channel's block (source pass or a job list).
    void renderChannel(int channel) noexcept;
    // After the source pass: the audio thread's list, then the workers collected.
    void finishBlock() noexcept;

    // Audio thread: whether channel 0..13 keeps sounding keys the layer still holds.
    bool isHoldingKeys(int channel) const noexcept { return states[(size_t) juce::jlimit(0, kChannels - 1, channel)].sounding.any(); }

    // The half-pedal step 0..4 for a controller 64 value, from the previous value and step.
    static int halfPedalLevel(int value, int previous, int level) noexcept;

    // The clock of this block (audio thread, or a worker during the block).
    const NordLayerSync& sync() const noexcept { return clock; }
    double syncPhaseAt(int position) const noexcept { return clock.phaseAt(position); }
    // The work of channel c's layer in a block of `midi` (the events that
    // reach it, held-over keys, arpeggiator steps); -1 when the block holds
    // controller 120, 121 or 123 on any MIDI channel. Audio thread, between
    // blocks or from beginBlock.
    int estimateNordLayerCost(int channel, const tavreldaw::nord::NordLayerInstance& layer, const juce::MidiBuffer* midi,
                              int numSamples) const noexcept;
    // The layers a channel's layer was linked to in its last render (tests).
    int linkedCount(int channel) const noexcept { return links[(size_t) juce::jlimit(0, kChannels - 1, channel)]; }

    // Blocks in which a worker rendered layers, and jobs the audio thread took back.
    std::atomic<std::uint64_t> parallelBlocks { 0 };
    std::atomic<std::uint64_t> reclaimedJobs { 0 };
    // Test seam: how long finishBlock waits for a worker (seconds).
    double workerWaitSeconds = 1.0;

private:
    struct ChannelState
    {
        int lastSustain = -1, halfPedal = 0, lastController64 = 0, activeNotes = 0;
        bool on = false, keyboardHold = false;
        int transpose = 0;
        // Keyboard hold: keys the layer still sounds after their release, and keys held down.
        std::bitset<128> sounding, held;
        VoiceFilterSettings filter;
    };
    class JobList : public RenderJob
    {
    public:
        NordLayerRender* owner = nullptr;
        int count = 0;
        std::array<int, kChannels> channels {};
        void run() override;
        // Renders the list's channels in order (a worker's job, or the audio thread's list).
        void renderJobList() noexcept;
    };
    void scheduleNordLayerRender(bool otherWork, std::uint32_t skipped) noexcept;
    bool accepts(int channel, int midiChannel, int key) const noexcept override;
    bool isPlaying(int channel) const noexcept override;
    std::uint32_t sessionMask() const noexcept;
    void postResidual(int channel, const tavreldaw::nord::NordLayerInstance& layer) noexcept;

    TranspositionMemory& transpositions;
    const HeldKeyRequests& heldKeyRequests;
    VoiceAllocator* allocator = nullptr;
    std::array<ChannelState, kChannels> states {};
    std::array<int, kChannels> slots {};
    std::array<JobList, kWorkers + 1> lists {};
    unsigned startedWorkers = 0;
    NordLayerSync clock;
    std::array<int, kChannels> links {};

    // The block's values, set by beginBlock before any worker starts.
    const ChannelRenderContext* context = nullptr;
    int blockLength = 0;
    std::array<juce::AudioBuffer<float>, kChannels>* channelBuffers = nullptr;
    std::array<bool, kChannels>* producedFlags = nullptr;
    bool blockPedal = false, globalSustain = false;
};
