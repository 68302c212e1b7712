#pragma once

#include "editor/zones/ZoneEditButton.h"
#include "library/ui/PickerComboBox.h"
#include "library/ui/TimbrePicker.h"
#include "master/ui/LevelMeter.h"
#include "shell/ActivityBar.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class TimbresProcessor;

// In a namespace of its own: the engine has a ChannelStrip of its own (its
// per-channel DSP units).
namespace tavrel::editor
{
// What a strip control asks its editor to do (the editor runs the operation for
// the strip's channel).
enum class StripEvent
{
    select,       // drag start of the fader, transpose, octave and the knobs
    gainChanged,  // fader value
    powerChanged, // "ON"/"OFF"
    instrumentChosen,
    instrumentPopup, // the chooser's pop-up: the timbre picker instead
    midiInputChosen,
    midiChannelChosen,
    zoneChosen,
    eqPageToggled,
    openEditor,
    addPressed,
    zoneEdit,
    extraAction,
    clearPressed
};

// One channel's controls: not a component of its own but a bundle of widgets
// that are all direct children of the editor, so the editor's layouts place
// each one (side by side in the mixer view, enlarged in the focus view).
// `configure` sets every control up, binds it to the engine's parameter of the
// channel with its MIDI-learn tag, and routes its callbacks to `onEvent`.
// Thread: message thread.
struct ChannelStrip
{
    ChannelStrip();
    ~ChannelStrip();

    // The nine knobs in order: comp, reverb, delay, rotary, attack, release, low, mid, high.
    static constexpr int numKnobs = 9;
    enum Knob
    {
        comp,
        reverb,
        delay,
        rotary,
        attack,
        release,
        low,
        mid,
        high
    };

    // Configures the strip of `channel` (0..13) as children of `editor`. The meter
    // sources are given by the caller (level of meter channel 0/1, activity).
    void configure(juce::Component& editor, TimbresProcessor& engine, int channel,
                   std::function<void(StripEvent)> onEvent, LevelMeter::LevelSource level,
                   LevelMeter::ClipSource activity);
    // Every widget (for layouts that hide a whole strip).
    std::vector<juce::Component*> widgets();
    juce::Slider& knob(int index) { return *knobs[(size_t) index]; }
    juce::Label& knobCaption(int index) { return *knobCaptions[(size_t) index]; }

    int channel = -1;
    juce::Label channelLabel, nameLabel, infoLabel, octaveLabel, gainLabel;
    TimbreGlyph timbreGlyph;
    ActivityBar activityBar;
    PickerComboBox instrumentChooser;
    juce::ComboBox midiInputChooser;
    juce::StringArray midiInputIds;
    juce::ComboBox midiChannelChooser, zoneChooser;
    juce::Slider fader, transposeSlider, octaveSlider;
    juce::TextButton muteButton { "M" }, soloButton { "S" }, powerButton { "ON" }, autoEqButton { "Auto EQ" },
        eqPageButton { "EQ" }, openButton { "Abrir" }, addButton { "Adicionar" };
    ZoneEditButton zoneEditButton;
    juce::TextButton extraActionButton, clearButton { juce::String::fromUTF8("\xe2\x9c\x95") };
    juce::Rectangle<int> midiGroupArea, effectsGroupArea;
    juce::ComboBox rotarySpeedChooser;
    juce::Slider compKnob, reverbKnob, delayKnob, rotaryKnob, attackKnob, releaseKnob, lowKnob, midKnob, highKnob;
    std::array<juce::Label, numKnobs> captions;
    std::unique_ptr<LevelMeter> meter;

    // Geometry written by the layouts and read by the painting.
    juce::Rectangle<int> bounds, chipArea, knobArea, heroArea, footerArea;
    juce::Point<int> glyphCentre;
    std::array<int, 3> separatorLines {};
    // Channel facts cached by the strip refresh.
    bool hasContent = false, showsRotary = false, hasEditor = false;
    // Knob page: false effects and envelope, true EQ.
    bool showEqPage = false;
    // What the strip meter last took from the engine.
    float heldLeft = 0.0f, heldRight = 0.0f;

private:
    std::array<juce::Slider*, numKnobs> knobs;
    std::array<juce::Label*, numKnobs> knobCaptions;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::unique_ptr<juce::ComboBoxParameterAttachment> rotaryAttachment;

    JUCE_DECLARE_NON_COPYABLE(ChannelStrip)
};
} // namespace tavrel::editor
