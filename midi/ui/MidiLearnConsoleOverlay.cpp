/*
 * Marks the learn target with a pulsing frame and label, and decides which clicks the layer takes.
 * setTarget and flashMessage store what to show, start the timer and call highlightTarget, which
 * invalidates the old and new regions; paint then works out the rectangle again, so a moving
 * component is followed. The target, the fallback rectangle, the message with its deadline and
 * lastPainted are the shared state, and reset clears them. For clicks, hitTest runs first and may
 * let the point fall through, and mouseDown handles only what it kept.
 */
#include "midi/ui/MidiLearnConsoleOverlay.h"

#include "midi/MidiLearnTarget.h"

#include <cmath>

namespace
{
juce::Font labelFont()
{
    return juce::Font(11.5f, juce::Font::bold);
}
} // namespace

MidiLearnConsoleOverlay::MidiLearnConsoleOverlay()
{
    setInterceptsMouseClicks(true, true);
}

void MidiLearnConsoleOverlay::startPulse()
{
    // JUCE reports a component as showing only when its parents are visible too. While hidden no
    // timer starts; visibilityChanged starts it later if a target is set.
    if (isShowing())
        startTimerHz(ticksPerSecond);
}

void MidiLearnConsoleOverlay::setTarget(juce::Component* component, const juce::String& name,
                                        juce::Rectangle<int> fallbackArea)
{
    target = component;
    targetName = name;
    // A component and a fallback rectangle exclude each other. If the component is later hidden or
    // deleted, targetRectangle therefore returns an empty area and not a stale rectangle.
    fallback = component != nullptr ? juce::Rectangle<int>() : fallbackArea;
    message.clear();
    messageDeadline = 0;
    startPulse();
    highlightTarget();
}

void MidiLearnConsoleOverlay::flashMessage(const juce::String& text, bool success)
{
    message = text;
    messageSuccess = success;
    messageDeadline = juce::Time::getMillisecondCounter() + messageMs;
    startPulse();
    highlightTarget();
}

void MidiLearnConsoleOverlay::reset()
{
    stopTimer();
    target = nullptr;
    targetName.clear();
    fallback = {};
    message.clear();
    messageDeadline = 0;
    // The region is saved before it is cleared, because the old frame still has to be erased. With
    // no region known, the whole layer is repainted.
    const auto region = lastPainted;
    lastPainted = {};
    if (region.isEmpty())
        repaint();
    else
        repaint(region);
}

juce::Rectangle<int> MidiLearnConsoleOverlay::targetRectangle() const
{
    // The SafePointer turns null when the component is deleted, so a target that dies during
    // learning just stops being framed.
    if (auto* t = target.getComponent(); t != nullptr && t->isShowing())
        return getLocalArea(t, t->getLocalBounds());
    if (fallback.getWidth() > 0 && fallback.getHeight() > 0)
        return fallback;
    return {};
}

juce::String MidiLearnConsoleOverlay::labelText() const
{
    if (message.isNotEmpty())
        return juce::String::fromUTF8(messageSuccess ? "✓ " : "! ") + message;
    if (targetName.isNotEmpty())
        return "AGUARDANDO MIDI: " + targetName;
    return "AGUARDANDO SINAL MIDI...";
}

int MidiLearnConsoleOverlay::labelTextWidth() const
{
    return (int) std::ceil(labelFont().getStringWidthFloat(labelText()));
}

// Centres the box on the frame, above it if there is room, otherwise below, and as a last resort
// level with the target. For a target at (100, 100) sized 60 x 20, an 800 x 600 overlay and 120 px
// of text, the frame starts at (96, 96), the width is 140, x is 130 - 70 = 60 and y is 96 - 27 =
// 69. The 22 px box then ends 5 px above the frame.
juce::Rectangle<int> MidiLearnConsoleOverlay::labelBoxFor(juce::Rectangle<int> targetArea,
                                                          juce::Rectangle<int> overlay, int textWidth)
{
    const auto frame = targetArea.expanded(4);
    const int width = juce::jmax(0, juce::jmin(textWidth + 20, overlay.getWidth() - 16));
    const int height = 22;
    int x = frame.getCentreX() - width / 2;
    x = juce::jmax(4, juce::jmin(x, overlay.getWidth() - 4 - width));
    int y;
    // 31 is 27 px for box and gap plus a 4 px margin, so a box placed above never starts higher
    // than y = 4.
    if (frame.getY() >= 31)
        y = frame.getY() - 27;
    else
    {
        y = frame.getBottom() + 5;
        if (y + height > overlay.getHeight() - 4)
            y = juce::jmax(4, targetArea.getY());
    }
    return { x, y, width, height };
}

juce::Colour MidiLearnConsoleOverlay::frameColour() const
{
    if (message.isNotEmpty())
        return juce::Colour(messageSuccess ? 0xff2ecc71 : 0xffef6262);
    return juce::Colour(0xffffa800);
}

