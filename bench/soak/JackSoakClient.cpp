// tavrel-jack-soak-client: one client of a JACK server for the running
// program's soak. With --play it is the keyboard: a MIDI output port ("out")
// that plays the soak's performance (bench/support/SoakPattern.h: 20 notes a
// second with the sustain pedal, and in every minute a burst of 500 messages
// at 17 s and one of 1,500 at 41 s), each cycle's messages at their frames.
// Without it, it is the trivial client a server's own xrun rate is judged by:
// one audio output that it fills with silence. Either way it counts the
// server's xruns and prints a line per minute of cycles:
//   MINUTE k xruns N [late M peak P]
// (late: messages the port's buffer had no room for in their own cycle, sent
// at the start of the next ones in their order, as a port that is full
// delivers them; peak: the loudest sample of the program's first audio
// output in that minute, which the keyboard listens to from the start of the
// performance, so a soak that played nothing shows). The performance
// starts once the output port is connected, after --lead seconds; the client
// ends after --minutes of it. Not a test: scripts/burst-xrun-soak.py runs it.
//
//   tavrel-jack-soak-client --server NAME [--name CLIENT] [--play]
//                           [--minutes 5] [--lead 20] [--seed 1]
#include "support/SoakPattern.h"

#include <jack/jack.h>
#include <jack/midiport.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
struct Options
{
    std::string server, name = "Teclado da Prova", error;
    bool play = false;
    int minutes = 5;
    double lead = 20.0;
    std::uint32_t seed = 1;
};

Options parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        if (a == "--play")
        {
            o.play = true;
            continue;
        }
        if (i + 1 >= argc)
        {
            o.error = "falta o valor de " + a;
            return o;
        }
        const std::string v = argv[++i];
        if (a == "--server")
            o.server = v;
        else if (a == "--name")
            o.name = v;
        else if (a == "--minutes")
            o.minutes = std::atoi(v.c_str());
        else if (a == "--lead")
            o.lead = std::atof(v.c_str());
        else if (a == "--seed")
            o.seed = (std::uint32_t) std::strtoul(v.c_str(), nullptr, 10);
        else
            o.error = "argumento desconhecido: " + a;
    }
    if (o.error.empty() && (o.server.empty() || o.minutes < 1 || o.minutes > 600 || !(o.lead >= 0.0)))
        o.error = "valores fora da faixa";
    return o;
}

constexpr int blocksPerMinute = (int) (60.0 * tavrel::bench::soakRate / tavrel::bench::soakFrames);

// What the process callback reads and writes; the performance is made before
// the client is activated, so the callback only copies.
struct Shared
{
    jack_port_t* midi = nullptr;
    jack_port_t* audio = nullptr;
    jack_port_t* listened = nullptr;
    std::atomic<float> peak { 0.0f };
    // Every message of the performance in order, with its block.
    struct Timed
    {
        long block;
        tavrel::bench::SoakEvent event;
    };
    std::vector<Timed> events;
    std::size_t next = 0; // process thread only
    std::atomic<bool> started { false };
    std::atomic<long> cycles { 0 }; // cycles since the performance started (or since activation)
    std::atomic<long> xruns { 0 };
    std::atomic<long> late { 0 };
};

int process(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Shared*>(arg);
    if (s.listened != nullptr)
    {
        const auto* in = static_cast<const float*>(jack_port_get_buffer(s.listened, frames));
        float p = s.peak.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames; ++i)
            p = std::max(p, std::fabs(in[i]));
        s.peak.store(p, std::memory_order_relaxed);
    }
    if (s.audio != nullptr)
        std::memset(jack_port_get_buffer(s.audio, frames), 0, sizeof(float) * frames);
    if (s.midi != nullptr)
    {
        void* buffer = jack_port_get_buffer(s.midi, frames);
        jack_midi_clear_buffer(buffer);
        if (s.started.load(std::memory_order_acquire))
        {
            // What is left of earlier cycles goes first, at frame 0; a
            // message whose time has not come waits; a full buffer keeps the
            // rest for the next cycle.
            const long cycle = s.cycles.load(std::memory_order_relaxed);
            long late = 0;
            for (; s.next < s.events.size() && s.events[s.next].block <= cycle; ++s.next)
            {
                const auto& t = s.events[s.next];
                const auto at = t.block < cycle ? 0 : (jack_nframes_t) t.event.position;
                if (jack_midi_event_write(buffer, at, t.event.bytes, 3) != 0)
                    break;
                late += t.block < cycle ? 1 : 0;
            }
            if (late > 0)
                s.late.fetch_add(late, std::memory_order_relaxed);
        }
    }
    if (s.midi == nullptr || s.started.load(std::memory_order_acquire))
        s.cycles.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

