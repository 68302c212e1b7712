/*
 * Shows the pad pedal and turns mouse input into key, volume, cutoff and position changes. Input
 * edits the local `state` first and then reports through the callbacks, while a timer polls
 * getState and replaces that copy when it differs. Painting, hit testing and knob dragging all
 * derive their geometry from layout(), so what is drawn and what can be clicked stay in step.
 * mouseDown records the region, bounds and knob value that mouseDrag and mouseUp work from. A
 * non-zero `pressedRegion` holds off polling until mouseUp clears it.
 */
#include "nord/ui/pedals/TavrelPadPedal.h"
#include "nord/ui/pedals/PedalGestures.h"
#include "nord/ui/pedals/PedalPainting.h"
#include "nord/ui/overlay/OverlayText.h"
#include "ui/skin/InteractiveSurface.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace tavreldaw::nord
{
namespace
{
const juce::Colour accent(0xfff43f5e);
// How long a knob's value stays on the display after its last change, in milliseconds.
constexpr int readoutMs = 1400;
// Semitones above C. The order matters too: layoutKeyboard pairs the index here with a position
// from left to right.
constexpr int blackKeys[] = { 1, 3, 6, 8, 10 };
constexpr int whiteKeys[] = { 0, 2, 4, 5, 7, 9, 11 };

using overlaytext::utf8;

bool sameFloat(float a, float b) noexcept
{
    // NaN equals nothing here, so a polled state that holds NaN counts as changed on every tick.
    return !std::isnan(a) && !std::isnan(b) && a == b;
}

bool sameState(const TavrelPadPedal::State& a, const TavrelPadPedal::State& b) noexcept
{
    // The timer adopts a polled state only when this returns false, so a change in a field not
    // compared here goes unnoticed until one of these changes too.
    return a.key == b.key && a.lastKey == b.lastKey && a.available == b.available && sameFloat(a.volume, b.volume)
           && sameFloat(a.cutoff, b.cutoff);
}

// Takes up to `amount` from the top of r (what remains when r is shorter).
juce::Rectangle<float> takeTop(juce::Rectangle<float>& r, float amount)
{
    // `r` shrinks in place, so successive calls walk down a column, and when space runs out the
    // later parts get less or nothing.
    return r.removeFromTop(juce::jmin(amount, r.getHeight()));
}

void fittedText(juce::Graphics& g, const juce::String& text, juce::Rectangle<float> r, juce::Font font,
                juce::Justification just = juce::Justification::centredLeft)
{
    // Sets the font but not the colour, which the caller chooses first. Text that is too wide is
    // squeezed to 70 % at most.
    g.setFont(font);
    g.drawFittedText(text, r.toNearestInt(), just, 1, 0.7f);
}
} // namespace

TavrelPadPedal::TavrelPadPedal()
{
    setName("TavrelPadPedal");
    setInterceptsMouseClicks(true, false);
    tavrelskin::markInteractiveSurface(*this); // played by hand: nothing floats over it
    // A poll every 50 ms, which also times the end of the knob readout.
    startTimerHz(20);
}

TavrelPadPedal::~TavrelPadPedal()
{
    // Stopped first, so that no callback runs while the members it reads are being destroyed.
    stopTimer();
}

// -1 means off, 0..11 are the keys from C. The callback runs even if the key is unchanged.
// `lastKey` is left alone here and comes in through getState. If getState does not report the new
// key by the next poll, the display goes back to the old one.
void TavrelPadPedal::setKey(int key)
{
    key = juce::jlimit(-1, 11, key);
    state.key = key;
    if (onKeyChanged)
        onKeyChanged(key);
    repaint();
}

void TavrelPadPedal::showReadout(int knob)
{
    readoutKnob = knob;
    // The unsigned sum may wrap past zero; timerCallback compares in a way that allows for it.
    readoutUntil = juce::Time::getMillisecondCounter() + (juce::uint32) readoutMs;
}

// Knob 0 is the volume and any other index the cutoff. Callers may pass a value outside 0..1, as a
// long drag does, and the callback receives the clamped one.
void TavrelPadPedal::setValue(int knob, float value)
{
    value = juce::jlimit(0.0f, 1.0f, value);
    (knob == 0 ? state.volume : state.cutoff) = value;
    showReadout(knob);
    if (onValueChanged)
        onValueChanged(knob, value);
    repaint();
}

// Works everything out from the current bounds on each call and stores nothing, so there is no
// cached layout to refresh after a resize. An early return leaves the remaining rectangles empty,
// and paint and hitTest cope with that.
TavrelPadPedal::Layout TavrelPadPedal::layout() const
{
    Layout l;
    // Leaves 4 px at the left and top, 10 px at the right and 14 px at the bottom for the shadow,
    // which falls down and to the right. A component of 214 x 318 gives a body of 200 x 300 at (4,
    // 4).
    l.body = getLocalBounds().toFloat().withTrimmedRight(14.0f).withTrimmedBottom(18.0f).translated(4.0f, 4.0f);
    if (l.body.getWidth() <= 0.0f || l.body.getHeight() <= 0.0f)
        return l;
    const auto& b = l.body;
    // A body of 400 x 200 is flat, since 400 > 320, and gets unit 250; one of 200 x 300 is upright
    // with unit 200.
    l.landscape = b.getWidth() > 1.6f * b.getHeight();
    const float u = l.unit = l.landscape ? 1.25f * b.getHeight() : b.getWidth();
    const float barWidth = (l.landscape ? 0.8f : 0.68f) * b.getWidth();
    l.statusBar = { b.getCentreX() - barWidth * 0.5f, b.getY() + 0.045f * u, barWidth, 0.028f * u };
    auto inner = b.reduced(0.07f * u);
    // Content starts below the status bar. In the 200 x 300 body the bar ends at 14.6, so the top
    // moves from 14 to 20.6, while the bottom edge stays and 265.4 px of height remain.
    inner.setTop(juce::jmax(inner.getY(), l.statusBar.getBottom() + 0.03f * u));
    if (inner.getHeight() <= 0.0f)
        return l;

    // The footswitch square centred in what is left, its LED just above it.
    // (The switch's caption goes below it, so its line is kept free too.)
    const float captionLine = juce::jmax(8.0f, 0.044f * u) * 1.3f + 2.0f;
    auto placeSwitch = [&l, captionLine](juce::Rectangle<float> space, float side) {
        // LED, gap and switch together take 1.36 sides, so this is the largest side that still
        // leaves the caption line. A space shorter than that line gives side 0 and not a negative
        // one.
        side = juce::jmax(0.0f, juce::jmin(side, (space.getHeight() - captionLine) / 1.36f)); // LED 0.2 × 1.8 above
        const float ledSide = 0.2f * side;
        const float total = side + ledSide * 1.8f + captionLine;
        const float top = space.getY() + juce::jmax(0.0f, (space.getHeight() - total) * 0.5f);
        l.led = { space.getCentreX() - ledSide * 0.5f, top, ledSide, ledSide };
        l.footswitch = { space.getCentreX() - side * 0.5f, top + ledSide * 1.8f, side, side };
    };

    if (!l.landscape)
    {
        // For the 200 x 300 body the rows and gaps down to the knobs use 180 of 265.4 px. The
        // brand then takes 12 px from the bottom, before the switch is placed, so the switch is
        // centred in the 73.4 px between knobs and brand. Its side becomes 36.7, half of that
        // height.
        auto r = inner;
        l.display = takeTop(r, 0.24f * u);
        takeTop(r, 0.035f * u);
        l.keyboard = takeTop(r, 0.28f * u);
        takeTop(r, 0.045f * u);
        const auto knobRow = takeTop(r, 0.25f * u);
        takeTop(r, 0.05f * u);
        l.brand = r.removeFromBottom(juce::jmin(0.06f * u, r.getHeight()));
        layoutKnobs(l, knobRow);
        placeSwitch(r, juce::jmin(0.3f * inner.getWidth(), r.getHeight() * 0.5f));
    }
    else
    {
        // Display, keyboard and brand share the left 46 %; knobs and footswitch go to the right,
        // past a gap.
        auto left = inner.withWidth(0.46f * inner.getWidth());
        auto right = inner.withTrimmedLeft(left.getWidth() + 0.04f * u);
        l.display = takeTop(left, 0.5f * inner.getHeight());
        takeTop(left, 0.03f * u);
        // 78 % of what the display and the gap have left over; the brand gets the remainder.
        l.keyboard = takeTop(left, 0.78f * left.getHeight());
        l.brand = left;
        const auto knobRow = takeTop(right, 0.52f * inner.getHeight());
        layoutKnobs(l, knobRow);
        placeSwitch(right, juce::jmin(0.3f * right.getWidth(), right.getHeight() * 0.55f));
    }
    // Has to follow both branches, because it divides the `keyboard` rectangle they set.
    layoutKeyboard(l);
    return l;
}

void TavrelPadPedal::layoutKeyboard(Layout& l)
{
    const auto kb = l.keyboard;
    const float white = kb.getWidth() / 7.0f;
    for (int i = 0; i < 7; ++i)
        l.keys[(size_t) whiteKeys[i]] = { kb.getX() + white * (float) i, kb.getY(), white, kb.getHeight() };
    // Number of white keys to the left of each black key. There is no 3, as E and F have no black
    // key between them. On a keyboard 140 px wide from x = 0 a white key is 20 px, so F# is
    // centred at 80 and runs from 73.8 to 86.2.
    const int boundaries[] = { 1, 2, 4, 5, 6 };
    for (int i = 0; i < 5; ++i)
    {
        const float cx = kb.getX() + white * (float) boundaries[i];
        l.keys[(size_t) blackKeys[i]] = { cx - 0.31f * white, kb.getY(), 0.62f * white, 0.6f * kb.getHeight() };
    }
}

// Reads `l.unit`, so it has to be set before the call. With unit 200 and a row of 172 x 50, the
// caption is 11 px high and the knob side is min(37, 43) = 37. The knobs are centred at a quarter
// and three quarters of the row.
void TavrelPadPedal::layoutKnobs(Layout& l, juce::Rectangle<float> row)
{
    const float captionHeight = juce::jmax(8.0f, 0.055f * l.unit);
    const float side = juce::jmax(0.0f, juce::jmin(row.getHeight() - captionHeight - 2.0f, row.getWidth() * 0.25f));
    const float half = row.getWidth() * 0.5f;
    const float top = row.getY() + juce::jmax(0.0f, (row.getHeight() - side - captionHeight) * 0.5f);
    for (int k = 0; k < 2; ++k)
    {
        const float cx = row.getX() + half * ((float) k + 0.5f);
        l.knobs[(size_t) k] = { cx - side * 0.5f, top, side, side };
        l.captions[(size_t) k] = { cx - half * 0.5f, top + side, half, captionHeight };
    }
}

// Returns a region code. The callers do arithmetic on the codes, so cutoffKnob has to follow
// volumeKnob directly, and the twelve key codes have to run on from firstKey and end below
// footswitch.
int TavrelPadPedal::hitTest(juce::Point<float> p) const
{
    const auto l = layout();
    if (!l.body.contains(p))
        return outside;
    // Knobs accept a press up to 12 % of their width outside the drawn edge, and the footswitch 15
    // %.
    for (int k = 0; k < 2; ++k)
        if (l.knobs[(size_t) k].expanded(0.12f * l.knobs[(size_t) k].getWidth()).contains(p))
            return volumeKnob + k;
    // Black keys go first: they overlap the upper 60 % of the white ones, which would otherwise
    // take the click.
    for (const int key : blackKeys)
        if (l.keys[(size_t) key].contains(p))
            return firstKey + key;
    for (const int key : whiteKeys)
        if (l.keys[(size_t) key].contains(p))
            return firstKey + key;
    if (l.footswitch.expanded(0.15f * l.footswitch.getWidth()).contains(p))
        return footswitch;
    if (l.display.contains(p))
        return display;
    return body;
}

// JUCE asks this to decide whether the pedal is under the mouse. Returning false in the shadow
// margin lets clicks there reach whatever lies behind.
bool TavrelPadPedal::hitTest(int x, int y)
{
    return layout().body.contains((float) x, (float) y);
}

juce::String TavrelPadPedal::noteName(int key)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return key >= 0 && key < 12 ? juce::String(names[key]) : juce::String();
}

