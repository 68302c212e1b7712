/*
 * Turns mouse presses, drags, releases and wheel turns on the panel into MIDI messages, session
 * edits and canvas state. pressAt finds the control under the pointer and records the kind of
 * gesture in canvas.dragMode; dragTo continues by that mode alone, without looking for a control
 * again, and endGesture finishes it. Control values go to the processor when there is one and are
 * mirrored in the canvas, which draws and reads them back. Each begun note, pitch bend or host
 * gesture must be ended by endGesture, or it stays open. Notes and controllers are sent on MIDI
 * channel 1, while canvas.channel selects the session and parameters.
 */
#include "nord/ui/canvas/PanelGesture.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"
#include "nord/ui/canvas/PanelPointerGeometry.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace panelgesture_detail
{
// Shift counts as the right button for learning, keys and buttons. Round knobs test only the popup
// button, because Shift there means a fine drag.
bool isSecondary(juce::ModifierKeys m)
{
    return m.isPopupMenu() || m.isShiftDown();
}

// The printed label without its right-button part ("PROGRAMA", "ROTARY DRIVE").
juce::String shortLabel(int id)
{
    // Id 0 means no control, so it has no label and never indexes the table.
    if (id <= 0 || id >= faithful::controlCount)
        return {};
    const auto* label = faithful::controlTable()[(size_t) id].label;
    return juce::String::fromUTF8(label != nullptr ? label : "").upToFirstOccurrenceOf("(", false, false).trim();
}

// Does no range check, so the id must be a valid table index.
juce::Rectangle<float> rectOf(int id)
{
    const auto& c = faithful::controlTable()[(size_t) id];
    return { c.x, c.y, c.w, c.h };
}

juce::String percent(int value)
{
    return juce::String(value) + "%";
}

// Indexed by drawbar number, so its nine entries must match the 0 to 8 limit in setDrawbarFromY.
const char* const footage[] { "16'", "5 1/3'", "8'", "4'", "2 2/3'", "2'", "1 3/5'", "1 1/3'", "1'" };
} // namespace panelgesture_detail

void PanelGesture::send(const juce::MidiMessage& m)
{
    if (canvas.processor != nullptr)
        canvas.processor->handleNordPanelMidi(m);
}

// Returns a reference into the canvas, so selectLayer can assign through it. Any section other
// than 0 or 1 means the synth.
int& PanelGesture::editedLayer(int section)
{
    return section == 0 ? canvas.organLayer : (section == 1 ? canvas.pianoLayer : canvas.synthLayer);
}

void PanelGesture::focusSection(int section)
{
    if (canvas.sectionFocus == section)
        return;
    // Stored before the callback runs, so a callback that asks for the same section again returns
    // at once instead of recursing.
    canvas.sectionFocus = section;
    if (canvas.onSectionFocus)
        canvas.onSectionFocus((NordPanelCanvas::SectionFocus) section);
    canvas.repaint();
}

void PanelGesture::selectLayer(int section, int layer)
{
    // The synth has three layers, the others two. The callback below runs even if the layer was
    // already selected.
    editedLayer(section) = juce::jlimit(0, section == 2 ? 2 : 1, layer);
    focusSection(section);
    if (canvas.onLayerSelected)
        canvas.onLayerSelected(section, layer);
}

// Common end of fader drags and wheel turns. The level is the 0 to 127 value that is stored;
// shownFraction serves only the readout, so a drag can show the pointer's exact position rather
// than the rounded level.
void PanelGesture::levelEdited(int section, int layer, int level, float shownFraction)
{
    if (canvas.onLevelCacheReset)
        canvas.onLevelCacheReset();
    if (canvas.onSectionsEdited)
        canvas.onSectionsEdited();
    if (canvas.processor != nullptr)
        canvas.processor->stageSession().panel().applyNordPanelValue(canvas.channel, section, layer, level);
    canvas.setSectionLevel(section, layer, level);
    canvas.showReadout(NordPanelCanvas::sectionName(section, layer) + "  "
                       + panelgesture_detail::percent((int) std::lround(shownFraction * 100.0f)));
    canvas.notifyPanelEdited();
}

