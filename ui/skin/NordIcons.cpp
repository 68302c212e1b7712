// Named vector icons and the two button-content painters built on them.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

#include <cmath>

using namespace juce;
using namespace tavrelskin;

namespace
{
// Traces an arc in 0.05-radian steps, angles clockwise from twelve o'clock.
void addSteppedArc (Path& p, float cx, float cy, float radius, float from, float to)
{
    const float step = 0.05f;
    bool first = true;
    for (float a = from;; a += step)
    {
        // The last step is cut to end exactly on `to`: from 0.75 to 2.39 the steps reach 2.35, and
        // the next, 2.40, becomes 2.39. The loop then ends after that point has been added.
        const float angle = jmin (a, to);
        // Sine goes to x and minus cosine to y because y grows downwards: angle 0 is straight
        // above the centre and a quarter turn is to its right.
        const Point<float> pt (cx + radius * std::sin (angle), cy - radius * std::cos (angle));
        if (first) p.startNewSubPath (pt);
        else p.lineTo (pt);
        first = false;
        if (angle >= to)
            break;
    }
}
} // namespace

// Paints in the colour the caller has already set on g. Outlines gather in one path that is
// stroked once at the end, while dots are filled at once, so a branch that returns early must have
// nothing waiting in the path.
void NordLookAndFeel::drawIcon (Graphics& g, const String& name, Rectangle<float> area, bool filledVariant)
{
    const float x = area.getX(), y = area.getY(), W = area.getWidth(), H = area.getHeight();
    // Both coordinates scale by the width, so shapes keep their proportions in an area that is not
    // square. In an area 20 wide and 10 high, (0.5, 0.5) lands 10 down, on the bottom edge, so
    // callers pass squares.
    auto P = [&] (float a, float b) { return Point<float> (x + a * W, y + b * W); };
    Path p;
    auto line = [&] (float a1, float b1, float a2, float b2)
    {
        p.startNewSubPath (P (a1, b1));
        p.lineTo (P (a2, b2));
    };
    auto poly = [&] (std::initializer_list<Point<float>> pts, bool close)
    {
        bool first = true;
        for (auto pt : pts)
        {
            if (first) p.startNewSubPath (P (pt.x, pt.y));
            else p.lineTo (P (pt.x, pt.y));
            first = false;
        }
        if (close) p.closeSubPath();
    };
    // Centre in fractions of the width, but size in pixels: a dot does not grow with the icon
    // unless the caller multiplies by W, as "navMore" does.
    auto dot = [&] (float a, float b, float size)
    {
        const auto c = P (a, b);
        g.fillEllipse (c.x - size / 2.0f, c.y - size / 2.0f, size, size);
    };

    if (name == "navInstruments" || name == "navStage")
    {
        // The frame is inset in pixels and follows the height too, unlike the bars inside it. The
        // jmax calls keep a tiny area from giving a negative size.
        p.addRoundedRectangle (x + 0.8f, y + 1.5f, jmax (W - 1.6f, 0.0f), jmax (H - 3.0f, 0.0f), 2.0f, 2.0f);
        for (float a : { 0.25f, 0.5f, 0.75f })
            line (a, 0.12f, a, 0.88f);
    }
    else if (name == "navScenes" || name == "navMappings") // lists: the scenes, the mappings
    {
        for (int i = 0; i < 3; ++i)
        {
            // Rows at 0.22, 0.50 and 0.78, evenly spaced about the middle.
            const float b = 0.22f + 0.28f * (float) i;
            dot (0.14f, b, 2.4f);
            line (0.36f, b, 0.92f, b);
        }
    }
    else if (name == "navLive")
    {
        const float ms[] = { 0.16f, 0.28f, 0.40f, 0.28f, 0.16f };
        for (int k = 0; k < 5; ++k)
        {
            // Bars at 0.12, 0.31, 0.50, 0.69 and 0.88. The table holds half-heights, so the middle
            // bar runs from 0.10 to 0.90.
            const float a = 0.12f + 0.19f * (float) k;
            line (a, 0.5f - ms[k], a, 0.5f + ms[k]);
        }
    }
    else if (name == "navMidi")
    {
        p.addEllipse (x + 1.0f, y + 1.0f, jmax (W - 2.0f, 0.0f), jmax (H - 2.0f, 0.0f));
        dot (0.28f, 0.55f, 1.6f);
        dot (0.38f, 0.34f, 1.6f);
        dot (0.62f, 0.34f, 1.6f);
        dot (0.72f, 0.55f, 1.6f);
        line (0.39f, 0.77f, 0.61f, 0.77f);
    }
    else if (name == "navSave")
    {
        poly ({ { 0.18f, 0.51f }, { 0.41f, 0.73f }, { 0.83f, 0.26f } }, false);
    }
    else if (name == "navSaveFailed")
    {
        poly ({ { 0.5f, 0.09f }, { 0.93f, 0.88f }, { 0.07f, 0.88f } }, true);
        line (0.5f, 0.35f, 0.5f, 0.57f);
        dot (0.5f, 0.73f, 1.6f);
    }
    else if (name == "navPad")
    {
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
            {
                // Tiles start at 0.08 and 0.58 and are 0.34 wide, so the last ends at 0.92 and the
                // margin is the same on both sides.
                const auto tl = P (0.08f + 0.5f * (float) j, 0.08f + 0.5f * (float) i);
                p.addRoundedRectangle (tl.x, tl.y, 0.34f * W, 0.34f * W, 2.0f);
            }
    }
    else if (name == "navPlugins")
    {
        line (0.35f, 0.08f, 0.35f, 0.30f);
        line (0.66f, 0.08f, 0.66f, 0.30f);
        p.startNewSubPath (P (0.21f, 0.32f));
        p.lineTo (P (0.79f, 0.32f));
        p.lineTo (P (0.79f, 0.49f));
        // Two curves with their control points at the lower corners meet at (0.5, 0.76), the point
        // where the line below the body starts.
        p.quadraticTo (P (0.79f, 0.76f), P (0.5f, 0.76f));
        p.quadraticTo (P (0.21f, 0.76f), P (0.21f, 0.49f));
        p.closeSubPath();
        line (0.5f, 0.76f, 0.5f, 0.94f);
    }
    else if (name == "navLiveCam")
    {
        // The only icon that reads filledVariant; the others look the same either way. In a 17
        // pixel icon the inset of 4 leaves a disc 9 across.
        if (filledVariant)
        {
            g.fillEllipse (x + 4.0f, y + 4.0f, jmax (W - 8.0f, 0.0f), jmax (H - 8.0f, 0.0f));
            return;
        }
        const auto tl = P (0.06f, 0.25f);
        p.addRoundedRectangle (tl.x, tl.y, 0.6f * W, 0.5f * W, 2.0f);
        poly ({ { 0.67f, 0.39f }, { 0.93f, 0.26f }, { 0.93f, 0.74f }, { 0.67f, 0.61f } }, false);
    }
    else if (name == "navLibraries")
    {
        const auto tl = P (0.08f, 0.15f);
        p.addRoundedRectangle (tl.x, tl.y, 0.55f * W, 0.72f * W, 1.5f);
        line (0.29f, 0.17f, 0.29f, 0.86f);
        line (0.78f, 0.15f, 0.95f, 0.84f);
    }
    else if (name == "navClear")
    {
        line (0.14f, 0.24f, 0.86f, 0.24f);
        poly ({ { 0.38f, 0.24f }, { 0.38f, 0.12f }, { 0.62f, 0.12f }, { 0.62f, 0.24f } }, false);
        poly ({ { 0.24f, 0.24f }, { 0.29f, 0.88f }, { 0.71f, 0.88f }, { 0.76f, 0.24f } }, false);
        line (0.42f, 0.42f, 0.42f, 0.70f);
        line (0.58f, 0.42f, 0.58f, 0.70f);
    }
    else if (name == "headerNav" || name == "navAudio")
    {
        for (int i = 0; i < 3; ++i)
        {
            const float a = 0.18f + 0.32f * (float) i;
            // The middle slider has its knob lower. Its line stops 0.10 either side of the knob
            // centre and the knob reaches 0.09, so the line does not run through the box: for
            // 0.63, line to 0.53, box from 0.54 to 0.72, line again from 0.73.
            const float k = i == 1 ? 0.63f : 0.35f;
            line (a, 0.12f, a, k - 0.10f);
            line (a, k + 0.10f, a, 0.88f);
            const auto tl = P (a - 0.11f, k - 0.09f);
            p.addRoundedRectangle (tl.x, tl.y, 0.22f * W, 0.18f * W, 1.0f);
        }
    }
    else if (name == "navSpeaker")
    {
        poly ({ { 0.17f, 0.40f }, { 0.17f, 0.60f }, { 0.31f, 0.60f }, { 0.5f, 0.77f }, { 0.5f, 0.23f }, { 0.31f, 0.40f } }, true);
        const auto c = P (0.54f, 0.5f);
        // Both arcs are centred on about 1.57, a quarter turn, so they bulge to the right.
        addSteppedArc (p, c.x, c.y, 0.167f * W, 0.72f, 2.42f);
        addSteppedArc (p, c.x, c.y, 0.3125f * W, 0.75f, 2.39f);
    }
    else if (name == "undo" || name == "redo")
    {
        const bool redo = name == "redo";
        // One set of points serves both icons: redo mirrors x, so the arrow tip at 0.17 moves to
        // 0.83.
        auto m = [redo] (float a) { return redo ? 1.0f - a : a; };
        poly ({ { m (0.33f), 0.17f }, { m (0.17f), 0.33f }, { m (0.33f), 0.5f } }, false);
        p.startNewSubPath (P (m (0.17f), 0.33f));
        p.lineTo (P (m (0.58f), 0.33f));
        p.quadraticTo (P (m (0.83f), 0.33f), P (m (0.83f), 0.58f));
        p.quadraticTo (P (m (0.83f), 0.83f), P (m (0.58f), 0.83f));
        p.lineTo (P (m (0.46f), 0.83f));
    }
    else if (name == "notes")
    {
        poly ({ { 0.38f, 0.75f }, { 0.38f, 0.25f }, { 0.79f, 0.17f }, { 0.79f, 0.67f } }, false);
        // Each note head is 0.21 wide, so its right edge falls on a stem: 0.17 + 0.21 = 0.38 and
        // 0.58 + 0.21 = 0.79.
        for (auto tl : { P (0.17f, 0.65f), P (0.58f, 0.57f) })
            p.addEllipse (tl.x, tl.y, 0.21f * W, 0.21f * W);
    }
    else if (name == "navRelease")
    {
        p.startNewSubPath (P (0.36f, 0.76f));
        p.lineTo (P (0.36f, 0.16f));
        p.quadraticTo (P (0.42f, 0.30f), P (0.58f, 0.36f));
        const auto tl = P (0.14f, 0.66f);
        p.addEllipse (tl.x, tl.y, 0.24f * W, 0.20f * W);
        line (0.80f, 0.86f, 0.80f, 0.36f);
        poly ({ { 0.68f, 0.48f }, { 0.80f, 0.36f }, { 0.92f, 0.48f } }, false);
    }
    else if (name == "navMore")
    {
        for (float a : { 0.22f, 0.50f, 0.78f })
            dot (a, 0.5f, 0.16f * W);
        return;
    }
    else if (name == "lock")
    {
        const auto tl = P (0.2f, 0.45f);
        p.addRoundedRectangle (tl.x, tl.y, 0.6f * W, 0.43f * W, 2.0f);
        p.startNewSubPath (P (0.33f, 0.45f));
        p.lineTo (P (0.33f, 0.32f));
        p.quadraticTo (P (0.33f, 0.12f), P (0.5f, 0.12f));
        p.quadraticTo (P (0.67f, 0.12f), P (0.67f, 0.32f));
        p.lineTo (P (0.67f, 0.45f));
    }
    else if (name == "power")
    {
        line (0.5f, 0.12f, 0.5f, 0.46f);
        const auto c = P (0.5f, 0.55f);
        // Starting 0.7 after the top and ending 0.7 before it leaves a gap of 1.4 radians, through
        // which the upright line passes.
        addSteppedArc (p, c.x, c.y, 0.31f * W, 0.7f, MathConstants<float>::twoPi - 0.7f);
    }
    else
    {
        // An unknown or empty name draws nothing and reports nothing, so a mistyped name shows as
        // a blank space.
        return;
    }

    // The line width is fixed in pixels, whatever the size of the icon.
    if (! p.isEmpty())
        g.strokePath (p, roundStroke (1.35f));
}