void MidiLearnConsoleOverlay::paint(juce::Graphics& g)
{
    const auto t = targetRectangle();
    if (t.isEmpty())
        return;
    // 1-3. The pulsing frame.
    const float pulse = 0.7f + 0.3f * std::sin(pulsePhase);
    const auto colour = frameColour();
    const auto frameColourNow = colour.withMultipliedAlpha(pulse);
    const auto frame = t.expanded(4);
    g.setColour(frameColourNow);
    g.drawRoundedRectangle(frame.toFloat(), 5.0f, 1.5f);

    // 4-6. The label and the region this paint covers.
    const auto text = labelText();
    const auto box = labelBoxFor(t, getLocalBounds(), labelTextWidth());
    // Replaces the generous estimate from highlightTarget with the area really drawn, including
    // the margin for strokes and shadow, so the next tick erases exactly this.
    lastPainted = frame.expanded(4).getUnion(box.expanded(6));

    // 7. Shadow, box, outline and text.
    const auto fbox = box.toFloat();
    g.setColour(juce::Colours::black.withAlpha(0.65f));
    g.fillRoundedRectangle(fbox.translated(0.0f, 2.0f), 5.0f);
    g.setColour(juce::Colour(0xf412151d));
    g.fillRoundedRectangle(fbox, 5.0f);
    g.setColour(frameColourNow.withMultipliedAlpha(0.95f));
    g.drawRoundedRectangle(fbox, 5.0f, 1.2f);
    g.setColour(message.isNotEmpty() ? juce::Colour(0xff98ffad) : juce::Colours::white);
    g.setFont(labelFont());
    g.drawText(text, box.reduced(4, 0), juce::Justification::centred, true);
}

void MidiLearnConsoleOverlay::highlightTarget()
{
    const auto t = targetRectangle();
    if (t.isEmpty())
    {
        if (lastPainted.isEmpty())
            repaint();
        else
            repaint(lastPainted);
        return;
    }
    const auto grown = t.expanded(8);
    // The label's place is not computed here. A 440 px wide band reaching above and below the
    // target leaves room for it on either side.
    const int top = juce::jmax(0, t.getY() - 44);
    const juce::Rectangle<int> labelArea(t.getCentreX() - 220, top, 440, grown.getBottom() + 72 - top);
    const auto region = grown.getUnion(labelArea).getIntersection(getLocalBounds()).getUnion(lastPainted);
    lastPainted = region;
    repaint(region);
}

void MidiLearnConsoleOverlay::timerCallback()
{
    if (!isShowing() || getWidth() <= 0 || getHeight() <= 0)
    {
        stopTimer();
        return;
    }
    // At 24 ticks a second, 0.16 per tick gives one pulse in about 1.6 seconds; paint maps the
    // phase to an opacity between 0.4 and 1.0.
    pulsePhase += 0.16f;
    if (pulsePhase > juce::MathConstants<float>::twoPi)
        pulsePhase -= juce::MathConstants<float>::twoPi;
    // Zero means no deadline. When a message expires, reset also drops the target and stops the
    // timer, so the owner must call setTarget again to go on marking one.
    if (messageDeadline != 0 && juce::Time::getMillisecondCounter() >= messageDeadline)
        reset();
    else if (target != nullptr || !fallback.isEmpty() || message.isNotEmpty())
        highlightTarget();
}

void MidiLearnConsoleOverlay::visibilityChanged()
{
    if (isShowing() && (target != nullptr || !fallback.isEmpty()))
        startTimerHz(ticksPerSecond);
    else
        stopTimer();
}

bool MidiLearnConsoleOverlay::hitTest(int x, int y)
{
    // getComponentAt below asks this layer's hitTest again. The guard answers false then, which
    // prevents endless recursion and lets the search reach the controls beneath.
    if (hitTestGuard)
        return false;
    if (passThrough && passThrough(localPointToGlobal(juce::Point<int>(x, y))))
        return false;
    if (auto* parent = getParentComponent())
    {
        // Look beneath: a control that runs its own learn picking keeps the click.
        const juce::ScopedValueSetter<bool> guard(hitTestGuard, true);
        const auto inParent = parent->getLocalPoint(this, juce::Point<int>(x, y));
        // Walks up from the deepest control, so the property also counts when it is set on an
        // enclosing component below the parent.
        for (auto* c = parent->getComponentAt(inParent); c != nullptr && c != parent; c = c->getParentComponent())
            if (c->getProperties().contains(MidiLearnTarget::selfHandledProperty()))
                return false;
    }
    return juce::Component::hitTest(x, y);
}

void MidiLearnConsoleOverlay::mouseDown(const juce::MouseEvent& e)
{
    auto* parent = getParentComponent();
    if (!onSelectOnScreen || parent == nullptr)
        return;
    const auto inParent = e.getEventRelativeTo(parent).getPosition();
    juce::Component* under = nullptr;
    {
        // The overlay steps aside for a moment to see what lies beneath it.
        const juce::ScopedValueSetter<bool> guard(hitTestGuard, true);
        setInterceptsMouseClicks(false, false);
        under = parent->getComponentAt(inParent);
        setInterceptsMouseClicks(true, true);
    }
    // Hitting the parent itself means bare background, which is reported as no control.
    onSelectOnScreen(under == parent ? nullptr : under, e.getScreenPosition(), inParent);
}