void PanelGesture::pressAt(juce::Point<float> point, juce::ModifierKeys modifiers)
{
    if (canvas.closing)
        return; // a closed panel plays and edits nothing
    const auto layout = canvas.computeLayout();
    // Remembers where the press began: 0 the upper row or the single picture, 1 the lower row, 2
    // the keyboard strip. dragTo maps through the same area, so a drag that leaves its row does
    // not jump to another picture's scale.
    pressArea = 0;
    if (layout.split)
        pressArea = point.y >= layout.keyboardTop ? 2 : (layout.lowerClip.contains(point) ? 1 : 0);
    const auto p = canvas.componentToPanel(point);
    dragOrigin = dragLastPoint = point;
    // Modes: 0 none, 1 keys, 2 pitch stick, 3 mod wheel, 4 drawbar, 5 fader, 6 knob, 7 step dial.
    // Branches that return without setting one leave later drags without effect.
    canvas.dragMode = 0;
    knobResidue = dialResidue = 0.0f;
    const int id = canvas.controlAt(p);
    canvas.dragControl = id;
    const bool alt = panelgesture_detail::isSecondary(modifiers);

    // While learning, a press on a control with a parameter number only reports it and changes no
    // value. Controls without a number and the keyboard keep working normally.
    if (canvas.learnArmed && id != 0 && id != faithful::Keyboard && faithful::parameterNumberOf(id) != 0)
    {
        canvas.dragControl = 0;
        if (canvas.onLearnControl)
            canvas.onLearnControl((faithful::Id) id, alt);
        return;
    }
    if (id == 0)
        return;
    canvas.pressedControl = id;
    canvas.lastControl = id;

    if (id == faithful::Keyboard)
    {
        const int note = canvas.noteAtPanelPoint(p);
        // MIDI notes 21 to 108 are the 88 keys of a full piano keyboard; other results play
        // nothing.
        if (note < 21 || note > 108)
            return;
        if (alt)
        {
            // A secondary press latches the key. It leaves mouseNote and dragMode alone, so
            // releasing the button does not stop the note; the next secondary press on that key
            // does.
            auto& held = canvas.mouseHeldNote[(size_t) note];
            held = !held;
            if (held)
                send(juce::MidiMessage::noteOn(1, note, (juce::uint8) faithful::keyVelocityFromY(note, p.y)));
            else
                send(juce::MidiMessage::noteOff(1, note, (juce::uint8) 0));
            canvas.showReadout((held ? "HOLD: " : "SOLTO: ") + panelpointer::noteName(note));
        }
        else
        {
            canvas.dragMode = 1;
            // dragTo and endGesture send the note-off for this number, so it must be recorded with
            // each note-on.
            canvas.mouseNote = note;
            send(juce::MidiMessage::noteOn(1, note, (juce::uint8) faithful::keyVelocityFromY(note, p.y)));
        }
        canvas.pollEngineState();
        canvas.repaint();
        return;
    }

    if (const auto section = faithful::faderSection(id))
    {
        const auto [s, l] = *section;
        selectLayer(s, l);
        canvas.dragMode = 5;
        // Set before any level is written, since setSectionLevelFromY reads the section and layer
        // from these fields.
        dragFaderSection = s;
        dragFaderLayer = l;
        // Seven levels in a row: organ 0 and 1, piano 2 and 3, synth 4 to 6.
        const int index = s * 2 + l;
        const int level = index >= 0 && index < 7 ? canvas.layerLevel[(size_t) index] : 100;
        const auto cap = faithful::faderCapBounds(id, (float) level / 127.0f);
        const float centre = cap.getCentreY();
        // A press on the cap keeps its distance to the centre, so the fader does not jump: centre
        // 300 pressed at 305 gives -5, and the position still reads 300. A press elsewhere moves
        // the cap to the pointer at once.
        if (std::abs(p.y - centre) <= 11.3184f)
        {
            faderGrabOffset = centre - p.y;
            canvas.showReadout(NordPanelCanvas::sectionName(s, l) + "  "
                               + panelgesture_detail::percent((int) std::lround((float) level * 100.0f / 127.0f)));
        }
        else
        {
            faderGrabOffset = 0.0f;
            setSectionLevelFromY(id, p.y);
        }
        return;
    }
    if (id >= faithful::FirstDrawbar && id <= faithful::LastDrawbar)
    {
        focusSection(0);
        canvas.dragMode = 4;
        setDrawbarFromY(id - faithful::FirstDrawbar, p.y);
        return;
    }
    if (id == faithful::PitchStick)
    {
        canvas.dragMode = 2;
        // Lets endGesture know that the wheel has to be centred again. The stick takes the raw
        // component point because its travel is measured in pixels from dragOrigin.
        canvas.pitchBent = true;
        setPitchStickFromPoint(point);
        return;
    }
    if (id == faithful::ModWheel)
    {
        // Unlike the pitch stick, the wheel keeps its position on release.
        canvas.dragMode = 3;
        setModWheelFromPoint(p);
        return;
    }
    const auto kind = faithful::controlTable()[(size_t) id].kind;
    if (kind == faithful::Kind::StepDial)
    {
        canvas.dragMode = 7;
        canvas.showReadout(panelgesture_detail::shortLabel(id));
        return;
    }
    // Buttons and other controls that are not round act on the press itself and start no drag.
    if (!faithful::isRound(kind))
    {
        canvas.handleControl(id, alt);
        return;
    }
    if (modifiers.isPopupMenu())
    {
        if (id == 111 || id == 121)
        {
            // ARP RATE/TIME and LFO RATE: the synth layer follows the master clock or not.
            focusSection(2);
            if (canvas.processor == nullptr)
                return;
            // Called before the record is read and changed below.
            canvas.processor->stageSession().ensureNordSession(canvas.channel);
            auto& layer = canvas.processor->stageSession()
                              .record()
                              .program.synth.layers[(size_t) juce::jlimit(0, 2, canvas.synthLayer)];
            auto& flag = id == 111 ? layer.arpTempoSync : layer.lfoTempoSync;
            flag = flag != 0 ? 0 : 1;
            canvas.applySynthSection();
            canvas.showReadout(juce::String(id == 111 ? "ARP MST CLK: " : "LFO MST CLK: ")
                               + (flag != 0 ? "ON" : "OFF"));
            return;
        }
        if (id == 141 || id == 174)
        {
            // MOD 1 RATE and DELAY TEMPO: the effect follows the master clock or not.
            const bool mod1 = id == 141;
            auto& flag = mod1 ? canvas.layerFx.mod1TempoSync : canvas.layerFx.delayTempoSync;
            const std::uint8_t now = flag != 0 ? 0 : 1;
            flag = now;
            // The edit writes the captured value and does not toggle, so a state that differed
            // from the canvas copy ends up equal to it.
            if (canvas.onEditLayerFx)
                canvas.onEditLayerFx(
                    [mod1, now](NordLayerFxState& s) { (mod1 ? s.mod1TempoSync : s.delayTempoSync) = now; });
            canvas.showReadout(juce::String(mod1 ? "MOD 1 MST CLK: " : "DELAY MST CLK: ") + (now != 0 ? "ON" : "OFF"));
            canvas.notifyPanelEdited();
            return;
        }
    }
    // Popup presses on the remaining knobs also arrive here and drag like ordinary ones.
    canvas.dragMode = 6;
    if (id == faithful::MasterLevel && canvas.processor != nullptr && canvas.channel >= 0 && canvas.channel < 14)
        if (auto* vol = canvas.processor->channelParameters(canvas.channel).vol)
        {
            vol->beginChangeGesture();
            // Remembers that a host gesture is open, so that endMasterGesture closes it exactly
            // once.
            masterGestureOpen = true;
        }
    canvas.showReadout(panelgesture_detail::shortLabel(id));
}

