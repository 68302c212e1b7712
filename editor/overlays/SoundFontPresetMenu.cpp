#include "editor/overlays/SoundFontPresetMenu.h"

namespace soundfontpresets
{
juce::PopupMenu buildMenu(const juce::StringArray& presetNames, int currentPreset)
{
    juce::PopupMenu menu;
    for (int i = 0; i < presetNames.size(); ++i)
        menu.addItem(i + 1, presetNames[i], true, i == currentPreset);
    return menu;
}

juce::PopupMenu::Options menuOptions(juce::Component& target, int currentPreset)
{
    return juce::PopupMenu::Options()
        .withTargetComponent(&target)
        .withStandardItemHeight(itemHeight)
        .withMaximumNumColumns(1)
        .withItemThatMustBeVisible(currentPreset + 1);
}
} // namespace soundfontpresets
