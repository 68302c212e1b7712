#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The pad editor's look, shared by its header and by the sample-pad page: the
// header button colours, the choice box style, the sample-page slider style and
// the section card. Colours are ARGB.
// Thread: message thread.
namespace padeditorstyle
{
// Header buttons: dark face, red when on, white text when on.
void styleHeaderButton(juce::TextButton& button);

// Choice boxes of the sample-pad page.
void styleChoiceBox(juce::ComboBox& box);

// A slider of the sample-pad page: `label` becomes its component name; vertical
// linear when `vertical`, else rotary with both drag directions; an editable text
// box below; no mouse wheel; a value popup while dragging, parented to
// `popupParent`, hidden 2000 ms after hovering ends; `onValue` runs on every
// value change.
void styleSampleSlider(juce::Slider& slider, const juce::String& label, bool vertical, juce::Component* popupParent,
                       std::function<void()> onValue);

// A rounded card with its title; nothing for an empty area.
void paintSectionCard(juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title);
} // namespace padeditorstyle