int xrun(void* arg)
{
    static_cast<Shared*>(arg)->xruns.fetch_add(1, std::memory_order_relaxed);
    return 0;
}

std::atomic<bool> stopRequested { false };
void onSignal(int) { stopRequested.store(true); }
} // namespace

int main(int argc, char** argv)
{
    const Options o = parse(argc, argv);
    if (!o.error.empty())
    {
        std::fprintf(stderr, "%s\n", o.error.c_str());
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    Shared shared;
    if (o.play)
    {
        // Minute after minute, each of its own seed, as the offline bench plays them.
        for (int m = 0; m < o.minutes; ++m)
        {
            auto minute = tavrel::bench::soakPlaying(blocksPerMinute, o.seed + (std::uint32_t) m, { { 17.0, 500 }, { 41.0, 1500 } });
            for (std::size_t b = 0; b < minute.size(); ++b)
            {
                // A port takes a cycle's messages in time order; those of one
                // frame keep the order they were made in, as the engine's
                // buffers keep them.
                std::stable_sort(minute[b].begin(), minute[b].end(),
                                 [](const auto& x, const auto& y) { return x.position < y.position; });
                for (const auto& e : minute[b])
                    shared.events.push_back({ (long) m * blocksPerMinute + (long) b, e });
            }
        }
    }
    jack_status_t status {};
    jack_client_t* client = jack_client_open(o.name.c_str(), (jack_options_t) (JackNoStartServer | JackServerName), &status,
                                             o.server.c_str());
    if (client == nullptr)
    {
        std::fprintf(stderr, "o servidor JACK %s não respondeu\n", o.server.c_str());
        return 1;
    }
    if (jack_get_buffer_size(client) != (jack_nframes_t) tavrel::bench::soakFrames
        || jack_get_sample_rate(client) != (jack_nframes_t) tavrel::bench::soakRate)
    {
        std::fprintf(stderr, "o servidor precisa de 128 quadros a 48 kHz\n");
        jack_client_close(client);
        return 1;
    }
    if (o.play)
    {
        shared.midi = jack_port_register(client, "out", JACK_DEFAULT_MIDI_TYPE, JackPortIsOutput, 0);
        shared.listened = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    }
    else
        shared.audio = jack_port_register(client, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback(client, process, &shared);
    jack_set_xrun_callback(client, xrun, &shared);
    if ((o.play ? shared.midi : shared.audio) == nullptr || jack_activate(client) != 0)
    {
        std::fprintf(stderr, "o cliente não pôde ser ativado\n");
        jack_client_close(client);
        return 1;
    }
    using clock = std::chrono::steady_clock;
    if (o.play)
    {
        while (!stopRequested.load() && jack_port_connected(shared.midi) == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const auto leadEnd = clock::now() + std::chrono::duration<double>(o.lead);
        while (!stopRequested.load() && clock::now() < leadEnd)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The program's first audio output, heard from here on.
        if (const char** outputs = jack_get_ports(client, "^TavrelDAW:", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            jack_connect(client, outputs[0], jack_port_name(shared.listened));
            jack_free(outputs);
        }
        std::printf("START\n");
        std::fflush(stdout);
    }
    const long xrunsAtStart = shared.xruns.load();
    shared.started.store(true, std::memory_order_release);
    long lastXruns = xrunsAtStart, lastLate = 0;
    for (int m = 1; m <= o.minutes && !stopRequested.load();)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (shared.cycles.load() < (long) m * blocksPerMinute)
            continue;
        const long x = shared.xruns.load(), u = shared.late.load();
        if (o.play)
            std::printf("MINUTE %d xruns %ld late %ld peak %.4f\n", m, x - lastXruns, u - lastLate,
                        (double) shared.peak.exchange(0.0f));
        else
            std::printf("MINUTE %d xruns %ld\n", m, x - lastXruns);
        std::fflush(stdout);
        lastXruns = x;
        lastLate = u;
        ++m;
    }
    jack_deactivate(client);
    jack_client_close(client);
    return 0;
}
