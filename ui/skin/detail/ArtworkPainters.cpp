/*
 * Draws instrument pictures, tiles and backgrounds in code, each painter creating an image,
 * drawing into it and returning it. Shapes are laid down back to front, so the order of the calls
 * decides what covers what. Positions are fractions of the image size and scale with it, while
 * corner radii, outlines and shadow offsets are mostly fixed pixel counts and look finer on larger
 * images. The small helpers at the top supply shadows, glossy bodies, keyboards and knobs to the
 * painters, and no picture depends on an earlier call.
 */
#include "ui/skin/detail/ArtworkPainters.h"

#include <cmath>

using namespace juce;

namespace TavrelDAWArtwork::detail
{
namespace
{
// The final true clears the pixels, so whatever a painter leaves untouched stays transparent. JUCE
// does not allow zero-sized images, so both sides must be positive.
Image blank (int w, int h) { return Image (Image::ARGB, w, h, true); }

// Stacks six faint rounded rectangles, the largest first, so the darkness builds up towards the
// middle, to about 26 % black where all six overlap. The outermost is 9 px larger on each side and
// sits 6 px lower, so the shadow reaches 15 px below r but 3 px above it. Painters with curved
// outlines pass their bounding box. It has to run before the body is drawn.
void softShadow (Graphics& g, Rectangle<float> r, float corner)
{
    for (int i = 6; i > 0; --i)
    {
        g.setColour (Colours::black.withAlpha (0.05f));
        g.fillRoundedRectangle (r.expanded ((float) i * 1.5f).translated (0.0f, (float) i), corner + (float) i);
    }
}

// The gradient spans the bounds of the path, so a body shades from light to dark over its own
// height wherever it stands. The faint outline is centred on the edge and reaches 0.75 px beyond
// it. The call leaves its own colour set in g, so callers choose a new one before drawing on.
void glossFill (Graphics& g, const Path& p, Colour c)
{
    const auto b = p.getBounds();
    g.setGradientFill (ColourGradient (c.brighter (0.35f), b.getX(), b.getY(), c.darker (0.45f), b.getX(), b.getBottom(), false));
    g.fillPath (p);
    g.setColour (Colours::white.withAlpha (0.10f));
    g.strokePath (p, PathStrokeType (1.5f));
}

// Piano keys seen from the front/top inside r: white keys with black keys.
void keyboard (Graphics& g, Rectangle<float> r, int whiteKeys)
{
    // This dark bed shows as a 1.5 px frame around the keys and through the gaps between them.
    g.setColour (Colour (0xff101014));
    g.fillRect (r.expanded (1.5f));
    // whiteKeys must be at least 1, as it divides the width here.
    const float kw = r.getWidth() / (float) whiteKeys;
    for (int i = 0; i < whiteKeys; ++i)
    {
        // Taking 0.5 px off both sides leaves a 1 px gap between neighbours whatever the key
        // width.
        auto key = Rectangle<float> (r.getX() + (float) i * kw, r.getY(), kw, r.getHeight()).reduced (0.5f, 0.0f);
        g.setGradientFill (ColourGradient (Colour (0xfff4f1ea), key.getX(), key.getY(), Colour (0xffcfcac0), key.getX(), key.getBottom(), false));
        g.fillRect (key);
    }
    // Entry i tells whether a black key follows white key i of an octave starting at C: none
    // follows E (2) or B (6).
    static const bool hasBlack[7] = { true, true, false, true, true, true, false };
    // The last white key is left out because its black key would stick out past the right edge.
    // With 20 keys the last one is an A, which the table alone would give a black key.
    for (int i = 0; i < whiteKeys - 1; ++i)
        if (hasBlack[i % 7])
        {
            // The black key is 0.6 * kw wide, so starting 0.3 * kw before the boundary centres it
            // on the gap between two white keys.
            const float bx = r.getX() + ((float) i + 1.0f) * kw - kw * 0.3f;
            g.setColour (Colour (0xff15151a));
            g.fillRect (bx, r.getY(), kw * 0.6f, r.getHeight() * 0.62f);
            g.setColour (Colours::white.withAlpha (0.12f));
            g.fillRect (bx + kw * 0.1f, r.getY(), kw * 0.12f, r.getHeight() * 0.55f);
        }
}

// x is the centre of the first knob, y the centre line and step the distance between centres, so
// the last knob sits at x + (count - 1) * step.
void knobRow (Graphics& g, float x, float y, float d, int count, float step, Colour c)
{
    for (int i = 0; i < count; ++i)
    {
        const float cx = x + (float) i * step;
        g.setColour (Colours::black.withAlpha (0.5f));
        g.fillEllipse (cx - d / 2.0f, y - d / 2.0f + 2.0f, d, d);
        g.setGradientFill (ColourGradient (c.brighter (0.4f), cx, y - d / 2.0f, c.darker (0.5f), cx, y + d / 2.0f, false));
        g.fillEllipse (cx - d / 2.0f, y - d / 2.0f, d, d);
        g.setColour (Colours::white.withAlpha (0.8f));
        // The mark points up and to the right and is about 0.42 * d long, which keeps it inside
        // the knob's radius of 0.5 * d.
        g.drawLine (cx, y, cx + d * 0.3f, y - d * 0.3f, 1.5f);
    }
}
} // namespace

// Builds the picture from the case outwards: case, raised lid, keyboard, then legs and pedals. The
// historic variant fits 17 white keys instead of 21 into the same width, which makes each key
// wider (19.9 px against 16.1 px at s = 512), and adds a gold line above the keys.
Image paintGrand (int s, Finish f, bool historic)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    // Lid seen from above at an angle: the curved case of a grand.
    Path caseShape;
    caseShape.startNewSubPath (0.14f * S, 0.58f * S);
    caseShape.lineTo (0.14f * S, 0.30f * S);
    caseShape.cubicTo (0.14f * S, 0.16f * S, 0.42f * S, 0.12f * S, 0.58f * S, 0.20f * S);
    caseShape.cubicTo (0.70f * S, 0.26f * S, 0.74f * S, 0.36f * S, 0.86f * S, 0.40f * S);
    caseShape.lineTo (0.86f * S, 0.58f * S);
    caseShape.closeSubPath();
    // A shadow needs a rectangle, so the curved case is represented by its bounds.
    softShadow (g, caseShape.getBounds(), 20.0f);
    glossFill (g, caseShape, f.body);
    // Raised lid.
    Path lid;
    lid.startNewSubPath (0.16f * S, 0.30f * S);
    lid.lineTo (0.50f * S, 0.06f * S);
    lid.cubicTo (0.64f * S, 0.08f * S, 0.70f * S, 0.18f * S, 0.84f * S, 0.38f * S);
    lid.lineTo (0.58f * S, 0.22f * S);
    lid.closeSubPath();
    glossFill (g, lid, f.body.darker (0.2f));
    g.setColour (f.trim.withAlpha (0.9f));
    g.drawLine (0.16f * S, 0.30f * S, 0.84f * S, 0.38f * S, 2.0f);
    // Keyboard and cheek blocks.
    keyboard (g, { 0.17f * S, 0.58f * S, 0.66f * S, 0.08f * S }, historic ? 17 : 21);
    // The blocks meet the keyboard exactly at 0.17 and 0.83 and are painted after it, so they
    // cover the sides of its dark frame.
    g.setColour (f.body.darker (0.3f));
    g.fillRect (0.12f * S, 0.56f * S, 0.05f * S, 0.12f * S);
    g.fillRect (0.83f * S, 0.56f * S, 0.05f * S, 0.12f * S);
    // Legs and pedal lyre.
    g.setColour (f.trim);
    for (float lx : { 0.18f, 0.80f })
        g.fillRoundedRectangle (lx * S, 0.66f * S, 0.035f * S, 0.24f * S, 3.0f);
    g.fillRect (0.48f * S, 0.66f * S, 0.04f * S, 0.20f * S);
    g.fillRoundedRectangle (0.44f * S, 0.86f * S, 0.12f * S, 0.025f * S, 3.0f);
    if (historic)
    {
        g.setColour (Colour (0xffd8b46a).withAlpha (0.8f));
        g.drawLine (0.15f * S, 0.57f * S, 0.85f * S, 0.57f * S, 2.5f);
    }
    return img;
}

