/*
 * Turns mouse, touch and wheel input on the panel component into control edits and shows the
 * results. An event position first passes through the current layout into panel coordinates, then
 * through the hit test, which yields a control id, with 0 for none. Presses, drags and releases go
 * to the touch object, wheel turns and direct edits to the gesture object, and timer ticks to the
 * poll object. Those three are used without a null test, so they must exist before the first event
 * or tick. Hover and double-click are handled right here on the canvas's own fields.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"

#include "engine/TimbresProcessor.h"
#include "nord/ui/canvas/PanelGesture.h"
#include "nord/ui/canvas/PanelPointerGeometry.h"
#include "nord/ui/canvas/PanelPoll.h"
#include "nord/ui/canvas/PanelTouch.h"

namespace tavreldaw::nord
{
namespace canvaspointer_detail
{
// The source index travels with each event so that the receiver can tell several fingers apart;
// the position stays in component coordinates.
NordPanelCanvas::PointerEvent pointerEventOf(const juce::MouseEvent& e)
{
    return { e.source.getIndex(), e.source.isTouch(), e.position, e.mods };
}

// Far outside the panel: hits nothing.
const juce::Point<float> nowhere { -1000000.0f, -1000000.0f };

// Scales a point by its place inside the drawn panel rectangle. The panel spans 2130 by 544 units
// from the origin (21, 97), so the rectangle's centre gives 21 + 1065 = 1086 and 97 + 272 = 369.
// Points outside the rectangle are not clamped and land outside that range.
juce::Point<float> throughPanel(juce::Rectangle<float> panel, juce::Point<float> p)
{
    // An empty rectangle would make the divisions below divide by zero.
    if (panel.isEmpty())
        return nowhere;
    return { (p.x - panel.getX()) / panel.getWidth() * 2130.0f + 21.0f,
             (p.y - panel.getY()) / panel.getHeight() * 544.0f + 97.0f };
}
} // namespace canvaspointer_detail

int NordPanelCanvas::hitTest(juce::Point<float> panelPoint) const
{
    return controlAt(panelPoint);
}

// The note under the point is worked out first and passed along, so keys and other controls are
// settled in one lookup.
int NordPanelCanvas::controlAt(juce::Point<float> panelPoint) const
{
    return panelpointer::controlAt(panelPoint, noteAtPanelPoint(panelPoint));
}

// The key edges go in as callbacks, which keeps the hit test on the same key positions that the
// canvas functions report.
int NordPanelCanvas::noteAtPanelPoint(juce::Point<float> panelPoint) const
{
    return panelpointer::noteAt(
        panelPoint, [](int i) { return NordPanelCanvas::whiteKeyEdgeX(i); },
        [](int j) { return NordPanelCanvas::blackKeyCentreX(j); });
}

juce::Point<float> NordPanelCanvas::componentToPanel(juce::Point<float> p) const
{
    // Without a split the whole panel is one rectangle. With a split the area has to be found
    // first, because each area has its own mapping.
    const auto layout = computeLayout();
    if (!layout.split)
        return canvaspointer_detail::throughPanel(layout.panel, p);
    // The keyboard is tested before the two clips, so it wins wherever they would overlap. Area
    // codes are 0 for the upper row, 1 for the lower row and 2 for the keyboard.
    if (p.y >= layout.keyboardTop)
        return componentToPanelInArea(p, 2);
    if (layout.upperClip.contains(p))
        return componentToPanelInArea(p, 0);
    if (layout.lowerClip.contains(p))
        return componentToPanelInArea(p, 1);
    return canvaspointer_detail::nowhere;
}

// Maps with the area the caller names and makes no clip test, so a point beyond a row's edge still
// gets coordinates on that row's scale.
juce::Point<float> NordPanelCanvas::componentToPanelInArea(juce::Point<float> p, int area) const
{
    const auto layout = computeLayout();
    if (!layout.split)
        return canvaspointer_detail::throughPanel(layout.panel, p);
    if (area == 2)
    {
        // The keyboard is stretched vertically from its top edge, and this undoes the stretch.
        // With a top of 300 and a zoom of 2, y 400 becomes 350. A zoom of zero or less counts as
        // 1, which avoids dividing by zero.
        const float zoom = layout.keyboardZoom > 0.0f ? layout.keyboardZoom : 1.0f;
        return canvaspointer_detail::throughPanel(layout.panel,
                                                  { p.x, (p.y - layout.keyboardTop) / zoom + layout.keyboardTop });
    }
    return canvaspointer_detail::throughPanel(area == 1 ? layout.lowerRow : layout.upperRow, p);
}

juce::Point<float> NordPanelCanvas::rotatedControlPoint(int controlId, juce::Point<float> panelPoint)
{
    return panelpointer::rotated(controlId, panelPoint);
}

juce::Point<float> NordPanelCanvas::touchAssistPoint(juce::Point<float> componentPoint) const
{
    return touch->assistPoint(componentPoint);
}

void NordPanelCanvas::setHoveredControl(int controlId)
{
    // Mouse moves arrive in quick succession; leaving early when the id is unchanged saves a
    // repaint for each one.
    if (controlId == hoverControl)
        return;
    hoverControl = controlId;
    repaint();
}

void NordPanelCanvas::mouseMove(const juce::MouseEvent& e)
{
    int id = controlAt(componentToPanel(e.position));
    if (id == faithful::Keyboard)
        id = 0; // the keybed has no hover label
    setHoveredControl(id);
    setMouseCursor(id != 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
}

void NordPanelCanvas::mouseExit(const juce::MouseEvent&)
{
    setHoveredControl(0);
    setMouseCursor(juce::MouseCursor::NormalCursor);
}

// The three mouse handlers only convert the event, so a caller that uses pointerDown, pointerDrag
// and pointerUp directly gets the same behaviour.
void NordPanelCanvas::mouseDown(const juce::MouseEvent& e)
{
    pointerDown(canvaspointer_detail::pointerEventOf(e));
}
void NordPanelCanvas::mouseDrag(const juce::MouseEvent& e)
{
    pointerDrag(canvaspointer_detail::pointerEventOf(e));
}
void NordPanelCanvas::mouseUp(const juce::MouseEvent& e)
{
    pointerUp(canvaspointer_detail::pointerEventOf(e));
}

void NordPanelCanvas::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    // Where no control lies under the pointer the wheel turns nothing here, so
    // it goes on to what holds the panel (a page that scrolls).
    if (controlAt(componentToPanel(e.position)) == 0)
    {
        juce::Component::mouseWheelMove(e, wheel);
        return;
    }
    // Over a control the event ends here and is not passed to the parent, even when pointerWheel
    // ignores it as sideways movement.
    pointerWheel(e.position, wheel.deltaX, wheel.deltaY);
}

void NordPanelCanvas::pointerDown(const PointerEvent& e)
{
    touch->down(e);
}
void NordPanelCanvas::pointerDrag(const PointerEvent& e)
{
    touch->drag(e);
}
void NordPanelCanvas::pointerUp(const PointerEvent& e)
{
    touch->up(e);
}

// Equal amounts count as vertical: deltas of 0.2 and 0.2 turn the control, while 0.3 across and
// 0.1 down do nothing.
void NordPanelCanvas::pointerWheel(juce::Point<float> position, float deltaX, float deltaY)
{
    // Only vertical movement turns anything.
    if (std::abs(deltaY) > 1e-5f && std::abs(deltaY) >= std::abs(deltaX))
        wheelAt(position, deltaY);
}

// Double-clicking a section level knob selects its layer, focuses its section and sets the level
// to 100. Other spots are left alone.
void NordPanelCanvas::mouseDoubleClick(const juce::MouseEvent& e)
{
    const auto section = faithful::knobSection(controlAt(componentToPanel(e.position)));
    if (!section)
        return;
    const int s = section->first;
    // Synth has layers 0 to 2, organ and piano 0 to 1; the clamp also keeps the array index below
    // within the seven slots.
    const int l = juce::jlimit(0, s == 2 ? 2 : 1, section->second);
    (s == 0 ? organLayer : (s == 1 ? pianoLayer : synthLayer)) = l;
    if (sectionFocus != s)
    {
        sectionFocus = s;
        if (onSectionFocus)
            onSectionFocus((SectionFocus) s);
        repaint();
    }
    // Both listeners run after the layer and focus fields are set and before the new level is
    // written.
    if (onLayerSelected)
        onLayerSelected(s, l);
    if (onPanelChanged)
        onPanelChanged();
    if (processor != nullptr)
        processor->stageSession().panel().applyNordPanelValue(channel, s, l, 100);
    // The stored values are read back after the write. A layer that is not active shows as off and
    // keeps 100 as its displayed level.
    int level = 100;
    bool on = false;
    if (processor != nullptr && processor->stageSession().isNordSectionActive(channel, s, l))
    {
        on = true;
        level = juce::jlimit(0, 127, processor->stageSession().getNordSectionLevel(channel, s, l));
    }
    // Same slot order as layerSlot: organ 0 and 1, piano 2 and 3, synth 4 to 6, so synth C is 2 *
    // 2 + 2 = 6.
    const auto index = (size_t) (s * 2 + l);
    layerLevel[index] = level;
    layerOn[index] = on;
    // 100 of 127 is 78.7 percent, hence the 79 in the text; change both together.
    showReadout(sectionName(s, l) + "  79% (NOMINAL)");
    notifyPanelEdited();
}

// Starting a press goes through the touch object, which reports the outcome; the functions after
// it go straight to the gesture object.
bool NordPanelCanvas::beginPress(juce::Point<float> p, juce::ModifierKeys m)
{
    return touch->beginPress(p, m);
}
void NordPanelCanvas::pressAt(juce::Point<float> p, juce::ModifierKeys m)
{
    gesture->pressAt(p, m);
}
void NordPanelCanvas::dragTo(juce::Point<float> p, juce::ModifierKeys m)
{
    gesture->dragTo(p, m);
}
void NordPanelCanvas::endGesture()
{
    gesture->endGesture();
}
void NordPanelCanvas::wheelAt(juce::Point<float> p, float wheelY)
{
    gesture->wheelAt(p, wheelY);
}
void NordPanelCanvas::setDrawbarFromY(int index, float y)
{
    gesture->setDrawbarFromY(index, y);
}
void NordPanelCanvas::setSectionLevelFromY(int id, float y)
{
    gesture->setSectionLevelFromY(id, y);
}
void NordPanelCanvas::setModWheelFromPoint(juce::Point<float> p)
{
    gesture->setModWheelFromPoint(p);
}
void NordPanelCanvas::setPitchStickFromPoint(juce::Point<float> p)
{
    gesture->setPitchStickFromPoint(p);
}

void NordPanelCanvas::timerCallback()
{
    poll->tick();
}
void NordPanelCanvas::pollEngineState()
{
    poll->pollEngine();
}

void NordPanelCanvas::showLiveSummary()
{
    // Cleared before the early returns, so the due time is gone even when no summary is shown.
    liveSummaryDueMs = 0.0;
    if (processor == nullptr)
        return;
    const auto& record = processor->stageSession().record();
    // The key joins container path and program name. If another program has been loaded since the
    // summary was scheduled, the summary is dropped.
    if (record.containerPath + "|" + record.program.name != liveSummaryProgramKey)
        return;
    juce::StringArray parts;
    // Visits two organ, two piano and three synth layers and lists just the active ones, each with
    // its level, as in "ORGAN A 100".
    for (int s = 0; s < 3; ++s)
        for (int l = 0; l < (s == 2 ? 3 : 2); ++l)
            if (processor->stageSession().isNordSectionActive(channel, s, l))
                parts.add(sectionName(s, l) + " " + juce::String(processor->stageSession().getNordSectionLevel(channel, s, l)));
    // The separator holds non-ASCII bytes, so it must go through fromUTF8; the plain juce::String
    // constructor expects ASCII.
    showReadout("LIVE " + parts.joinIntoString(juce::String::fromUTF8("  \xc2\xb7  ")));
}

} // namespace tavreldaw::nord
