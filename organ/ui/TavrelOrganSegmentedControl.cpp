/*
 * Offers a single choice through a row of buttons whose number is fixed at construction. The
 * selected index is the one source of truth, and the buttons' toggle states are rewritten from it
 * on every selection. Clicks and calls from code share that step but report differently: a click
 * reports even an unchanged choice, a call only a changed one.
 */
#include "organ/ui/TavrelOrganSegmentedControl.h"

#include "organ/ui/TavrelOrganLookAndFeel.h"
#include "organ/ui/detail/RowLayout.h"

namespace tavreldaw::organ
{
TavrelOrganSegmentedControl::TavrelOrganSegmentedControl(const juce::String& name, const juce::StringArray& options)
{
    setTitle(name);
    setDescription(name + " selection");
    for (int i = 0; i < options.size(); ++i)
    {
        auto b = std::make_unique<juce::TextButton>(options[i]);
        // A button that toggled itself would be left in the wrong state when the click handler
        // returns early during a touch scroll.
        b->setClickingTogglesState(false);
        b->setWantsKeyboardFocus(true);
        b->setTitle(name + ": " + options[i]);
        b->setDescription("Select " + options[i]);
        b->setTooltip(name + " - " + options[i]);
        b->onClick = [this, i] {
            if (isTouchScrollInProgress(*this))
                return;
            // Notification is off because the handler calls onChange itself, which avoids a second
            // report when the index changes.
            setSelectedIndex(i, false);
            if (onChange)
                onChange(selected);
        };
        addAndMakeVisible(*b);
        segments.push_back(std::move(b));
    }
    if (!segments.empty())
        setSelectedIndex(0, false);
}

void TavrelOrganSegmentedControl::setSelectedIndex(int index, bool notify)
{
    if (segments.empty())
        return;
    const int old = selected;
    // With three segments, 7 selects index 2 and -1 selects index 0. With no segments the index
    // stays -1.
    selected = juce::jlimit(0, (int) segments.size() - 1, index);
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i]->setToggleState((int) i == selected, juce::dontSendNotification);
    if (selected != old && notify && onChange)
        onChange(selected);
}

juce::Rectangle<int> TavrelOrganSegmentedControl::getSegmentBounds(int index) const
{
    return index >= 0 && index < (int) segments.size() ? segments[(size_t) index]->getBounds() : juce::Rectangle<int>();
}

void TavrelOrganSegmentedControl::resized()
{
    // The loop below relies on getting one cell for each segment.
    const auto cells = detail::layOutRow(getLocalBounds(), (int) segments.size(), 3);
    for (size_t i = 0; i < segments.size(); ++i)
        segments[i]->setBounds(cells[i]);
}
} // namespace tavreldaw::organ
