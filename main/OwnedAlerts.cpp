/*
 * Ties modal boxes to an owner by storing a key made from the owner's address in each box's
 * component properties. dismissAll() later finds the boxes by comparing that key over the current
 * modal components, so no separate list has to be kept in step.
 */
#include "main/OwnedAlerts.h"

namespace
{
const juce::Identifier ownerProperty("tavrelAlertOwner");

juce::var ownerKey(const void* owner)
{
    // The address serves only as text to compare; the owner is never dereferenced.
    return juce::String::toHexString((juce::pointer_sized_int) owner);
}
} // namespace

namespace ownedalerts
{
void showAsync(const void* owner, const juce::MessageBoxOptions& options, std::function<void(int)> callback)
{
    // The framework builds the box before it returns (on the message thread):
    // the newest modal component is then this box, not yet marked.
    const auto* before = juce::Component::getCurrentlyModalComponent(0);
    juce::AlertWindow::showAsync(options,
                                 callback ? juce::ModalCallbackFunction::create(std::move(callback)) : nullptr);
    auto* box = juce::Component::getCurrentlyModalComponent(0);
    // An unchanged top component means no new box came up, and an existing mark is not
    // overwritten.
    if (box != nullptr && box != before && !box->getProperties().contains(ownerProperty))
        own(owner, *box);
}

void own(const void* owner, juce::Component& box)
{
    box.getProperties().set(ownerProperty, ownerKey(owner));
}

int dismissAll(const void* owner)
{
    const auto key = ownerKey(owner);
    // Collected first, because ending a modal state changes the list this loop indexes.
    juce::Array<juce::Component*> boxes;
    for (int i = 0; i < juce::Component::getNumCurrentlyModalComponents(); ++i)
        if (auto* c = juce::Component::getCurrentlyModalComponent(i);
            c != nullptr && c->getProperties()[ownerProperty] == key)
            boxes.add(c);
    for (auto* box : boxes)
    {
        box->setVisible(false);
        box->exitModalState(0);
    }
    return boxes.size();
}
} // namespace ownedalerts