void PanelGesture::dragTo(juce::Point<float> point, juce::ModifierKeys modifiers)
{
    if (canvas.closing)
        return;
    // These modes work on pointer travel in component pixels, so they are handled before any
    // mapping to design units.
    switch (canvas.dragMode)
    {
        case 0: return;
        case 2: setPitchStickFromPoint(point); return;
        case 6:
        {
            const float dy = dragLastPoint.y - point.y;
            dragLastPoint = point;
            // Dragging up raises the value: 13 pixels add 0.1, or 0.025 with Shift, which makes
            // the drag four times finer.
            if (std::abs(dy) > 0.05f)
                canvas.editKnob(canvas.dragControl, modifiers.isShiftDown() ? dy / 520.0f : dy / 130.0f);
            return;
        }
        case 7:
            dialResidue += dragLastPoint.y - point.y;
            dragLastPoint = point;
            // One step per 14 pixels, with the remainder carried to the next move. A quick drag of
            // 30 pixels gives two steps and leaves 2 pixels.
            while (std::abs(dialResidue) >= 14.0f)
            {
                const int sign = dialResidue > 0.0f ? 1 : -1;
                dialResidue -= 14.0f * (float) sign;
                canvas.stepDial(canvas.dragControl, sign);
            }
            return;
        default: break;
    }
    auto p = canvas.componentToPanelInArea(point, pressArea);
    if (!std::isfinite(p.x) || !std::isfinite(p.y))
        return;
    // Bounds pointers far outside the window, so the later rounding to integers stays within
    // range.
    p = { juce::jlimit(-4000.0f, 8000.0f, p.x), juce::jlimit(-4000.0f, 8000.0f, p.y) };
    switch (canvas.dragMode)
    {
        case 3: setModWheelFromPoint(p); return;
        case 4: setDrawbarFromY(canvas.dragControl - faithful::FirstDrawbar, p.y); return;
        case 5: setSectionLevelFromY(canvas.dragControl, p.y); return;
        case 1:
        {
            // Keeps the probe point on the keys while the pointer strays a little above or below
            // them.
            const float r = juce::jlimit(374.0f, 601.0f, p.y);
            // The keyboard tapers towards the top, so its side limits depend on y: x 76 to 2098 at
            // y 560, but about 103 to 2071 at y 374. A pointer beyond a side therefore stays on
            // the end key.
            const float u = (r - 560.0f) * 0.0001414f + 1.0f;
            const float x = juce::jlimit(1087.0f - 1011.0f * u, 1085.0f + 1013.0f * u, p.x);
            const int note = canvas.noteAtPanelPoint({ x, r });
            bool changed = false;
            if (note >= 21 && note <= 108 && note != canvas.mouseNote && p.y >= 348.0f && p.y <= 627.0f)
            {
                // The old note ends before the new one starts, so a glide never holds two keys
                // through the mouse.
                if (canvas.mouseNote >= 0)
                    send(juce::MidiMessage::noteOff(1, canvas.mouseNote, (juce::uint8) 0));
                canvas.mouseNote = note;
                send(juce::MidiMessage::noteOn(1, note, (juce::uint8) faithful::keyVelocityFromY(note, r)));
                changed = true;
            }
            else if ((p.y < 348.0f || p.y > 627.0f) && canvas.mouseNote >= 0)
            {
                send(juce::MidiMessage::noteOff(1, canvas.mouseNote, (juce::uint8) 0));
                canvas.mouseNote = -1;
                changed = true;
            }
            if (changed)
                canvas.pollEngineState();
            return;
        }
        default: return;
    }
}