// The foot stays at 0.86 * S and heightRatio moves the top edge alone: 0.8 puts it at 0.34 * S,
// 1.0 at 0.20 * S. The ratio has to stay above about 0.46, where the top would meet the key bed at
// 0.58 * S and the upper panel would have no height left.
Image paintUpright (int s, Finish f, float heightRatio)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    const float top = (0.9f - heightRatio * 0.7f) * S;
    Rectangle<float> body (0.16f * S, top, 0.68f * S, 0.86f * S - top);
    softShadow (g, body, 8.0f);
    Path p;
    p.addRoundedRectangle (body, 8.0f);
    glossFill (g, p, f.body);
    // Upper panel and music desk.
    g.setColour (f.body.darker (0.25f));
    // The panel takes three quarters of the space between the top and the key bed, 0.18 * S at a
    // ratio of 0.8. Below a ratio of about 0.74 its lower edge reaches past 0.58 * S, where the
    // key bed, drawn later, hides it.
    g.fillRoundedRectangle (body.getX() + 0.05f * S, top + 0.05f * S, body.getWidth() - 0.1f * S, (0.58f * S - top) * 0.75f, 6.0f);
    g.setColour (f.trim.withAlpha (0.7f));
    g.drawRoundedRectangle (body.getX() + 0.05f * S, top + 0.05f * S, body.getWidth() - 0.1f * S, (0.58f * S - top) * 0.75f, 6.0f, 2.0f);
    // Key bed.
    g.setColour (f.body.brighter (0.1f));
    // Wider than the body by 0.04 * S on both sides, so the bed juts out in front of the case.
    g.fillRect (0.12f * S, 0.58f * S, 0.76f * S, 0.04f * S);
    keyboard (g, { 0.18f * S, 0.62f * S, 0.64f * S, 0.06f * S }, 21);
    g.setColour (f.body.darker (0.35f));
    g.fillRect (0.18f * S, 0.70f * S, 0.64f * S, 0.16f * S);
    g.setColour (Colour (0xffd8b46a));
    for (float px : { 0.44f, 0.5f, 0.56f })
        g.fillRoundedRectangle (px * S - 4.0f, 0.84f * S, 8.0f, 0.02f * S, 2.0f);
    return img;
}

