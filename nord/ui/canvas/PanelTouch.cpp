/*
 * Turns one finger or mouse into canvas presses, adding a hold for the second function and a pull
 * towards a nearby control. down fixes the active source and the touch offset, then either
 * beginPress or a plain pressAt starts the gesture; drag and up ignore other sources. While armed,
 * a hold can still become a right-button press; while deferred, the button's own press waits for
 * release. The hold timer, a long enough move or the release ends that wait.
 */
#include "nord/ui/canvas/PanelTouch.h"

#include "nord/ui/canvas/PanelPointerGeometry.h"

#include <cmath>
#include <limits>

namespace tavreldaw::nord
{
void PanelTouch::clear()
{
    armed = false;
    deferred = false;
}

void PanelTouch::down(const NordPanelCanvas::PointerEvent& e)
{
    if (activeSource >= 0 && e.source != activeSource)
    {
        if (canvas.sourceIsDown && canvas.sourceIsDown(activeSource))
            return; // a second finger while the first still plays
        // Unless the old source is known to be down, its gesture is closed before the new one
        // starts.
        clear();
        canvas.endGesture();
    }
    activeSource = e.source;
    touchOffset = {};
    // The offset holds for the whole gesture: a touch at (100, 50) pulled to (106, 52) makes a
    // drag to (110, 60) act at (116, 62).
    if (e.touch)
        touchOffset = assistPoint(e.position) - e.position;
    const auto p = e.position + touchOffset;
    if (e.touch && beginPress(p, e.modifiers))
        return;
    canvas.pressAt(p, e.modifiers);
}

bool PanelTouch::beginPress(juce::Point<float> point, juce::ModifierKeys modifiers)
{
    const int id = canvas.controlAt(canvas.componentToPanel(point));
    if (!panelpointer::hasSecondFunction(id, canvas.programListMode >= 0))
        return false;
    // A round control is pressed at once so it can turn during the wait; a button just looks
    // pressed, since firing now would run its first function even when the hold wants the second.
    const bool continuous = faithful::isRound(faithful::controlTable()[(size_t) id].kind) && !canvas.learnArmed;
    armed = true;
    deferred = !continuous;
    pressPoint = point;
    // Numbers the press, so a timer left from an earlier one finds a different count and does
    // nothing.
    const int counter = ++pressCounter;
    if (continuous)
        canvas.pressAt(point, modifiers);
    else
    {
        canvas.pressedControl = id;
        canvas.repaint();
    }
    if (canvas.scheduleAfter)
    {
        juce::Component::SafePointer<NordPanelCanvas> safe(&canvas);
        canvas.scheduleAfter(holdMs, [safe, counter] {
            if (safe != nullptr && !safe->closing && safe->touch != nullptr)
                safe->touch->holdCheck(counter);
        });
    }
    return true;
}

void PanelTouch::holdCheck(int counter)
{
    if (!armed || counter != pressCounter)
        return;
    armed = false;
    deferred = false;
    // Closes the first press before the right-button one begins; activeSource stays set, so up
    // ends the second.
    canvas.endGesture();
    canvas.pressAt(pressPoint, juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier));
    canvas.repaint();
}

void PanelTouch::drag(const NordPanelCanvas::PointerEvent& e)
{
    if (e.source != activeSource)
        return;
    const auto p = e.position + touchOffset;
    if (armed && p.getDistanceFrom(pressPoint) > (deferred ? buttonSlop : knobSlop))
    {
        armed = false;
        if (std::exchange(deferred, false))
        {
            canvas.endGesture(); // a slide is not a tap: nothing fires
            return;
        }
    }
    if (armed && deferred)
        return;
    canvas.dragTo(p, e.modifiers);
}

void PanelTouch::up(const NordPanelCanvas::PointerEvent& e)
{
    if (e.source != activeSource)
        return;
    activeSource = -1;
    if (armed && deferred)
    {
        clear();
        // The tap lands where it was pressed, with the left button alone and the release's
        // keyboard modifiers kept.
        canvas.pressAt(pressPoint, e.modifiers.withoutMouseButtons().withFlags(juce::ModifierKeys::leftButtonModifier));
        canvas.endGesture();
        return;
    }
    clear();
    canvas.endGesture();
}

juce::Point<float> PanelTouch::assistPoint(juce::Point<float> point) const
{
    const auto layout = canvas.computeLayout();
    if (layout.isEmpty() || canvas.controlAt(canvas.componentToPanel(point)) != 0)
        return point;
    if (layout.split && point.y >= layout.keyboardTop)
        return point;
    const float s = juce::jmax((float) juce::Component::getApproximateScaleFactorForComponent(&canvas), 0.5f);
    // At a scale factor of 2 these become 11 and 3 component pixels.
    const float reach = 22.0f / s, margin = 6.0f / s;

    // A design rectangle in component pixels through the area that shows it.
    const auto toComponent = [&layout](const faithful::Bounds& b, bool& visible) {
        const float cx = b.x + b.w * 0.5f, cy = b.y + b.h * 0.5f;
        auto panel = layout.panel;
        juce::Rectangle<float> clip;
        if (layout.split)
        {
            const bool second = cx >= 1115.0f;
            panel = second ? layout.lowerRow : layout.upperRow;
            clip = second ? layout.lowerClip : layout.upperClip;
        }
        const float e = panel.getWidth() / 2130.0f;
        const juce::Rectangle<float> r(panel.getX() + (b.x - 21.0f) * e, panel.getY() + (b.y - 97.0f) * e, b.w * e,
                                       b.h * e);
        visible = !layout.split || clip.contains(r.getCentre());
        juce::ignoreUnused(cy);
        return r;
    };

    int best = 0;
    float bestD = std::numeric_limits<float>::max(), secondD = std::numeric_limits<float>::max();
    juce::Rectangle<float> bestRect;
    const auto& table = faithful::controlTable();
    for (int id = 1; id < faithful::Keyboard; ++id)
    {
        const auto& c = table[(size_t) id];
        const auto b = faithful::boundsOf(c);
        if (b.w <= 0.0f || b.h <= 0.0f)
            continue;
        bool visible = true;
        const auto r = toComponent(b, visible);
        if (!visible)
            continue;
        float d;
        if (faithful::isRound(c.kind))
            d = juce::jmax(point.getDistanceFrom(r.getCentre()) - r.getWidth() * 0.5f, 0.0f);
        else
            d = point.getDistanceFrom(r.getConstrainedPoint(point));
        if (d < bestD)
        {
            secondD = bestD;
            bestD = d;
            best = id;
            bestRect = r;
        }
        else if (d < secondD)
            secondD = d;
    }
    // The search ranks unassistable controls as well, so a touch nearest to one stays put and is
    // not sent to the next. With a 20 by 10 control the limit is 8.5; a nearest at 5 and a second
    // at 9 differ by less than a margin of 6, so that touch stays too.
    if (best == 0 || bestD > juce::jmin(0.85f * juce::jmin(bestRect.getWidth(), bestRect.getHeight()), reach)
        || secondD - bestD < margin || !panelpointer::assistable(best))
        return point;
    const auto inner =
        bestRect.reduced(juce::jmin(bestRect.getWidth() * 0.25f, 1.5f), juce::jmin(bestRect.getHeight() * 0.25f, 1.5f));
    // The nearest inner point can miss a round control near its rectangle's corner, so controlAt
    // must confirm it, and the centre is tried next.
    for (const auto candidate : { inner.getConstrainedPoint(point), bestRect.getCentre() })
        if (canvas.controlAt(canvas.componentToPanel(candidate)) == best)
            return candidate;
    return point;
}
} // namespace tavreldaw::nord
