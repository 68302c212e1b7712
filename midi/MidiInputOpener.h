#pragma once

#include "midi/MidiRouteKey.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

// Opens the machine's MIDI inputs through the framework (ALSA on Linux) and
// points them at one callback; each opened input is announced so that its
// source id can be computed once, before messages arrive.
// Thread: message thread.
class MidiInputOpener
{
public:
    using Announce = std::function<void(juce::MidiInput* input, bool opened)>;

    MidiInputOpener(juce::MidiInputCallback& callback, Announce announce);
    ~MidiInputOpener();

    // The (identifier, name) list of the present inputs.
    static std::vector<MidiInputDeviceEntry> availableInputs();
    // Opens and starts every available input not yet open; returns how many are open.
    int openAll();
    void closeAll();
    int openCount() const noexcept { return (int) inputs.size(); }

private:
    juce::MidiInputCallback& callback;
    Announce announce;
    std::vector<std::unique_ptr<juce::MidiInput>> inputs;
};
