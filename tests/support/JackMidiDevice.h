#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <jack/jack.h>

// A MIDI controller on a JACK server, as a test plugs it in: a client of its
// own with MIDI output ports (what the controller plays) and input ports
// (what it is sent, recorded in arrival order). Ports can come and go while
// the client runs, as when a cable is plugged in or pulled.
// Threads: the test's thread; the JACK process thread only copies.
namespace tavreltest
{
// One writer and one reader of bytes, in order. Its indices are atomics our
// own code updates, so a sanitizer sees each copy ordered before its read
// (the JACK library's ring buffer orders them with barriers it cannot see).
class ByteRing
{
public:
    explicit ByteRing(std::size_t capacityPowerOfTwo) : bytes(capacityPowerOfTwo) {}
    std::size_t readSpace() const noexcept { return written.load(std::memory_order_acquire) - taken.load(std::memory_order_relaxed); }
    std::size_t writeSpace() const noexcept { return bytes.size() - (written.load(std::memory_order_relaxed) - taken.load(std::memory_order_acquire)); }
    // Writer only: all of it or nothing.
    bool write(const void* data, std::size_t size) noexcept;
    // Reader only: copies without taking.
    bool peek(void* data, std::size_t size) const noexcept;
    // Reader only.
    bool read(void* data, std::size_t size) noexcept;
    // Only while neither side runs.
    void reset() noexcept { written.store(0); taken.store(0); }

private:
    std::vector<char> bytes;
    std::atomic<std::size_t> written { 0 }, taken { 0 };
};

class JackMidiDevice
{
public:
    explicit JackMidiDevice(const char* clientName);
    ~JackMidiDevice();
    bool ok() const noexcept { return client != nullptr; }

    // Index of the new port, or -1.
    int addOutput(const char* portName);
    void addInput(const char* portName);
    void removeOutput(int index);
    // Plays one short message (1 to 3 bytes) on an output: queued, one per
    // cycle and port, in order (a message played before the process thread
    // has run is never replaced by the next).
    void play(int index, std::uint8_t status, std::uint8_t data1, std::uint8_t data2);
    // Until an output is connected and the server has run this client's
    // cycles since (what is played before a new connection is in the graph
    // goes nowhere, as with a real controller); false after the time-out.
    bool waitUntilConnected(int index, int timeoutMs);

    // Every message received on the inputs so far, one per entry.
    std::vector<std::vector<int>> received();
    // Cycles the server reported late since the client opened: what was
    // sent in one of those may have been dropped by the server itself.
    int xruns() const noexcept { return xrunCount.load(); }

private:
    static int process(jack_nframes_t frames, void* arg);

    static constexpr int maxPorts = 4;
    jack_client_t* client = nullptr;
    std::array<std::atomic<jack_port_t*>, maxPorts> outputs {};
    std::array<std::atomic<jack_port_t*>, maxPorts> inputs {};
    std::array<ByteRing, maxPorts> pending { ByteRing(1 << 12), ByteRing(1 << 12), ByteRing(1 << 12), ByteRing(1 << 12) }; // 3 bytes a message
    ByteRing arrived { 1 << 20 };
    std::vector<std::vector<int>> messages;
    std::atomic<int> xrunCount { 0 };
    std::atomic<std::uint32_t> cycles { 0 };
};
} // namespace tavreltest