// Volume reads 0 to 150 %, so 0.6 shows "90 %". Cutoff is exponential, giving equal turns equal
// frequency ratios: 0 is 120 Hz, 0.25 shows "427 Hz" and 0.5 shows "1,5 kHz" with a decimal comma.
// The top end shows a word instead of a number.
juce::String TavrelPadPedal::valueText(int knob, float value)
{
    if (knob == 0)
        return juce::String(juce::roundToInt(value * 150.0f)) + " %";
    if (value >= 0.999f)
        return "aberto";
    const double hz = 120.0 * std::pow(160.0, (double) value);
    if (hz >= 1000.0)
        return juce::String(hz / 1000.0, 1).replaceCharacter('.', ',') + " kHz";
    return juce::String(juce::roundToInt(hz)) + " Hz";
}

// A knob readout outranks the other texts, even while the pad is unavailable.
juce::String TavrelPadPedal::displayMainText() const
{
    if (readoutKnob >= 0)
        return valueText(readoutKnob, knobValue(readoutKnob));
    if (!state.available)
        return utf8("N\xc3\x83O INSTALADO");
    return state.key >= 0 ? noteName(state.key) : juce::String("DESLIGADO");
}

void TavrelPadPedal::mouseDown(const juce::MouseEvent& e)
{
    pressedRegion = hitTest(e.position);
    // Kept because mouseDrag works from the press, not from the previous drag event.
    boundsAtPress = getBounds();
    // Pressing a knob shows its current value without changing it.
    if (pressedRegion == volumeKnob || pressedRegion == cutoffKnob)
    {
        const int knob = pressedRegion - volumeKnob;
        valueAtPress = knobValue(knob);
        showReadout(knob);
    }
    else if (pressedRegion >= firstKey && pressedRegion < footswitch)
    {
        const int key = pressedRegion - firstKey;
        // Keys act on the press, and pressing the one that is on turns it off. While the pad is
        // unavailable, keys and display ask for activation instead.
        if (state.available)
            setKey(key == state.key ? -1 : key);
        else if (onActivate)
            onActivate();
    }
    else if (pressedRegion == display && !state.available && onActivate)
        onActivate();
    repaint();
}

