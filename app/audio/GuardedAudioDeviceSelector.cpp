/*
 * Adapts JUCE's device selector from outside, by searching its child components and changing what
 * it finds. Test buttons are recognised by text and tooltip and given testAction; the buffer size
 * list is recognised by its attached label and covered with the owner's control. The panel
 * replaces its children, so what was found earlier may be gone: the searches are repeated, and
 * bufferCombo is a SafePointer that turns null when the list is deleted. Listening to that list
 * keeps the cover in place when it moves or changes visibility.
 */
#include "app/audio/GuardedAudioDeviceSelector.h"

namespace
{
// Visits each child before its own children, at any depth. The loop runs over the live child list,
// so visit must not add, remove or reorder components.
template <typename Visit>
void forEachDescendant(juce::Component& parent, Visit&& visit)
{
    for (auto* child : parent.getChildren())
    {
        visit(*child);
        forEachDescendant(*child, visit);
    }
}

juce::ComboBox* findBufferCombo(const juce::Component& parent)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*>(child))
            if (auto* box = dynamic_cast<juce::ComboBox*>(label->getAttachedComponent()))
            {
                // Both captions are accepted because restyleChildren renames the label to
                // "Buffer:"; without the second test the list would be lost after the first
                // restyling.
                const auto text = label->getText();
                if (text == TRANS("Audio buffer size:") || text == "Buffer:")
                    return box;
            }
        if (auto* found = findBufferCombo(*child))
            return found;
    }
    return nullptr;
}
} // namespace

GuardedAudioDeviceSelector::GuardedAudioDeviceSelector(juce::AudioDeviceManager& deviceManager,
                                                       std::function<void()> action)
    : juce::AudioDeviceSelectorComponent(deviceManager, 0, 0, 0, 2, false, false, true, false),
      testAction(std::move(action))
{
    protectTestButtons();
}

GuardedAudioDeviceSelector::~GuardedAudioDeviceSelector()
{
    // The listener must go before the base class destroys its children, or the list could call
    // back into a partly destroyed object.
    if (auto* box = bufferCombo.getComponent())
        box->removeComponentListener(this);
    bufferControlCallback = nullptr;
    testAction = nullptr;
}

void GuardedAudioDeviceSelector::resized()
{
    // The base layout runs first, because it may create or move the children that the next two
    // calls look for.
    juce::AudioDeviceSelectorComponent::resized();
    protectTestButtons();
    placeBufferSizeControl();
}

int GuardedAudioDeviceSelector::protectTestButtons()
{
    int handled = 0;
    forEachDescendant(*this, [this, &handled](juce::Component& c) {
        auto* button = dynamic_cast<juce::TextButton*>(&c);
        if (button == nullptr)
            return;
        // A button marked earlier is known by its ID, even if its text or tooltip has changed
        // since; a new one is matched by both translated strings. Marked buttons get the action
        // again and count in the result.
        const bool taken =
            button->getComponentID() == protectedTestButtonId
            || (button->getButtonText() == TRANS("Test") && button->getTooltip() == TRANS("Plays a test tone"));
        if (!taken)
            return;
        button->setComponentID(protectedTestButtonId);
        button->onClick = testAction;
        ++handled;
    });
    return handled;
}

juce::ComboBox* GuardedAudioDeviceSelector::findBufferSizeComboBox() const
{
    return findBufferCombo(*this);
}

void GuardedAudioDeviceSelector::setBufferSizeControl(juce::Component* control, std::function<void()> callback)
{
    // The previous control is detached only if it is still a child here, and it is not deleted,
    // since the owner keeps it.
    if (bufferControl != nullptr && bufferControl != control && bufferControl->getParentComponent() == this)
        removeChildComponent(bufferControl);
    bufferControl = control;
    bufferControlCallback = std::move(callback);
    // The control is added hidden; the placement below decides whether it shows.
    if (control != nullptr)
        addChildComponent(control);
    placeBufferSizeControl();
}