// The keyboard unit is the same in both variants; suitcase decides whether it stands on a speaker
// cabinet or on splayed legs. Both end at 0.88 * S, so the two pictures share a floor line.
Image paintStagePiano (int s, Colour body, Colour panel, bool suitcase)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Rectangle<float> top (0.08f * S, 0.34f * S, 0.84f * S, 0.20f * S);
    softShadow (g, top, 10.0f);
    Path p;
    p.addRoundedRectangle (top, 10.0f);
    glossFill (g, p, body);
    g.setColour (panel);
    g.fillRoundedRectangle (0.10f * S, 0.36f * S, 0.80f * S, 0.05f * S, 4.0f);
    // The knobs' centre line at 0.385 * S is the middle of the panel strip, so the two have to
    // move together.
    knobRow (g, 0.18f * S, 0.385f * S, 0.03f * S, 5, 0.05f * S, Colour (0xff303036));
    keyboard (g, { 0.11f * S, 0.43f * S, 0.78f * S, 0.09f * S }, 24);
    if (suitcase)
    {
        Rectangle<float> cab (0.12f * S, 0.56f * S, 0.76f * S, 0.32f * S);
        Path c;
        c.addRoundedRectangle (cab, 8.0f);
        glossFill (g, c, body.darker (0.15f));
        g.setColour (Colour (0xff3a3a3f));
        g.fillRoundedRectangle (cab.reduced (0.04f * S), 6.0f);
        g.setColour (Colours::white.withAlpha (0.06f));
        // The grille lines are 4 px apart at any size, so a larger image gets more of them: 30 at
        // s = 512.
        for (float gy = cab.getY() + 0.05f * S; gy < cab.getBottom() - 0.04f * S; gy += 4.0f)
            g.drawLine (cab.getX() + 0.05f * S, gy, cab.getRight() - 0.05f * S, gy, 1.0f);
    }
    else
    {
        g.setColour (Colour (0xff8a8d94));
        for (float lx : { 0.16f, 0.80f })
        {
            // Each pass draws two lines that spread apart towards the floor, which makes four legs
            // in all.
            g.drawLine (lx * S, 0.54f * S, lx * S - 0.04f * S, 0.88f * S, 4.0f);
            g.drawLine (lx * S + 0.03f * S, 0.54f * S, lx * S + 0.07f * S, 0.88f * S, 4.0f);
        }
    }
    return img;
}

