/*
 * Words the removal question and runs it as a modal alert made by the owner's look and feel. The
 * buttons' keys are changed before the window goes modal. The call then returns with the dialog
 * still open, so the answer arrives later through the callback.
 */
#include "editor/overlays/RemoveConfirmation.h"

namespace removeconfirmation
{
Texts textsFor(int c, const juce::String& name, bool sessionMain)
{
    const auto subject = name.isNotEmpty() ? "\"" + name + "\"" : juce::String("O instrumento");
    return { "Remover do canal " + juce::String(c + 1),
             subject + (sessionMain ? " (o programa Nord inteiro) sai da Mesa. " : " sai do canal. ")
                 + juce::String::fromUTF8("Isso n\xc3\xa3o tem como desfazer.") };
}

void ask(juce::Component& owner, const Texts& texts, std::function<void(int)> done)
{
    auto* look = dynamic_cast<juce::AlertWindow::LookAndFeelMethods*>(&owner.getLookAndFeel());
    std::unique_ptr<juce::AlertWindow> alert(
        look == nullptr ? nullptr
                        : look->createAlertWindow(texts.title, texts.message, "Remover", "Cancelar", {},
                                                  juce::MessageBoxIconType::WarningIcon, 2, &owner));
    if (alert == nullptr)
    {
        done(0);
        return;
    }
    // No shortcut removes: Return and Escape both cancel.
    for (int i = 0; i < alert->getNumChildComponents(); ++i)
        if (auto* button = dynamic_cast<juce::TextButton*>(alert->getChildComponent(i)))
        {
            button->clearShortcuts();
            // The buttons are told apart by their text, so this literal must stay equal to the one
            // passed to createAlertWindow.
            if (button->getButtonText() == "Cancelar")
            {
                button->addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
                button->addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
            }
            else
                button->setWantsKeyboardFocus(false);
        }
    // An ordinary window could open behind an always-on-top one, out of the player's reach while
    // it blocks the rest.
    bool onTop = false;
    for (int i = 0; i < juce::Desktop::getInstance().getNumComponents(); ++i)
        onTop = onTop || juce::Desktop::getInstance().getComponent(i)->isAlwaysOnTop();
    alert->setAlwaysOnTop(onTop);
    // The last argument deletes the window on dismissal, so the unique_ptr must let go of it here
    // or the dialog would die as ask returns.
    alert.release()->enterModalState(true, juce::ModalCallbackFunction::create(std::move(done)), true);
}
} // namespace removeconfirmation
