#pragma once

#include "midi/surface/LaunchkeyPorts.h"

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <functional>
#include <memory>

// A Launchkey in DAW mode: owns its DAW port pair, switches DAW mode on when
// opened and off when destroyed, writes labels, status lines, the title image
// and pad colours (each sent only when it differs from what the controller
// already shows), and hands fader, knob and pad movements to its callbacks.
// Threads: handleIncomingMidiMessage on the MIDI input thread (it only stores
// values, atomically or under the pad lock, and asks for an update); every
// other member, the callbacks and every send on the message thread.
class LaunchkeyControl : public juce::MidiInputCallback, public juce::AsyncUpdater
{
public:
    std::function<void(int fader, float value)> onFaderMoved; // fader 0..8
    std::function<void(int knob, float value)> onKnobMoved;   // knob 0..7
    std::function<void(int note)> onPadPressed;               // notes 96..103, 112..119

    explicit LaunchkeyControl(std::unique_ptr<LaunchkeyPorts> ports);
    ~LaunchkeyControl() override;

    bool hasDawOutput() const noexcept { return output != nullptr; }
    bool hasDawInput() const noexcept { return ports != nullptr && ports->isDawInputOpen(); }
    bool isDawOutputListed() { return ports != nullptr && ports->isDawOutputListed(); }

    void openDawInput();
    void sendDisplayConfig(int target, int value);
    void sendDisplayText(int target, int field, const juce::String& text);
    void setControlLabel(int target, const juce::String& text);
    // The three lines of the stationary display, sent only when one changed.
    void setStatusLines(const juce::String& line0, const juce::String& line1, const juce::String& line2);
    // A pad's colour (on channel 3 when asked), sent only when it changed.
    void setPadColour(int note, int colour, bool channel3);
    void drawSplashScreen(const juce::String& title);

    // juce::MidiInputCallback (MIDI input thread)
    void handleIncomingMidiMessage(juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage(juce::MidiInput*, const juce::uint8*, int, double) override {}

    // juce::AsyncUpdater (message thread): delivers what arrived.
    void handleAsyncUpdate() override;

    // The controller leaves DAW mode and its DAW ports close: no more MIDI
    // from it. The port lister stays until this object goes. Again: nothing.
    void closeDawPorts();

private:
    void openDawOutput();
    void send(const juce::MidiMessage& m);

    std::unique_ptr<LaunchkeyPorts> ports;
    std::unique_ptr<LaunchkeyPorts::Output> output;
    std::array<std::atomic<float>, 9> faderValues {};
    std::array<std::atomic<bool>, 9> faderChanged {};
    std::array<std::atomic<float>, 8> knobValues {};
    std::array<std::atomic<bool>, 8> knobChanged {};
    std::array<juce::String, 128> controlLabels;
    std::array<juce::String, 3> displayLines;
    juce::CriticalSection padLock;
    juce::Array<int> pendingPads;
    std::array<int, 128> padColours {};

    JUCE_DECLARE_NON_COPYABLE(LaunchkeyControl)
};