void GuardedAudioDeviceSelector::placeBufferSizeControl()
{
    if (bufferControl == nullptr)
        return;

    auto* found = findBufferSizeComboBox();
    // After a rebuild the list is a different object, so the listener moves to the new one. When
    // the list is unchanged nothing is registered again.
    if (found != bufferCombo.getComponent())
    {
        if (auto* old = bufferCombo.getComponent())
            old->removeComponentListener(this);
        bufferCombo = found;
        if (found != nullptr)
            found->addComponentListener(this);
    }

    if (found != nullptr && found->isVisible() && found->getParentComponent() != nullptr)
    {
        bufferControl->setVisible(true);
        // The list is made transparent and inert rather than hidden: hiding it would fail the
        // isVisible test at the next placement and take the cover away with it.
        found->setAlpha(0.0f);
        found->setInterceptsMouseClicks(false, false);
        found->setWantsKeyboardFocus(false);
        // The list's bounds are relative to its own parent, so they are converted to this
        // component's coordinates.
        bufferControl->setBounds(getLocalArea(found->getParentComponent(), found->getBounds()));
        bufferControl->toFront(false);
    }
    else
    {
        bufferControl->setVisible(false);
    }

    // Runs even when no list was found, so the owner also learns of that case; with no control set
    // the method has already returned.
    if (bufferControlCallback)
        bufferControlCallback();
}

void GuardedAudioDeviceSelector::restyleChildren()
{
    forEachDescendant(*this, [](juce::Component& c) {
        if (auto* box = dynamic_cast<juce::ComboBox*>(&c))
        {
            box->setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff2b2b37));
            box->setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2b2b36));
            box->setColour(juce::ComboBox::textColourId, juce::Colour(0xfff5f3f4));
            box->setColour(juce::ComboBox::arrowColourId, juce::Colour(0xffff5a6e));
        }
        else if (auto* label = dynamic_cast<juce::Label*>(&c))
        {
            label->setColour(juce::Label::textColourId, juce::Colour(0xffa3a1ad));
            label->setFont(label->getFont().withHeight(12.0f));
            // Only the framework's translated captions match, so a label that is already renamed
            // keeps its text on later runs.
            const auto text = label->getText();
            if (text == TRANS("Audio device type:"))
                label->setText("Driver:", juce::dontSendNotification);
            else if (text == TRANS("Output:"))
                label->setText("Placa de som:", juce::dontSendNotification);
            else if (text == TRANS("Audio buffer size:"))
                label->setText("Buffer:", juce::dontSendNotification);
        }
        else if (auto* toggle = dynamic_cast<juce::ToggleButton*>(&c))
        {
            toggle->setColour(juce::ToggleButton::textColourId, juce::Colour(0xfff5f3f4));
            toggle->setColour(juce::ToggleButton::tickColourId, juce::Colour(0xffff5a6e));
            toggle->setColour(juce::ToggleButton::tickDisabledColourId, juce::Colour(0xff7d7b88));
        }
        else if (auto* button = dynamic_cast<juce::TextButton*>(&c))
        {
            const auto text = button->getButtonText();
            const bool reset = text.containsIgnoreCase("Resetar") || text.containsIgnoreCase("Reset");
            button->setColour(juce::TextButton::buttonColourId, juce::Colour(reset ? 0xff3a2226 : 0xff1c1c24));
            button->setColour(juce::TextButton::textColourOffId, juce::Colour(reset ? 0xffe08a6a : 0xfff5f3f4));
        }
        else if (auto* list = dynamic_cast<juce::ListBox*>(&c))
        {
            list->setColour(juce::ListBox::backgroundColourId, juce::Colour(0xff1f1f27));
            list->setColour(juce::ListBox::outlineColourId, juce::Colour(0xff22222b));
            list->setColour(juce::ListBox::textColourId, juce::Colour(0xfff5f3f4));
            list->setOutlineThickness(1);
        }
    });
}