void TavrelPadPedal::mouseDrag(const juce::MouseEvent& e)
{
    if (pressedRegion == volumeKnob || pressedRegion == cutoffKnob)
    {
        // Screen coordinates, so the distance does not depend on where the component is. It counts
        // from the press, so returning to the start restores the old value. With unit 200,
        // dragging up 45 px adds 45 / 180 = 0.25, or 0.0625 with Shift.
        const float dy = (float) (e.getScreenY() - e.getMouseDownScreenY());
        setValue(pressedRegion - volumeKnob,
                 valueAtPress + pedalgesture::knobDragChange(dy, layout().unit, e.mods.isShiftDown()));
        return;
    }
    auto* parent = getParentComponent();
    if (pressedRegion != body || !movable || parent == nullptr)
        return;
    // An unset or empty `dragArea` means the whole parent.
    const auto area = (dragArea.getWidth() > 0 && dragArea.getHeight() > 0) ? dragArea : parent->getLocalBounds();
    setBounds(pedalgesture::bodyDragged(boundsAtPress, e.getScreenPosition() - e.getMouseDownScreenPosition(), area));
    // onMoved is held back until mouseUp, so one drag reports once, with the final position.
    moved = true;
}

void TavrelPadPedal::mouseUp(const juce::MouseEvent& e)
{
    // The footswitch acts on release, and only if the pointer is still on it, so sliding off
    // cancels the press.
    if (pressedRegion == footswitch && hitTest(e.position) == footswitch)
    {
        if (state.available)
            setKey(state.key < 0 ? state.lastKey : -1);
        else if (onActivate)
            onActivate();
    }
    if (moved && onMoved)
        onMoved(getPosition());
    moved = false;
    // Cleared last, since the tests above need it; this also lets the timer poll again.
    pressedRegion = 0;
    repaint();
}