// The button's component ID doubles as the icon name, so renaming an ID also takes away its icon.
// The label is still drawn, beside an empty icon space.
void NordLookAndFeel::drawNavButtonContent (Graphics& g, TextButton& button, bool highlighted, bool active)
{
    const auto b = button.getLocalBounds().toFloat();
    const float L = b.getX() + 10.0f, T = b.getY() + 3.0f;
    const float CW = jmax (b.getWidth() - 20.0f, 0.0f), CH = jmax (b.getHeight() - 6.0f, 0.0f);
    if (CW <= 0.0f || CH <= 0.0f)
        return;

    const auto id = button.getComponentID();
    const bool save = id == "navSave";
    const float iconSize = save ? 15.0f : 17.0f;
    const float gap = save ? 5.0f : 8.0f;
    String label = button.getButtonText();
    // The argument is a set of characters, not a prefix: any run of them at the start goes, in
    // whatever order. It must happen before the label is measured, or the group would be centred
    // for a longer text.
    if (save)
        label = label.trimCharactersAtStart (String (CharPointer_UTF8 ("\xe2\x9c\x93\xe2\x9a\xa0 ")));
    // Failure is read from the button's text, so whoever changes that wording must keep this word
    // or the warning icon no longer appears.
    const bool failed = save && label.containsIgnoreCase ("falhou");
    const bool recording = boolProperty (button, "recording");

    const auto font = button.getLookAndFeel().getTextButtonFont (button, button.getHeight());
    const float labelWidth = measureTextWidth (font, label);
    const bool iconOnly = isNavIconOnly (button);
    // Icon, gap and label are centred as one group, capped at the content width so that it cannot
    // start left of the content. With 100 available and 17 + 8 + 120 wanted, the group is 100 and
    // the icon starts at the left edge.
    const float group = iconOnly ? iconSize : jmin (iconSize + gap + labelWidth, CW);
    // The cast applies to CW before the division, so half the width is a whole number: 101 gives
    // 50.
    const float iconLeft = L + (float) ((int) CW / 2) - group / 2.0f;
    const float iconTop = T + (float) ((int) CH / 2) - iconSize / 2.0f;
    const float opacity = button.isEnabled() ? 1.0f : 0.4f;
    const Colour offText = button.findColour (TextButton::textColourOffId);

    // The first match wins: recording outranks the rest, and the save button keeps its own text
    // colour even when active.
    Colour iconColour = recording ? argb (0xffff5a6e)
                      : save      ? offText
                      : active    ? argb (0xffffbec8)
                                  : argb (0xffa3a1ad);
    g.setColour (iconColour.withMultipliedAlpha (opacity));
    // The recording flag is passed as filledVariant, which turns the camera into a disc.
    drawIcon (g, failed ? String ("navSaveFailed") : id, { iconLeft, iconTop, iconSize, iconSize }, recording);

    if (! iconOnly)
    {
        const Colour labelColour = failed               ? offText
                                 : save                 ? argb (0xffa3a1ad)
                                 : active || highlighted ? argb (0xfff6f2ef)
                                                         : argb (0xffb7bdc7);
        g.setColour (labelColour.withMultipliedAlpha (opacity));
        g.setFont (font);
        const float X = (float) roundToInt (iconLeft + iconSize + gap);
        // One line that may be squeezed to 84% of its width before it is shortened with an
        // ellipsis. The box ends at the content's right edge, so a capped group cannot spill out.
        g.drawFittedText (label, roundRect (rectF (X, T, jmax (0.0f, L + CW - X), CH)),
                          Justification::centredLeft, 1, 0.84f);
    }
}