Image paintWurlitzer (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Path body;
    // The body narrows downwards from 0.80 * S to 0.68 * S, so the keyboard is 0.64 * S wide to
    // stay inside the lower corners.
    body.startNewSubPath (0.10f * S, 0.36f * S);
    body.lineTo (0.90f * S, 0.36f * S);
    body.lineTo (0.84f * S, 0.56f * S);
    body.lineTo (0.16f * S, 0.56f * S);
    body.closeSubPath();
    softShadow (g, body.getBounds(), 8.0f);
    glossFill (g, body, Colour (0xffe8dcc4));
    keyboard (g, { 0.18f * S, 0.44f * S, 0.64f * S, 0.08f * S }, 20);
    g.setColour (Colour (0xff6b6e75));
    for (float lx : { 0.22f, 0.76f })
        g.fillRoundedRectangle (lx * S, 0.56f * S, 0.025f * S, 0.32f * S, 3.0f);
    return img;
}

// The keyboard always shows whole octaves from C to B, and octaves must be at least 1 for the key
// width to be defined. More octaves make narrower keys in the same span: 5 give 35 keys of 12 px
// at s = 512.
Image paintSlimKeyboard (int s, Colour body, Colour panel, int octaves)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Rectangle<float> r (0.06f * S, 0.40f * S, 0.88f * S, 0.16f * S);
    softShadow (g, r, 8.0f);
    Path p;
    p.addRoundedRectangle (r, 8.0f);
    glossFill (g, p, body);
    g.setColour (panel);
    g.fillRoundedRectangle (0.08f * S, 0.415f * S, 0.84f * S, 0.035f * S, 3.0f);
    g.setColour (Colour (0xff52e0a0).withAlpha (0.9f));
    g.fillRoundedRectangle (0.44f * S, 0.42f * S, 0.12f * S, 0.02f * S, 2.0f);
    keyboard (g, { 0.09f * S, 0.46f * S, 0.82f * S, 0.08f * S }, octaves * 7);
    return img;
}

Image paintClavinet (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Rectangle<float> r (0.08f * S, 0.34f * S, 0.84f * S, 0.24f * S);
    softShadow (g, r, 6.0f);
    Path p;
    p.addRoundedRectangle (r, 6.0f);
    glossFill (g, p, Colour (0xff2a2a2e));
    g.setColour (Colour (0xffc9c2b2));
    g.fillRect (0.10f * S, 0.36f * S, 0.80f * S, 0.06f * S);
    // Centred on the light strip, which spans 0.36 to 0.42 * S.
    knobRow (g, 0.16f * S, 0.39f * S, 0.03f * S, 4, 0.06f * S, Colour (0xffe0ddd5));
    keyboard (g, { 0.11f * S, 0.44f * S, 0.78f * S, 0.11f * S }, 20);
    g.setColour (Colour (0xff8a8d94));
    for (float lx : { 0.14f, 0.84f })
        g.fillRect (lx * S, 0.58f * S, 0.02f * S, 0.30f * S);
    return img;
}