void TavrelPadPedal::mouseDoubleClick(const juce::MouseEvent& e)
{
    // JUCE sends the double click after the second mouseUp, which has already cleared
    // `pressedRegion`, so the region is looked up again.
    const int region = hitTest(e.position);
    if (region == volumeKnob)
        setValue(0, 0.6f);
    else if (region == cutoffKnob)
        setValue(1, 1.0f);
}

void TavrelPadPedal::mouseWheelMove(const juce::MouseEvent& e, const juce::MouseWheelDetails& wheel)
{
    const int region = hitTest(e.position);
    // The event is not passed on to the base class, so turning the wheel elsewhere on the pedal
    // does not scroll a page behind it.
    if (region != volumeKnob && region != cutoffKnob)
        return;
    const int knob = region - volumeKnob;
    // Falls back to the horizontal delta when there is no vertical one. A delta of 0.25 moves the
    // knob by 0.03.
    float delta = wheel.deltaY != 0.0f ? wheel.deltaY : wheel.deltaX;
    if (wheel.isReversed)
        delta = -delta;
    const float value = juce::jlimit(0.0f, 1.0f, knobValue(knob) + 0.12f * delta);
    (knob == 0 ? state.volume : state.cutoff) = value;
    showReadout(knob);
    if (onValueChanged)
        onValueChanged(knob, value);
    repaint();
}

