/*
 * Draws a reverb stomp box and turns mouse and wheel gestures on it into state changes and
 * callbacks. The mouse handlers find the region under the pointer from a freshly computed layout,
 * the same geometry that paint uses, so what is drawn and what reacts stay aligned. A gesture
 * writes the local state first, then tells the owner, then repaints. A 20 Hz timer pulls the
 * owner's state back in, so the owner must have taken over a reported value by the next poll or
 * the control jumps back. That poll rests while a press is held.
 */
#include "nord/ui/pedals/TavrelReverbPedal.h"

#include "engine/state/HostedReverbLink.h"
#include "nord/ui/pedals/PedalGestures.h"
#include "nord/ui/pedals/PedalPainting.h"
#include "ui/skin/InteractiveSurface.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace
{
const juce::Colour reverbPedalLightColour { 0xff9be8ff };
const juce::Colour reverbPedalHoldColour { 0xffffb547 };
const juce::Colour reverbPedalBrightText { 0xffd8f2ff };
const juce::Colour reverbPedalDimText { 0xff6cb3db };
const juce::Colour reverbPedalOffText { 0xff8a98a6 };
constexpr double reverbPedalReadoutMs = 1400.0;
// The exact centre of DECAY, PRE-DELAY, TONE and MOD. 0.5 has an exact float form, so code that
// assigns this constant can later be matched with ==.
constexpr float reverbPedalNeutral = 0.5f;
// Equals the initial mix in State, so a double click brings MIX back to its starting position.
constexpr float reverbPedalMixDefault = 0.72f;

juce::String reverbPedalUtf8(const char* text)
{
    // The explicit UTF-8 pointer is needed for the accented and symbol texts, because
    // juce::String's plain char constructor expects ASCII.
    return juce::String(juce::CharPointer_UTF8(text));
}

// A decimal number as the user interface writes it: a comma for the point.
juce::String reverbPedalDecimal(double value, int places)
{
    return juce::String(value, places).replaceCharacter('.', ',');
}

juce::String reverbPedalRounded(double value)
{
    // Rounds halves away from zero, so 2.5 gives "3".
    return juce::String((long long) std::llround(value));
}

// Indexed by value number, so the order must match State::value. These are the captions under the
// knobs; the display takes its longer names from valueName.
const char* const reverbPedalCaptionTexts[] = { "DECAY", "PRE-DLY", "MIX", "TONE", "MOD" };
} // namespace

juce::String reverbKnobText(int kind, float x)
{
    const double v = x;
    // An exact comparison: 0.501 already reads as an offset. It works because setValue and the
    // wheel detent store precisely 0.5 when they settle on the centre.
    const bool isNeutral = x == reverbPedalNeutral;
    switch (kind)
    {
        case 0:
            // A factor on an exponential scale from 0.25 to 4: x = 0.75 gives 4^0.5, shown as
            // "×2,00".
            return isNeutral ? reverbPedalUtf8("como a m\xc3\xa1quina")
                             : reverbPedalUtf8("\xc3\x97") + reverbPedalDecimal(std::pow(4.0, 2.0 * (v - 0.5)), 2);
        case 1:
            if (isNeutral)
                return reverbPedalUtf8("como a m\xc3\xa1quina");
            // The lower half is a percentage cut: x = 0.25 gives (1 - 0.5) * 100, shown as "−50
            // %", and x = 0 gives "−100 %".
            if (x < reverbPedalNeutral)
                return reverbPedalUtf8("\xe2\x88\x92") + reverbPedalRounded((1.0 - 2.0 * v) * 100.0) + " %";
            // The upper half adds time instead, up to 140 ms: x = 0.75 gives 2 * 0.25 * 140, shown
            // as "+70 ms".
            return "+" + reverbPedalRounded(2.0 * (v - 0.5) * 140.0) + " ms";
        case 2: return reverbPedalRounded(100.0 * v) + " %";
        case 3:
            if (isNeutral)
                return "neutro";
            // Each side counts from 0 to 10: x = 0.25 reads "escuro 5" and x = 1 reads "aberto
            // 10".
            return x < reverbPedalNeutral ? "escuro " + reverbPedalRounded((0.5 - v) * 20.0)
                                          : "aberto " + reverbPedalRounded((v - 0.5) * 20.0);
        case 4:
            // A linear factor from 0 to 2, unlike DECAY's exponential one: x = 0.75 reads "×1,5".
            return isNeutral ? reverbPedalUtf8("como a m\xc3\xa1quina")
                             : reverbPedalUtf8("\xc3\x97") + reverbPedalDecimal(2.0 * v, 1);
        default: return {};
    }
}

