#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

class PadSynthProcessor;

// The synth pad's controls that the pad editor keeps bound for its whole life
// (layer 1 and the global parameters), never shown: each is tied to its
// parameter by a framework attachment, so a change of the parameter from any
// source (a program, a MIDI mapping, the host) moves the control, and the
// control's change handler reports it. Hold mode and toggle mode exclude each
// other: turning one on turns the other off first.
// Thread: message thread; parameter changes made elsewhere arrive through the
// attachments' asynchronous updates.
class PadSynthBindings
{
public:
    // `report` runs once per control that moved.
    PadSynthBindings(PadSynthProcessor& synth, std::function<void()> report);
    ~PadSynthBindings();

    // Adds every control to `parent`, hidden.
    void addHiddenTo(juce::Component& parent);

    // The bound control of a parameter id, or null.
    juce::Button* toggle(const juce::String& id) const;
    juce::ComboBox* choice(const juce::String& id) const;
    juce::Slider* slider(const juce::String& id) const;
    int size() const noexcept { return (int) controls.size(); }

    // The ids the editor binds, by control kind (choices with their item counts).
    static const juce::StringArray& toggleIds();
    static const std::vector<std::pair<juce::String, int>>& choiceIds();
    static const juce::StringArray& sliderIds();

private:
    struct Bound
    {
        juce::String id;
        std::unique_ptr<juce::Component> control;
    };
    juce::Component* find(const juce::String& id) const;
    void exclude(const juce::String& otherId);

    PadSynthProcessor& synth;
    std::function<void()> report;
    std::vector<Bound> controls;
    // Declared after the controls: destroyed before them.
    std::vector<std::unique_ptr<juce::ButtonParameterAttachment>> buttonAttachments;
    std::vector<std::unique_ptr<juce::ComboBoxParameterAttachment>> comboAttachments;
    std::vector<std::unique_ptr<juce::SliderParameterAttachment>> sliderAttachments;
};
