#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The preset menu of a SoundFont channel, opened from its strip's "SF2" button:
// one item per preset of the bank in its sorted order (item 1 + index), every
// item enabled, the channel's current preset ticked.
// Thread: message thread.
namespace soundfontpresets
{
constexpr int itemHeight = 28;

juce::PopupMenu buildMenu(const juce::StringArray& presetNames, int currentPreset);
} // namespace soundfontpresets
