#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MainComponent;

// The audio and MIDI page, the header's audio button and the device status bar
// are the application shell's (app/), which sits above the main component: the
// main component owns and feeds them but cannot build them. The shell hands
// over its builders in one AudioPageLink right after it builds the main
// component (MainComponent::setAudioPageLink); a main component without a link
// (headless tests) has no header button and its page toggle does nothing.
// Thread: message thread only.

// The header button that opens and closes the audio page. The owner writes its
// label and tells it how to learn whether the page is open; the shell's
// subclass draws it.
class AudioMidiButtonBase : public juce::TextButton
{
public:
    explicit AudioMidiButtonBase(const juce::String& name) : juce::TextButton(name), label(name)
    {
        setClickingTogglesState(false);
    }

    // The text the button draws (set together with the button text).
    void setLabel(const juce::String& text)
    {
        if (label != text)
        {
            label = text;
            repaint();
        }
    }
    const juce::String& getLabel() const noexcept { return label; }

    void setActive(bool isActive) { active = isActive; }
    // When set, its answer is the active state (the owner answers whether the page is open).
    void setActiveProvider(std::function<bool()> provider) { activeProvider = std::move(provider); }
    bool isActive() const { return activeProvider ? activeProvider() : active; }

private:
    juce::String label;
    bool active = false;
    std::function<bool()> activeProvider;
};

// What the device status bar shows; every field is written by the owner, which
// then calls refreshStatusText and repaints.
struct DeviceStatusFields
{
    juce::String keyboardName; // first enabled MIDI input ("  +N" more), empty when none
    juce::String audioName;    // audio output device, empty when none
    juce::String keyboardTag;  // "BLE", "USB" or empty
    juce::String audioTag;     // "USB", "BT" or empty
    bool keyboardConnected = false;
    bool audioConnected = false;
    bool singleMidiForm = false;
    bool midiActivity = false;
    bool desktopForm = false;
    bool railForm = false;
    juce::String latencyText;   // empty while no device is open
    juce::String technicalLine; // rate, buffer and load, or a failure hint (tooltip, rail form)
    int mapCount = 0;
};

// The header's device status bar; a click runs the click handler (the owner
// gives it the header button's action).
class DeviceStatusView : public juce::Component, public juce::SettableTooltipClient
{
public:
    DeviceStatusFields fields;
    std::function<void()> onClick;

    // Rebuilds the tooltip from the fields.
    virtual void refreshStatusText() = 0;
};

struct AudioPageLink
{
    // The audio page for this main component (a full-window overlay).
    std::function<std::unique_ptr<juce::Component>(MainComponent&)> createPage;
    std::function<std::unique_ptr<AudioMidiButtonBase>()> createHeaderButton;
    std::function<std::unique_ptr<DeviceStatusView>()> createDeviceStatusBar;
    // The short display form of a device or port name.
    std::function<juce::String(const juce::String&)> prettyDeviceName;
};
