#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

// The Launchkey's DAW port pair as the surface uses it; the framework's ports
// in the program, a recorder in tests.
// Thread: message thread.
class LaunchkeyPorts
{
public:
    class Output
    {
    public:
        virtual ~Output() = default;
        virtual void send(const juce::MidiMessage& message) = 0;
    };

    virtual ~LaunchkeyPorts() = default;
    // The first listed DAW output, opened; null when none is listed or it does not open.
    virtual std::unique_ptr<Output> openDawOutput() = 0;
    // Opens and starts the first listed DAW input with this callback; false when none.
    virtual bool openDawInput(juce::MidiInputCallback& callback) = 0;
    virtual void closeDawInput() = 0;
    virtual bool isDawInputOpen() const = 0;
    // Whether a DAW output is still listed by the system.
    virtual bool isDawOutputListed() = 0;

    // The framework's MIDI ports (Windows ports, ALSA on Linux).
    static std::unique_ptr<LaunchkeyPorts> makeSystemPorts();
};
