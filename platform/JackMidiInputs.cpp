#include "platform/JackMidiInputs.h"

#include "platform/OutsideText.h"
#include "platform/detail/JackClient.h"

#include <juce_events/juce_events.h>

#include <jack/midiport.h>

#include <cstring>
#include <semaphore.h>

namespace
{
constexpr int maxEventBytes = 64; // longer system-exclusive messages are not for the maps
constexpr int queueSize = 4096;

struct Event
{
    std::uint32_t generation = 0;
    std::uint8_t slot = 0;
    std::uint8_t size = 0;
    std::uint8_t data[maxEventBytes] {};
};
} // namespace

struct JackMidiInputs::Impl : private juce::Thread
{
    struct Slot
    {
        juce::String identifier;
        jack_port_t* port = nullptr;
        std::atomic<std::uint32_t> generation { 0 }; // 0: closed
    };

    Impl(Receiver r, std::function<void()> changed)
        : juce::Thread("TavrelDAW JACK MIDI"), receiver(std::move(r)), sourcesChanged(std::move(changed))
    {
        ::sem_init(&ready, 0, 0);
        notice.run = [this] { noticed(); };
    }
    ~Impl() override
    {
        signalThreadShouldExit();
        ::sem_post(&ready);
        stopThread(2000);
        closeClient();
        ::sem_destroy(&ready);
    }

    // The client, open for listing and hearing ports come and go; it runs in
    // the server's cycles only while a port is open (activateForPorts).
    bool ensureClient()
    {
        if (jack.get() != nullptr && ! jack.serverGone())
            return true;
        closeClient();
        if (jack.ensure("TavrelDAW MIDI", &Impl::process, this, &Impl::portNotice) == nullptr)
            return false;
        jack.activateForNotices();
        noticedSources = sourceNames();
        return true;
    }

    // The MIDI output ports of other clients, in the server's order.
    std::vector<Port> sources() const
    {
        std::vector<Port> list;
        const char** names = jack_get_ports(jack.get(), nullptr, JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput);
        if (names == nullptr)
            return list;
        for (int i = 0; names[i] != nullptr; ++i)
        {
            // Port names come from other programs: one that is not UTF-8 text is not listed.
            const auto named = tavrel::text::fromOutsideBytes(names[i], std::strlen(names[i]), 4096);
            if (!named)
                continue;
            const auto& full = *named;
            // The program's own clients (audio, these inputs, the Launchkey's
            // output) are never a keyboard.
            if (! full.startsWith("TavrelDAW"))
                list.push_back({ "jack:" + full, full });
        }
        jack_free(names);
        return list;
    }

    juce::StringArray sourceNames() const
    {
        juce::StringArray names;
        for (const auto& p : sources())
            names.add(p.name);
        return names;
    }

    static juce::String sourceOf(const juce::String& identifier)
    {
        return identifier.fromFirstOccurrenceOf("jack:", false, false);
    }

    bool connected(const Slot& s) const
    {
        if (s.port == nullptr || jack.get() == nullptr || jack.serverGone())
            return false;
        // Read from the port's own list: asking about a name that is gone
        // makes the library complain on the error output.
        const char** names = jack_port_get_connections(s.port);
        if (names == nullptr)
            return false;
        const auto source = sourceOf(s.identifier);
        bool found = false;
        for (int i = 0; names[i] != nullptr && ! found; ++i)
            found = std::strcmp(names[i], source.toRawUTF8()) == 0;
        jack_free(names);
        return found;
    }

    // Connects an open slot to its source again when the source is there.
    void reconnect(const Slot& s)
    {
        if (s.port == nullptr || connected(s))
            return;
        const auto source = sourceOf(s.identifier);
        if (jack_port_by_name(jack.get(), source.toRawUTF8()) != nullptr)
            jack_connect(jack.get(), source.toRawUTF8(), jack_port_name(s.port));
    }

    // JACK's notice thread: a port was registered or unregistered somewhere.
    // Looked at on the message thread (connecting is not allowed here).
    static void portNotice(jack_port_id_t, int, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        if (! self.stopped.load())
            self.notice.triggerAsyncUpdate();
    }

    // Message thread: a source that came back under its name is connected to
    // its open slot again, and the owner hears of a changed list.
    void noticed()
    {
        if (stopped.load() || jack.get() == nullptr || jack.serverGone())
            return;
        for (const auto& s : slots)
            if (s.generation.load() != 0)
                reconnect(s);
        auto names = sourceNames();
        if (names == noticedSources)
            return;
        noticedSources = std::move(names);
        if (sourcesChanged)
            sourcesChanged();
    }

