#pragma once

#include "main/AudioHost.h"
#include "studio/AudioTap.h"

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
} // namespace maintest
