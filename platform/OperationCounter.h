#pragma once

#include <atomic>
#include <cstdint>

// Counts operations in flight that a quit must not cut in half (MIDI map CC
// dispatch, parameter-touch processing). One 32-bit state word: bit 31 is the
// closing flag, bits 0..30 the count, so both are always observed together.
// Thread: tryEnter/leave from any thread (lock-free); beginClosing on the
// message thread; onDrained may run on the thread of the last leave.
class OperationCounter
{
public:
    using DrainCallback = void (*)(void* owner);

    OperationCounter(void* ownerToNotify = nullptr, DrainCallback drainCallback = nullptr) noexcept
        : owner(ownerToNotify), onDrained(drainCallback) {}

    // Returns true (a token) when an operation may start; give it back with leave().
    bool tryEnter() noexcept;
    void leave() noexcept;
    // Sets the closing flag; returns true when it was not set before.
    bool beginClosing() noexcept;

    bool isClosing() const noexcept { return (state.load() & closingBit) != 0; }
    uint32_t inFlight() const noexcept { return state.load() & countMask; }
    bool isDrainNotified() const noexcept { return drainNotified.load(); }
    // The application clears it once its asynchronous update has run.
    void clearDrainNotified() noexcept { drainNotified.store(false); }
    // Closing and nothing in flight (the state word is exactly the closing bit).
    bool isClosedAndDrained() const noexcept { return state.load() == closingBit; }
    // Reopens the gate when it is closed and drained: drain notified and the
    // state go back to false and 0. Returns false (and changes nothing) otherwise.
    bool reopenIfDrained() noexcept;

    static constexpr uint32_t closingBit = 0x80000000u;
    static constexpr uint32_t countMask = 0x7fffffffu;

private:
    void notifyDrained() noexcept;

    std::atomic<uint32_t> state { 0 };
    std::atomic<bool> drainNotified { false };
    void* owner;
    DrainCallback onDrained;
};

// Holds one token for a scope; ok() tells whether it was granted.
class OperationToken
{
public:
    explicit OperationToken(OperationCounter* c) noexcept : counter(c), held(c != nullptr && c->tryEnter()) {}
    ~OperationToken() { if (held) counter->leave(); }
    bool ok() const noexcept { return held; }
    OperationToken(const OperationToken&) = delete;
    OperationToken& operator=(const OperationToken&) = delete;

private:
    OperationCounter* counter;
    bool held;
};
