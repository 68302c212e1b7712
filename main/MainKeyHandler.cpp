/*
 * Runs a key press through a fixed order of checks, where the first match calls at most one action
 * and decides whether the key was used.
 */
#include "main/MainKeyHandler.h"

bool MainKeyHandler::keyPressed(const juce::KeyPress& key, const juce::Component* focused)
{
    // With no focused component the cast gives null, and the keys are handled.
    if (dynamic_cast<const juce::TextEditor*>(focused) != nullptr)
        return false;
    const bool escape = key == juce::KeyPress::escapeKey;
    if (actions.isVisualLearnOpen())
    {
        if (!escape)
            return false;
        actions.concludeLearn();
        return true;
    }
    // "1" gives index 0 and "8" gives 7; with a modifier held, the digit is left unused.
    const auto c = key.getTextCharacter();
    if (c >= '1' && c <= '8' && !key.getModifiers().isAnyModifierKeyDown())
    {
        actions.recallSceneShortcut((int) (c - '1'));
        return true;
    }
    if (key.isKeyCode(juce::KeyPress::leftKey) || key.isKeyCode(juce::KeyPress::rightKey))
    {
        actions.stepScene(key.isKeyCode(juce::KeyPress::leftKey) ? -1 : 1);
        return true;
    }
    if (escape)
    {
        if (actions.isLearnButtonDown())
            actions.concludeLearn();
        else if (actions.isAboutOpen())
            actions.closeAbout();
        else
            actions.escapeStop();
        return true;
    }
    if (key == juce::KeyPress::spaceKey)
    {
        actions.toggleContinuousPad();
        return true;
    }
    return false;
}