Image paintHarpsichord (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Path wing;
    wing.startNewSubPath (0.20f * S, 0.58f * S);
    wing.lineTo (0.20f * S, 0.26f * S);
    wing.lineTo (0.36f * S, 0.12f * S);
    wing.cubicTo (0.60f * S, 0.20f * S, 0.76f * S, 0.34f * S, 0.80f * S, 0.58f * S);
    wing.closeSubPath();
    softShadow (g, wing.getBounds(), 10.0f);
    glossFill (g, wing, Colour (0xff5d7d6a));
    g.setColour (Colour (0xffd8b46a));
    // Stroked after glossFill so that the gold line replaces the faint white outline.
    g.strokePath (wing, PathStrokeType (2.5f));
    // Fifteen white keys are two octaves plus the closing C, so the pattern ends without a cut-off
    // black key.
    keyboard (g, { 0.22f * S, 0.58f * S, 0.56f * S, 0.07f * S }, 15);
    g.setColour (Colour (0xff6e4a2c));
    for (float lx : { 0.22f, 0.50f, 0.76f })
        g.fillRoundedRectangle (lx * S, 0.66f * S, 0.025f * S, 0.24f * S, 3.0f);
    return img;
}

Image paintMallets (int s, bool metal)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    const int bars = 14;
    for (int i = 0; i < bars; ++i)
    {
        const float x = 0.10f * S + (float) i * 0.058f * S;
        const float len = (0.46f - 0.018f * (float) i) * S;
        const float y = 0.5f * S - len / 2.0f;
        Path bar;
        bar.addRoundedRectangle (x, y, 0.046f * S, len, 3.0f);
        glossFill (g, bar, metal ? Colour (0xffb8bec8) : Colour (0xffa0623a));
        // Wooden bars each get a resonator, metal ones every second bar. The ellipse is centred
        // under its bar, as 0.012 plus half of 0.022 equals half the bar width.
        if (! metal || i % 2 == 0)
        {
            g.setColour (Colour (0xff2a2a30));
            g.fillEllipse (x + 0.012f * S, 0.5f * S + len / 2.0f + 0.02f * S, 0.022f * S, 0.06f * S);
        }
    }
    g.setColour (Colour (0xff3a3a40));
    // The two rails lean towards each other on the right, following the shrinking bars.
    g.drawLine (0.08f * S, 0.30f * S, 0.92f * S, 0.36f * S, 3.0f);
    g.drawLine (0.08f * S, 0.70f * S, 0.92f * S, 0.64f * S, 3.0f);
    return img;
}

Image paintOrgan (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Rectangle<float> cab (0.12f * S, 0.22f * S, 0.76f * S, 0.66f * S);
    softShadow (g, cab, 8.0f);
    Path p;
    p.addRoundedRectangle (cab, 8.0f);
    glossFill (g, p, Colour (0xff6b3f22));
    // Drawbars.
    const Colour bars[] = { Colour (0xff8a3a2a), Colour (0xff8a3a2a), Colour (0xffeae4d6), Colour (0xffeae4d6),
                            Colour (0xff2a2a2e), Colour (0xffeae4d6), Colour (0xff2a2a2e), Colour (0xff2a2a2e), Colour (0xffeae4d6) };
    // The count has to match the nine entries of bars.
    for (int i = 0; i < 9; ++i)
    {
        const float x = 0.30f * S + (float) i * 0.045f * S;
        // The remainder repeats 0, 1, 2, 3, which gives lengths from 0.06 to 0.12 * S. The longest
        // bar therefore ends at 0.38 * S, just above the upper keyboard at 0.40 * S.
        const float len = (0.06f + 0.02f * (float) ((i * 5) % 4)) * S;
        g.setColour (bars[i]);
        g.fillRoundedRectangle (x, 0.26f * S, 0.028f * S, len, 2.0f);
    }
    keyboard (g, { 0.16f * S, 0.40f * S, 0.68f * S, 0.06f * S }, 21);
    keyboard (g, { 0.16f * S, 0.49f * S, 0.68f * S, 0.06f * S }, 21);
    g.setColour (Colour (0xff4a2a16));
    g.fillRect (0.16f * S, 0.60f * S, 0.68f * S, 0.22f * S);
    return img;
}

