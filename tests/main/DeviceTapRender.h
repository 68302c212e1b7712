#pragma once

#include "main/AudioHost.h"
#include "studio/AudioTap.h"
#include "support/MessagePump.h"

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
inline void drainTap(AudioHost& host, std::vector<float>& recorded)
{
    auto tap = host.getStudioAudioTap();
    int s1, n1, s2, n2;
    tap->fifo.prepareToRead(tap->fifo.getNumReady(), s1, n1, s2, n2);
    for (int i = 0; i < n1 + n2; ++i)
    {
        const auto& block = tap->blocks[(size_t) (i < n1 ? s1 + i : s2 + i - n1)];
        recorded.insert(recorded.end(), block.left, block.left + block.numSamples);
    }
    tap->fifo.finishedRead(n1 + n2);
}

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