void TavrelPadPedal::timerCallback()
{
    // No polling during a press, so an older state cannot overwrite the knob value being dragged.
    if (getState && pressedRegion == 0)
    {
        const auto fresh = getState();
        if (!sameState(fresh, state))
        {
            state = fresh;
            repaint();
        }
    }
    // The signed difference stays right when the millisecond counter wraps. A readout started at
    // 4294967290 ends at 1394, and the difference at the start is -1400, not a huge positive
    // number. A held knob keeps its readout.
    if (readoutKnob >= 0 && pressedRegion == 0 && (juce::int32)(juce::Time::getMillisecondCounter() - readoutUntil) > 0)
    {
        readoutKnob = -1;
        repaint();
    }
}

void TavrelPadPedal::paint(juce::Graphics& g)
{
    // Computed once and handed to the helpers, so all parts of one frame share the same geometry.
    const auto l = layout();
    if (l.body.isEmpty())
        return;
    const float u = l.unit;
    const bool active = state.available && state.key >= 0;

    // 1. Body with its drop shadow.
    juce::Path bodyPath;
    bodyPath.addRoundedRectangle(l.body, 0.06f * u);
    juce::DropShadow(juce::Colours::black.withAlpha(0.55f), 10, { 3, 6 }).drawForPath(g, bodyPath);
    g.setGradientFill(juce::ColourGradient(juce::Colour(0xff3b3e45), 0.0f, l.body.getY(), juce::Colour(0xff2b2d32),
                                           0.0f, l.body.getBottom(), false));
    g.fillPath(bodyPath);
    g.setColour(juce::Colours::white.withAlpha(0.1f));
    g.drawRoundedRectangle(l.body.reduced(0.012f * u), 0.055f * u, juce::jmax(1.0f, 0.004f * u));
    g.setColour(juce::Colour(0xff17181b));
    g.strokePath(bodyPath, juce::PathStrokeType(juce::jmax(1.0f, 0.006f * u)));

    // 2. Screw heads.
    const float inset = 0.045f * u, screw = 0.036f * u;
    for (const auto& c : { l.body.getTopLeft() + juce::Point<float>(inset, inset),
                           l.body.getTopRight() + juce::Point<float>(-inset, inset),
                           l.body.getBottomLeft() + juce::Point<float>(inset, -inset),
                           l.body.getBottomRight() + juce::Point<float>(-inset, -inset) })
    {
        const juce::Rectangle<float> head(c.x - screw * 0.5f, c.y - screw * 0.5f, screw, screw);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xffc9cfd6), head.getX(), head.getY(),
                                               juce::Colour(0xff5d656e), head.getRight(), head.getBottom(), false));
        g.fillEllipse(head);
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.drawLine(head.getX() + screw * 0.2f, head.getBottom() - screw * 0.2f, head.getRight() - screw * 0.2f,
                   head.getY() + screw * 0.2f, juce::jmax(1.0f, screw * 0.12f));
    }

    // 3. Status light bar.
    const float pill = l.statusBar.getHeight() * 0.5f;
    if (active)
    {
        g.setColour(accent.withAlpha(0.3f));
        // The radius grows by the same 1.5 pills as the rectangle, so the glow keeps fully round
        // ends: a 5.6 px bar gets a 14 px glow with radius 7.
        g.fillRoundedRectangle(l.statusBar.expanded(pill * 1.5f), pill * 2.5f);
        g.setColour(accent);
    }
    else
        g.setColour(juce::Colour(0xff1c1d21));
    g.fillRoundedRectangle(l.statusBar, pill);

    // 4. Display and keyboard.
    paintDisplay(g, l);
    paintKeyboard(g, l);

    // 5. Knobs and their captions.
    const char* const captions[] = { "VOLUME", "CORTE" };
    for (int k = 0; k < 2; ++k)
    {
        // The accent ring follows the readout, linking the number on the display to its knob.
        paintStompKnob(g, l.knobs[(size_t) k], knobValue(k), readoutKnob == k, accent);
        const auto cap = l.captions[(size_t) k];
        g.setColour(juce::Colours::white.withAlpha(0.88f));
        // Limited by the caption's height as well as the unit, so the text does not outgrow its
        // line.
        g.setFont(juce::Font(juce::jmax(6.0f, juce::jmin(0.046f * u, 0.95f * cap.getHeight())))
                      .withExtraKerningFactor(0.05f));
        g.drawText(captions[k], cap, juce::Justification::centredTop, false);
    }

    // 6. Footswitch.
    paintStompFootswitch(g, l.footswitch, l.led, "ON / OFF", active, accent, pressedRegion == footswitch, u);

    // 7. Brand line.
    g.setColour(juce::Colours::white.withAlpha(0.42f));
    g.setFont(juce::Font(juce::jmax(6.0f, 0.038f * u)).withExtraKerningFactor(0.12f));
    g.drawText("TAVRELDAW", l.brand, juce::Justification::centred, false);
}