    struct Notice final : public juce::AsyncUpdater
    {
        ~Notice() override { cancelPendingUpdate(); }
        void handleAsyncUpdate() override { run(); }
        std::function<void()> run;
    };

    bool activateForPorts()
    {
        if (!jack.activate())
            return false;
        if (! isThreadRunning())
            startThread();
        return true;
    }

    // No port left: the server stops waking this client every cycle (it
    // still hears ports come and go).
    void deactivateWhenUnused()
    {
        for (const auto& s : slots)
            if (s.generation.load() != 0)
                return;
        jack.activateForNotices();
    }

    void closeClient()
    {
        for (size_t i = 0; i < slots.size(); ++i)
        {
            slots[i].generation.store(0);
            processPorts[i].store(nullptr);
            slots[i].port = nullptr;
            slots[i].identifier = {};
        }
        jack.close();
        notice.cancelPendingUpdate();
        noticedSources.clear();
    }

    // JACK process thread: copy, never wait.
    static int process(jack_nframes_t frames, void* arg)
    {
        auto& self = *static_cast<Impl*>(arg);
        bool queued = false;
        for (int i = 0; i < maxPorts; ++i)
        {
            auto& s = self.slots[(size_t) i];
            const auto generation = s.generation.load(std::memory_order_acquire);
            auto* port = self.processPorts[(size_t) i].load(std::memory_order_acquire);
            if (generation == 0 || port == nullptr)
                continue;
            void* buffer = jack_port_get_buffer(port, frames);
            const auto count = jack_midi_get_event_count(buffer);
            for (std::uint32_t e = 0; e < count; ++e)
            {
                jack_midi_event_t ev;
                if (jack_midi_event_get(&ev, buffer, e) != 0 || ev.size == 0 || ev.size > (size_t) maxEventBytes)
                    continue;
                const auto scope = self.fifo.write(1);
                if (scope.blockSize1 + scope.blockSize2 == 0)
                {
                    self.dropped.fetch_add(1);
                    continue;
                }
                auto& out = self.events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
                out.generation = generation;
                out.slot = (std::uint8_t) i;
                out.size = (std::uint8_t) ev.size;
                std::memcpy(out.data, ev.buffer, ev.size);
                queued = true;
            }
        }
        self.cycles.fetch_add(1, std::memory_order_release);
        // One wake-up per cycle that brought something (sem_post neither
        // blocks nor takes a lock): the delivery thread sleeps otherwise.
        if (queued)
            ::sem_post(&self.ready);
        return 0;
    }

    // Delivery thread: sleeps until the process thread queued something, then
    // hands everything queued to the receiver.
    void run() override
    {
        while (! threadShouldExit())
        {
            if (::sem_wait(&ready) != 0)
                continue; // interrupted by a signal
            {
                const juce::ScopedLock sl(deliveryLock);
                while (fifo.getNumReady() > 0)
                {
                    const auto scope = fifo.read(1);
                    const auto& ev = events[(size_t) (scope.blockSize1 > 0 ? scope.startIndex1 : scope.startIndex2)];
                    if (slots[ev.slot].generation.load() != ev.generation || receiver == nullptr)
                        continue;
                    auto message = juce::MidiMessage(ev.data, ev.size, juce::Time::getMillisecondCounterHiRes() * 0.001);
                    receiver((int) ev.slot, message);
                }
            }
        }
    }

    // Waits until the process thread has finished any cycle that could still
    // read a port about to go (bounded: a stopped server runs no cycles).
    void waitForCycle()
    {
        const auto start = cycles.load();
        for (int i = 0; i < 200 && cycles.load() - start < 2 && ! jack.serverGone(); ++i)
            juce::Thread::sleep(1);
    }

    Receiver receiver;
    std::function<void()> sourcesChanged;
    std::atomic<bool> stopped { false }; // deliveries stopped for good
    Notice notice;
    juce::StringArray noticedSources; // the list the last notice saw (message thread)
    JackClient jack;
    std::array<Slot, maxPorts> slots;
    std::array<std::atomic<jack_port_t*>, maxPorts> processPorts {};
    std::atomic<std::uint32_t> nextGeneration { 1 };
    std::atomic<std::uint64_t> cycles { 0 };
    std::atomic<std::uint64_t> dropped { 0 };
    juce::AbstractFifo fifo { queueSize };
    std::array<Event, queueSize> events {};
    juce::CriticalSection deliveryLock;
    sem_t ready; // posted by the process thread, taken by the delivery thread
};

