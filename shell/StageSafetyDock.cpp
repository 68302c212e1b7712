#include "shell/StageSafetyDock.h"

#include "ui/skin/TavrelLiveSkin.h"

StageSafetyDock::StageSafetyDock()
{
    setName("StageSafetyDock");
    setAlwaysOnTop(true);
    setWantsKeyboardFocus(false);
    setInterceptsMouseClicks(false, true);
    releaseButton.setButtonText(juce::String::fromUTF8("Soltar notas"));
    panicButton.setComponentID("stageSafetyPanic");
    releaseButton.setComponentID("stageSafetyRelease");
    panicButton.setTooltip(juce::String::fromUTF8("Corta todo o som na hora (o mesmo PANIC da Mesa)"));
    releaseButton.setTooltip(juce::String::fromUTF8("Solta as notas presas, sem cortar o Pad nem o resto do som"));
    for (auto* b : { &panicButton, &releaseButton })
    {
        b->setWantsKeyboardFocus(false);
        b->setMouseClickGrabsKeyboardFocus(false);
        b->setLookAndFeel(&TavrelLiveSkin::getSharedLookAndFeel());
        addAndMakeVisible(*b);
    }
    panicButton.getProperties().set("tavrelSkin", "safetyPanic");
    releaseButton.getProperties().set("tavrelSkin", "safetyAction");
    panicButton.onClick = [this] {
        if (onPanic)
            onPanic();
    };
    releaseButton.onClick = [this] {
        if (onReleaseNotes)
            onReleaseNotes();
    };
    startTimerHz(8);
}

StageSafetyDock::~StageSafetyDock()
{
    stopTimer();
    panicButton.setLookAndFeel(nullptr);
    releaseButton.setLookAndFeel(nullptr);
}

StageSafetyDock::ButtonLayout StageSafetyDock::layoutSafetyButtons(juce::Rectangle<int> r)
{
    ButtonLayout l;
    const int x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();
    const int c = juce::jmin(h, 44);
    if (w < 64 || w >= 190 || h < c + 34)
    {
        const int rowY = y + (h - c) / 2;
        if (w < 190)
        {
            l.panic = { x, rowY, w, c };
            return l;
        }
        l.panic = { x + w - 88, rowY, 88, c };
        l.release = { x + w - 190, rowY, 96, c };
        return l;
    }
    l.panic = { x, y, w, juce::jmin(h, c) };
    const int gap = juce::jmin(h - c, 6);
    const int top = y + c + gap;
    l.release = { x, top, w, juce::jmin(y + h - top, 44) };
    return l;
}

void StageSafetyDock::resized()
{
    const auto l = layoutSafetyButtons(getLocalBounds());
    panicButton.setBounds(l.panic);
    releaseButton.setBounds(l.release);
    releaseButton.setVisible(l.release.getWidth() >= 1 && l.release.getHeight() >= 1);
    for (auto* b : { &panicButton, &releaseButton })
    {
        const double u = uiScale > 0.0 ? uiScale : juce::jlimit(0.55, 0.85, b->getHeight() / 56.0);
        b->getProperties().set("tavrelU", u);
        b->getProperties().set("tavrelStack", uiScale > 0.0);
        b->repaint();
    }
}

void StageSafetyDock::timerCallback()
{
    if (onTick)
        onTick();
}
