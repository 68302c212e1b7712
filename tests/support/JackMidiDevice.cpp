/*
 * Sends and records MIDI through a JACK client, passing bytes between the test's thread and the
 * JACK process thread without locks. play() queues a message in its port's ring and the process
 * callback sends one per cycle; incoming events go the other way through one shared ring, which
 * received() unpacks. Port slots are atomic pointers in which null means free, so ports can come
 * and go while the callback runs.
 */
#include "support/JackMidiDevice.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <chrono>
#include <thread>

namespace tavreltest
{
// Between resets both indices only count up and are masked on use, which needs a power-of-two
// size: with 8 bytes and a start of 6, three bytes land at 6, 7 and 0.
bool ByteRing::write(const void* data, std::size_t size) noexcept
{
    if (writeSpace() < size)
        return false;
    const auto start = written.load(std::memory_order_relaxed);
    const auto mask = bytes.size() - 1;
    for (std::size_t i = 0; i < size; ++i)
        bytes[(start + i) & mask] = static_cast<const char*>(data)[i];
    // Stored after the copy: the release pairs with the acquire in readSpace(), so a reader that
    // sees the new count also sees the bytes.
    written.store(start + size, std::memory_order_release);
    return true;
}

bool ByteRing::peek(void* data, std::size_t size) const noexcept
{
    if (readSpace() < size)
        return false;
    const auto start = taken.load(std::memory_order_relaxed);
    const auto mask = bytes.size() - 1;
    for (std::size_t i = 0; i < size; ++i)
        static_cast<char*>(data)[i] = bytes[(start + i) & mask];
    return true;
}

bool ByteRing::read(void* data, std::size_t size) noexcept
{
    if (! peek(data, size))
        return false;
    taken.store(taken.load(std::memory_order_relaxed) + size, std::memory_order_release);
    return true;
}

JackMidiDevice::JackMidiDevice(const char* clientName)
{
    // On a loaded machine an open now and then fails right after the server
    // has started; a controller plugged in again gets in.
    for (int attempt = 0; attempt < 10 && client == nullptr; ++attempt)
    {
        // Ten tries have nine pauses between them, so an absent server costs about 2.7 seconds of
        // sleeping.
        if (attempt > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        client = jack_client_open(clientName, JackNoStartServer, nullptr);
    }
    if (client == nullptr)
        return;
    jack_set_process_callback(client, &JackMidiDevice::process, this);
    jack_set_xrun_callback(
        client,
        [](void* arg) {
            static_cast<JackMidiDevice*>(arg)->xrunCount.fetch_add(1);
            return 0;
        },
        this);
    if (jack_activate(client) != 0)
    {
        jack_client_close(client);
        client = nullptr;
    }
}

JackMidiDevice::~JackMidiDevice()
{
    if (client != nullptr)
        jack_client_close(client);
}

int JackMidiDevice::addOutput(const char* portName)
{
    for (int i = 0; i < maxPorts; ++i)
        if (outputs[(size_t) i].load() == nullptr)
        {
            pending[(size_t) i].reset(); // the process thread leaves a free slot alone
            auto* p = jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
            // Storing the pointer hands the slot to the process thread, so it comes after the ring
            // is emptied. A failed registration stores null and leaves the slot free.
            outputs[(size_t) i].store(p);
            return p != nullptr ? i : -1;
        }
    return -1;
}

void JackMidiDevice::addInput(const char* portName)
{
    for (auto& slot : inputs)
        if (slot.load() == nullptr)
        {
            slot.store(jack_port_register(client, portName, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0));
            return;
        }
}

void JackMidiDevice::removeOutput(int index)
{
    // The slot is emptied before the port is unregistered, so later cycles skip it; the pause is
    // for a cycle that had already loaded the pointer.
    auto* p = outputs[(size_t) index].exchange(nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the process thread lets go of it
    if (p != nullptr)
        jack_port_unregister(client, p);
}

void JackMidiDevice::play(int index, std::uint8_t status, std::uint8_t data1, std::uint8_t data2)
{
    const char bytes[] = { (char) status, (char) (data1 & 0x7f), (char) (data2 & 0x7f) };
    pending[(size_t) index].write(bytes, sizeof(bytes));
}

bool JackMidiDevice::waitUntilConnected(int index, int timeoutMs)
{
    auto* port = outputs[(size_t) index].load();
    if (port == nullptr)
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (jack_port_connected(port) == 0)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The connection joins the graph at a later cycle: eight of ours have begun since.
    const auto shown = cycles.load(std::memory_order_acquire);
    // Unsigned subtraction survives a wrap of the counter: from 4294967294 to 6 still counts as 8
    // cycles.
    while (cycles.load(std::memory_order_acquire) - shown < 8)
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

int JackMidiDevice::process(jack_nframes_t frames, void* arg)
{
    auto& self = *static_cast<JackMidiDevice*>(arg);
    self.cycles.fetch_add(1, std::memory_order_release);
    for (int i = 0; i < maxPorts; ++i)
    {
        if (auto* out = self.outputs[(size_t) i].load())
        {
            void* buffer = jack_port_get_buffer(out, frames);
            jack_midi_clear_buffer(buffer);
            jack_midi_data_t bytes[3];
            if (self.pending[(size_t) i].read(bytes, sizeof(bytes)))
                jack_midi_event_write(buffer, 0, bytes, sizeof(bytes));
        }
        if (auto* in = self.inputs[(size_t) i].load())
        {
            void* buffer = jack_port_get_buffer(in, frames);
            const auto count = jack_midi_get_event_count(buffer);
            for (std::uint32_t e = 0; e < count; ++e)
            {
                jack_midi_event_t ev;
                // Room for header and body is checked together, so an event that does not fit is
                // dropped whole and never leaves a header without its bytes.
                if (jack_midi_event_get(&ev, buffer, e) != 0 || self.arrived.writeSpace() < 2 + ev.size)
                    continue;
                const char header[2] = { (char) (ev.size & 0xff), (char) (ev.size >> 8) };
                self.arrived.write(header, 2);
                self.arrived.write(ev.buffer, ev.size);
            }
        }
    }
    return 0;
}

std::vector<std::vector<int>> JackMidiDevice::received()
{
    unsigned char header[2];
    while (arrived.peek(header, 2))
    {
        // The size is stored low byte first: a 300-byte event has the header 44, 1, read back as
        // 44 + 256. Unsigned bytes keep values above 127 from turning negative.
        const size_t size = (size_t) (header[0] | (header[1] << 8));
        // Header and body are written separately, so the header can show up first. It was only
        // peeked at and stays in the ring for the next call.
        if (arrived.readSpace() < 2 + size)
            break;
        arrived.read(header, 2);
        std::vector<unsigned char> bytes(size);
        arrived.read(bytes.data(), size);
        messages.emplace_back(bytes.begin(), bytes.end());
    }
    return messages;
}
} // namespace tavreltest
