#pragma once

#include "midi/MidiInputDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <functional>
#include <memory>
#include <vector>

// Opens the machine's MIDI inputs through the framework (ALSA on Linux) and
// points them at one callback; each opened input is announced so that its
// source id can be computed once, before messages arrive.
// Thread: message thread.
class MidiInputOpener : public MidiInputDevices
{
public:
    using Announce = std::function<void(juce::MidiInput* input, bool opened)>;

    MidiInputOpener(juce::MidiInputCallback& callback, Announce announce);
    ~MidiInputOpener() override;

    // The (identifier, name) list of the present inputs.
    static std::vector<MidiInputDeviceEntry> listInputs();
    // Opens and starts every available input not yet open; returns how many are open.
    int openAll();
    void closeAll();
    int openCount() const noexcept { return (int) inputs.size(); }

    // MidiInputDevices: one input at a time, for the input re-index.
    std::vector<MidiInputDeviceEntry> availableInputs() override { return listInputs(); }
    void enableInput(const juce::String& identifier) override;
    void disableInput(const juce::String& identifier) override;
    bool isInputEnabled(const juce::String& identifier) override;

private:
    juce::MidiInputCallback& callback;
    Announce announce;
    std::vector<std::unique_ptr<juce::MidiInput>> inputs;
};