float TavrelReverbPedal::State::value(int index) const noexcept
{
    switch (index)
    {
        case 0: return decay;
        case 1: return preDelay;
        case 2: return mix;
        case 3: return tone;
        case 4: return mod;
        // An unknown index reads as the centre, while setValue ignores it.
        default: return reverbPedalNeutral;
    }
}

void TavrelReverbPedal::State::setValue(int index, float v) noexcept
{
    switch (index)
    {
        case 0: decay = v; break;
        case 1: preDelay = v; break;
        case 2: mix = v; break;
        case 3: tone = v; break;
        case 4: mod = v; break;
        default: break;
    }
}

TavrelReverbPedal::TavrelReverbPedal()
{
    setName("TavrelReverbPedal");
    setInterceptsMouseClicks(true, false);
    tavrelskin::markInteractiveSurface(*this); // played by hand: nothing floats over it
    startTimerHz(20);
}

TavrelReverbPedal::~TavrelReverbPedal()
{
    // Stops the callbacks while the members still exist; the Timer base is destroyed only after
    // them.
    stopTimer();
}

juce::String TavrelReverbPedal::machineName(int machine)
{
    const auto& names = HostedReverbLink::reverbNames();
    // Checked against the list's own size as well as zero, so a list shorter than machineCount
    // gives an empty name rather than an index past its end.
    return machine >= 0 && machine < names.size() ? names[machine].toUpperCase() : juce::String();
}

juce::String TavrelReverbPedal::valueName(int index)
{
    const char* const names[] = { "DECAY", "PRE-DELAY", "MIX", "TONE", "MOD" };
    return index >= 0 && index < valueCount ? juce::String(names[index]) : juce::String();
}

double TavrelReverbPedal::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes();
}

// ---------------------------------------------------------------- actions

void TavrelReverbPedal::setMachine(int machine)
{
    // An index out of range is dropped, not clamped. A valid one is reported even when that
    // machine is already selected.
    if (machine < 0 || machine >= machineCount)
        return;
    // Stored before the callback, so an owner that reads currentState() from inside it sees the
    // new machine.
    state.machine = machine;
    if (onMachineChanged)
        onMachineChanged(machine);
    repaint();
}

void TavrelReverbPedal::selectMachine(int machine)
{
    setMachine(machine);
}

void TavrelReverbPedal::setValue(int index, float value, bool snap)
{
    if (index < 0 || index >= valueCount)
        return;
    // NaN and infinities become 0.5 before anything is stored, for MIX too; clamping alone would
    // not deal with a NaN.
    value = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : reverbPedalNeutral;
    // Pulls values close to the centre onto it: 0.51 becomes 0.5, while 0.52 stays. MIX is a plain
    // percentage without a centre position, so it is left alone.
    if (snap && index != mixIndex && std::abs(value - reverbPedalNeutral) < 0.012f)
        value = reverbPedalNeutral;
    state.setValue(index, value);
    // A linked plug-in's own text stays until the next poll brings its new one.
    if (state.pluginName.isEmpty())
        state.valueTexts[(size_t) index] = reverbKnobText(index, value);
    // Each change restarts the readout's time, so the value stays on the display throughout a run
    // of wheel steps.
    readoutKnob = index;
    readoutUntil = now() + reverbPedalReadoutMs;
    // Reports the clamped and snapped value, which can differ from the argument.
    if (onValueChanged)
        onValueChanged(index, value);
    repaint();
}

