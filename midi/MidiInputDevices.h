#pragma once

#include "midi/MidiRouteKey.h"

#include <vector>

// The MIDI inputs the system offers and which of them are open: what the input
// re-index works through, so that it can be driven by the framework's inputs,
// by other port systems and by a fake in tests.
// Thread: message thread.
class MidiInputDevices
{
public:
    virtual ~MidiInputDevices() = default;
    // Every present input, in the system's order.
    virtual std::vector<MidiInputDeviceEntry> availableInputs() = 0;
    // Opens (and starts) the input when it is not open yet; a failure leaves it closed.
    virtual void enableInput(const juce::String& identifier) = 0;
    // Stops and closes the input when it is open.
    virtual void disableInput(const juce::String& identifier) = 0;
    virtual bool isInputEnabled(const juce::String& identifier) = 0;
};
