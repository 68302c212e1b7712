#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <juce_core/juce_core.h>

// A JACK client of the test's own that records the program's two outputs, as
// a recorder or a stream beside the program would: it counts the frames it
// is given (it is run only while nothing before it in the graph is stuck),
// the blocks it hears sound in, and the xruns its server reports.
// Threads: the test's thread; the JACK callbacks only store atomics.
class GraphRecorder
{
public:
    ~GraphRecorder()
    {
        if (client != nullptr && !serverGone.load())
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    bool open()
    {
        client = jack_client_open("tavreltest-recorder", JackNoStartServer, nullptr);
        if (client == nullptr)
            return false;
        for (int i = 0; i < 2; ++i)
            inputs[i] =
                jack_port_register(client, i == 0 ? "in_1" : "in_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, process, this);
        jack_set_xrun_callback(
            client,
            [](void* self) {
                static_cast<GraphRecorder*>(self)->xruns.fetch_add(1);
                return 0;
            },
            this);
        jack_on_shutdown(
            client, [](void* self) { static_cast<GraphRecorder*>(self)->serverGone.store(true); }, this);
        return jack_activate(client) == 0;
    }

    // Connects the inputs to the outputs out_1 and out_2 of `programClient`.
    bool connectTo(const juce::String& programClient)
    {
        bool ok = client != nullptr;
        for (int i = 0; i < 2 && ok; ++i)
            ok = jack_connect(client, (programClient + ":out_" + juce::String(i + 1)).toRawUTF8(),
                              jack_port_name(inputs[i]))
                 == 0;
        return ok;
    }

    // The ports input `index` is connected to now.
    juce::StringArray sourcesOf(int index) const
    {
        juce::StringArray names;
        if (const char** ports = jack_port_get_all_connections(client, inputs[index]))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
                names.add(ports[i]);
            jack_free(ports);
        }
        return names;
    }

    // The audio output ports of the server whose names match `pattern`.
    juce::StringArray ports(const char* pattern) const
    {
        juce::StringArray names;
        if (const char** found = jack_get_ports(client, pattern, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; found[i] != nullptr; ++i)
                names.add(found[i]);
            jack_free(found);
        }
        return names;
    }

    long long frames() const { return framesIn.load(); }
    long long soundBlocks() const { return loudBlocks.load(); }
    int xrunCount() const { return xruns.load(); }
    jack_client_t* handle() const { return client; }

    // Waits until `done` holds (polled), or the time is out.
    template <typename Condition>
    static bool waitFor(Condition done, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (!done())
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

private:
    static int process(jack_nframes_t n, void* arg)
    {
        auto* self = static_cast<GraphRecorder*>(arg);
        float peak = 0.0f;
        for (auto* port : self->inputs)
        {
            const auto* samples = static_cast<const float*>(jack_port_get_buffer(port, n));
            for (jack_nframes_t i = 0; i < n; ++i)
                peak = std::max(peak, std::abs(samples[i]));
        }
        if (peak > 1.0e-3f)
            self->loudBlocks.fetch_add(1);
        self->framesIn.fetch_add((long long) n);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* inputs[2] {};
    std::atomic<bool> serverGone { false };
    std::atomic<long long> framesIn { 0 }, loudBlocks { 0 };
    std::atomic<int> xruns { 0 };
};
