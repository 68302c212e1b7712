#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// The channel context menu (right button or touch long press on a strip): remove
// or change the instrument when the channel has a sound, and the channel colour.
// Thread: message thread.
namespace channelmenu
{
constexpr int removeInstrumentId = 1000, changeInstrumentId = 1001, automaticColourId = 1;

// The menu for channel `channel` (0..13) with its colour index (negative = automatic).
juce::PopupMenu build(int channel, bool hasSound, int colourIndex);
// The colour index an id 1..9 stores: -1 for "automatic", id - 2 for the colours;
// any other id gives -2 (not a colour choice).
int colourIndexFor(int id);
} // namespace channelmenu
