#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

// A float scratch buffer that the audio thread borrows to run a hosted plug-in,
// and that only other threads ever grow. A larger buffer is built off the audio
// thread and published by one atomic exchange; the buffer it replaces is freed
// off the audio thread too, once the audio thread no longer holds it (until
// then it waits in a retire list, freed by the next growth or collection). The
// audio thread never allocates, frees nor waits here: when the published
// buffer is too small for a block it records the size it needed, goes without
// for that block, and wakes the one thread that serves every scratch of the
// process (serviceRequests). That thread sleeps until a block asks, so an idle
// program pays nothing for it (a polling timer per scratch woke the program
// hundreds of times a second).
//
// Thread contract: borrow on the audio thread (one borrower at a time);
// reserve, serviceRequests and collectRetired on any other thread (they take a
// lock only among themselves, never one the audio thread takes); the size
// queries on any thread.
class PublishedScratch
{
public:
    // The length every buffer keeps at the least, so a host's larger block fits too.
    static constexpr int kMinSamples = 8192;
    // How often the serving thread looks again for replaced buffers that the
    // audio thread still held, until they are all freed.
    static constexpr int kRetiredRetryMs = 50;

    PublishedScratch() = default;
    ~PublishedScratch();

    // Serves the audio thread's requests from the serving thread from now on
    // (nothing without a message loop: an offline render makes its room when
    // plug-ins are committed and when it is prepared, so its blocks never
    // depend on another thread's timing). Any thread but the audio thread.
    void startServing();

    // The published buffer while the audio thread holds it: null when it was
    // too small for what was asked (the size is then recorded as a request).
    struct Block;
    class Borrowed
    {
    public:
        ~Borrowed();
        Borrowed(Borrowed&& other) noexcept : owner(other.owner), block(other.block) { other.owner = nullptr; }
        Borrowed(const Borrowed&) = delete;
        Borrowed& operator=(const Borrowed&) = delete;
        Borrowed& operator=(Borrowed&&) = delete;

        // The buffer (the audio thread may resize it within its room), or null.
        juce::AudioBuffer<float>* get() const noexcept;
        explicit operator bool() const noexcept { return block != nullptr; }

        // Made by borrow(): the borrow of `b` that `o` ends when this goes
        // (both null: nothing was lent).
        Borrowed(PublishedScratch* o, Block* b) noexcept : owner(o), block(b) {}

    private:
        PublishedScratch* owner;
        Block* block;
    };

    // Audio thread, allocation-free and wait-free: the published buffer when it
    // has at least `channels` channels and `samples` samples of room.
    Borrowed borrow(int channels, int samples) noexcept;

    // Makes sure the published buffer takes `channels` x max(kMinSamples,
    // `samples`); never shrinks it. A larger one is built, cleared and swapped
    // in. Not on the audio thread; throws std::bad_alloc when memory is short.
    void reserve(int channels, int samples);
    // Grows the buffer to what blocks asked for and did not find, then frees
    // what the audio thread let go of. Not on the audio thread; true when it
    // grew. A failed growth is left for the next call.
    bool serviceRequests();
    // Frees replaced buffers the audio thread no longer holds. Not on the audio thread.
    void collectRetired();

    // The published room (channels, samples). Any thread.
    int channels() const noexcept { return publishedChannels.load(std::memory_order_acquire); }
    int samples() const noexcept { return publishedSamples.load(std::memory_order_acquire); }
    // The largest channel count and length a block asked for and did not find
    // since the last growth (0 when none). Any thread.
    int requestedChannels() const noexcept { return wantChannels.load(std::memory_order_relaxed); }
    int requestedSamples() const noexcept { return wantSamples.load(std::memory_order_relaxed); }
    // Replaced buffers not freed yet. Any thread (a snapshot).
    int retiredCount() const noexcept { return retiredSize.load(std::memory_order_relaxed); }
    // The published buffer's channel-pointer array and first channel, so a
    // check can tell which memory a plug-in was handed. Not on the audio
    // thread (they wait for a growth or collection under way).
    const void* arrayMemory() const noexcept;
    const float* channelMemory() const noexcept;

    // One published buffer and the room it was built with (the buffer's own
    // size may be set smaller by the audio thread while it holds it).
    struct Block
    {
        juce::AudioBuffer<float> buffer;
        int channels = 0, samples = 0;
    };

private:
    // The process's serving thread (PublishedScratch.cpp).
    class Service;
    void release() noexcept;
    static void raise(std::atomic<int>& value, int to) noexcept;
    void collectLocked();

    std::atomic<Block*> current { nullptr };
    // The buffer the audio thread holds (null between borrows): a replaced
    // buffer is freed only while it is not this one.
    std::atomic<Block*> held { nullptr };
    // A buffer whose borrow never ended (its audio thread parked in a plug-in): never freed.
    std::atomic<Block*> stranded { nullptr };
    std::atomic<int> publishedChannels { 0 }, publishedSamples { 0 };
    std::atomic<int> wantChannels { 0 }, wantSamples { 0 };
    std::atomic<int> retiredSize { 0 };
    // Set once the serving thread serves this scratch; a miss wakes it once
    // (until it has looked) rather than at every block.
    std::atomic<bool> serving { false }, wakeAsked { false };

    // Among the growing threads, and the memory queries (the serving thread
    // frees replaced buffers while another thread may look); never the audio thread.
    mutable std::mutex growLock;
    std::unique_ptr<Block> owned;
    std::vector<std::unique_ptr<Block>> retired;

    JUCE_DECLARE_NON_COPYABLE(PublishedScratch)
};
