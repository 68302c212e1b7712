#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstddef>
#include <functional>
#include <vector>

// The player's MIDI queue: messages stamped on the high-resolution clock (in
// seconds, as juce::MidiInput stamps them) wait here until the next audio
// block takes them. Like the framework's collector, a block lays the messages
// of the time since the last block out over its own length (the last 32
// blocks' worth squeezed in when the gap was longer), but nothing is ever
// dropped but a key struck more than a second before its block (a burst of
// stale notes after a long stall): a message older than the squeezed span
// comes at the block's start. A callback
// gap (a device stall, a hung plug-in's rescue, a thread descheduled between
// a key and a block) so never loses a release or a pedal, which would leave a
// note stuck.
// Threads: addMessageToQueue on any thread but the audio thread (it takes a
// short lock and may grow the queue); removeNextBlockOfMessages on the audio
// thread only: it never waits (a busy lock leaves the messages for the next
// block) and never allocates (it adds no more than the room it is given);
// prepare where the device is prepared. The clock is injectable for tests.
class MidiBlockQueue
{
public:
    using Clock = std::function<double()>; // milliseconds, rising

    explicit MidiBlockQueue(Clock millisecondClock = defaultClock());

    // The device's rate; messages already queued stay queued.
    void prepare(double sampleRate);
    // The rate, with the queue emptied (tests start from nothing).
    void reset(double sampleRate);
    void addMessageToQueue(const juce::MidiMessage& message);
    // Adds the messages due to dest at positions 0..numSamples-1, at most
    // roomBytes of the buffer's storage; what does not fit stays for the next
    // block. Returns the bytes of storage used. Without a room (tests, and
    // any caller off the audio thread) the buffer grows as it needs.
    std::size_t removeNextBlockOfMessages(juce::MidiBuffer& dest, int numSamples,
                                          std::size_t roomBytes = SIZE_MAX) noexcept;

    // The storage one message takes in a juce::MidiBuffer.
    static constexpr std::size_t storageFor(int numBytes) noexcept
    {
        return sizeof(std::int32_t) + sizeof(std::uint16_t) + (std::size_t) numBytes;
    }
    // Messages refused because the queue was full (no block came for a long time).
    std::uint64_t refusedMessages() const noexcept { return refused.load(std::memory_order_relaxed); }

    static constexpr std::size_t maxQueuedBytes = 1u << 20;
    static constexpr int squeezedBlocks = 32;
    // A key older than this when its block comes is left out (its release is not).
    static constexpr double staleKeyMs = 1000.0;

private:
    static Clock defaultClock();

    struct Header
    {
        double timeSeconds;
        std::uint16_t size;
    };

    Clock clock;
    juce::CriticalSection lock;
    std::vector<std::uint8_t> queued; // Header then bytes, oldest first
    double sampleRate = 0.0;
    double lastBlockMs = 0.0;
    std::atomic<std::uint64_t> refused { 0 };
};