Image paintSynth (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    Rectangle<float> r (0.06f * S, 0.30f * S, 0.88f * S, 0.34f * S);
    softShadow (g, r, 10.0f);
    Path p;
    p.addRoundedRectangle (r, 10.0f);
    glossFill (g, p, Colour (0xff26262c));
    g.setColour (Colour (0xffd92b40));
    g.fillRoundedRectangle (0.08f * S, 0.32f * S, 0.84f * S, 0.015f * S, 2.0f);
    // Nine knobs run from 0.14 to 0.82 * S, so the row stays within the body, which ends at 0.94 *
    // S.
    knobRow (g, 0.14f * S, 0.39f * S, 0.04f * S, 9, 0.085f * S, Colour (0xff4a4a52));
    g.setColour (Colour (0xff0f2a1f));
    g.fillRoundedRectangle (0.40f * S, 0.43f * S, 0.2f * S, 0.04f * S, 3.0f);
    keyboard (g, { 0.16f * S, 0.50f * S, 0.74f * S, 0.12f * S }, 18);
    g.setColour (Colour (0xff3a3a42));
    // The two upright strips fill the space left of the keyboard, which starts at 0.16 * S for
    // that reason.
    g.fillRoundedRectangle (0.08f * S, 0.50f * S, 0.03f * S, 0.12f * S, 3.0f);
    g.fillRoundedRectangle (0.12f * S, 0.50f * S, 0.03f * S, 0.12f * S, 3.0f);
    return img;
}

Image paintStrings (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    const float cx = 0.5f * S;
    Path body;
    // The outline goes down the right side and back up the left with the same offsets from cx
    // negated. A change to one side needs the same change on the other to keep the body symmetric.
    body.startNewSubPath (cx, 0.24f * S);
    body.cubicTo (cx + 0.20f * S, 0.22f * S, cx + 0.22f * S, 0.40f * S, cx + 0.12f * S, 0.50f * S);
    body.cubicTo (cx + 0.24f * S, 0.58f * S, cx + 0.24f * S, 0.84f * S, cx, 0.86f * S);
    body.cubicTo (cx - 0.24f * S, 0.84f * S, cx - 0.24f * S, 0.58f * S, cx - 0.12f * S, 0.50f * S);
    body.cubicTo (cx - 0.22f * S, 0.40f * S, cx - 0.20f * S, 0.22f * S, cx, 0.24f * S);
    body.closeSubPath();
    softShadow (g, body.getBounds(), 30.0f);
    glossFill (g, body, Colour (0xffb5622a));
    g.setColour (Colour (0xff1a1a1e));
    g.fillRoundedRectangle (cx - 0.025f * S, 0.06f * S, 0.05f * S, 0.62f * S, 4.0f);
    g.fillEllipse (cx - 0.035f * S, 0.03f * S, 0.07f * S, 0.07f * S);
    // Multiplying the offsets by -1 and 1 mirrors one curve to both sides of the neck. The dark
    // colour set for the neck still applies here.
    for (float side : { -1.0f, 1.0f })
    {
        Path f;
        f.startNewSubPath (cx + side * 0.09f * S, 0.52f * S);
        f.cubicTo (cx + side * 0.06f * S, 0.58f * S, cx + side * 0.12f * S, 0.64f * S, cx + side * 0.09f * S, 0.70f * S);
        g.strokePath (f, PathStrokeType (3.0f));
    }
    g.setColour (Colour (0xffeae4d6).withAlpha (0.8f));
    for (int i = 0; i < 4; ++i)
        g.drawLine (cx - 0.015f * S + (float) i * 0.01f * S, 0.08f * S, cx - 0.018f * S + (float) i * 0.012f * S, 0.78f * S, 1.0f);
    g.setColour (Colour (0xff1a1a1e));
    // Painted after the strings so that it crosses over them.
    g.fillRoundedRectangle (cx - 0.06f * S, 0.74f * S, 0.12f * S, 0.03f * S, 3.0f);
    return img;
}

