/*
 * Draws a piano keyboard and lets the mouse choose an inclusive note range on it. The component's
 * width and the current range decide which notes are shown, and layoutKeys turns them into
 * rectangles used by both painting and hit testing. Pressing near a range edge moves that edge;
 * pressing elsewhere starts a new range from that key. Movement is reported through
 * onRangeChanging and a finished choice through onRangeChosen, whereas setRange changes the range
 * silently. Whatever changes the visible span must lay out the keys again before they are painted
 * or hit tested.
 */
#include "editor/zones/ZoneKeyEditor.h"
#include "editor/zones/ZoneNames.h"

namespace
{
const juce::Colour zoneAccent(0xffd92b40);
} // namespace

ZoneKeyEditor::ZoneKeyEditor()
{
    setWantsKeyboardFocus(false);
}

bool ZoneKeyEditor::isBlackKey(int note) noexcept
{
    // The second modulo makes negative notes work too: -2 gives -2, then 10, a black key.
    switch (((note % 12) + 12) % 12)
    {
        case 1:
        case 3:
        case 6:
        case 8:
        case 10: return true;
        default: return false;
    }
}

// The low end is clamped first and the high end against it, so (70, 50) becomes 70..70 and low <=
// high holds. Keys are laid out again only if the range leaves the visible span; before the first
// sizing the width is 0 and resized() does that work.
void ZoneKeyEditor::setRange(int newLow, int newHigh)
{
    newLow = juce::jlimit(0, 127, newLow);
    newHigh = juce::jlimit(newLow, 127, newHigh);
    if (newLow == low && newHigh == high)
        return;
    low = newLow;
    high = newHigh;
    if (getWidth() > 0 && (low < firstVisible || high > lastVisible))
    {
        updateVisibleSpan();
        layoutKeys();
    }
    repaint();
}

// Starts from 36..96 on narrow components and 21..108 on wide ones, then widens for a partial
// range. The full range 0..127 does not widen it. For example, 30..59 on a narrow keyboard lowers
// the start to 30, a black key, and then to 29.
void ZoneKeyEditor::updateVisibleSpan()
{
    const bool narrow = getWidth() < 700;
    firstVisible = narrow ? 36 : 21;
    lastVisible = narrow ? 96 : 108;
    // A partial range is always visible, however far it reaches.
    if (low > 0 || high < 127)
    {
        firstVisible = juce::jmin(firstVisible, low);
        lastVisible = juce::jmax(lastVisible, high);
    }
    // The span must begin and end on white keys, because black keys are placed on the border
    // between two of them. Notes 0 and 127 are both white, so the loops stop on a white key even
    // at the limits.
    while (firstVisible > 0 && isBlackKey(firstVisible))
        --firstVisible;
    while (lastVisible < 127 && isBlackKey(lastVisible))
        ++lastVisible;
}

float ZoneKeyEditor::rangeBarHeight() const
{
    return juce::jlimit(10.0f, 18.0f, 0.14f * (float) getHeight());
}

// The margins of 6 and 5 match the track in paintRangeBar, with a gap of 4 under the bar. At a
// height of 100 the bar is 14 high and the keys run from 23 to 95. Changing a margin here means
// changing it there.
juce::Rectangle<float> ZoneKeyEditor::keyArea() const
{
    const auto b = getLocalBounds().toFloat().reduced(6.0f, 0.0f);
    const float top = 5.0f + rangeBarHeight() + 4.0f;
    const float bottom = (float) getHeight() - 5.0f;
    return { b.getX(), top, juce::jmax(0.0f, b.getWidth()), juce::jmax(0.0f, bottom - top) };
}

void ZoneKeyEditor::layoutKeys()
{
    whiteKeys.clear();
    blackKeys.clear();
    int whites = 0;
    for (int n = firstVisible; n <= lastVisible; ++n)
        whites += isBlackKey(n) ? 0 : 1;
    const auto area = keyArea();
    // With no room the key lists stay empty and the width is 0; keyAt checks for this before it
    // divides.
    if (whites == 0 || area.isEmpty())
    {
        whiteKeyWidth = 0.0f;
        return;
    }
    whiteKeyWidth = area.getWidth() / (float) whites;
    const float blackWidth = 0.62f * whiteKeyWidth, blackHeight = 0.62f * area.getHeight();
    // Counts the white keys placed so far. A black key is centred on the border after them, so
    // with two white keys before it, its middle lies two key widths from the left. A white key
    // takes that position and then raises the count.
    int below = 0;
    for (int n = firstVisible; n <= lastVisible; ++n)
    {
        if (isBlackKey(n))
            blackKeys.push_back({ n, area.getX() + (float) below * whiteKeyWidth - blackWidth / 2.0f, area.getY(),
                                  blackWidth, blackHeight });
        else
            whiteKeys.push_back(
                { n, area.getX() + (float) below++ * whiteKeyWidth, area.getY(), whiteKeyWidth, area.getHeight() });
    }
}

