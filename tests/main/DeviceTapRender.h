#pragma once

#include "main/AudioHost.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace maintest
{
// Renders blocks of 256 stereo frames through the host's device callback (as
// the device calls it) and returns the studio tap's peak over them.
inline float renderAtTap(AudioHost& host, int blocks)
{
    std::vector<float> l(256), r(256);
    float* outs[] = { l.data(), r.data() };
    const juce::AudioIODeviceCallbackContext context {};
    auto tap = host.getStudioAudioTap();
    tap->takePeak();
    for (int b = 0; b < blocks; ++b)
        host.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, context);
    return tap->takePeak();
}

// Appends the left side of every block the (recording) studio tap holds.
inline void drainTap(tavrelstudio::AudioTap& tap, std::vector<float>& recorded)
{
    int s1, n1, s2, n2;
    tap.fifo.prepareToRead(tap.fifo.getNumReady(), s1, n1, s2, n2);
    for (int i = 0; i < n1 + n2; ++i)
    {
        const auto& block = tap.blocks[(size_t) (i < n1 ? s1 + i : s2 + i - n1)];
        recorded.insert(recorded.end(), block.left, block.left + block.numSamples);
    }
    tap.fifo.finishedRead(n1 + n2);
}

inline void drainTap(AudioHost& host, std::vector<float>& recorded)
{
    drainTap(*host.getStudioAudioTap(), recorded);
}

// Records the studio tap on a thread of its own (every 2 ms), so the recording
// goes on while the message thread is held up: a bank read there for a few
// hundred milliseconds would overflow the tap's ring if the message thread
// drained it. The tap records from the recorder's start; sample i of the
// recording is the tap's stream position i. The recorder is the tap's only
// reader while it runs.
class TapRecorder
{
public:
    explicit TapRecorder(AudioHost& host) : tap(host.getStudioAudioTap())
    {
        restartStream();
        droppedAtStart = tap->droppedBlocks.load();
        tap->recording.store(true);
        worker = std::thread([this] {
            while (!stopping.load())
            {
                drain();
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            drain();
        });
    }
    ~TapRecorder()
    {
        stopping.store(true);
        worker.join();
        tap->recording.store(false);
    }

    // The stream position the device will give the tap next: the first sample
    // of audio rendered from now on.
    size_t positionNow() const { return (size_t) tap->streamPosition.load(); }
    std::vector<float> samples() const
    {
        const std::lock_guard<std::mutex> held(lock);
        return recorded;
    }
    size_t size() const
    {
        const std::lock_guard<std::mutex> held(lock);
        return recorded.size();
    }
    // Root mean square of the last `frames` samples recorded (1 before that many).
    double recentRms(size_t frames) const
    {
        const std::lock_guard<std::mutex> held(lock);
        if (recorded.size() < frames)
            return 1.0;
        double sum = 0.0;
        for (size_t i = recorded.size() - frames; i < recorded.size(); ++i)
            sum += (double) recorded[i] * recorded[i];
        return std::sqrt(sum / (double) frames);
    }
    // Blocks the tap dropped or that did not follow the one before: a recording
    // with any is not continuous.
    int64_t losses() const { return tap->droppedBlocks.load() - droppedAtStart + discontinuities.load(); }

private:
    // The tap's stream starts again at position 0 when it starts recording
    // after a block given out while it did not record; blocks recorded before
    // are dropped.
    void restartStream()
    {
        tap->recording.store(false);
        for (int waited = 0; waited < 1000 && (tap->streamPosition.load() != 0 || tap->streamStartMs.load() != 0.0);
             ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<float> earlier;
        drainTap(*tap, earlier);
    }
    void drain()
    {
        int s1, n1, s2, n2;
        tap->fifo.prepareToRead(tap->fifo.getNumReady(), s1, n1, s2, n2);
        {
            const std::lock_guard<std::mutex> held(lock);
            for (int i = 0; i < n1 + n2; ++i)
            {
                const auto& block = tap->blocks[(size_t) (i < n1 ? s1 + i : s2 + i - n1)];
                if ((size_t) block.position != recorded.size())
                    discontinuities.fetch_add(1);
                recorded.insert(recorded.end(), block.left, block.left + block.numSamples);
            }
        }
        tap->fifo.finishedRead(n1 + n2);
    }

    std::shared_ptr<tavrelstudio::AudioTap> tap;
    mutable std::mutex lock;
    std::vector<float> recorded;
    std::atomic<bool> stopping { false };
    std::atomic<int64_t> discontinuities { 0 };
    int64_t droppedAtStart = 0;
    std::thread worker;
};

// Renders one block of 256 stereo frames through the device callback and
// appends what the tap received.
inline void recordBlockAtTap(AudioHost& host, std::vector<float>& recorded)
{
    std::vector<float> l(256), r(256);
    float* outs[] = { l.data(), r.data() };
    const juce::AudioIODeviceCallbackContext context {};
    host.audioDeviceIOCallbackWithContext(nullptr, 0, outs, 2, 256, context);
    drainTap(host, recorded);
}

// Hands a message to the host as a keyboard's, stamped now.
inline void sendMidiNow(AudioHost& host, const juce::MidiMessage& m)
{
    auto stamped = m;
    stamped.setTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001);
    host.handleIncomingMidiMessage(nullptr, stamped);
}

// Runs the message thread for `ms` while a running device plays, appending
// what the (recording) studio tap received every 5 ms.
inline void recordWhilePlaying(AudioHost& host, std::vector<float>& recorded, int ms)
{
    for (int t = 0; t < ms; t += 5)
    {
        tavreltest::pumpFor(5);
        drainTap(host, recorded);
    }
}
} // namespace maintest
