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

// How the menu opens beside `target`: one column in the bank's order however
// many presets there are (a General MIDI bank would otherwise spread over
// several columns in no order a player can follow), scrolled so the current
// preset shows; the arrow keys walk it and Return chooses.
juce::PopupMenu::Options menuOptions(juce::Component& target, int currentPreset);
} // namespace soundfontpresets
