/*
 * Keeps one toggle per MIDI input in step with the device list and reports clicks through
 * onToggle. update is meant to be called repeatedly: it rebuilds the toggles only when the
 * identifiers or their order change, then refreshes their states and the activity mark. resized
 * and paint use the same row height, so each switch lines up with its divider and mark.
 */
#include "midi/ui/MidiInputSwitches.h"

juce::ToggleButton* MidiInputSwitches::getSwitch(int index) const
{
    return juce::isPositiveAndBelow(index, getNumSwitches()) ? switches[(size_t) index].get() : nullptr;
}

void MidiInputSwitches::update(const juce::Array<juce::MidiDeviceInfo>& devices,
                               juce::AudioDeviceManager& deviceManager, bool activity)
{
    // The lambda is used only during this call, so capturing the manager by reference is enough.
    update(
        devices,
        [&deviceManager](const juce::String& identifier) { return deviceManager.isMidiInputDeviceEnabled(identifier); },
        activity);
}

void MidiInputSwitches::update(const juce::Array<juce::MidiDeviceInfo>& devices,
                               const std::function<bool(const juce::String& identifier)>& isEnabled, bool activity)
{
    juce::StringArray ids;
    for (const auto& d : devices)
        ids.add(d.identifier);

    if (ids != identifiers)
    {
        identifiers = ids;
        switches.clear();
        for (const auto& d : devices)
        {
            auto toggle = std::make_unique<juce::ToggleButton>(d.name);
            toggle->setColour(juce::ToggleButton::textColourId, juce::Colour(0xfff5f3f4));
            toggle->setMouseClickGrabsKeyboardFocus(false);
            // The toggle owns this callback, so the raw pointer cannot outlive it. The identifier
            // is copied because the device list belongs to the caller.
            auto* raw = toggle.get();
            const auto id = d.identifier;
            toggle->onClick = [this, raw, id] {
                if (onToggle)
                    onToggle(id, raw->getToggleState());
            };
            addAndMakeVisible(*toggle);
            switches.push_back(std::move(toggle));
        }
        setSize(getWidth(), listHeight());
        // setSize lays out only when the size really changes; new toggles in a list of the same
        // length would otherwise have no bounds.
        resized();
    }

    int firstOn = -1;
    for (size_t i = 0; i < switches.size(); ++i)
    {
        const bool on = isEnabled(identifiers[(int) i]);
        // Without dontSendNotification, showing the device's state would count as a click and call
        // onToggle.
        switches[i]->setToggleState(on, juce::dontSendNotification);
        if (on && firstOn < 0)
            firstOn = (int) i;
    }

    // Repaints only when the mark moves, appears or goes, not on every call.
    if (firstOn != firstEnabledRow || activity != recentActivity)
    {
        firstEnabledRow = firstOn;
        recentActivity = activity;
        repaint();
    }
}

void MidiInputSwitches::resized()
{
    for (size_t i = 0; i < switches.size(); ++i)
    {
        const auto row =
            juce::Rectangle<int>(0, (int) i * rowHeight, getWidth(), rowHeight).getIntersection(getLocalBounds());
        // The right side stays free for the mark: at width 300 the switch ends at 196 and the dot
        // starts at 208. The lower limits of 0 keep sizes from going negative in a narrow or short
        // component.
        switches[i]->setBounds(12, row.getY() + 4, juce::jmax(0, getWidth() - 116), juce::jmax(0, row.getHeight() - 8));
    }
}

void MidiInputSwitches::paint(juce::Graphics& g)
{
    if (switches.empty())
    {
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(13.0f);
        g.drawText(emptyText(), getLocalBounds().withTrimmedLeft(12).removeFromTop(rowHeight),
                   juce::Justification::centredLeft, true);
        return;
    }
    for (int i = 0; i < getNumSwitches(); ++i)
    {
        const auto row = juce::Rectangle<int>(0, i * rowHeight, getWidth(), rowHeight);
        g.setColour(juce::Colour(0xff22222b));
        g.drawHorizontalLine(row.getBottom() - 1, 8.0f, (float) getWidth() - 8.0f);
        // Activity is one flag for the whole list, so it is shown on the first enabled row only.
        if (i == firstEnabledRow && recentActivity)
        {
            g.setColour(juce::Colour(0xff3ddc84));
            g.fillEllipse((float) getWidth() - 92.0f, (float) row.getCentreY() - 3.0f, 6.0f, 6.0f);
            g.setFont(12.0f);
            g.drawText("recebendo", juce::Rectangle<int>(getWidth() - 82, row.getY(), 78, rowHeight),
                       juce::Justification::centredLeft, true);
        }
    }
}
