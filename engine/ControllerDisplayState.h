#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <atomic>

// What the performance controls show: pitch bend -1..1, modulation 0..1, sustain.
// Thread contract: written on the audio thread and on the message thread (panel
// MIDI); read by the user interface, which tolerates a stale value.
struct ControllerDisplayState
{
    std::atomic<float> bend { 0.0f };
    std::atomic<float> modulation { 0.0f };
    std::atomic<bool> sustain { false };

    void handle(const juce::MidiMessage& m, bool pedalInverted) noexcept
    {
        if (m.isPitchWheel())
            bend.store(std::clamp((m.getPitchWheelValue() - 8192) / 8192.0f, -1.0f, 1.0f));
        else if (m.isController())
        {
            const int cc = m.getControllerNumber(), v = m.getControllerValue();
            if (cc == 1)
                modulation.store(std::clamp(v / 127.0f, 0.0f, 1.0f));
            else if (cc == 64)
                sustain.store((pedalInverted ? 127 - v : v) >= 64);
            else if (cc == 121)
            {
                bend.store(0.0f);
                modulation.store(0.0f);
                sustain.store(false);
            }
        }
    }
};