// Returns false with nothing painted when the button carries neither property, which leaves the
// text to the caller. If both are set, plain text wins and the icon is not drawn.
bool NordLookAndFeel::drawPlainOrIconButtonText (Graphics& g, Button& button)
{
    const bool plain = boolProperty (button, "tavrelPlainText");
    const String icon = button.getProperties()[Identifier ("tavrelBtnIcon")].toString();
    if (! plain && icon.isEmpty())
        return false;

    const bool on = button.getToggleState();
    const Colour colour = button.findColour (on ? TextButton::textColourOnId : TextButton::textColourOffId)
                              .withMultipliedAlpha (button.isEnabled() ? 1.0f : 0.42f);
    g.setColour (colour);
    const auto b = button.getLocalBounds().toFloat();
    const String text = button.getButtonText();

    if (plain)
    {
        g.setFont (skinFont (14.0f, on));
        g.drawFittedText (text, roundRect (rectF (b.getX() + 6.0f, b.getY() + 1.0f, b.getWidth() - 12.0f, b.getHeight() - 2.0f)),
                          Justification::centred, 1, 0.8f);
        return true;
    }

    // The font follows the height within limits: 35 pixels gives 14, while 50 would give 20 and is
    // held at 15.
    const auto font = skinFont (jlimit (12.0f, 15.0f, 0.4f * b.getHeight()), true);
    g.setFont (font);
    const float CW = jmax (b.getWidth() - 16.0f, 0.0f), CH = jmax (b.getHeight() - 4.0f, 0.0f);
    const float iconSize = jmin (CH - 6.0f, NordLookAndFeel::textIconSize);
    // Without text both the gap and the text width are zero, so the icon alone is centred.
    const float gap = text.isNotEmpty() ? 8.0f : 0.0f;
    const float tw = text.isNotEmpty() ? measureTextWidth (font, text) : 0.0f;
    // Centres the group within the 8 pixel side margins. For a content width of 100, an icon of 14
    // and a text of 40, the group is 62: the icon starts 19 into the content and the text at 41.
    const float iconLeft = b.getX() + 8.0f + CW / 2.0f - jmin (gap + iconSize + tw, CW) / 2.0f;
    const float iconTop = b.getY() + 2.0f + CH / 2.0f - iconSize / 2.0f;
    drawIcon (g, icon, { iconLeft, iconTop, iconSize, iconSize }, false);
    if (text.isNotEmpty())
    {
        const float tx = iconLeft + iconSize + gap;
        // The text gets what is left up to the right margin, and at least 1 pixel when the icon
        // has used it all.
        g.drawFittedText (text, roundToInt (tx), roundToInt (b.getY() + 2.0f),
                          roundToInt (jmax (1.0f, b.getX() + 8.0f + CW - tx)), roundToInt (CH),
                          Justification::centredLeft, 1, 0.8f);
    }
    return true;
}