// Black keys are tested first because they overlap the white ones. The height of the pointer is
// not considered, so a position below a black key but within its width still picks it. Positions
// beyond either end give the first or last white key, which lets a drag continue outside the
// component.
int ZoneKeyEditor::keyAt(float x) const
{
    for (const auto& k : blackKeys)
        if (x >= k.x && x < k.x + k.width)
            return k.note;
    for (const auto& k : whiteKeys)
        if (x >= k.x && x < k.x + k.width)
            return k.note;
    if (whiteKeys.empty() || whiteKeyWidth <= 0.0f)
        return firstVisible;
    const auto index = (int) std::floor((x - keyArea().getX()) / whiteKeyWidth);
    if (index < 0)
        return whiteKeys.front().note;
    if (index >= (int) whiteKeys.size())
        return whiteKeys.back().note;
    return whiteKeys[(size_t) index].note;
}

// Notes outside the visible span are handled by the loop limits: one below it counts 0, one above
// it counts every visible white key.
int ZoneKeyEditor::whiteKeysBelow(int note) const
{
    int n = 0;
    for (int k = firstVisible; k <= lastVisible && k < note; ++k)
        n += isBlackKey(k) ? 0 : 1;
    return n;
}

// For a black note both edges are the same x, the border it is centred on. White notes have
// distinct left and right edges.
float ZoneKeyEditor::keyEdgeX(int note, bool rightEdge) const
{
    float x = keyArea().getX() + (float) whiteKeysBelow(note) * whiteKeyWidth;
    if (rightEdge && !isBlackKey(note))
        x += whiteKeyWidth;
    return x;
}

// Moving the low edge to the first visible key means "from the very bottom", as the notes below it
// cannot be reached: with 36..96 shown, a low edge on 36 is reported as 0. An edge that is not
// being moved keeps its own value, so the drag mode is needed here.
int ZoneKeyEditor::snappedLow(int mode) const
{
    return (mode == lowEdge || mode == newRange) && low <= firstVisible ? 0 : low;
}

int ZoneKeyEditor::snappedHigh(int mode) const
{
    return (mode == highEdge || mode == newRange) && high >= lastVisible ? 127 : high;
}

void ZoneKeyEditor::notifyRangeChanging()
{
    if (onRangeChanging)
        onRangeChanging(snappedLow(dragMode), snappedHigh(dragMode));
}

void ZoneKeyEditor::mouseDown(const juce::MouseEvent& e)
{
    const float x = e.position.x;
    // An edge can be grabbed from at least 14 pixels to either side, more when the keys are wide.
    // Where both edges are within reach, the low one wins because it is tested first.
    const float grab = juce::jmax(14.0f, 0.7f * whiteKeyWidth);
    if (std::abs(x - keyEdgeX(low, false)) <= grab)
        dragMode = lowEdge;
    else if (std::abs(x - keyEdgeX(high, true)) <= grab)
        dragMode = highEdge;
    else
    {
        dragMode = newRange;
        const int k = keyAt(x);
        // The old range is kept so that mouseUp can bring it back if this turns out to be a plain
        // click.
        savedLow = low;
        savedHigh = high;
        anchor = low = high = k;
    }
    dragging = true;
    notifyRangeChanging();
    repaint();
}

void ZoneKeyEditor::mouseDrag(const juce::MouseEvent& e)
{
    if (!dragging)
        return;
    const int k = keyAt(e.position.x);
    const int oldLow = low, oldHigh = high;
    // A dragged edge stops at the other one and cannot cross it, which keeps low <= high.
    if (dragMode == lowEdge)
        low = juce::jmin(k, high);
    else if (dragMode == highEdge)
        high = juce::jmax(k, low);
    else if (dragMode == newRange)
    {
        // The anchor stays fixed while the range grows to either side: from 60, dragging to 55
        // gives 55..60, and moving on to 64 gives 60..64.
        low = juce::jmin(anchor, k);
        high = juce::jmax(anchor, k);
    }
    if (low != oldLow || high != oldHigh)
    {
        notifyRangeChanging();
        repaint();
    }
}

void ZoneKeyEditor::mouseUp(const juce::MouseEvent&)
{
    if (!dragging)
        return;
    // The mode is cleared before the callbacks run, but its old value is still needed to decide
    // which edges snap.
    const int mode = std::exchange(dragMode, (int) none);
    dragging = false;
    // A drag that returns to its starting key ends here too. onRangeChanging is called so a
    // listener can show the old range again, and onRangeChosen is not, so nothing is applied.
    // Dragging an edge onto the other can still give a one-key range.
    if (mode == newRange && low == high)
    {
        // A click on one key, not a one-key range: the previous range stays.
        low = savedLow;
        high = savedHigh;
        if (onRangeChanging)
            onRangeChanging(low, high);
        repaint();
        return;
    }
    repaint();
    if (onRangeChosen)
        onRangeChosen(snappedLow(mode), snappedHigh(mode));
}

void ZoneKeyEditor::resized()
{
    updateVisibleSpan();
    layoutKeys();
}