juce::PopupMenu TavrelReverbPedal::machineMenu() const
{
    juce::PopupMenu menu;
    // Identifiers start at 1 because JUCE returns 0 when a menu is dismissed without a choice.
    for (int m = 0; m < machineCount; ++m)
        menu.addItem(m + 1, machineName(m), true, m == state.machine);
    return menu;
}

void TavrelReverbPedal::machineMenuResult(int result)
{
    if (result >= 1 && result <= machineCount)
        selectMachine(result - 1);
}

void TavrelReverbPedal::showMachineMenu()
{
    // The menu answers later, when the pedal may already be deleted. The safe pointer turns null
    // in that case and the result is dropped.
    juce::Component::SafePointer<TavrelReverbPedal> safe(this);
    machineMenu().showMenuAsync(juce::PopupMenu::Options().withTargetComponent(this), [safe](int result) {
        if (safe != nullptr)
            safe->machineMenuResult(result);
    });
}

// ---------------------------------------------------------------- layout

TavrelReverbPedal::Layout TavrelReverbPedal::layout() const
{
    return layoutFor(getLocalBounds().toFloat());
}

// Divides the bounds into either an upright or a landscape arrangement. Slices are cut from a
// shrinking rectangle, so the order of the removeFrom calls decides the position of each part.
// Bounds of 214 x 338 give a 200 x 320 body, hence the upright form with a unit of 200.
TavrelReverbPedal::Layout TavrelReverbPedal::layoutFor(juce::Rectangle<float> bounds)
{
    Layout l;
    // The rest of the bounds is room for the drop shadow.
    l.body = { bounds.getX() + 4.0f, bounds.getY() + 4.0f, juce::jmax(0.0f, bounds.getWidth() - 14.0f),
               juce::jmax(0.0f, bounds.getHeight() - 18.0f) };
    // A body of 200 x 100 is compact, since 200 > 160; one of 200 x 320 is not.
    l.compact = l.body.getWidth() > 1.6f * l.body.getHeight();
    if (!l.compact)
    {
        const float u = l.body.getWidth();
        // Painting sizes its text and corners from this unit; the minimum of 1 keeps it positive
        // for tiny bounds.
        l.unit = juce::jmax(1.0f, u);
        auto inner = l.body.reduced(0.07f * u);
        l.display = inner.removeFromTop(0.22f * u);
        inner.removeFromTop(0.04f * u);
        l.machines = inner.removeFromTop(0.40f * u);
        inner.removeFromTop(0.05f * u);
        l.knobRow = inner.removeFromTop(0.25f * u);
        // The brand is cut from the bottom before the switches receive what is left. For a 200 x
        // 320 body that leaves them 88 of the 292 inner height.
        l.brand = inner.removeFromBottom(0.06f * u);
        l.switchArea = inner;

        // Two columns of six, filled downwards: machine 7 stands in column 1, row 1.
        const float rowH = l.machines.getHeight() / 6.0f, colW = l.machines.getWidth() * 0.5f;
        for (int m = 0; m < machineCount; ++m)
            l.machineCells[(size_t) m] = { l.machines.getX() + (float) (m / 6) * colW,
                                           l.machines.getY() + (float) (m % 6) * rowH, colW, rowH };
    }
    else
    {
        const float h = l.body.getHeight();
        // Compact sizes follow the height, because the width may be many times larger. The brand
        // rectangle stays empty here and paint skips it.
        l.unit = juce::jmax(1.0f, 1.25f * h);
        auto inner = l.body.reduced(0.08f * h);
        const float innerW = inner.getWidth(), innerH = inner.getHeight();
        auto left = inner.removeFromLeft(0.46f * innerW);
        inner.removeFromLeft(0.04f * innerW);
        l.display = left.removeFromTop(0.58f * innerH);
        left.removeFromTop(0.06f * innerH);
        // Stored before the arrows are cut off, so this area includes them while machineCells does
        // not.
        l.machines = left;
        // Arrow, 12 LED cells, arrow: 14 equal cells.
        const float cell = left.getWidth() / 14.0f;
        // Both arrows must be removed before the cells are placed, since the loop below starts at
        // the new left edge.
        l.previous = left.removeFromLeft(cell);
        l.next = left.removeFromRight(cell);
        for (int m = 0; m < machineCount; ++m)
            l.machineCells[(size_t) m] = { left.getX() + (float) m * cell, left.getY(), cell, left.getHeight() };
        l.knobRow = inner.removeFromTop(0.5f * innerH);
        l.switchArea = inner;
    }
    layoutKnobs(l, l.knobRow);
    layoutSwitches(l, l.switchArea);
    return l;
}

