#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavreldaw::nord
{
// Shows `menu` without blocking; `callback` gets the chosen item id, 0 when the
// menu was dismissed. Callers capture only safe pointers in the callback.
void showPopupMenuAsync(juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void(int)> callback);
} // namespace tavreldaw::nord