void PanelGesture::endMasterGesture()
{
    // The exchange clears the flag first, so a second call does nothing and each begin gets one
    // end.
    if (!std::exchange(masterGestureOpen, false) || canvas.processor == nullptr)
        return;
    if (auto* vol = canvas.processor->channelParameters(canvas.channel).vol)
        vol->endChangeGesture();
}

// Does not test canvas.closing, so a note or bend begun earlier is still ended on a closing panel.
// Latched keys in mouseHeldNote are not touched.
void PanelGesture::endGesture()
{
    if (canvas.mouseNote >= 0)
    {
        send(juce::MidiMessage::noteOff(1, canvas.mouseNote, (juce::uint8) 0));
        canvas.mouseNote = -1;
        canvas.pollEngineState();
    }
    // Has to run before dragMode is cleared below; 8192 is the centre of the 14-bit pitch wheel.
    if (canvas.dragMode == 2 && canvas.pitchBent)
    {
        canvas.pitchBent = false;
        send(juce::MidiMessage::pitchWheel(1, 8192));
        canvas.pitchStick = 0.0f;
        canvas.showReadout("PITCH STICK: 0");
    }
    endMasterGesture();
    canvas.dragMode = 0;
    canvas.dragControl = 0;
    canvas.pressedControl = 0;
    faderGrabOffset = 0.0f;
    canvas.repaint();
}