void TavrelReverbPedal::layoutKnobs(Layout& l, juce::Rectangle<float> row)
{
    const float col = row.getWidth() / (float) valueCount;
    const float captionH = juce::jmax(8.0f, 0.055f * l.unit);
    const float side = juce::jmax(0.0f, juce::jmin(row.getHeight() - captionH - 2.0f, 0.82f * col));
    const float top = row.getY() + juce::jmax(0.0f, (row.getHeight() - side - captionH) * 0.5f);
    for (int i = 0; i < valueCount; ++i)
    {
        const float cx = row.getX() + ((float) i + 0.5f) * col;
        l.knobs[(size_t) i] = { cx - side * 0.5f, top, side, side };
        l.captions[(size_t) i] = { cx - 0.45f * col, top + side, 0.9f * col, captionH };
    }
}

// Sizes both switches by the tighter of width and height: an area of 172 x 88 gives min(37.8,
// 42.2) = 37.8. The switches sit slightly below the centre because each LED stands above its
// switch.
void TavrelReverbPedal::layoutSwitches(Layout& l, juce::Rectangle<float> area)
{
    const float d = juce::jmax(0.0f, juce::jmin(0.22f * area.getWidth(), 0.48f * area.getHeight()));
    const float cy = area.getCentreY() + 0.05f * d;
    const float led = 0.16f * d;
    auto place = [&](float fraction, juce::Rectangle<float>& sw, juce::Rectangle<float>& ledBox) {
        const float cx = area.getX() + fraction * area.getWidth();
        sw = { cx - d * 0.5f, cy - d * 0.5f, d, d };
        ledBox = { cx - led * 0.5f, sw.getY() - 0.12f * d - led, led, led };
    };
    place(0.26f, l.onSwitch, l.onLed);
    place(0.74f, l.holdSwitch, l.holdLed);
}

// Tests the parts in order of priority, and the first match wins. The order matters because the
// enlarged knob and switch zones can reach over neighbouring parts, and the body is the answer
// when nothing else matches.
int TavrelReverbPedal::hitTestRegion(juce::Point<float> p) const
{
    const auto l = layout();
    if (!l.body.contains(p))
        return outside;
    for (int i = 0; i < valueCount; ++i)
    {
        const auto& k = l.knobs[(size_t) i];
        // The grab zone grows by 12 % on each side. With knobs at 82 % of a column this makes it
        // about 1.02 columns wide, so neighbours overlap by a sliver, which goes to the lower
        // index.
        if (k.expanded(0.12f * k.getWidth()).contains(p))
            return firstKnob + i;
    }
    for (int m = 0; m < machineCount; ++m)
        if (l.machineCells[(size_t) m].contains(p))
            return firstMachine + m;
    if (l.compact)
    {
        if (l.previous.contains(p))
            return previousArrow;
        if (l.next.contains(p))
            return nextArrow;
    }
    if (l.onSwitch.expanded(0.15f * l.onSwitch.getWidth()).contains(p))
        return onSwitch;
    if (l.holdSwitch.expanded(0.15f * l.holdSwitch.getWidth()).contains(p))
        return holdSwitch;
    if (l.display.contains(p))
        return displayRegion;
    return bodyRegion;
}

bool TavrelReverbPedal::hitTest(int x, int y)
{
    // Points in the shadow margin are refused, so clicks there go to whatever lies behind the
    // pedal.
    return layout().body.contains((float) x, (float) y);
}

