#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// One switch per MIDI input, in device list order, in rows of 44 px. The list
// is rebuilt only when the set or order of inputs changes; every update
// re-reads which inputs are enabled (from the device manager, or from whatever
// opens the program's inputs). The first
// enabled row is marked as receiving while MIDI arrived recently.
// Thread: message thread only.
class MidiInputSwitches : public juce::Component
{
public:
    static constexpr int rowHeight = 44;

    // Run when a switch is clicked: the input's identifier and its new state.
    std::function<void(const juce::String& identifier, bool on)> onToggle;

    void update(const juce::Array<juce::MidiDeviceInfo>& devices, juce::AudioDeviceManager& deviceManager,
                bool recentActivity);
    // The same with the switches' states from the program's own inputs.
    void update(const juce::Array<juce::MidiDeviceInfo>& devices,
                const std::function<bool(const juce::String& identifier)>& isEnabled, bool recentActivity);

    int getNumSwitches() const noexcept { return (int) switches.size(); }
    juce::ToggleButton* getSwitch(int index) const;
    int getFirstEnabledRow() const noexcept { return firstEnabledRow; }
    bool hasRecentActivity() const noexcept { return recentActivity; }
    // max(1, switches) rows.
    int listHeight() const noexcept { return juce::jmax(1, getNumSwitches()) * rowHeight; }
    // The line shown when no input is listed.
    static juce::String emptyText() { return "Nenhum teclado MIDI encontrado: conecte pelo USB"; }

    void resized() override;
    void paint(juce::Graphics& g) override;

private:
    std::vector<std::unique_ptr<juce::ToggleButton>> switches;
    juce::StringArray identifiers;
    int firstEnabledRow = -1;
    bool recentActivity = false;
};