void ZoneKeyEditor::paint(juce::Graphics& g)
{
    const auto bounds = getLocalBounds().toFloat();
    g.setColour(juce::Colour(0xff1c1c24));
    g.fillRoundedRectangle(bounds, 8.0f);
    g.setColour(juce::Colour(0xff2b2b36));
    g.drawRoundedRectangle(bounds.reduced(0.5f), 8.0f, 1.0f);
    paintRangeBar(g);
    // White keys go first because the black ones lie over their upper part.
    for (const auto& k : whiteKeys)
        paintWhiteKey(g, k);
    for (const auto& k : blackKeys)
        paintBlackKey(g, k);
}

void ZoneKeyEditor::paintRangeBar(juce::Graphics& g)
{
    const float t = rangeBarHeight();
    const juce::Rectangle<float> track(6.0f, 5.0f, (float) getWidth() - 12.0f, t);
    g.setColour(juce::Colours::black.withAlpha(0.45f));
    g.fillRoundedRectangle(track, 4.0f);
    const float x0 = keyEdgeX(low, false), x1 = keyEdgeX(high, true);
    // With the full range selected and fewer notes shown, the right edge is computed past the last
    // key, so the bar is trimmed to the track. A single black note has equal edges: the fill is
    // skipped and the end handles alone mark it.
    const auto selection = juce::Rectangle<float>(x0, track.getY(), x1 - x0, t).getIntersection(track);
    if (selection.getWidth() > 1.0f)
    {
        g.setColour(zoneAccent.withAlpha(dragging ? 0.95f : 0.8f));
        g.fillRoundedRectangle(selection, 4.0f);
    }
    g.setColour(juce::Colours::white.withAlpha(0.92f));
    for (const float x : { x0, x1 })
        g.fillRoundedRectangle(x - 1.5f, track.getY() - 1.0f, 3.0f, t + 2.0f, 1.5f);
}

void ZoneKeyEditor::paintWhiteKey(juce::Graphics& g, const KeyRect& k)
{
    const bool inside = k.note >= low && k.note <= high;
    // Taking 0.6 off each side leaves a gap of 1.2 between neighbours; hit testing still uses the
    // full width.
    const juce::Rectangle<float> r(k.x + 0.6f, k.y, k.width - 1.2f, k.height);
    g.setGradientFill(juce::ColourGradient(juce::Colour(inside ? 0xfff6f6f8 : 0xffa8abb2), r.getX(), r.getY(),
                                           juce::Colour(inside ? 0xffc6cad0 : 0xff74777d), r.getX(), r.getBottom(),
                                           false));
    g.fillRoundedRectangle(r, 3.0f);
    g.setColour(juce::Colours::black.withAlpha(0.3f));
    g.drawRoundedRectangle(r, 3.0f, 0.8f);
    if (inside)
    {
        g.setColour(zoneAccent.withAlpha(0.55f));
        g.fillRoundedRectangle(r.getX() + 1.0f, r.getBottom() - 5.0f, r.getWidth() - 2.0f, 5.0f, 2.0f);
    }
    // Just the C keys are labelled, and only from a width of 13. The font follows the width within
    // 7..9.5: a key drawn 20 wide gets 8.4.
    if (k.note % 12 == 0 && r.getWidth() >= 13.0f)
    {
        g.setColour(juce::Colour(0xff333341).withAlpha(inside ? 1.0f : 0.75f));
        g.setFont(
            juce::Font(juce::jlimit(7.0f, 9.5f, 0.42f * r.getWidth()), juce::Font::bold).withExtraKerningFactor(0.14f));
        g.drawText(zonenames::noteName(k.note), r.withTop(r.getBottom() - 14.0f), juce::Justification::centred, false);
    }
}

void ZoneKeyEditor::paintBlackKey(juce::Graphics& g, const KeyRect& k)
{
    const bool inside = k.note >= low && k.note <= high;
    const juce::Rectangle<float> r(k.x, k.y, k.width, k.height);
    g.setColour(juce::Colours::black.withAlpha(0.5f));
    // The shadow is the key's own shape moved down by 1.5, so it must be painted before the key
    // covers it.
    g.fillRoundedRectangle(r.translated(0.0f, 1.5f), 2.5f);
    g.setGradientFill(juce::ColourGradient(juce::Colour(inside ? 0xff343442 : 0xff23232d), r.getX(), r.getY(),
                                           juce::Colour(inside ? 0xff0f0f12 : 0xff0d0d10), r.getX(), r.getBottom(),
                                           false));
    g.fillRoundedRectangle(r, 2.5f);
    g.setColour(juce::Colours::white.withAlpha(inside ? 0.22f : 0.08f));
    g.fillRoundedRectangle(r.getX() + 1.5f, r.getY() + 1.0f, r.getWidth() - 3.0f, 0.16f * r.getHeight() - 2.0f, 1.5f);
    if (inside)
    {
        g.setColour(juce::Colour(0xffff5a6e).withAlpha(0.75f));
        g.fillRoundedRectangle(r.getX() + 0.8f, r.getBottom() - 4.0f, r.getWidth() - 1.6f, 4.0f, 1.5f);
    }
}
