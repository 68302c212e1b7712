/*
 * Starts a JUCE menu asynchronously and returns before the user has chosen.
 */
#include "nord/ui/NordPopupMenu.h"

namespace tavreldaw::nord
{
void showPopupMenuAsync(juce::PopupMenu menu, juce::PopupMenu::Options options, std::function<void(int)> callback)
{
    menu.showMenuAsync(options, std::move(callback));
}
} // namespace tavreldaw::nord