Image paintBells (int s)
{
    auto img = blank (s, s);
    Graphics g (img);
    const float S = (float) s;
    const float xs[] = { 0.28f, 0.52f, 0.74f };
    const float sizes[] = { 0.30f, 0.36f, 0.24f };
    for (int i = 0; i < 3; ++i)
    {
        // Each bell is as tall as it is wide, and subtracting its size from 0.58 puts all three
        // rims on the same line: the 0.36 bell starts at 0.22 * S, the 0.24 bell at 0.34 * S.
        // Neighbours overlap a little, with the later one in front.
        const float w = sizes[i] * S, cx = xs[i] * S, top = (0.58f - sizes[i]) * S;
        Path bell;
        bell.startNewSubPath (cx - w * 0.18f, top);
        bell.cubicTo (cx - w * 0.3f, top + w * 0.4f, cx - w * 0.3f, top + w * 0.7f, cx - w * 0.5f, top + w);
        bell.lineTo (cx + w * 0.5f, top + w);
        bell.cubicTo (cx + w * 0.3f, top + w * 0.7f, cx + w * 0.3f, top + w * 0.4f, cx + w * 0.18f, top);
        bell.closeSubPath();
        glossFill (g, bell, Colour (0xffd8a73a));
        g.setColour (Colour (0xff6b4a14));
        g.fillEllipse (cx - w * 0.07f, top + w * 0.98f, w * 0.14f, w * 0.14f);
        g.drawLine (cx, top - 0.08f * S, cx, top, 2.0f);
    }
    g.setColour (Colour (0xff4a3a2a));
    g.fillRoundedRectangle (0.10f * S, 0.16f * S, 0.80f * S, 0.025f * S, 3.0f);
    return img;
}

Image paintGraphite (int w, int h)
{
    // RGB has no alpha channel, so this background is opaque, unlike the pictures made with blank.
    auto img = Image (Image::RGB, w, h, true);
    Graphics g (img);
    g.setGradientFill (ColourGradient (Colour (0xff24242a), 0.0f, 0.0f, Colour (0xff111115), (float) w, (float) h, false));
    g.fillAll();
    // The fixed seed makes the streaks repeat exactly for a given size. Each streak draws four
    // numbers in the order x, y, opacity, length, so adding or moving a call changes all that
    // follow.
    Random rng (0x47726170);
    // One streak per 24 pixels keeps the density the same at any size: 480 x 240 gets 4800.
    for (int i = 0; i < w * h / 24; ++i)
    {
        const float x = rng.nextFloat() * (float) w, y = rng.nextFloat() * (float) h;
        g.setColour (Colours::white.withAlpha (rng.nextFloat() * 0.05f));
        g.fillRect (x, y, 1.0f + rng.nextFloat() * 6.0f, 1.0f);
    }
    return img;
}

