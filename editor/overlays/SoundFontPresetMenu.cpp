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
        .withItemThatMustBeVisible(currentPreset + 1)
        .withInitiallySelectedItem(currentPreset + 1);
}

bool ArrowKeys::attachToOpenMenu()
{
    auto* window = juce::Component::getCurrentlyModalComponent();
    if (window == nullptr || window->getName() != "menu")
        return false;
    window->addKeyListener(this);
    return true;
}

bool ArrowKeys::keyPressed(const juce::KeyPress& key, juce::Component* menuWindow)
{
    const bool down = key.isKeyCode(juce::KeyPress::downKey);
    if (menuWindow == nullptr || (!down && !key.isKeyCode(juce::KeyPress::upKey)))
        return false;
    // The window's children are its items, in the menu's order.
    const int n = menuWindow->getNumChildComponents();
    if (n == 0)
        return false;
    // An item keeps the accessibility focus its highlight gave it after the
    // pointer has taken the highlight away.
    int from = -1;
    for (int i = 0; i < n && from < 0; ++i)
        if (auto* handler = menuWindow->getChildComponent(i)->getAccessibilityHandler())
            if (handler->hasFocus(false))
                from = i;
    if (from < 0)
        from = juce::jlimit(0, n - 1, current);
    // Past either end the walk goes round, as the framework's does.
    const int to = (from + (down ? 1 : -1) + n) % n;
    auto* handler = menuWindow->getChildComponent(to)->getAccessibilityHandler();
    // The item's focus action highlights it, scrolls it into view and leaves the
    // highlight alone until the pointer moves over the menu again.
    return handler != nullptr && handler->getActions().invoke(juce::AccessibilityActionType::focus);
}
} // namespace soundfontpresets
