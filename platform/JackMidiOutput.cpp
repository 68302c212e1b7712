#include "platform/JackMidiOutput.h"

#include "platform/OutsideText.h"
#include "platform/detail/JackClient.h"

#include <jack/midiport.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr int maxMessageBytes = 4096;
constexpr int queueBytes = 1 << 16;
} // namespace

struct JackMidiOutput::Impl
{
    ~Impl()
    {
        // Goodbye messages (a controller leaving its DAW mode) are queued just
        // before the port goes: give the process thread a few cycles to send them.
        for (int i = 0; i < 250 && fifo.getNumReady() > 0 && connected.load() && ! jack.serverGone(); ++i)
            juce::Thread::sleep(2);
        if (port.load() != nullptr)
            juce::Thread::sleep(10); // the cycle that wrote the last of them ends
        closeClient();
    }

    bool ensureClient()
    {
        if (jack.get() != nullptr && ! jack.serverGone())
            return true;
        closeClient();
        return jack.ensure("TavrelDAW Launchkey", &Impl::process, this) != nullptr;
    }

    void closeClient()
    {
        connected.store(false);
        port.store(nullptr);
        jack.close();
        fifo.reset();
    }

    // Bytes in the queue: a 2-byte length, then the message.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        self.cycles.fetch_add(1, std::memory_order_release);
        auto* p = self.port.load(std::memory_order_acquire);
        if (p == nullptr)
            return 0;
        void* buffer = jack_port_get_buffer(p, frames);
        jack_midi_clear_buffer(buffer);
        if (! self.connected.load(std::memory_order_acquire))
            return 0;
        std::uint8_t message[maxMessageBytes];
        while (self.fifo.getNumReady() >= 2)
        {
            std::uint8_t header[2];
            self.peek(header, 2, 0);
            const int size = header[0] | (header[1] << 8);
            if (self.fifo.getNumReady() < 2 + size)
                break;
            if ((size_t) size > jack_midi_max_event_size(buffer))
            {
                if (jack_midi_get_event_count(buffer) > 0)
                    break; // the next cycle has the whole buffer for it
                self.fifo.finishedRead(2 + size); // can never fit: dropped
                continue;
            }
            self.peek(message, size, 2);
            if (jack_midi_event_write(buffer, 0, message, (size_t) size) != 0)
                break;
            self.fifo.finishedRead(2 + size);
        }
        return 0;
    }

    void peek(std::uint8_t* dest, int size, int offset)
    {
        int start1, size1, start2, size2;
        fifo.prepareToRead(offset + size, start1, size1, start2, size2);
        for (int i = 0; i < size; ++i)
        {
            const int k = offset + i;
            dest[i] = k < size1 ? storage[(size_t) (start1 + k)] : storage[(size_t) (start2 + k - size1)];
        }
    }

    // A new connection joins the server's graph at the start of a later
    // cycle, and the server may put that off while it still rearranges the
    // graph; what the process thread wrote before then went nowhere (a
    // controller's set-up messages, sent the moment its port opens, were
    // lost). Waits until the connection shows and eight of this client's
    // cycles have begun since: with two, one open in about 200 still lost
    // its first message.
    void waitUntilConnectionCarries(jack_port_t* p, const char* destination)
    {
        const auto deadline = juce::Time::getMillisecondCounter() + 1000;
        const auto givenUp = [&] { return juce::Time::getMillisecondCounter() >= deadline || jack.serverGone(); };
        while (jack_port_connected_to(p, destination) == 0 && ! givenUp())
            juce::Thread::sleep(1);
        const auto shown = cycles.load(std::memory_order_acquire);
        while (cycles.load(std::memory_order_acquire) - shown < 8 && ! givenUp())
            juce::Thread::sleep(1);
    }

    JackClient jack;
    std::atomic<jack_port_t*> port { nullptr };
    std::atomic<bool> connected { false }; // the queue is sent only while true
    std::atomic<std::uint32_t> cycles { 0 };
    juce::AbstractFifo fifo { queueBytes };
    std::vector<std::uint8_t> storage = std::vector<std::uint8_t>((size_t) queueBytes);
};

JackMidiOutput::JackMidiOutput() : impl(std::make_unique<Impl>()) {}

JackMidiOutput::~JackMidiOutput() = default;

juce::StringArray JackMidiOutput::listDestinations()
{
    juce::StringArray list;
    if (! impl->ensureClient())
        return list;
    const char** names = jack_get_ports(impl->jack.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsInput);
    if (names == nullptr)
        return list;
    for (int i = 0; names[i] != nullptr; ++i)
    {
        // Port names come from other programs: one that is not UTF-8 text is not listed.
        const auto named = tavrel::text::fromOutsideBytes(names[i], std::strlen(names[i]), 4096);
        if (!named)
            continue;
        const auto& full = *named;
        if (! full.startsWith("TavrelDAW")) // the program's own clients
            list.add(full);
    }
    jack_free(names);
    return list;
}

bool JackMidiOutput::open(const juce::String& destination)
{
    // Listing needs no running client; sending does (and only from here on:
    // a program with no controller to drive costs the server nothing).
    if (!impl->ensureClient() || !impl->jack.activate())
        return false;
    impl->connected.store(false, std::memory_order_release);
    auto* p = impl->port.load();
    if (p == nullptr)
    {
        p = jack_port_register(impl->jack.get(), "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        if (p == nullptr)
            return false;
    }
    jack_port_disconnect(impl->jack.get(), p);
    if (jack_connect(impl->jack.get(), jack_port_name(p), destination.toRawUTF8()) != 0)
    {
        impl->port.store(nullptr);
        jack_port_unregister(impl->jack.get(), p);
        return false;
    }
    // Cleared every cycle from here on, so nothing old is sent again.
    impl->port.store(p, std::memory_order_release);
    impl->waitUntilConnectionCarries(p, destination.toRawUTF8());
    impl->connected.store(true, std::memory_order_release);
    return true;
}

bool JackMidiOutput::isOpen() const
{
    return impl->connected.load() && impl->port.load() != nullptr && ! impl->jack.serverGone();
}

bool JackMidiOutput::send(const std::uint8_t* bytes, int size)
{
    if (size <= 0 || size > maxMessageBytes || ! isOpen())
        return false;
    if (impl->fifo.getFreeSpace() < 2 + size)
        return false;
    const std::uint8_t header[2] = { (std::uint8_t) (size & 0xff), (std::uint8_t) (size >> 8) };
    const auto write = [this](const std::uint8_t* src, int n) {
        const auto scope = impl->fifo.write(n);
        for (int i = 0; i < scope.blockSize1; ++i)
            impl->storage[(size_t) (scope.startIndex1 + i)] = src[i];
        for (int i = 0; i < scope.blockSize2; ++i)
            impl->storage[(size_t) (scope.startIndex2 + i)] = src[scope.blockSize1 + i];
    };
    // Only this thread writes, so header and body land next to each other.
    write(header, 2);
    write(bytes, size);
    return true;
}
