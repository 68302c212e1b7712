// The live-stage skin: big touch-friendly buttons and scaled faders chosen by
// the component property tavrelSkin.
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

#include <cmath>

using namespace juce;
using namespace tavrelskin;

namespace TavrelLiveSkin
{
// A component without the property gives an empty string, which the button, combo box and slider
// methods take as a request for the NordLookAndFeel drawing.
String styleOf (const Component& c) { return c.getProperties()[Identifier ("tavrelSkin")].toString(); }

float scaleOf (const Component& c)
{
    const auto& v = c.getProperties()[Identifier ("tavrelU")];
    const float u = v.isVoid() ? 1.0f : static_cast<float> (v);
    return jlimit (0.3f, 2.0f, u);
}

// Three sources are tried in order. The override wins by being present, even when it holds false,
// so a rail button with its toggle on and an override of false is drawn inactive. Next the toggle
// state is used if the component opts in, and last the plain tavrelActive flag.
bool isRailActive (const Button& b)
{
    const auto& props = b.getProperties();
    if (const auto* o = props.getVarPointer (Identifier ("tavrelActiveOverride")))
        return static_cast<bool> (*o);
    if (boolProperty (b, "tavrelActiveFromToggle"))
        return b.getToggleState();
    return boolProperty (b, "tavrelActive");
}

LookAndFeel& getSharedLookAndFeel()
{
    // setLookAndFeel does not take ownership, so the object has to outlive the components that use
    // it; a static shared by all of them does that.
    static LookAndFeel shared;
    return shared;
}

namespace
{
// A stroke is centred on its path, so a 1 pixel line needs a half pixel inset to stay inside the
// bounds. A 100 by 40 box becomes 99 by 39, starting at 0.5.
Rectangle<float> outlineBox (Rectangle<float> b)
{
    return rectF (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f);
}

// Extra kerning is a fraction of the font height added per character. Five letters at height 36
// and factor 0.14 add 25.2 to the measured width. The icon-and-text groups use the total to centre
// themselves.
float kernedWidth (const Font& f, const String& text)
{
    return measureTextWidth (f, text) + (float) text.length() * f.getExtraKerningFactor() * f.getHeight();
}

// The box is rounded to whole pixels and no ellipsis is added, so this suits short captions;
// longer ones go through fitOneLine.
void plainText (Graphics& g, const String& text, Rectangle<float> r, Justification j)
{
    g.drawText (text, roundRect (r), j, false);
}

void drawPlusMinus (Graphics& g, Rectangle<float> b, bool plus)
{
    // Half the length of a stroke: 18% of the shorter side, held between 4 and 8. A side of 40
    // gives 7.2, and a side of 60 is capped at 8.
    const float c = jlimit (4.0f, 8.0f, 0.18f * jmin (b.getWidth(), b.getHeight()));
    const float cx = b.getCentreX(), cy = b.getCentreY();
    g.drawLine (cx - c, cy, cx + c, cy, 2.0f);
    if (plus)
        g.drawLine (cx, cy - c, cx, cy + c, 2.0f);
}
} // namespace

// The style string picks one branch, and a style with no branch here draws no background at all.
// The colour argument reaches only the base class, so changing a button's colour does not alter a
// styled face.
void LookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& colour, bool over, bool down)
{
    const auto style = styleOf (button);
    if (style.isEmpty())
    {
        NordLookAndFeel::drawButtonBackground (g, button, colour, over, down);
        return;
    }
    const auto b = button.getLocalBounds().toFloat();
    const float u = scaleOf (button);
    const float alpha = button.isEnabled() ? 1.0f : 0.4f;
    // Rail buttons can be lit without being toggled, so they have their own rule. drawButtonText
    // repeats this choice, and the two must agree or the face and the text would show different
    // states.
    const bool active = style == "rail" ? isRailActive (button) : button.getToggleState();
    const float r14 = jmax (14.0f * u, 6.0f);

    if (style == "switch")
    {
        const float h = b.getHeight();
        g.setColour ((active ? argb (0xffd92b40) : argb (0xff2c2c36)).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (b, 0.5f * h);
        // The knob margin is an eighth of the height, which leaves a knob of three quarters. At 80
        // by 40 the margin is 5 and the knob 30, so it sits at x 5 when off and x 45 when on.
        const float t = 0.125f * h, d = h - 2.0f * t;
        g.setColour ((active ? Colours::white : argb (0xffb9b7c2)).withMultipliedAlpha (alpha));
        g.fillEllipse (active ? b.getRight() - t - d : b.getX() + t, b.getY() + t, d, d);
    }
    else if (style == "mute" || style == "solo")
    {
        // The pressed shade appears only while the button is off; a lit button keeps its amber or
        // blue face under the finger.
        const Colour face = active ? (style == "mute" ? argb (0xfff4b73b) : argb (0xff4fa8ff))
                                   : (down ? argb (0xff2d2d38) : argb (0xff23232c));
        g.setColour (face);
        g.fillRoundedRectangle (b, r14);
        if (! active)
        {
            g.setColour (argb (0xff2b2b36).withAlpha (0.8f));
            g.drawRoundedRectangle (outlineBox (b), r14, 1.0f);
        }
    }
    else if (style == "edit")
    {
        const float c = jmax (16.0f * u, 8.0f);
        g.setColour ((down ? argb (0xff23232c) : argb (0xff1c1c24)).withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (b, c);
        g.setColour (argb (0xff2b2b36).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (outlineBox (b), c, 1.0f);
    }
    else if (style == "panic" || style == "primary")
    {
        const bool panic = style == "panic";
        Colour top = panic ? argb (0xffe8384f) : argb (0xffe03048);
        Colour bottom = panic ? argb (0xffb01b2e) : argb (0xffb82035);
        // Both ends of the gradient are darkened by the same amount, so a press keeps the shading
        // and only lowers its brightness.
        if (down)
        {
            top = top.darker (0.15f);
            bottom = bottom.darker (0.15f);
        }
        const float c = jmax ((panic ? 18.0f : 16.0f) * u, 8.0f);
        // Both gradient points share the same x, which makes the blend purely vertical.
        g.setGradientFill (ColourGradient (top.withMultipliedAlpha (alpha), b.getX(), b.getY(),
                                           bottom.withMultipliedAlpha (alpha), b.getX(), b.getBottom(), false));
        g.fillRoundedRectangle (b, c);
        g.setColour (argb (0xffff7a8a).withAlpha (panic ? 0.95f : 0.55f).withMultipliedAlpha (alpha));
        // The inset of 0.75 is half the thicker 1.5 outline, so that stroke just fits inside the
        // bounds, and the 1.0 stroke fits as well.
        g.drawRoundedRectangle (rectF (b.getX() + 0.75f, b.getY() + 0.75f, b.getWidth() - 1.5f, b.getHeight() - 1.5f),
                                c, panic ? 1.5f : 1.0f);
    }
    else if (style == "arrow" || style == "chip" || style == "pill")
    {
        // A pill turns red only if clicking toggles it. One used as a plain push button stays
        // neutral even when its toggle state is on. drawButtonText makes the same test for the
        // text colour.
        const bool activePill = style == "pill" && active && button.getClickingTogglesState();
        const Colour face = activePill ? argb (0xff2a1219) : down ? argb (0xff23232c) : argb (0xff14141a);
        g.setColour (face.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (b, r14);
        g.setColour ((activePill ? argb (0xff5a2430) : argb (0xff2b2b36)).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (outlineBox (b), r14, 1.0f);
    }
    else if (style == "safetyPanic")
    {
        // Pressed is tested before hovered because JUCE reports a pressed button as hovered too;
        // in the other order the pressed face would never show.
        const Colour face = down ? argb (0xffd92b40) : over ? argb (0xff2a1219).brighter (0.2f) : argb (0xff2a1219);
        g.setColour (face.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (b, r14);
        g.setColour (argb (0xffff5a6e).withAlpha (0.6f).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (outlineBox (b), r14, 1.0f);
    }
    else if (style == "safetyAction")
    {
        const Colour face = down ? argb (0xff23232c) : over ? argb (0xff1c1c24) : argb (0xff14141a);
        g.setColour (face.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (b, r14);
        g.setColour (argb (0xff2b2b36).withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (outlineBox (b), r14, 1.0f);
    }
    else if (style == "rail")
    {
        // The tile is inset from the button, and the accent bar is drawn in the margin this leaves
        // at the left edge. At scale 1 the tile starts at 8 and the bar covers 0 to 3.
        const float dx = jmax (8.0f * u, 3.0f), dy = jmax (2.0f * u, 1.0f);
        const auto R = rectF (b.getX() + dx, b.getY() + dy, b.getWidth() - 2.0f * dx, b.getHeight() - 2.0f * dy);
        if (active)
        {
            g.setColour (argb (0xff2a1219));
            g.fillRoundedRectangle (R, r14);
            g.setColour (argb (0xffff5a6e));
            // The bar spans 64% of the tile with 18% free above and below. A button 104 high at
            // scale 1 has a tile of 100, so the bar starts at 20 and is 64 long.
            g.fillRoundedRectangle (b.getX(), R.getY() + 0.18f * R.getHeight(), jmax (3.0f * u, 2.0f), 0.64f * R.getHeight(), 1.5f);
        }
        else if (down || over)
        {
            // Hover and press are only faint white veils, and an idle inactive button draws
            // nothing, so whatever lies behind it shows through.
            g.setColour (Colours::white.withAlpha (down ? 0.07f : 0.04f));
            g.fillRoundedRectangle (R, r14);
        }
    }
}

// JUCE calls this after drawButtonBackground, so it paints on the face that method left. Besides
// captions, it draws the icons, arrows and plus or minus signs of the styles that have them.
void LookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool over, bool down)
{
    const auto style = styleOf (button);
    if (style.isEmpty())
    {
        NordLookAndFeel::drawButtonText (g, button, over, down);
        return;
    }
    const auto b = button.getLocalBounds().toFloat();
    const float x = b.getX(), y = b.getY(), w = b.getWidth(), h = b.getHeight();
    const float u = scaleOf (button);
    const float alpha = button.isEnabled() ? 1.0f : 0.4f;
    const bool active = style == "rail" ? isRailActive (button) : button.getToggleState();
    const String text = button.getButtonText();

    if (style == "switch")
    {
        // For a switch whose caption is shown elsewhere: only the track and knob remain.
        if (boolProperty (button, "tavrelNoLabel"))
            return;
        g.setFont (font (Face::bold, jmax (16.0f * u, 10.0f), 0.02f));
        g.setColour ((active ? Colours::white : argb (0xffa3a1ad)).withMultipliedAlpha (alpha));
        // The word sits on the side the knob has left free: on the left when on, on the right when
        // off. The button's own text is ignored for this style.
        plainText (g, active ? "ON" : "OFF", rectF (x + 0.27f * h, y, w - 0.54f * h, h),
                   active ? Justification::centredLeft : Justification::centredRight);
    }
    else if (style == "mute" || style == "solo")
    {
        g.setFont (font (Face::bold, jmax (21.0f * u, 13.0f), 0.0f));
        g.setColour (active ? argb (0xff0a0a0d) : argb (0xfff5f3f4));
        plainText (g, text, b, Justification::centred);
    }
    else if (style == "panic")
    {
        const float S = jmax (34.0f * u, 16.0f), G = jmax (10.0f * u, 5.0f);
        const auto f = font (Face::condensedExtraBold, jmax (36.0f * u, 15.0f), 0.14f);
        const float group = S + G + kernedWidth (f, text);
        // Icon, gap and text are centred as one group. With a width of 300 and a group of 200 it
        // starts at 50. If the group is too wide, the limit of w - 4 pins the start 2 pixels
        // inside the left edge, so the icon stays visible and the text loses room.
        const float X0 = x + w / 2.0f - jmin (group, w - 4.0f) / 2.0f;
        g.setColour (Colours::white.withMultipliedAlpha (alpha));
        drawIcon (g, "navSaveFailed", { X0, y + h / 2.0f - S / 2.0f, S, S }, false);
        g.setFont (f);
        plainText (g, text, { X0 + S + G, y, x + w - (X0 + S + G), h }, Justification::centredLeft);
    }
    else if (style == "edit")
    {
        const float S = jmax (24.0f * u, 14.0f), G = jmax (10.0f * u, 5.0f);
        const auto f = font (Face::bold, jmax (21.0f * u, 12.5f), 0.0f);
        const float group = S + G + kernedWidth (f, text);
        const float X0 = x + w / 2.0f - jmin (group, w - 6.0f) / 2.0f;
        const float Y0 = y + h / 2.0f - S / 2.0f;
        g.setColour (Colours::white.withMultipliedAlpha (alpha));
        // The icon is chosen from the visible caption, so rewording or translating the button text
        // also changes the icon.
        if (text.containsIgnoreCase ("palco"))
            drawIcon (g, "navPad", { X0, Y0, S, S }, false);
        else
        {
            // Without that word a pencil is drawn by hand: a thick shaft, a triangular tip at the
            // lower left and a thin stroke across the upper end. All points are fractions of S, so
            // it scales with the icon box; only the line weight has a minimum.
            const float t = jmax (0.09f * S, 1.2f);
            g.drawLine (X0 + 0.2f * S, Y0 + 0.8f * S, X0 + 0.74f * S, Y0 + 0.26f * S, 2.2f * t);
            Path tip;
            tip.addTriangle (X0 + 0.12f * S, Y0 + 0.9f * S, X0 + 0.2f * S, Y0 + 0.66f * S, X0 + 0.34f * S, Y0 + 0.8f * S);
            g.fillPath (tip);
            g.drawLine (X0 + 0.6f * S, Y0 + 0.2f * S, X0 + 0.8f * S, Y0 + 0.4f * S, t);
        }
        g.setFont (f);
        // The width is kept at 1 or more, since a narrow button can leave no room after the icon
        // and the rectangle must not turn negative.
        plainText (g, text, rectF (X0 + S + G, y, jmax (1.0f, x + w - (X0 + S + G)), h), Justification::centredLeft);
    }
    else if (style == "primary")
    {
        g.setFont (font (Face::bold, jmax (19.0f * u, 11.5f), 0.08f));
        g.setColour (Colours::white.withMultipliedAlpha (alpha));
        const float p = jmax (10.0f * u, 4.0f);
        fitOneLine (g, text, rectF (x + p, y, w - 2.0f * p, h), Justification::centred, 0.7f);
    }
    else if (style == "pill")
    {
        const bool activePill = active && button.getClickingTogglesState();
        g.setColour ((activePill ? argb (0xffff8a98) : argb (0xfff5f3f4)).withMultipliedAlpha (alpha));
        // Only the exact one-character captions become drawn strokes, which are centred by
        // geometry rather than by font metrics. Any other caption is set as text.
        if (text == "+" || text == "-")
            drawPlusMinus (g, b, text == "+");
        else
        {
            g.setFont (font (Face::bold, jmax (18.0f * u, 11.0f), 0.04f));
            const float p = jmax (8.0f * u, 3.0f);
            fitOneLine (g, text, rectF (x + p, y, w - 2.0f * p, h), Justification::centred, 0.7f);
        }
    }
    else if (style == "arrow")
    {
        g.setColour (argb (0xfff5f3f4).withMultipliedAlpha (alpha));
        // A missing direction counts as 1.
        const auto& dv = button.getProperties()[Identifier ("tavrelDir")];
        const int dir = dv.isVoid() ? 1 : static_cast<int> (dv);
        // The arrow takes 26% of the shorter side, so a 50 by 80 button gets a 13 by 13 box around
        // its centre.
        const float side = 0.26f * jmin (w, h);
        drawChevron (g, Rectangle<float> (side, side).withCentre (b.getCentre()), (float) dir, jmax (3.0f * u, 1.8f));
    }
    else if (style == "chip")
    {
        // The string is a set of characters, not a prefix: any leading run of them, blanks
        // included, is removed in whatever order they come. The chip draws its own icon, so a
        // leading symbol in the caption would show twice.
        const String label = text.trimCharactersAtStart (String (CharPointer_UTF8 ("\xe2\x9c\x93\xe2\x9a\xa0 ")));
        // The caption alone decides between failure and success, so the word must stay in the
        // failure text.
        const bool failed = label.containsIgnoreCase ("falhou");
        const float S = jmax (24.0f * u, 14.0f), G = jmax (10.0f * u, 5.0f);
        const auto f = font (Face::semiBold, jmax (20.0f * u, 12.0f), 0.0f);
        const float group = S + G + kernedWidth (f, label);
        const float X0 = x + w / 2.0f - jmin (group, w - 8.0f) / 2.0f;
        // The failure colour is taken from the button, so the caller can set it through
        // textColourOffId; the success green is fixed.
        g.setColour ((failed ? button.findColour (TextButton::textColourOffId) : argb (0xff3ddc84)).withMultipliedAlpha (alpha));
        drawIcon (g, failed ? "navSaveFailed" : "navSave", { X0, y + h / 2.0f - S / 2.0f, S, S }, false);
        g.setColour (argb (0xfff5f3f4).withMultipliedAlpha (alpha));
        g.setFont (f);
        fitOneLine (g, label, rectF (X0 + S + G, y, jmax (1.0f, x + w - (X0 + S + G)), h), Justification::centredLeft, 0.8f);
    }
    else if (style == "rail")
    {
        const float dx = jmax (4.0f * u, 1.0f), gap = jmax (6.0f * u, 2.0f);
        const float S = jmax (28.0f * u, 18.0f), F = jmax (13.0f * u, 9.0f);
        // Clamped so that a button smaller than its own margins gives an empty box instead of a
        // negative one.
        const float CW = jmax (w - 2.0f * dx, 0.0f), CH = jmax (h - 2.0f * gap, 0.0f);
        const float iconX = x + dx + CW / 2.0f - S / 2.0f;
        const float Y0 = y + gap + CH / 2.0f - (gap + S + 1.25f * F) / 2.0f;
        g.setColour ((active ? argb (0xffff8a98) : argb (0xffa3a1ad)).withMultipliedAlpha (alpha));
        auto icon = button.getProperties()[Identifier ("tavrelIcon")].toString();
        // A rail button without an icon property uses its component ID as the icon name, so
        // renaming the ID can change the picture.
        if (icon.isEmpty())
            icon = button.getComponentID();
        drawIcon (g, icon, { iconX, Y0, S, S }, false);
        g.setColour ((active ? Colours::white : argb (0xffa3a1ad)).withMultipliedAlpha (alpha));
        g.setFont (font (Face::semiBold, F, 0.0f));
        fitOneLine (g, text, { x + dx, Y0 + S + dx, CW, 1.4f * F }, Justification::centred, 0.7f);
    }
    else if (style == "safetyPanic" || style == "safetyAction")
    {
        const bool panic = style == "safetyPanic";
        g.setColour ((down ? Colours::white : panic ? argb (0xffff5a6e) : argb (0xffa3a1ad)).withMultipliedAlpha (alpha));
        const String icon = panic ? "navSaveFailed" : "navRelease";
        // The icon-over-text layout has to be requested and needs a height of 40. That leaves at
        // least 32 for the content once 8 is taken off below; lower buttons use the side-by-side
        // layout.
        if (boolProperty (button, "tavrelStack") && h >= 40.0f)
        {
            const float E = jmax (13.0f * u, 9.0f), V = jmax (5.0f * u, 2.0f), W0 = jmax (28.0f * u, 18.0f);
            // One factor shrinks icon, gap and text together and never enlarges them. At scale 1
            // the content needs 5 + 28 + 16.25 = 49.25. A height of 40 offers 32, so the factor is
            // about 0.65 and the icon is about 18.2 high; from 57.25 upwards it is drawn at full
            // size.
            const float k = jmin ((h - 8.0f) / (V + W0 + 1.25f * E), 1.0f);
            const float S = k * W0, fs = k * E, gap = k * V, lh = 1.25f * k * E;
            const float top = y + h / 2.0f - (gap + S + lh) / 2.0f;
            drawIcon (g, icon, { x + w / 2.0f - S / 2.0f, top, S, S }, false);
            g.setFont (panic ? font (Face::bold, fs, 0.12f) : font (Face::semiBold, fs, 0.0f));
            fitOneLine (g, text, { x + 3.0f, top + S + gap, w - 6.0f, lh }, Justification::centred, 0.75f);
            return;
        }
        const auto f = panic ? font (Face::bold, jmax (19.0f * u, 11.0f), 0.14f)
                             : font (Face::semiBold, jmax (17.0f * u, 11.0f), 0.02f);
        const float S = jmax (24.0f * u, 14.0f), G = jmax (9.0f * u, 4.0f);
        const float group = G + S + kernedWidth (f, text);
        g.setFont (f);
        // The icon is dropped before the text is squeezed: a group of 100 needs a width of 112,
        // and below that the caption gets the whole button less 3 pixels a side.
        if (w >= group + 12.0f)
        {
            const float X0 = x + w / 2.0f - group / 2.0f;
            drawIcon (g, icon, { X0, y + h / 2.0f - S / 2.0f, S, S }, false);
            fitOneLine (g, text, rectF (X0 + S + G, y, jmax (1.0f, x + w - (X0 + S + G)), h), Justification::centredLeft, 0.7f);
        }
        else
            fitOneLine (g, text, rectF (x + 3.0f, y, w - 6.0f, h), Justification::centred, 0.7f);
    }
}

void LookAndFeel::drawComboBox (Graphics& g, int width, int height, bool down, int bx, int by, int bw, int bh, ComboBox& box)
{
    // Any style at all, not one particular name, makes the box paint nothing. It remains a live
    // component, so its face has to come from whatever is drawn around it.
    if (styleOf (box).isNotEmpty())
        return;
    NordLookAndFeel::drawComboBox (g, width, height, down, bx, by, bw, bh, box);
}

void LookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    if (styleOf (box).isNotEmpty())
    {
        // The goes-with step to the empty drawComboBox: the text belongs to a child label that
        // paints itself, so it would still appear if the label kept its size.
        label.setBounds (0, 0, 0, 0);
        return;
    }
    NordLookAndFeel::positionComboBoxText (box, label);
}

void LookAndFeel::drawLabel (Graphics& g, Label& label)
{
    // Only this one style suppresses a label; labels with any other style are drawn normally.
    if (styleOf (label) == "hidden")
        return;
    NordLookAndFeel::drawLabel (g, label);
}

void LookAndFeel::drawLinearSlider (Graphics& g, int xi, int yi, int width, int height, float pos,
                                    float minPos, float maxPos, Slider::SliderStyle style, Slider& slider)
{
    const auto skin = styleOf (slider);
    // Both conditions must hold. A fader style on a slider of another orientation or kind falls
    // back to the base drawing, because everything below assumes vertical travel.
    if ((skin != "channelFader" && skin != "masterFader") || style != Slider::LinearVertical)
    {
        NordLookAndFeel::drawLinearSlider (g, xi, yi, width, height, pos, minPos, maxPos, style, slider);
        return;
    }
    const float x = (float) xi, W = (float) width;
    const float u = scaleOf (slider);
    const bool master = skin == "masterFader";
    const float alpha = slider.isEnabled() ? 1.0f : 0.4f;
    const auto& lv = slider.getProperties()[Identifier ("tavrelLabelW")];
    const float labelW = lv.isVoid() ? 0.0f : (float) static_cast<int> (lv);
    // The groove is centred in what remains beside the scale column. With a width of 100 and a
    // label column of 30 it lies at x + 65.
    const float cx = x + labelW + (W - labelW) / 2.0f;
    const auto cap = faderCapBounds (slider);
    // The maximum is at the top, so yMax is the smaller pixel value and yMin - yMax is the length
    // of the travel.
    const float yMax = (float) slider.getPositionOfValue (slider.getMaximum());
    const float yMin = (float) slider.getPositionOfValue (slider.getMinimum());
    const float D = jmax (4.0f * u, 2.0f);
    const float fontSize = jmax (13.0f * u, 8.5f);
    g.setFont (font (Face::monoSemiBold, fontSize, 0.0f));

    struct Mark { double db; const char* text; };
    const Mark marks[] = { { 6.0, "+6" }, { 0.0, "0" }, { -6.0, "-6" }, { -12.0, "-12" }, { -24.0, "-24" } };
    // The two faders store different units. The master holds decibels, so a mark is its own value;
    // a channel holds linear gain, so 0 becomes 1.0, -6 about 0.501 and +6 about 1.995.
    auto valueOf = [master] (double db) { return master ? db : (db <= -100.0 ? 0.0 : std::pow (10.0, db / 20.0)); };
    // The small allowance at the top keeps a mark that equals the maximum from being lost to
    // rounding in the power calculation.
    auto inRange = [&slider] (double v) { return v <= slider.getMaximum() + 0.000001 && v >= slider.getMinimum(); };

    bool labelled[5] = { false, false, false, false, false };
    if (master && labelW > 0.0f)
    {
        Array<float> placed;
        placed.add (yMin);
        // Labels are placed by priority, not by position: 0, +6, -12, -24, then -6. A label closer
        // than one font size to one already placed is left out, so on a short fader -6 is the
        // first to give way to its neighbours. yMin is entered beforehand to reserve room for the
        // bottom label.
        for (int idx : { 1, 0, 3, 4, 2 })
        {
            const double v = valueOf (marks[idx].db);
            if (! inRange (v))
                continue;
            const float p = (float) slider.getPositionOfValue (v);
            bool clear = true;
            for (float q : placed)
                if (std::abs (p - q) < fontSize)
                    clear = false;
            if (clear)
            {
                labelled[idx] = true;
                placed.add (p);
            }
        }
    }

    auto drawScaleLabel = [&] (const String& text, float p)
    {
        g.setColour (argb (0xffa3a1ad).withMultipliedAlpha (alpha));
        // The box reaches equally far above and below p, since its height is twice the offset at
        // every scale. At scale 1 it runs from p - 8 to p + 8, which centres the text on its line.
        plainText (g, text, { x, p - jmax (8.0f * u, 5.0f), labelW - D, jmax (16.0f * u, 10.0f) }, Justification::centredRight);
    };

    for (int i = 0; i < 5; ++i)
    {
        const double v = valueOf (marks[i].db);
        if (! inRange (v))
            continue;
        const float p = (float) slider.getPositionOfValue (v);
        const bool zero = marks[i].db == 0.0;
        g.setColour (Colours::white.withAlpha (zero ? 0.3f : 0.11f).withMultipliedAlpha (alpha));
        // Every mark in range gets its line, even when its label was left out; the zero line is
        // brighter and thicker.
        g.fillRect (x + labelW + D, p - 0.5f, (x + W - D) - (x + labelW + D), zero ? 1.5f : 1.0f);
        if (labelled[i])
            drawScaleLabel (marks[i].text, p);
    }
    // Drawn apart from the marks because it labels the end of the travel, not a value in the
    // table.
    if (master && labelW > 0.0f)
        drawScaleLabel (String (CharPointer_UTF8 ("\xe2\x88\x92\xe2\x88\x9e")), yMin);

    const float I = jmax (8.0f * u, 4.0f);
    g.setColour (argb (0xff08080b).withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (rectF (cx - I / 2.0f, yMax, I, yMin - yMax), I / 2.0f);
    g.setGradientFill (ColourGradient (argb (0xffff5a6e).withMultipliedAlpha (alpha), cx, pos,
                                       argb (0xffa81b2e).withMultipliedAlpha (alpha), cx, yMin, false));
    // The fill covers the groove from the current position down, and its gradient starts at pos,
    // so the bright end moves with the cap. At the minimum its height is zero.
    g.fillRoundedRectangle (rectF (cx - I / 2.0f, pos, I, yMin - pos), I / 2.0f);

    // Only the size comes from faderCapBounds; the centre is taken from pos and the groove, so the
    // cap always sits where the fill ends. It is painted last to cover that edge and the scale
    // lines.
    const Rectangle<float> capBox (cx - cap.getWidth() / 2.0f, pos - cap.getHeight() / 2.0f, cap.getWidth(), cap.getHeight());
    const float corner = jmax (10.0f * u, 4.0f);
    g.setGradientFill (ColourGradient (argb (0xff54545f).withMultipliedAlpha (alpha), cx, capBox.getY(),
                                       argb (0xff2a2a33).withMultipliedAlpha (alpha), cx, capBox.getBottom(), false));
    g.fillRoundedRectangle (capBox, corner);
    g.setColour (argb (0xff666673).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (outlineBox (capBox), corner, 1.0f);
    const float lw = capBox.getWidth() * 11.0f / 23.0f, lh = jmax (4.0f * u, 2.0f);
    g.setColour (Colours::white.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (Rectangle<float> (lw, lh).withCentre (capBox.getCentre()), lh / 2.0f);
}

// Half the cap height is reported as the thumb radius, because JUCE's standard slider layout
// shortens the travel by it at both ends. Without that, the cap would be cut off at the extremes.
// A cap 44 high gives 22.
int LookAndFeel::getSliderThumbRadius (Slider& slider)
{
    const auto s = slider.getSliderStyle();
    const bool vertical = s == Slider::LinearVertical || s == Slider::LinearBarVertical
                          || s == Slider::TwoValueVertical || s == Slider::ThreeValueVertical;
    if (styleOf (slider).endsWith ("Fader") && vertical)
        return roundToInt (faderCapBounds (slider).getHeight() / 2.0f);
    return NordLookAndFeel::getSliderThumbRadius (slider);
}

//==============================================================================
Image buildGrainTexture()
{
    Image img (Image::ARGB, 160, 160, true);
    // The fixed seed makes the grain identical on every run.
    Random rng (1315926628);
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
        {
            const float v = rng.nextFloat();
            const auto a = [] (float f) { return (uint8) jlimit (0, 255, roundToInt (f * 255.0f)); };
            // The distance from 0.5 sets the strength: values above give white, the rest black.
            // 0.9 gives white with alpha 10 of 255, and the strongest are 13 for white and 15 for
            // black, so the texture only tints what lies below.
            img.setPixelAt (x, y, v > 0.5f ? Colour::fromRGBA (255, 255, 255, a ((v - 0.5f) * 0.1f))
                                           : Colour::fromRGBA (0, 0, 0, a ((0.5f - v) * 0.12f)));
        }
    return img;
}

const Image& grainTexture()
{
    // The pixel loop runs once, on the first call, and later callers share the same image.
    static const Image texture = buildGrainTexture();
    return texture;
}
} // namespace TavrelLiveSkin

// Switching off ignores style and scale, removes both properties and passes null, so the component
// again takes its look from its parent or the default.
void applyLiveSkinStyle (Component& c, const String& style, float scale, bool on)
{
    if (on)
    {
        // The properties are set before the look and feel, because setting a new one notifies the
        // component at once and its handlers may already read the style.
        c.getProperties().set ("tavrelSkin", style);
        c.getProperties().set ("tavrelU", scale);
        c.setLookAndFeel (&TavrelLiveSkin::getSharedLookAndFeel());
    }
    else
    {
        c.getProperties().remove ("tavrelSkin");
        c.getProperties().remove ("tavrelU");
        c.setLookAndFeel (nullptr);
    }
    // Needed when only the style or scale changed: setting the same look and feel again notifies
    // nobody, and changing a property does not repaint by itself.
    c.repaint();
}
