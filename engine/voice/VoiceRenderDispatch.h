#pragma once

#include "engine/TavrelDAWVoiceRenderWorker.h"
#include "engine/VoiceAllocator.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <atomic>
#include <cstdint>

class VoiceRenderDispatch;

// One group of sample voices rendered for one stretch of the block: group -1 takes
// every voice, 0 the audio thread's share, 1 the worker's share (into the worker
// buffers).
// Thread contract: run on the audio thread, or on the voice worker for group 1.
class VoiceRenderJob : public RenderJob
{
public:
    explicit VoiceRenderJob(VoiceRenderDispatch& owner) : dispatch(owner) {}
    void run(int start, int count, int group, bool* requestFlag) noexcept;

    // The posted form (group 1 with the captured arguments).
    void run() override;
    int postedStart = 0, postedCount = 0;
    bool postedRequest = false;

private:
    VoiceRenderDispatch& dispatch;
};

// Renders every active sample voice into its channel's stereo buffer, stretch by
// stretch between the MIDI events that change voices, optionally splitting the
// voices with the voice worker, and fades the channel residuals out.
// Thread contract: prepare on the preparing thread (processing suspended); the
// rest on the audio thread, allocation-free.
class VoiceRenderDispatch
{
public:
    static constexpr int kChannels = VoiceAllocator::kNumChannels;

    explicit VoiceRenderDispatch(VoiceAllocator& allocator) : voices(allocator), workerJob(*this) {}

    void prepare(int maxBlock);
    // Block set-up: the main channel buffers (2 channels, at least the block long)
    // and the produced-output flags the render raises.
    void beginBlock(std::array<juce::AudioBuffer<float>, kChannels>& mainBuffers,
                    std::array<bool, kChannels>& producedFlags, int workSize) noexcept;
    void run(int start, int count) noexcept;
    void mixResiduals(int start, int count) noexcept;
    // The voices of one group (0 this thread's, 1 the worker's, -1 all) into
    // their channels' buffers (the worker's group into its own buffers). The
    // render job of either thread calls it.
    void renderGroup(int start, int count, int group) noexcept;

    // Worker split: the worker (null = none), the parallel flag and the machine's
    // logical CPU count (a seam for tests and benchmarks).
    TavrelDAWVoiceRenderWorker* worker = nullptr;
    bool parallel = true;
    int logicalCpus = juce::SystemStats::getNumCpus();
    std::atomic<std::uint64_t> parallelChunks { 0 };
    // Set when a voice of this block posted a stream read. Written by the audio thread
    // and, while it renders its group, by the voice worker; read and cleared by the
    // audio thread.
    std::atomic<bool> streamRequest { false };

private:
    void renderVoice(SampleVoice& v, juce::AudioBuffer<float>& target, int start, int count) noexcept;
    void underrun(SampleVoice& v, SampleStreamer::StreamSlot& slot, juce::AudioBuffer<float>& target, int start, int count,
                  int length, bool tone) noexcept;
    void checkTail(SampleVoice& v, const float* left, const float* right, int index, int last, int count) noexcept;
    bool trySplit(int start, int count) noexcept;

    VoiceAllocator& voices;
    VoiceRenderJob workerJob;
    std::array<juce::AudioBuffer<float>, kChannels>* main = nullptr;
    std::array<juce::AudioBuffer<float>, kChannels> workerBuffers;
    std::array<bool, kChannels>* produced = nullptr;
    std::array<std::uint8_t, VoiceAllocator::kNumVoices> groups {};
    std::array<int, kChannels> channelVoices {};
    int workSize = 1;
};
