#pragma once

#include <jack/jack.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <juce_core/juce_core.h>

// A JACK client of the test's own connected to the running program's first
// output port, so "sound" is what leaves the program.
// Threads: the test's thread; the JACK process callback only stores atomics.
class OutputListener
{
public:
    ~OutputListener()
    {
        // A client whose server quit is left alone: closing it would talk to
        // a server that is gone.
        if (client != nullptr && !serverGone.load())
        {
            jack_deactivate(client);
            jack_client_close(client);
        }
    }

    // Opens a client and connects it to the program's first output port once
    // both exist (the port named by `portPattern`, a JACK port regular
    // expression; a second client of the program is "TavrelDAW-01"); false on
    // time-out.
    bool connect(int timeoutMs, const char* portPattern = "^TavrelDAW:out_1$")
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (juce::Time::getMillisecondCounterHiRes() < deadline)
        {
            if (client == nullptr)
                open();
            if (client != nullptr)
                if (const char** ports = jack_get_ports(client, portPattern, nullptr, JackPortIsOutput))
                {
                    const bool ok = jack_connect(client, ports[0], jack_port_name(input)) == 0;
                    jack_free(ports);
                    if (ok)
                        return true;
                }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    // The time (high-resolution milliseconds) of the first block above
    // -60 dBFS, or 0 when none came within the time.
    double waitForSound(int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        while (firstSoundMs.load() == 0.0 && juce::Time::getMillisecondCounterHiRes() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return firstSoundMs.load();
    }

    // Keeps the next `frames` samples (at most kCaptureFrames) that leave the
    // program from now on, for a measure of what was heard (its level, its
    // pitch). Call it again only once the last capture is in.
    static constexpr int kCaptureFrames = 4 * 48000;
    void startCapture(int frames)
    {
        captured.store(0, std::memory_order_relaxed);
        captureWanted.store(juce::jlimit(0, kCaptureFrames, frames), std::memory_order_release);
    }
    // The captured samples once all of them are in; empty on time-out.
    std::vector<float> waitForCapture(int timeoutMs) const
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
        const int wanted = captureWanted.load(std::memory_order_acquire);
        while (captured.load(std::memory_order_acquire) < wanted)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return {};
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::vector<float>(capture.begin(), capture.begin() + wanted);
    }

private:
    void open()
    {
        client = jack_client_open("tavreltest-listener", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        input = jack_port_register(client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        jack_set_process_callback(client, process, this);
        jack_on_shutdown(
            client, [](void* self) { static_cast<OutputListener*>(self)->serverGone.store(true); }, this);
        jack_activate(client);
    }

    static int process(jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<OutputListener*>(arg);
        const auto* samples = static_cast<const float*>(jack_port_get_buffer(self->input, frames));
        float peak = 0.0f;
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max(peak, std::abs(samples[i]));
        if (peak > 1.0e-3f && self->firstSoundMs.load() == 0.0)
            self->firstSoundMs.store(juce::Time::getMillisecondCounterHiRes());
        // The capture buffer is allocated up front; this thread only copies.
        const int wanted = self->captureWanted.load(std::memory_order_acquire);
        int at = self->captured.load(std::memory_order_relaxed);
        for (jack_nframes_t i = 0; i < frames && at < wanted; ++i)
            self->capture[(size_t) at++] = samples[i];
        self->captured.store(at, std::memory_order_release);
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* input = nullptr;
    std::atomic<bool> serverGone { false };
    std::atomic<double> firstSoundMs { 0.0 };
    std::vector<float> capture = std::vector<float>((size_t) kCaptureFrames);
    std::atomic<int> captureWanted { 0 }, captured { 0 };
};

namespace outputsilence
{
// Whether nothing leaves the program for `ms` from now (a listener of its own,
// so a sound heard earlier does not count).
inline bool silentFor(int ms)
{
    OutputListener listener;
    return listener.connect(10000) && listener.waitForSound(ms) == 0.0;
}

// Whether the output falls silent for `quietMs` at some point within `ms`.
inline bool silentWithin(int ms, int quietMs)
{
    const double deadline = juce::Time::getMillisecondCounterHiRes() + ms;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
        if (silentFor(quietMs))
            return true;
    return false;
}
} // namespace outputsilence
