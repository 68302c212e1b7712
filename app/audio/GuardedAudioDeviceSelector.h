#pragma once

#include <juce_audio_utils/juce_audio_utils.h>

#include <functional>

// The framework's device panel (driver, sound card, rate and buffer; outputs
// only, up to a stereo pair, no MIDI lists) done the program's way: its "Test"
// buttons ask for the program's own output test tone instead of the
// framework's test sound, its buffer size list is covered by a control of the
// owner's (BufferSizeButtons), and its children are recoloured with
// Portuguese captions. The panel rebuilds its children after every change of
// driver or device, so the owner repeats restyleChildren and the placement
// every 700 ms.
// Thread: message thread only.
class GuardedAudioDeviceSelector : public juce::AudioDeviceSelectorComponent, private juce::ComponentListener
{
public:
    static constexpr const char* protectedTestButtonId = "tavreldaw-protected-output-test";

    GuardedAudioDeviceSelector(juce::AudioDeviceManager& deviceManager, std::function<void()> testAction);
    ~GuardedAudioDeviceSelector() override;

    // Puts control (not owned; may be null) over the buffer size list from now
    // on; callback runs after every placement. Replaces the previous ones.
    void setBufferSizeControl(juce::Component* control, std::function<void()> callback);
    // The framework buffer size list found by the last placement (null when none).
    juce::ComboBox* getBufferComboBox() const noexcept { return bufferCombo.getComponent(); }

    void restyleChildren();
    // Gives every framework "Test" button the test action; returns how many.
    int protectTestButtons();
    juce::ComboBox* findBufferSizeComboBox() const;
    void placeBufferSizeControl();

    void resized() override;

private:
    void componentMovedOrResized(juce::Component&, bool, bool) override { placeBufferSizeControl(); }
    void componentVisibilityChanged(juce::Component&) override { placeBufferSizeControl(); }

    std::function<void()> testAction;
    juce::Component* bufferControl = nullptr;
    std::function<void()> bufferControlCallback;
    juce::Component::SafePointer<juce::ComboBox> bufferCombo;
};