void PanelGesture::wheelAt(juce::Point<float> point, float wheelY)
{
    if (canvas.closing)
        return;
    const auto p = canvas.componentToPanel(point);
    const int id = canvas.controlAt(p);
    if (id == 0)
        return;
    canvas.lastControl = id;
    const int steps = (int) std::lround(std::abs(wheelY) * 14.0f);
    const int sign = wheelY > 0.0f ? 1 : -1;
    // Small turns move a level by at least 2: 0.1 rounds to 1 and becomes 2, while 0.25 gives 3.5,
    // which rounds to 4.
    const int big = sign * (steps < 3 ? 2 : steps);

    if (const auto section = faithful::faderSection(id))
    {
        const auto [s, l] = *section;
        selectLayer(s, l);
        const int index = s * 2 + l;
        const int current = index >= 0 && index < 7 ? canvas.layerLevel[(size_t) index] : 100;
        const int level = juce::jlimit(0, 127, current + big);
        levelEdited(s, l, level, (float) level / 127.0f);
        return;
    }
    if (id == faithful::ModWheel)
    {
        // Starts from the wheel's position rounded to the 0 to 127 scale, since a drag stores it
        // unrounded.
        const int value = juce::jlimit(0, 127, (int) std::lround(canvas.modWheel * 127.0f) + big);
        send(juce::MidiMessage::controllerEvent(1, 1, value));
        canvas.modWheel = (float) value / 127.0f;
        canvas.repaint();
        return;
    }
    if (id >= faithful::FirstDrawbar && id <= faithful::LastDrawbar)
    {
        focusSection(0);
        const int i = id - faithful::FirstDrawbar;
        // Wheel up pushes the drawbar in.
        const int value = juce::jlimit(0, 8, canvas.drawbars[(size_t) i] + (wheelY > 0.0f ? -1 : 1));
        if (canvas.processor != nullptr)
            canvas.processor->stageSession().panel().setNordDrawbar(canvas.channel, canvas.organLayer, i, value);
        canvas.drawbars[(size_t) i] = value;
        canvas.showReadout("DRAWBAR " + juce::String(i + 1) + ": " + juce::String(value));
        canvas.notifyPanelEdited();
        return;
    }
    const auto kind = faithful::controlTable()[(size_t) id].kind;
    if (kind == faithful::Kind::StepDial)
    {
        // One step per wheel event, whatever its size.
        canvas.stepDial(id, sign);
        return;
    }
    if (id == 66)
    {
        canvas.transposeValue = juce::jlimit(-6, 6, canvas.transposeValue + sign);
        // Reaching 0 also switches the transposition off, and any other value switches it on.
        canvas.transposeOn = canvas.transposeValue != 0;
        if (canvas.processor != nullptr)
            canvas.processor->stageSession().panel().setNordProgramTranspose(canvas.channel, canvas.transposeOn, canvas.transposeValue);
        canvas.showReadout("TRANSPOSE: " + juce::String(canvas.transposeValue >= 1 ? "+" : "")
                           + juce::String(canvas.transposeValue));
        canvas.notifyPanelEdited();
        return;
    }
    // Controls that are not round and were not handled above ignore the wheel.
    if (faithful::isRound(kind))
        canvas.editKnob(id, wheelY * 0.14f);
}

