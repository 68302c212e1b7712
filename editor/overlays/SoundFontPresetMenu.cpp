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
} // namespace soundfontpresets