// ---------------------------------------------------------------- mouse

void TavrelReverbPedal::mouseDown(const juce::MouseEvent& e)
{
    // Stays set until mouseUp. Any value other than 0 also pauses the poll and the readout's
    // expiry in timerCallback.
    pressedRegion = hitTestRegion(e.position);
    // Drags are computed from the bounds and the value at the press, not from the previous event,
    // so clamping and snapping don't accumulate along the way.
    boundsAtPress = getBounds();
    if (pressedRegion >= firstKnob && pressedRegion < firstKnob + valueCount)
    {
        const int index = pressedRegion - firstKnob;
        valueAtPress = state.value(index);
        // A press alone already shows the knob's value, without changing or reporting it.
        readoutKnob = index;
        readoutUntil = now() + reverbPedalReadoutMs;
    }
    else if (pressedRegion >= firstMachine && pressedRegion < firstMachine + machineCount)
        selectMachine(pressedRegion - firstMachine);
    else if (pressedRegion == previousArrow)
        selectMachine((state.machine + 11) % machineCount);
    else if (pressedRegion == nextArrow)
        selectMachine((state.machine + 1) % machineCount);
    else if (pressedRegion == displayRegion)
        showMachineMenu();
    repaint();
}

void TavrelReverbPedal::mouseDrag(const juce::MouseEvent& e)
{
    if (pressedRegion >= firstKnob && pressedRegion < firstKnob + valueCount)
    {
        const float dy = (float) e.getDistanceFromDragStartY();
        // Snapping acts on the press value plus the whole drag distance, so a longer drag leaves
        // the centre again instead of sticking there.
        setValue(pressedRegion - firstKnob,
                 valueAtPress + pedalgesture::knobDragChange(dy, layout().unit, e.mods.isShiftDown()), true);
        return;
    }
    auto* parent = getParentComponent();
    // Only a press on the bare body moves the pedal; a drag begun on a switch, machine or display
    // does nothing here.
    if (pressedRegion != bodyRegion || !movable || parent == nullptr)
        return;
    // Screen offsets: the pedal itself moves under the pointer.
    const auto area = dragArea.getWidth() > 0 && dragArea.getHeight() > 0 ? dragArea : parent->getLocalBounds();
    setBounds(pedalgesture::bodyDragged(boundsAtPress, e.getScreenPosition() - e.getMouseDownScreenPosition(), area));
    // Just noted here; the owner hears of the new position once, on release.
    moved = true;
}

void TavrelReverbPedal::mouseUp(const juce::MouseEvent& e)
{
    // The footswitches act on release, and only when press and release hit the same switch, so
    // sliding off cancels the press. Machines and arrows act on the press instead.
    const int released = hitTestRegion(e.position);
    if (pressedRegion == onSwitch && released == onSwitch)
    {
        state.on = !state.on;
        if (onToggleOn)
            onToggleOn(state.on);
    }
    else if (pressedRegion == holdSwitch && released == holdSwitch)
    {
        state.hold = !state.hold;
        if (onToggleHold)
            onToggleHold(state.hold);
    }
    if (moved && onMoved)
        onMoved(getPosition());
    moved = false;
    // Cleared after the callbacks, so polling resumes only once the owner has been told of the
    // toggle or move.
    pressedRegion = 0;
    repaint();
}

void TavrelReverbPedal::mouseDoubleClick(const juce::MouseEvent& e)
{
    const int region = hitTestRegion(e.position);
    if (region >= firstKnob && region < firstKnob + valueCount)
    {
        const int index = region - firstKnob;
        // MIX returns to 0.72, the other four to the centre.
        setValue(index, index == mixIndex ? reverbPedalMixDefault : reverbPedalNeutral, true);
    }
}

void TavrelReverbPedal::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    wheelAt(e.position, wheel, now());
}

