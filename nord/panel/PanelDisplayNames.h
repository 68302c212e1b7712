#pragma once

#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <juce_core/juce_core.h>

// Readable names of panel controls and of actions on them (readouts, host
// parameter names, MIDI map entries).
//
// Thread contract: pure functions over the constant tables; any thread.
namespace faithful
{
// The control's secondary label: the text after the label's first "(" up to its
// last ")", taken after the first ":" and trimmed; empty without a "(".
juce::String controlLabel(const Control& control);
// The same for a control id; empty for ids outside the table.
juce::String controlLabel(std::int32_t controlId);

// The display name of a target, for example "DRAWBAR 16'", "ORGAN A VOLUME",
// "MOD 1 · VARIATION", "PIANO MODEL +".
juce::String parameterDisplayName(const PanelTarget& target);
} // namespace faithful
