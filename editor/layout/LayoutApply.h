#pragma once

#include "editor/layout/LayoutTypes.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Applying one layout decision to one child, so the editor's resized() is a
// list of calls: applyPlace(channelLabel, layout.channelLabel) and so on.
// Thread: message thread (touches components).
namespace tavrel::editor::layout
{
// setBounds, then setVisible when the layout decides visibility.
void applyPlace(juce::Component& c, const Place& p);

// Slider style and text box; `keep` parts are left as they are.
void applySliderLook(juce::Slider& s, const SliderLook& look);

// A label font; a skin face (>= 0) comes from `skinFont` (face, height), which
// the caller gives from the live skin; without it the face is skipped.
void applyFont(juce::Label& label, const FontSpec& font,
               const std::function<juce::Font(int, float)>& skinFont = {});

void applyJustify(juce::Label& label, Justify j);

// Texts set by the layout; an empty optional leaves the text alone.
void applyText(juce::Label& label, const std::optional<juce::String>& text);
void applyText(juce::Button& button, const std::optional<juce::String>& text);

// A component property set to a value, or removed for an empty string / false.
void applyProperty(juce::Component& c, const juce::Identifier& name, const std::optional<juce::String>& value);
void applyFlagProperty(juce::Component& c, const juce::Identifier& name, const std::optional<bool>& value);
} // namespace tavrel::editor::layout