// Turns a knob or steps through the machines, depending on the region under the pointer. nowMs
// serves the limit on machine steps; a knob's readout time comes from now() through setValue.
void TavrelReverbPedal::wheelAt(juce::Point<float> p, const juce::MouseWheelDetails& wheel, double nowMs)
{
    float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    // Undoes the system's reversed scrolling, so the same wheel movement has the same effect under
    // either setting.
    if (wheel.isReversed)
        delta = -delta;
    // Written as a negated comparison so that a NaN delta is rejected together with the tiny ones.
    if (!(std::abs(delta) >= 0.000001f))
        return;
    const int region = hitTestRegion(p);
    if (region >= firstKnob && region < firstKnob + valueCount)
    {
        const int index = region - firstKnob;
        const float old = state.value(index);
        // From 0.48 a delta of 0.25 aims at 0.51, crosses the centre and stops at 0.5. The next
        // one starts exactly at 0.5, which counts as neither side, and goes on to 0.53.
        float next = old + 0.12f * delta;
        // A detent at the machine's own setting, so it is easy to find by wheel.
        if (index != mixIndex
            && ((old < reverbPedalNeutral && next > reverbPedalNeutral)
                || (old > reverbPedalNeutral && next < reverbPedalNeutral)))
            next = reverbPedalNeutral;
        // Without snapping, because small steps could otherwise never leave the centre: a delta of
        // 0.05 moves 0.5 to 0.506, which the snap would pull straight back.
        setValue(index, next, false);
        return;
    }
    const bool onMachines = region == displayRegion || (region >= firstMachine && region < firstMachine + machineCount);
    // Inertial events still turn knobs, but they don't step machines, so the list stops when the
    // hand does.
    if (!onMachines || wheel.isInertial)
        return;
    // Collects small deltas across calls: smooth events of 0.06 reach the 0.15 threshold on the
    // third one.
    wheelAccumulator += delta;
    const float threshold = wheel.isSmooth ? 0.15f : 0.234275f;
    if (std::abs(wheelAccumulator) < threshold)
        return;
    // A notched wheel steps at most once per 120 ms; smooth input is limited by the threshold
    // alone.
    if (wheel.isSmooth || nowMs - lastWheelStep >= 120.0)
    {
        // A positive delta goes to the previous machine. Adding 11 or 13 before the modulo means
        // -1 or +1 without a negative operand: 0 wraps to 11, and 11 wraps to 0.
        setMachine(wheelAccumulator > 0.0f ? (state.machine + 11) % machineCount : (state.machine + 13) % machineCount);
        lastWheelStep = nowMs;
    }
    // Reset even when the time limit refused the step, so refused movement isn't saved up. An
    // excess is dropped too: one large delta makes one step.
    wheelAccumulator = 0.0f;
}

// ---------------------------------------------------------------- polling

void TavrelReverbPedal::timerCallback()
{
    // No polling during a press, so the owner's older state can't overwrite the value being
    // dragged.
    if (getState && pressedRegion == 0)
    {
        const auto s = getState();
        bool differs = s.machine != state.machine || s.valueTexts != state.valueTexts || s.on != state.on
                       || s.hold != state.hold || s.pluginName != state.pluginName;
        for (int i = 0; i < valueCount && !differs; ++i)
            differs = !(s.value(i) == state.value(i)); // exact; a NaN counts as a change
        // Repaints only on a difference, so an idle pedal isn't redrawn 20 times a second.
        if (differs)
        {
            state = s;
            repaint();
        }
    }
    // A held knob keeps its readout past the deadline. The expiry is noticed on a timer tick, so
    // it can come slightly late.
    if (readoutKnob >= 0 && pressedRegion == 0 && now() > readoutUntil)
    {
        readoutKnob = -1;
        repaint();
    }
}

// ---------------------------------------------------------------- painting

