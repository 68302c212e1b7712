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
// preset shows and highlighted; the arrow keys walk on from it and Return chooses.
juce::PopupMenu::Options menuOptions(juce::Component& target, int currentPreset);

// The arrow keys of the open menu. The framework's menu walks from its
// highlighted item, and from the top (or the bottom) of the list when none is:
// the pointer leaving the menu takes the highlight away, so a player who moved
// the pointer aside and pressed Down three times got the third preset of the
// bank. These keys walk from the item last highlighted (by the pointer or by
// a key), or from the preset that plays when none was, and bring the item they
// reach into view.
class ArrowKeys : public juce::KeyListener
{
public:
    explicit ArrowKeys(int currentPreset) : current(currentPreset) {}

    // Listens to the menu window that has just opened (the modal component
    // right after the menu is shown); false when no menu is open.
    bool attachToOpenMenu();

    bool keyPressed(const juce::KeyPress& key, juce::Component* menuWindow) override;

private:
    const int current;
};
} // namespace soundfontpresets
