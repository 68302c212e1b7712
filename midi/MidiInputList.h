#pragma once

#include "midi/MidiInputDevices.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <cstdint>

// The one list of MIDI inputs the program shows and checks: the audio page's
// switches, the mapping page and its save, the channels' input choosers, the
// header's keyboard line and the stage test all read it, so none of them can
// miss a keyboard the program reads (the framework's inputs and the ports of
// a JACK server alike). The list is the inputs' own, kept for 4000 ms
// (unsigned 32-bit millisecond arithmetic) or until a device change; whether
// an input is open is asked of the inputs themselves every time.
// Thread: message thread.
class MidiInputList
{
public:
    explicit MidiInputList(MidiInputDevices& inputs) : devices(inputs) {}

    // Every present input in the system's order, fetched again when the kept
    // list is older than 4000 ms or was let go.
    juce::Array<juce::MidiDeviceInfo> snapshot(std::uint32_t nowMs);
    // A list just read by a scan: kept as the current one from nowMs.
    void take(const std::vector<MidiInputDeviceEntry>& inputs, std::uint32_t nowMs);
    // The next snapshot reads the inputs again (a device changed).
    void letGo() noexcept { fetchedAt = 0; }

    // Whether the program listens to this input now.
    bool isEnabled(const juce::String& identifier) { return devices.isInputEnabled(identifier); }
    void setEnabled(const juce::String& identifier, bool on);
    // The present inputs listened to, in list order.
    juce::Array<juce::MidiDeviceInfo> enabled(std::uint32_t nowMs);

private:
    MidiInputDevices& devices;
    juce::Array<juce::MidiDeviceInfo> kept;
    std::uint32_t fetchedAt = 0; // 0: nothing kept
};