TavrelReverbPedal::DisplayTexts TavrelReverbPedal::displayTexts() const
{
    DisplayTexts t;
    // The readout takes precedence over everything else and returns with the status empty.
    if (readoutKnob >= 0 && readoutKnob < valueCount)
    {
        t.readout = true;
        t.title = valueName(readoutKnob);
        t.main = state.valueTexts[(size_t) readoutKnob];
        t.mainColour = reverbPedalBrightText;
        return t;
    }
    // HOLD wins over OFF. With hold set and the pedal off, the status reads HOLD while the machine
    // name is still dimmed below.
    if (state.hold)
    {
        t.status = "HOLD";
        t.statusColour = reverbPedalHoldColour;
    }
    else if (!state.on)
    {
        t.status = "OFF";
        t.statusColour = reverbPedalOffText;
    }
    t.title =
        state.pluginName.isNotEmpty() ? state.pluginName.toUpperCase() + " (PLUGIN)" : juce::String("TAVREL REVERB");
    t.main = machineName(state.machine);
    t.mainColour = state.on ? reverbPedalBrightText : reverbPedalBrightText.withAlpha(0.45f);
    return t;
}

void TavrelReverbPedal::paint(juce::Graphics& g)
{
    // One layout serves the whole paint pass, so the parts agree with each other.
    const auto l = layout();
    if (l.body.isEmpty())
        return;
    paintPedalBody(g, l.body, l.unit, juce::Colour(0xff2f72aa), juce::Colour(0xff22598b), 0.13f,
                   juce::Colour(0xff153d61));
    paintDisplay(g, l);
    if (l.compact)
        paintMachineLeds(g, l);
    else
        paintMachineList(g, l);
    for (int i = 0; i < valueCount; ++i)
        paintKnob(g, l, i);
    paintStompFootswitch(g, l.onSwitch, l.onLed, "ON", state.on, reverbPedalLightColour, pressedRegion == onSwitch,
                         l.unit);
    paintStompFootswitch(g, l.holdSwitch, l.holdLed, "HOLD", state.hold, reverbPedalHoldColour,
                         pressedRegion == holdSwitch, l.unit);
    if (!l.brand.isEmpty())
        paintPedalBrand(g, l.brand, l.unit);
}

void TavrelReverbPedal::paintDisplay(juce::Graphics& g, const Layout& l) const
{
    const float u = l.unit;
    g.setColour(juce::Colour(0xff0b141d));
    g.fillRoundedRectangle(l.display, 0.025f * u);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRoundedRectangle(l.display, 0.025f * u, 1.0f);

    auto inner = l.display.reduced(juce::jmax(2.0f, 0.03f * u), juce::jmax(1.0f, 0.015f * u));
    // This shortens inner, so mainRow below is the remaining 64 %. For a 172 x 44 display with
    // unit 200, the padding leaves 160 x 38 and the title row is 13.7 high.
    auto titleRow = inner.removeFromTop(0.36f * inner.getHeight());
    const auto mainRow = inner;
    const auto t = displayTexts();
    const float titleFont = juce::jmax(6.0f, juce::jmin(0.075f * l.display.getWidth(), 0.95f * titleRow.getHeight()));

    if (t.readout)
    {
        g.setColour(reverbPedalDimText);
        drawPedalText(g, t.title, titleRow, titleFont, 0.08f, juce::Justification::centredLeft);
        g.setColour(t.mainColour);
        drawPedalText(g, t.main, mainRow, juce::jmax(6.0f, 0.8f * mainRow.getHeight()), 0.0f,
                      juce::Justification::centredLeft);
        return;
    }
    auto titleArea = titleRow;
    if (t.status.isNotEmpty())
    {
        g.setColour(t.statusColour);
        drawPedalText(g, t.status, titleRow, titleFont, 0.08f, juce::Justification::centredRight);
        // The status is right-aligned in the same row, so the title gives up 30 % of the width to
        // keep the two apart.
        titleArea = titleRow.withWidth(0.7f * titleRow.getWidth());
    }
    g.setColour(reverbPedalDimText);
    drawPedalText(g, t.title, titleArea, titleFont, 0.08f, juce::Justification::centredLeft);
    g.setColour(t.mainColour);
    drawPedalText(g, t.main, mainRow, juce::jmax(6.0f, 0.86f * mainRow.getHeight()), 0.04f,
                  juce::Justification::centredLeft);
}

