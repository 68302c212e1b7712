#pragma once

#include "app/audio/BufferSizeButtons.h"
#include "app/audio/GuardedAudioDeviceSelector.h"
#include "app/audio/InputLevelBar.h"
#include "midi/ui/MidiInputSwitches.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <memory>
#include <vector>

class MainComponent;
class KeyboardResponseBox;
class AudioDialogLog;
class VelocityCurvePanel;

// The "Áudio e MIDI" page: a full-window overlay of the main component on which
// the player chooses driver, sound card and buffer, the MIDI inputs, the key
// response, the Launchkey mapping, sustain inversion and the optional audio
// input, and can restart the driver. Every control acts at once. The page
// exists only while shown: the main component's toggle builds and deletes it;
// it closes itself (Esc, "Concluir", "×", a press on the backdrop) through the
// close button, whose click posts the deletion to the main component.
// Thread: message thread only. Every handler checks that the main component is
// still alive (the page holds it by a safe pointer).
class AudioSettingsHolder : public juce::Component, public juce::Timer, public juce::Button::Listener
{
public:
    static constexpr int headerHeight = 84;

    explicit AudioSettingsHolder(MainComponent& owner);
    ~AudioSettingsHolder() override;

    // The card centred in a page of the given size.
    static juce::Rectangle<int> cardBounds(int pageWidth, int pageHeight);
    juce::Rectangle<int> getCardBounds() const { return cardBounds(getWidth(), getHeight()); }
    bool isWideLayout() const { return getCardBounds().getWidth() >= 940; }

    struct Hint
    {
        juce::Rectangle<int> bounds;
        juce::String text;
        bool muted = false;
    };
    const std::vector<Hint>& getHints() const noexcept { return hints; }
    const std::array<juce::Rectangle<int>, 3>& getSectionCards() const noexcept { return sectionCards; }
    juce::Rectangle<int> getStatusPill() const noexcept { return statusPill; }

    // Refreshes the input chooser, the MIDI switches, the buffer buttons and the audio-open flag.
    void refreshInputs();
    // The input chooser's change handler: opens the chosen input device.
    void applyInputChoice();

    // The page's controls, for the window's tests.
    GuardedAudioDeviceSelector& getDeviceSelector() noexcept { return deviceSelector; }
    BufferSizeButtons& getBufferButtons() noexcept { return bufferButtons; }
    MidiInputSwitches& getMidiSwitches() noexcept { return midiSwitches; }
    juce::ComboBox& getInputChooser() noexcept { return inputChooser; }
    InputLevelBar& getLevelBar() noexcept { return levelBar; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::TextButton& getRestartButton() noexcept { return restartButton; }
    juce::ToggleButton& getLaunchkeySwitch() noexcept { return launchkeySwitch; }
    juce::ToggleButton& getSustainSwitch() noexcept { return sustainSwitch; }
    juce::ComboBox& getKeyResponseBox() noexcept { return keyResponseBox; }
    bool isAudioOpen() const noexcept { return audioOpen; }
    juce::TextButton& getCurveButton() noexcept { return curveButton; }
    // The key-response curve editor over the card, while open.
    VelocityCurvePanel* getCurveEditor() const noexcept { return curveEditor.get(); }
    // "Editar curva": opens the curve editor on the engine, replacing an open one.
    void openCurveEditor();

    void paint(juce::Graphics& g) override;
    void resized() override;
    void timerCallback() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void buttonClicked(juce::Button* button) override;

private:
    void layoutWide(juce::Rectangle<int> content);
    void layoutCompact(juce::Rectangle<int> content);
    void layoutKeyResponseRow(juce::Rectangle<int> row);
    void addHint(juce::Rectangle<int> bounds, const juce::String& text, bool muted);
    void closeClicked();
    void restartClicked();
    void launchkeyClicked();
    void sustainClicked();
    void midiSwitchToggled(const juce::String& identifier, bool on);

    juce::Component::SafePointer<MainComponent> mainComponent;
    GuardedAudioDeviceSelector deviceSelector;
    juce::Viewport selectorViewport;
    juce::TextButton restartButton;
    juce::TextButton closeButton;
    juce::ToggleButton launchkeySwitch;
    juce::ToggleButton sustainSwitch;
    juce::Label keyResponseLabel;
    juce::ComboBox keyResponseBox;
    juce::TextButton curveButton;
    std::unique_ptr<KeyboardResponseBox> keyResponseBinder;
    std::vector<Hint> hints;
    std::array<juce::Rectangle<int>, 3> sectionCards;
    juce::Rectangle<int> statusPill;
    juce::Rectangle<int> footer;
    BufferSizeButtons bufferButtons;
    MidiInputSwitches midiSwitches;
    juce::Viewport switchesViewport;
    juce::ComboBox inputChooser;
    juce::StringArray inputNames;
    InputLevelBar levelBar;
    juce::TextButton doneButton;
    bool audioOpen = false;
    std::unique_ptr<AudioDialogLog> dialogLog;
    std::unique_ptr<VelocityCurvePanel> curveEditor;

    JUCE_DECLARE_WEAK_REFERENCEABLE(AudioSettingsHolder)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(AudioSettingsHolder)
};