void PanelGesture::setDrawbarFromY(int index, float panelY)
{
    // Further down the panel means further out. Value 0 lies at y 254.78 and each step is about
    // 7.97 units, so y 290 gives 4.42, which rounds to 4.
    const int value = juce::jlimit(0, 8, (int) std::lround((panelY - 21.5757f - 233.20392f) / 7.9653244f));
    const int i = juce::jlimit(0, 8, index);
    if (canvas.processor != nullptr)
        canvas.processor->stageSession().panel().setNordDrawbar(canvas.channel, canvas.organLayer, i, value);
    canvas.drawbars[(size_t) i] = value;
    canvas.showReadout(juce::String("DRAWBAR ") + panelgesture_detail::footage[i] + ": " + juce::String(value));
    canvas.notifyPanelEdited();
}

void PanelGesture::setSectionLevelFromY(int controlId, float panelY)
{
    const auto r = panelgesture_detail::rectOf(controlId);
    // The travel ends 6.89715 units inside the rectangle at both ends: there the fraction is 0 at
    // the bottom and 1 at the top. The grab offset turns the pointer position into the cap's
    // centre.
    const float c = juce::jlimit(
        0.0f, 1.0f, (r.getY() + r.getHeight() - 6.89715f - (panelY + faderGrabOffset)) / (r.getHeight() - 13.7943f));
    const int level = juce::jlimit(0, 127, (int) std::lround(c * 127.0f));
    levelEdited(dragFaderSection, dragFaderLayer, level, c);
}

void PanelGesture::setModWheelFromPoint(juce::Point<float> panelPoint)
{
    // The wheel is drawn at an angle, so the point is turned into its upright rectangle before the
    // height is measured.
    const auto q = NordPanelCanvas::rotatedControlPoint(faithful::ModWheel, panelPoint);
    const auto r = panelgesture_detail::rectOf(faithful::ModWheel);
    const float f = juce::jlimit(0.0f, 1.0f, (r.getBottom() - q.y) / r.getHeight());
    send(juce::MidiMessage::controllerEvent(1, 1, juce::jlimit(0, 127, (int) std::lround(f * 127.0f))));
    canvas.modWheel = f;
    canvas.showReadout("WHEEL MORPH: " + panelgesture_detail::percent((int) std::lround(f * 100.0f)));
}

void PanelGesture::setPitchStickFromPoint(juce::Point<float> point)
{
    const auto layout = canvas.computeLayout();
    // Full deflection takes 3 % of the panel width but at least 16 pixels: 30 pixels on a
    // 1000-pixel panel, 16 on a 400-pixel one.
    const float range = juce::jmax(0.03f * layout.panel.getWidth(), 16.0f);
    const float c = juce::jlimit(-1.0f, 1.0f, (point.x - dragOrigin.x) / range);
    // Maps -1, 0 and 1 to 1, 8192 and 16383, so a press without movement sends the exact centre.
    send(juce::MidiMessage::pitchWheel(1, juce::jlimit(0, 16383, (int) std::lround(c * 8191.0f) + 8192)));
    canvas.pitchStick = c;
    canvas.showReadout("PITCH STICK: " + juce::String(c >= 0.0f ? "+" : "") + juce::String(2.0f * c, 1) + " ST");
}
} // namespace tavreldaw::nord
