#include "shell/StageSafetyDock.h"

StageSafetyDock::StageSafetyDock()
{
    setName("StageSafetyDock");
    releaseButton.setButtonText(juce::String::fromUTF8("Soltar notas"));
    panicButton.setComponentID("safetyPanic");
    releaseButton.setComponentID("safetyRelease");
    panicButton.setColour(juce::TextButton::buttonColourId, juce::Colour(0xffc4112e));
    for (auto* b : { &panicButton, &releaseButton })
    {
        b->setWantsKeyboardFocus(false);
        addAndMakeVisible(*b);
    }
    panicButton.onClick = [this] { if (onPanic) onPanic(); };
    releaseButton.onClick = [this] { if (onReleaseNotes) onReleaseNotes(); };
}

void StageSafetyDock::resized()
{
    auto area = getLocalBounds().reduced(3);
    // Side by side when wide, stacked in the rail.
    if (area.getWidth() >= 2 * area.getHeight())
    {
        panicButton.setBounds(area.removeFromLeft(area.getWidth() / 2).reduced(2, 0));
        releaseButton.setBounds(area.reduced(2, 0));
    }
    else
    {
        panicButton.setBounds(area.removeFromTop(area.getHeight() / 2).reduced(0, 2));
        releaseButton.setBounds(area.reduced(0, 2));
    }
}

void StageSafetyDock::paint(juce::Graphics& g)
{
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
}
