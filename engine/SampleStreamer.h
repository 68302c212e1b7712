#pragma once

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

// Streams the part of long samples that is not preloaded. One thread ("TavrelDAW
// stream") serves one StreamSlot per sample voice: the voice (audio thread) asks its
// slot for a window of frames and, when the window is not buffered, posts the
// position it needs; the thread reads one block of up to 32768 frames into the slot's
// free buffer. Every hand-over is lock-free: small integer locks taken by
// compare-and-swap, so neither side ever waits for the other.
//
// Thread contract: construction, restart and destruction on the message thread (the
// engine's prepare and teardown). The slot's audio-thread operations (beginSource,
// endSource, acquireWindow, releaseWindow, postRequest, reset) are called only by the
// voice that owns the slot. Everything else in a slot belongs to the streamer thread.
class SampleStreamer : private juce::Thread
{
public:
    static constexpr int blockFrames = 32768;
    static constexpr int minimumMargin = 8196;
    static constexpr int maximumMargin = 16386;

    // One streamed sample file, shared by its zone and the slots that play it.
    struct Source
    {
        juce::File file;
        std::int64_t length = 0;      // playable frames
        int channelCount = 2;         // 1 or 2
        std::int64_t startOffset = 0; // frames skipped at the file's start
    };

    struct StreamSlot
    {
        std::atomic<Source*> source { nullptr };      // written by the audio thread only
        std::atomic<Source*> sourceInUse { nullptr }; // the streamer's refill target, else null
        std::atomic<int> generation { 0 };            // odd while the source changes
        std::array<juce::AudioBuffer<float>, 2> buffers;
        std::array<std::atomic<std::int64_t>, 2> bufferStart {};
        std::array<std::atomic<int>, 2> bufferLength {};
        std::array<std::atomic<int>, 2> bufferGeneration { { -1, -1 } };
        std::array<std::atomic<int>, 2> bufferLock {}; // 0 free, -1 streamer, 1 voice
        std::atomic<int> currentBuffer { -1 };
        std::atomic<int> voiceBuffer { -1 };
        std::atomic<std::int64_t> request { -1 };     // -1 none, -2 claimed
        std::unique_ptr<juce::AudioFormatReader> reader;
        Source* readerSource = nullptr;
        int readerGeneration = -1;
        Source* failedSource = nullptr;
        std::int64_t failedPosition = -1;
        int failedGeneration = -1;
        int failureCount = 0;
        double retryAfterMs = 0.0;
        std::atomic<int> margin { minimumMargin };

        // Audio thread: the voice starts playing `s` (null ends it).
        void beginSource(Source* s) noexcept;
        // Audio thread: the voice ends; the slot returns to idle.
        void reset() noexcept;
        void invalidate() noexcept { reset(); }

        // Audio thread: unlocks the buffer held from the previous read, then looks for
        // a buffer holding [position, position + frames). Returns the buffer index
        // (kept locked until the next call or releaseWindow) or -1.
        int acquireWindow(std::int64_t position, int frames) noexcept;
        void releaseWindow() noexcept;
        // Audio thread: posts a position; false when a request is already pending.
        bool postRequest(std::int64_t position) noexcept;
        // The first frame of buffer b's channel ch for source position p (b locked).
        const float* windowData(int b, int channel, std::int64_t position) const noexcept
        {
            return buffers[(size_t) b].getReadPointer(channel, (int) (position - bufferStart[(size_t) b].load()));
        }
    };

    SampleStreamer();
    ~SampleStreamer() override;

    // Stops the thread (no time limit), replaces the slots with `slotCount` fresh ones
    // and starts the thread at high priority. Message thread.
    void restart(int slotCount);
    void stop();
    bool isRunning() const noexcept { return isThreadRunning(); }

    int numSlots() const noexcept { return (int) slots.size(); }
    StreamSlot* slot(int index) noexcept
    {
        return index >= 0 && index < (int) slots.size() ? slots[(size_t) index].get() : nullptr;
    }
    // Older names used by the engine core.
    int numSources() const noexcept { return numSlots(); }
    StreamSlot* source(int index) noexcept { return slot(index); }
    void markAllDetached() noexcept {}

    // True when a slot names `s` as its source or as the source being refilled.
    bool isSourceReferenced(const Source* s) const noexcept;

    // One refill attempt for a slot (streamer thread; public for tests). True when it did work.
    bool refill(StreamSlot& slot);

private:
    void run() override;
    bool refillSource(StreamSlot& slot, int& claimed, int& g, std::int64_t& r, Source*& s);
    void scheduleRetry(StreamSlot& slot, int g, Source* s, std::int64_t r);
    static void emptyAndUnlock(StreamSlot& slot, int b) noexcept;

    juce::AudioFormatManager formats;
    std::vector<std::unique_ptr<StreamSlot>> slots;
};