void TavrelPadPedal::paintDisplay(juce::Graphics& g, const Layout& l)
{
    const float u = l.unit;
    const auto d = l.display;
    if (d.isEmpty())
        return;
    g.setColour(juce::Colour(0xff0f1013));
    g.fillRoundedRectangle(d, 0.025f * u);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    g.drawRoundedRectangle(d, 0.025f * u, 1.0f);
    auto inner = d.reduced(juce::jmax(2.0f, 0.03f * u), juce::jmax(1.0f, 0.015f * u));
    // removeFromTop shortens `inner`, so `main` has to be copied after it to get the lower 64 %.
    const auto title = inner.removeFromTop(0.36f * inner.getHeight());
    const auto main = inner;
    const auto titleFont = juce::Font(juce::jmax(6.0f, juce::jmin(0.075f * d.getWidth(), 0.95f * title.getHeight())))
                               .withExtraKerningFactor(0.08f);
    const juce::Colour dim(0xff9298a2);
    const bool active = state.available && state.key >= 0;

    // Returns early: a readout replaces both lines, whatever the pad's state.
    if (readoutKnob >= 0)
    {
        g.setColour(dim);
        fittedText(g, readoutKnob == 0 ? "VOLUME" : "CORTE", title, titleFont);
        g.setColour(juce::Colours::white);
        fittedText(g, displayMainText(), main, juce::Font(juce::jmax(6.0f, 0.8f * main.getHeight())));
        return;
    }
    g.setColour(dim);
    fittedText(g, utf8("PAD CONT\xc3\x8dNUO"), title, titleFont);
    if (state.available)
    {
        // The status word is right-aligned in the last 46 % of the title line, beside the title.
        const auto right = title.withTrimmedLeft(title.getWidth() * 0.54f);
        if (active)
        {
            g.setColour(accent);
            fittedText(g, "TOCANDO", right, titleFont, juce::Justification::centredRight);
            g.setColour(juce::Colour(0xffffe4e8));
            fittedText(g, noteName(state.key), main, juce::Font(juce::jmax(6.0f, 0.95f * main.getHeight())));
        }
        else
        {
            // Still in the dim colour set for the title. The clamp keeps the index within 0..11,
            // so a note name is printed for any `lastKey`.
            fittedText(g, "LIGA EM " + noteName(juce::jlimit(0, 11, state.lastKey)), right, titleFont,
                       juce::Justification::centredRight);
            g.setColour(juce::Colour(0xff737882));
            fittedText(g, "DESLIGADO", main,
                       juce::Font(juce::jmax(6.0f, 0.62f * main.getHeight())).withExtraKerningFactor(0.04f));
        }
        return;
    }
    g.setColour(juce::Colour(0xfff59e0b));
    fittedText(g, displayMainText(), main, juce::Font(juce::jmax(6.0f, 0.62f * main.getHeight())));
}