JackMidiInputs::JackMidiInputs(Receiver receiver) : JackMidiInputs(std::move(receiver), {}) {}

JackMidiInputs::JackMidiInputs(Receiver receiver, std::function<void()> sourcesChanged)
    : impl(std::make_unique<Impl>(std::move(receiver), std::move(sourcesChanged)))
{
}

JackMidiInputs::~JackMidiInputs()
{
    closeAll();
}

std::vector<JackMidiInputs::Port> JackMidiInputs::listSources()
{
    if (! impl->ensureClient())
        return {};
    return impl->sources();
}

int JackMidiInputs::slotOf(const juce::String& identifier) const
{
    for (int i = 0; i < maxPorts; ++i)
        if (impl->slots[(size_t) i].generation.load() != 0 && impl->slots[(size_t) i].identifier == identifier)
            return i;
    return -1;
}

bool JackMidiInputs::isConnected(const juce::String& identifier) const
{
    const int slot = slotOf(identifier);
    return slot >= 0 && impl->connected(impl->slots[(size_t) slot]);
}

int JackMidiInputs::nextFreeSlot() const
{
    for (int i = 0; i < maxPorts; ++i)
        if (impl->slots[(size_t) i].generation.load() == 0)
            return i;
    return -1;
}

int JackMidiInputs::open(const juce::String& identifier)
{
    if (! isJackIdentifier(identifier))
        return -1;
    if (const int existing = slotOf(identifier); existing >= 0)
    {
        impl->reconnect(impl->slots[(size_t) existing]);
        return existing;
    }
    if (! impl->ensureClient())
        return -1;
    const int slot = nextFreeSlot();
    if (slot < 0 || !impl->activateForPorts())
        return -1;
    auto& s = impl->slots[(size_t) slot];
    const auto portName = "in_" + juce::String(slot);
    s.port = jack_port_register(impl->jack.get(), portName.toRawUTF8(), JACK_DEFAULT_MIDI_TYPE, JackPortIsInput, 0);
    if (s.port == nullptr)
    {
        impl->deactivateWhenUnused();
        return -1;
    }
    const auto source = Impl::sourceOf(identifier);
    if (jack_connect(impl->jack.get(), source.toRawUTF8(), jack_port_name(s.port)) != 0)
    {
        jack_port_unregister(impl->jack.get(), s.port);
        s.port = nullptr;
        impl->deactivateWhenUnused();
        return -1;
    }
    s.identifier = identifier;
    impl->processPorts[(size_t) slot].store(s.port, std::memory_order_release);
    s.generation.store(impl->nextGeneration.fetch_add(1), std::memory_order_release);
    return slot;
}

void JackMidiInputs::close(const juce::String& identifier)
{
    const int slot = slotOf(identifier);
    if (slot < 0)
        return;
    auto& s = impl->slots[(size_t) slot];
    s.generation.store(0, std::memory_order_release);
    impl->processPorts[(size_t) slot].store(nullptr, std::memory_order_release);
    impl->waitForCycle();
    {
        // A batch being delivered ends first; its events of this slot are stale now.
        const juce::ScopedLock barrier(impl->deliveryLock);
    }
    if (impl->jack.get() != nullptr && s.port != nullptr)
        jack_port_unregister(impl->jack.get(), s.port);
    s.port = nullptr;
    s.identifier = {};
    impl->deactivateWhenUnused();
}

void JackMidiInputs::stopDeliveries()
{
    impl->stopped.store(true);
    impl->notice.cancelPendingUpdate();
    for (size_t i = 0; i < impl->slots.size(); ++i)
    {
        impl->slots[i].generation.store(0, std::memory_order_release);
        impl->processPorts[i].store(nullptr, std::memory_order_release);
    }
    {
        // A batch being delivered ends first; what it still holds is stale now.
        const juce::ScopedLock barrier(impl->deliveryLock);
    }
}

void JackMidiInputs::closeAll()
{
    for (int i = 0; i < maxPorts; ++i)
        if (impl->slots[(size_t) i].generation.load() != 0)
            close(impl->slots[(size_t) i].identifier);
}