void TavrelReverbPedal::paintMachineList(juce::Graphics& g, const Layout& l) const
{
    for (int m = 0; m < machineCount; ++m)
    {
        const auto row = l.machineCells[(size_t) m];
        // Text height is limited by both the unit and the row, and the LED follows it. With unit
        // 200 and rows 13.3 high, a is about 8.3 and d about 5.1.
        const float a = juce::jmin(0.052f * l.unit, 0.62f * row.getHeight());
        const float d = juce::jmax(4.0f, 0.62f * a);
        const juce::Rectangle<float> led { row.getX() + 0.5f * d, row.getCentreY() - 0.5f * d, d, d };
        const bool selected = m == state.machine;
        if (selected)
        {
            g.setColour(reverbPedalLightColour.withAlpha(0.35f));
            g.fillEllipse(led.expanded(0.5f * d));
        }
        g.setColour(selected ? juce::Colour(0xffd9f6ff) : juce::Colour(0xff12324f));
        g.fillEllipse(led);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.drawEllipse(led, 0.8f);
        g.setColour(juce::Colours::white.withAlpha(selected ? 0.98f : 0.7f));
        // The LED spans 0.5 d to 1.5 d from the row's left edge, so trimming 2 d leaves half an
        // LED of space before the name.
        drawPedalText(g, machineName(m), row.withTrimmedLeft(2.0f * d), juce::jmax(6.0f, a), 0.03f,
                      juce::Justification::centredLeft);
    }
}

// The compact form draws no machine names beside the LEDs; the selected one is read from the
// display.
void TavrelReverbPedal::paintMachineLeds(juce::Graphics& g, const Layout& l) const
{
    g.setColour(juce::Colours::white.withAlpha(0.85f));
    for (const auto& [box, pointsLeft] : { std::pair { l.previous, true }, std::pair { l.next, false } })
    {
        // The height is capped at the cell's width, so tall narrow cells don't stretch the
        // triangle.
        const auto t =
            box.withSizeKeepingCentre(0.5f * box.getWidth(), juce::jmin(0.5f * box.getHeight(), box.getWidth()));
        juce::Path p;
        if (pointsLeft)
            p.addTriangle(t.getRight(), t.getY(), t.getRight(), t.getBottom(), t.getX(), t.getCentreY());
        else
            p.addTriangle(t.getX(), t.getY(), t.getX(), t.getBottom(), t.getRight(), t.getCentreY());
        g.fillPath(p);
    }
    for (int m = 0; m < machineCount; ++m)
    {
        const auto cell = l.machineCells[(size_t) m];
        const float d = juce::jmin(0.55f * cell.getHeight(), 0.62f * cell.getWidth());
        const auto led = cell.withSizeKeepingCentre(d, d);
        const bool selected = m == state.machine;
        if (selected)
        {
            g.setColour(reverbPedalLightColour.withAlpha(0.35f));
            g.fillEllipse(led.expanded(0.4f * d));
        }
        g.setColour(selected ? juce::Colour(0xffd9f6ff) : juce::Colour(0xff12324f));
        g.fillEllipse(led);
        g.setColour(juce::Colours::black.withAlpha(0.35f));
        g.drawEllipse(led, 0.8f);
    }
}

void TavrelReverbPedal::paintKnob(juce::Graphics& g, const Layout& l, int index) const
{
    const auto i = (size_t) index;
    // The highlight follows the readout, so a knob stays lit for as long as the display shows its
    // value.
    paintStompKnob(g, l.knobs[i], state.value(index), readoutKnob == index, reverbPedalLightColour);
    const auto caption = l.captions[i];
    g.setColour(juce::Colours::white.withAlpha(0.88f));
    drawPedalText(g, reverbPedalCaptionTexts[i], caption,
                  juce::jmax(6.0f, juce::jmin(0.046f * l.unit, 0.95f * caption.getHeight())), 0.05f,
                  juce::Justification::centredTop);
}
} // namespace tavreldaw::nord