void TavrelPadPedal::paintKeyboard(juce::Graphics& g, const Layout& l)
{
    const float u = l.unit;
    if (l.keyboard.isEmpty())
        return;
    const bool active = state.available && state.key >= 0;
    // Keys and their labels fade while the pad is unavailable, and no key is shown as sounding
    // then.
    const float alpha = state.available ? 1.0f : 0.45f;
    g.setColour(juce::Colour(0xff15161a));
    g.fillRoundedRectangle(l.keyboard.expanded(0.01f * u), 0.012f * u);
    const float corner = 0.008f * u, outline = juce::jmax(1.0f, 0.003f * u);
    auto paintKey = [&](int key, juce::Rectangle<float> r, juce::Colour colour) {
        const bool sounding = active && key == state.key;
        g.setColour((sounding ? accent : colour).withMultipliedAlpha(alpha));
        g.fillRoundedRectangle(r, corner);
        g.setColour(juce::Colours::black.withAlpha(0.45f * alpha));
        g.drawRoundedRectangle(r, corner, outline);
    };
    // White keys are painted first, so the black ones cover their upper parts.
    for (const int key : whiteKeys)
    {
        const auto r = l.keys[(size_t) key].reduced(0.004f * u, 0.0f);
        paintKey(key, r, juce::Colour(0xffe9e4da));
        const bool sounding = active && key == state.key;
        g.setColour((sounding ? juce::Colours::white : juce::Colour(0xff3a3d44)).withMultipliedAlpha(alpha));
        g.setFont(juce::Font(juce::jmax(6.0f, juce::jmin(0.048f * u, r.getWidth() * 0.5f))));
        // Names sit in the lowest 36 % of the key, clear of the black keys, which end at 60 %.
        g.drawText(noteName(key), r.withTrimmedTop(r.getHeight() * 0.64f), juce::Justification::centred, false);
    }
    for (const int key : blackKeys)
        paintKey(key, l.keys[(size_t) key], juce::Colour(0xff1b1c20));

    // The key the footswitch would start, marked while the pad is off.
    if (state.available && !active && state.lastKey >= 0 && state.lastKey < 12)
    {
        // The range test above guards this index, as `lastKey` can be -1.
        const auto r = l.keys[(size_t) state.lastKey];
        const bool black = std::find(std::begin(blackKeys), std::end(blackKeys), state.lastKey) != std::end(blackKeys);
        const float white = l.keyboard.getWidth() / 7.0f;
        // On a white key the dot is 0.24 of the key's width and fits the 0.38 left between two
        // black keys: with 20 px keys, 4.8 px in 7.6 px.
        const float d = juce::jmax(4.0f, (black ? 0.34f : 0.24f) * white);
        // On a black key the dot sits near the lower end, 0.7 of its size above the edge; on a
        // white key it sits just above the note name.
        const float cy = black ? r.getBottom() - d * 1.2f : r.getY() + 0.52f * r.getHeight();
        g.setColour(accent);
        g.fillEllipse(r.getCentreX() - d * 0.5f, cy - d * 0.5f, d, d);
    }
}
} // namespace tavreldaw::nord