Image paintBrandSource (int size)
{
    auto img = Image (Image::RGB, size, size, true);
    Graphics g (img);
    const float S = (float) size;
    g.fillAll (Colour (0xff0a0a0d));
    // The mark sits around 30 % of the height, inside the part the header's
    // edge fades leave whole (18 % from each side, 9 % from the top).
    const Point<float> centre (0.5f * S, 0.3f * S);
    // The glow fades to the same colour at zero alpha over 0.26 * S, which is half the height of
    // the ellipse below, so no edge shows.
    g.setGradientFill (ColourGradient (Colour (0xffff5a6e).withAlpha (0.28f), centre,
                                       Colour (0xffff5a6e).withAlpha (0.0f), centre.translated (0.0f, 0.26f * S), true));
    g.fillEllipse (Rectangle<float> (0.56f * S, 0.52f * S).withCentre (centre));
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };
    // l is the height of the tallest bar; the entries in heights are shares of it. The bars reach
    // at most 0.195 * S above and below the centre.
    const float l = 0.39f * S, barWidth = 0.0625f * S, step = 1.9f * barWidth;
    // Five bars span four steps plus one bar width, 0.5375 * S, so the first starts at 0.231 * S
    // and the group is centred. The 4 has to follow the number of heights.
    float x = centre.x - (4.0f * step + barWidth) / 2.0f;
    for (float h : heights)
    {
        const Rectangle<float> bar (x, centre.y - h * l / 2.0f, barWidth, h * l);
        g.setGradientFill (ColourGradient (Colour (0xffff7a8a), bar.getTopLeft(), Colour (0xffd92b40), bar.getBottomLeft(), false));
        g.fillRoundedRectangle (bar, barWidth / 2.0f);
        x += step;
    }
    return img;
}

Image paintPedalTile (int w, int h)
{
    auto img = blank (w, h);
    Graphics g (img);
    const float W = (float) w, H = (float) h;
    Rectangle<float> box (0.08f * W, 0.10f * H, 0.84f * W, 0.80f * H);
    softShadow (g, box, 16.0f);
    Path p;
    p.addRoundedRectangle (box, 16.0f);
    glossFill (g, p, Colour (0xff1c3a5c));
    // The diameter comes from the height and the spacing from the width, so the knobs stay round
    // in any tile and would touch once H reaches 1.25 * W.
    knobRow (g, 0.18f * W, 0.30f * H, 0.07f * H * 1.2f, 7, 0.105f * W, Colour (0xff9aa4b0));
    g.setColour (Colour (0xff0a1420));
    g.fillRoundedRectangle (0.40f * W, 0.46f * H, 0.20f * W, 0.10f * H, 4.0f);
    g.setColour (Colour (0xff66ccff));
    g.fillRoundedRectangle (0.42f * W, 0.48f * H, 0.16f * W, 0.06f * H, 3.0f);
    for (float fx : { 0.22f, 0.50f, 0.78f })
    {
        g.setColour (Colour (0xffb8bec8));
        // Both diameters use H to keep the switches circular, and taking off half of that centres
        // them on fx * W.
        g.fillEllipse (fx * W - 0.04f * H, 0.70f * H, 0.08f * H, 0.08f * H);
    }
    return img;
}

Image paintSoftwarePianoTile (int w, int h)
{
    auto img = blank (w, h);
    Graphics g (img);
    const float W = (float) w, H = (float) h;
    Rectangle<float> screen (0.08f * W, 0.08f * H, 0.84f * W, 0.56f * H);
    softShadow (g, screen, 10.0f);
    g.setGradientFill (ColourGradient (Colour (0xff2a2f3a), screen.getX(), screen.getY(), Colour (0xff12141a), screen.getX(), screen.getBottom(), false));
    // Filled directly instead of through glossFill, so the screen gets its own two colours and no
    // light outline.
    g.fillRoundedRectangle (screen, 10.0f);
    // A small grand seen from above inside the window.
    Path lid;
    lid.startNewSubPath (0.30f * W, 0.52f * H);
    lid.lineTo (0.30f * W, 0.24f * H);
    lid.cubicTo (0.30f * W, 0.14f * H, 0.52f * W, 0.12f * H, 0.62f * W, 0.24f * H);
    lid.cubicTo (0.66f * W, 0.32f * H, 0.70f * W, 0.40f * H, 0.70f * W, 0.52f * H);
    lid.closeSubPath();
    glossFill (g, lid, Colour (0xff1a1a1e));
    // Spans the same width as the screen above it and shows four full octaves.
    keyboard (g, { 0.08f * W, 0.70f * H, 0.84f * W, 0.20f * H }, 28);
    return img;
}
} // namespace TavrelDAWArtwork::detail
