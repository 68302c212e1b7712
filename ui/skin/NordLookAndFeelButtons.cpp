// Text buttons, toggle buttons and tick boxes of the dark skin.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

using namespace juce;
using namespace tavrelskin;

namespace
{
// The prefix test is case-sensitive. The one extra id, "headerNav", shares the navigation font and
// background, but drawButtonText's compact icon branch tests the "nav" prefix alone, so outside
// the desktop shell its label takes the general text path.
bool isNavId (const String& id) { return id.startsWith ("nav") || id == "headerNav"; }

String saveLabel (const String& text)
{
    // The argument is a set of characters, not a prefix: a leading run of them is removed in
    // whatever order they come, and the same characters further on stay. CharPointer_UTF8 is
    // needed because the literal holds non-ASCII bytes, which a plain char pointer would not be
    // read as.
    return text.trimCharactersAtStart (String (CharPointer_UTF8 ("\xe2\x9c\x93\xe2\x9a\xa0 ")));
}

// Leaves a one-pixel margin on each side, so strokes and the soft shadow stay near the button's
// bounds. A button two pixels wide or high ends up with no area, which drawButtonBackground tests
// for before it draws.
Rectangle<float> insetOne (Rectangle<int> b)
{
    return rectF ((float) b.getX() + 1.0f, (float) b.getY() + 1.0f, (float) b.getWidth() - 2.0f,
                  (float) b.getHeight() - 2.0f);
}

float alphaFactor (bool enabled, float disabled) { return enabled ? 1.0f : disabled; }

void fillVertical (Graphics& g, Rectangle<float> r, Colour top, Colour bottom, float corner)
{
    // Both gradient points share the same x, so the colour changes from top to bottom only and the
    // width of r has no effect on it.
    g.setGradientFill (ColourGradient (top, r.getX(), r.getY(), bottom, r.getX(), r.getBottom(), false));
    g.fillRoundedRectangle (r, corner);
}

float navTextWidth (const Font& f, const String& s) { return measureTextWidth (f, s); }
} // namespace

// Picks out push buttons painted in the strong red accent; a button that toggles, or is switched
// on, does not qualify whatever its colour. Red has to dominate: ffd92b40 passes with red 217
// against 43 * 1.35 = 58 and 64 * 1.1 = 70, while the amber fff4b73b fails because 183 * 1.35 =
// 247 exceeds its red of 244.
bool NordLookAndFeel::isSolidAccentButton (const Button& b, Colour c)
{
    const auto& id = b.getComponentID();
    return ! b.getClickingTogglesState() && ! b.getToggleState()
           && id != "emptyChannelAdd" && id != "panicOutline" && id != "consoleSolo"
           && c.getSaturation() > 0.3f && c.getBrightness() >= 0.52f
           && c.getRed() > c.getGreen() * 1.35f && c.getRed() > c.getBlue() * 1.1f;
}

// Derives the size from the height, then lets narrow widths and finally a height-dependent ceiling
// pull it down. A 100 by 30 button gives 16.5, clamped to 15, then 13; at 40 high it ends at 14;
// at 50 by 30 the width rule gives 11.
Font NordLookAndFeel::desktopTextButtonFont (int width, int height)
{
    const float c = jlimit (9.0f, 15.0f, (float) height * 0.55f);
    float e = c;
    if (width <= 43)
        e = jmin (c, 9.5f);
    else if (width < 64 && c > 11.0f)
        e = 11.0f;
    const float size = jmin (e, height < 36 ? 13.0f : 14.0f);
    return skinFont (size, width < 64);
}

// Chooses between three sizings: navigation in the desktop shell, other desktop buttons, and the
// compact layout. isNavIconOnly and drawButtonText measure with this font, so a change here also
// moves the point at which navigation labels disappear.
Font NordLookAndFeel::getTextButtonFont (TextButton& b, int height)
{
    const auto& id = b.getComponentID();
    float c = jlimit (9.0f, 15.0f, (float) height * 0.55f);
    const int width = b.getWidth();
    float kerning = 0.0f;
    if (isNavId (id))
    {
        // Navigation buttons use the walk that answers false when no ancestor carries the shell
        // property, other buttons the one that answers true. Without the property, navigation
        // therefore falls back to the compact look and the rest to the desktop look.
        if (isDesktopShellComponent (&b))
        {
            // The height plays no part for desktop navigation. Below a width of 100 all ids share
            // 11.5, so "navSave" differs from the others only on wider buttons.
            float size = id == "navSave" ? 11.5f : 12.5f;
            if (width < 100)
                size = 11.5f;
            return skinFont (size, true, 0.008f);
        }
        // This cap comes before the width rules below, which can still lower it: a compact
        // navigation button 44 high goes from 15 to 11.6, and to 11 if it is 50 wide.
        c = jmin (c, 11.6f);
        kerning = 0.035f;
    }
    else if (isDesktopShell (&b))
    {
        return desktopTextButtonFont (width, height);
    }

    float size = c;
    if (width <= 43)
        size = jmin (c, 9.5f);
    else if (width < 64 && c > 11.0f)
        size = 11.0f;
    return skinFont (size, true, kerning);
}

// Tells whether the label would be too wide even after the permitted horizontal squeeze, in which
// case just the icon is shown. "navMore", buttons without a navigation id and buttons that are not
// a TextButton keep their label.
bool NordLookAndFeel::isNavIconOnly (Button& button)
{
    const auto& id = button.getComponentID();
    if (id == "navMore" || ! isNavId (id))
        return false;
    auto* tb = dynamic_cast<TextButton*> (&button);
    if (tb == nullptr)
        return false;

    // The method is static, so it asks the look and feel in force for the button; the measured
    // font is then the one that object hands out.
    auto font = button.getLookAndFeel().getTextButtonFont (*tb, button.getHeight());
    String label = button.getButtonText();
    // The leading marks are not part of the drawn label, so counting them would hide the text too
    // early.
    if (id == "navSave")
        label = saveLabel (label);

    const int w = button.getWidth(), h = button.getHeight();
    // The squeeze factor is 0.84 here. A 100 wide button other than "navSave" has 100 - 20 - 25 =
    // 55 pixels for text, so labels measuring more than about 65 are dropped.
    if (isDesktopShellComponent (&button))
        return navTextWidth (font, label) * 0.84f
               > (float) jmax (w - 20, 0) - (id == "navSave" ? 20.0f : 25.0f);

    // This repeats the compact geometry of drawButtonText: t is the icon side, 7 the gap, 12 the
    // side padding and 0.72 the minimum text scale. The two places have to change together, or
    // labels vanish too early or get cut. At 100 by 30, t is 14 and 67 pixels remain, so labels
    // wider than about 93 are dropped.
    const float t = jmin ((float) jmax (h - 4, 0) - 4.0f, 14.0f);
    return navTextWidth (font, label.toUpperCase()) * 0.72f > (float) jmax (w - 12, 0) - (t + 7.0f);
}

// Scales the shape from the shorter side of r, so it stays centred and undistorted in an oblong
// area. In a 10 by 10 area s is 5, and the downward form runs from (-5, -2.5) through (0, 2.5) to
// (5, -2.5) around the centre.
void NordLookAndFeel::drawChevron (Graphics& g, Rectangle<float> r, float d, float thickness)
{
    const float s = jmin (r.getWidth(), r.getHeight()) / 2.0f;
    const float cx = r.getCentreX(), cy = r.getCentreY();
    Path p;
    if (d == 0.0f)
    {
        p.startNewSubPath (cx - s, cy - s / 2.0f);
        p.lineTo (cx, cy + s / 2.0f);
        p.lineTo (cx + s, cy - s / 2.0f);
    }
    else
    {
        // The sign of d mirrors the point and its size sets the depth: 1 puts the tip s / 2 right
        // of centre, -1 the same distance left, and 0.5 gives a chevron half as deep.
        const float e = d * s / 2.0f;
        p.startNewSubPath (cx - e, cy - s);
        p.lineTo (cx + e, cy);
        p.lineTo (cx - e, cy + s);
    }
    g.strokePath (p, roundStroke (thickness));
}

// Works out the button's state once and then takes one of three exits: desktop navigation, other
// desktop buttons, or the compact layout with its own navigation and "emptyChannelAdd" cases. Text
// and icons are painted separately by drawButtonText.
void NordLookAndFeel::drawButtonBackground (Graphics& g, Button& button, const Colour& colour,
                                            bool over, bool down)
{
    const auto id = button.getComponentID();
    const bool nav = isNavId (id);
    const bool desktopNav = nav && isDesktopShellComponent (&button);

    // A fully transparent colour means no background. Desktop navigation is exempt because its
    // face comes from its state rather than from the colour passed in, so hover and focus still
    // show.
    if (colour.getAlpha() == 0 && ! desktopNav)
        return;

    const auto r = insetOne (button.getLocalBounds());
    if (r.getWidth() <= 0.0f || r.getHeight() <= 0.0f)
        return;

    const bool enabled = button.isEnabled();
    const bool hot = over || down;
    const bool focused = hasFocusInside (button);
    const bool toggled = button.getToggleState();
    const bool active = isActiveColour (toggled, colour);
    // Unlike solid, this also holds for buttons that toggle or are on. The compact layout is
    // styled from strongRed, the desktop one from solid.
    const bool strongRed = isReddish (colour) && colour.getBrightness() >= 0.52f && id != "emptyChannelAdd";
    const bool solid = isSolidAccentButton (button, colour);

    if (desktopNav)
    {
        // "navSave" is left out because it is an action rather than a page: it reacts to hover and
        // focus but does not get the selected face or the underline.
        const bool shownActive = active && id != "navSave";
        const float alpha = alphaFactor (enabled, 0.38f);
        const Colour face = shownActive ? argb (0xff30242c) : hot ? argb (0xff272732) : argb (0xff1c1c23);
        // A resting navigation button paints nothing, so whatever lies behind it stays visible.
        if (! shownActive && ! hot && ! focused)
            return;
        g.setColour ((down ? face.darker (0.1f) : face).withAlpha (alpha));
        g.fillRoundedRectangle (r, 9.0f);
        if (focused)
        {
            g.setColour (argb (0xffff5a6e).withAlpha (alpha));
            g.drawRoundedRectangle (half (r), 9.0f, 1.5f);
        }
        if (shownActive)
        {
            // The underline takes 22% of the width, held between 16 and 26 pixels. A 100 wide
            // button has r 98 wide and gets about 21.6, centred on the bottom edge.
            const float bw = jlimit (16.0f, 26.0f, r.getWidth() * 0.22f);
            g.setColour (argb (0xffff5a6e).withAlpha (alpha * 0.78f));
            g.fillRoundedRectangle (r.getCentreX() - bw / 2.0f, r.getBottom() - 2.0f, bw, 2.0f, 1.0f);
        }
        return;
    }

    if (isDesktopShell (&button))
    {
        const float alpha = alphaFactor (enabled, 0.4f);
        // The id is tested before the green tint, so "consoleSolo" is amber whatever colour it was
        // given; a colour matching neither test keeps the red accent.
        Colour accent = argb (0xffd92b40);
        if (id == "consoleSolo" || isAmberDesktop (colour))
            accent = argb (0xfff4b73b);
        else if (isGreenish (colour))
            accent = argb (0xff3ddc84);

        // Tinted and solid exclude each other, so the order of the face choices below matters only
        // for "panicOutline", which keeps its own face just while it is not active.
        const bool tinted = active && id != "emptyChannelAdd" && ! solid;
        Colour face = argb (0xff1c1c24);
        // The red accent has a fixed dark face; the others mix 12% of the accent into the neutral
        // one, which for amber gives roughly (54, 47, 39). The comparison is exact, so this
        // literal must stay equal to the default accent set above.
        if (tinted)
            face = accent == argb (0xffd92b40) ? argb (0xff2a1219) : argb (0xff1c1c24).interpolatedWith (accent, 0.12f);
        else if (solid)
            face = argb (0xffd92b40);
        else if (id == "panicOutline")
            face = argb (0xff30232a);

        // Pressed is tested first because the mouse is normally over a button while it is held
        // down; the other order would hide the pressed shade.
        if (down)
            face = face.darker (0.08f);
        else if (over)
            face = face.brighter (solid ? 0.1f : 0.07f);

        const float corner = jmin (r.getHeight() * 0.25f, 6.0f);
        g.setColour (face.withAlpha (alpha));
        g.fillRoundedRectangle (r, corner);

        // The first match wins: focus outranks the tint, the tint outranks the panic outline, and
        // hover comes last. A solid button has no outline until it is focused.
        Colour outline;
        bool drawOutline = true;
        if (solid)
        {
            drawOutline = focused;
            outline = argb (0xffff5a6e);
        }
        else if (focused)
            outline = argb (0xffff5a6e);
        else if (tinted)
            outline = accent.withAlpha (0.45f);
        else if (id == "panicOutline")
            outline = argb (0xffd92b40).withAlpha (0.26f);
        else if (hot)
            outline = argb (0xff2b2b36).brighter (0.35f);
        else
            outline = argb (0xff2b2b36);

        if (drawOutline)
        {
            // Multiplying keeps the transparency some outlines already carry: a disabled tinted
            // button ends at 0.45 * 0.4 = 0.18. Setting the alpha instead would wipe out the 0.45.
            g.setColour (outline.withMultipliedAlpha (alpha));
            g.drawRoundedRectangle (half (r), corner, focused ? 1.5f : 1.0f);
        }
        return;
    }

    // Compact layout.
    const float alpha = alphaFactor (enabled, 0.42f);
    const float corner = jmin (r.getHeight() * 0.24f, 8.0f);
    const bool amber = isAmberCompact (colour);
    // An amber colour counts as lit even when the button is off; the palette below then uses
    // toggled to choose between a dim and a bright amber.
    const bool active2 = active || amber;

    if (nav)
    {
        // In the compact layout an inactive navigation button that is neither hovered nor pressed
        // paints no background at all.
        const bool activeNav = active && id != "navSave";
        if (activeNav)
        {
            Colour top = strongRed ? argb (0xffad1e35) : argb (0xff461a26);
            Colour bottom = strongRed ? argb (0xff7d1324) : argb (0xff2b1018);
            if (down)
            {
                top = top.darker (0.12f);
                bottom = bottom.darker (0.12f);
            }
            fillVertical (g, r, top.withMultipliedAlpha (alpha), bottom.withMultipliedAlpha (alpha), corner);
            g.setColour (argb (0xffff5a6e).withAlpha ((strongRed ? 0.72f : 0.46f) * alpha));
            g.drawRoundedRectangle (half (r), corner, 1.0f);
            if (! strongRed)
            {
                // The strong red face is marked enough by itself, so just the darker one gets the
                // underline: 34% of the width within 16 to 26, or about 19.7 for a button 60 wide.
                const float bw = jlimit (16.0f, 26.0f, r.getWidth() * 0.34f);
                g.setColour (argb (0xffff5a6e).withAlpha (0.92f * alpha));
                g.fillRoundedRectangle (r.getCentreX() - bw / 2.0f, r.getBottom() - 2.5f, bw, 2.0f, 1.0f);
            }
        }
        else if (hot)
        {
            g.setColour (Colours::white.withAlpha ((down ? 0.085f : 0.06f) * alpha));
            // The hover plate is two pixels shorter at the top and bottom than the active face,
            // which keeps the two states apart in size as well as colour.
            g.fillRoundedRectangle (rectF (r.getX(), r.getY() + 2.0f, r.getWidth(), r.getHeight() - 4.0f), corner);
            g.setColour (Colours::white.withAlpha ((over ? 0.11f : 0.055f) * alpha));
            g.drawRoundedRectangle (rectF (r.getX() + 0.5f, r.getY() + 2.5f, r.getWidth() - 1.0f, r.getHeight() - 5.0f),
                                    corner, 1.0f);
        }
        return;
    }

    // Handled before the palette, so neither the toggle state nor the colour changes this button's
    // look; it has no focus ring either.
    if (id == "emptyChannelAdd")
    {
        const Colour face = down ? argb (0xff262630) : over ? argb (0xff23232c) : argb (0xff1c1c24);
        g.setColour (face.withMultipliedAlpha (alpha));
        g.fillRoundedRectangle (r, corner);
        g.setColour (Colours::white.withAlpha (0.08f * alpha));
        g.drawRoundedRectangle (half (r), corner, 1.0f);
        return;
    }

    // These start without useful values, so each branch must set the outline strength along with
    // the three colours, and so must a branch added later. Ids come before colours: "panicOutline"
    // keeps its palette even when its colour is a strong red.
    Colour top, bottom, outline;
    float outlineAlpha;
    const bool greenish = isGreenish (colour);
    if (id == "panicOutline")
    {
        top = argb (0xff3c1b23); bottom = argb (0xff261117); outline = argb (0xffff5a6e); outlineAlpha = 0.58f;
    }
    else if (strongRed)
    {
        top = argb (0xffc41f3a); bottom = argb (0xff8c1327); outline = argb (0xffff6b81); outlineAlpha = 0.62f;
    }
    else if (active2 && (id == "consoleSolo" || amber))
    {
        top = toggled ? argb (0xff785216) : argb (0xff40321d);
        bottom = toggled ? argb (0xff4e340d) : argb (0xff2c2214);
        outline = argb (0xfff4b73b);
        outlineAlpha = toggled ? 0.78f : 0.48f;
    }
    else if (active2)
    {
        top = greenish ? argb (0xff1e593f) : argb (0xff6e1b2b);
        bottom = greenish ? argb (0xff133b29) : argb (0xff46101b);
        outline = greenish ? argb (0xff3ddc84) : argb (0xffff5a6e);
        outlineAlpha = 0.68f;
    }
    else
    {
        top = argb (0xff292934); bottom = argb (0xff1e1e26); outline = argb (0xff3c3c4c); outlineAlpha = 0.78f;
    }

    if (down)
    {
        top = top.darker (0.14f);
        bottom = bottom.darker (0.06f);
    }
    else if (over)
    {
        top = top.brighter (0.08f);
        bottom = bottom.brighter (0.05f);
    }

    // The shadow has to go down before the face, which covers all but its lower edge. It needs an
    // inset height of 26, so a button at least 28 high, and is dropped while pressed so that the
    // button looks pushed in.
    if (enabled && r.getHeight() >= 26.0f && ! down)
    {
        g.setColour (Colours::black.withAlpha (strongRed ? 0.36f : 0.24f));
        g.fillRoundedRectangle (r.translated (0.0f, 1.2f), corner);
    }
    fillVertical (g, r, top.withMultipliedAlpha (alpha), bottom.withMultipliedAlpha (alpha), corner);

    if (r.getWidth() > 14.0f && r.getHeight() >= 22.0f && ! down)
    {
        // Taking off 1.1 corners and starting 0.55 corners in leaves equal margins, so the light
        // line clears the rounded ends. With r 98 by 28 the corner is 6.72 and the line runs about
        // 90.6 pixels from 3.7.
        const float w = r.getWidth() - 1.1f * corner;
        if (w > 4.0f)
        {
            g.setColour (Colours::white.withAlpha ((strongRed ? 0.18f : 0.075f) * alpha));
            g.fillRect (r.getX() + 0.55f * corner, r.getY() + 1.0f, w, jmin (r.getHeight() - 2.0f, 1.0f));
        }
    }
    // The focus colour replaces the palette's outline at full strength; just the disabled factor
    // still applies to it.
    g.setColour ((focused ? argb (0xffff5a6e) : outline.withAlpha (outlineAlpha)).withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (half (r), corner, focused ? 1.5f : 1.0f);
}

// Runs through special cases from the most specific to the most general, each returning once it
// has drawn. Ids with a fixed look come first, then the text properties, slider buttons, strips
// and navigation; what is left ends in the framework's own drawing.
void NordLookAndFeel::drawButtonText (Graphics& g, TextButton& button, bool over, bool down)
{
    const auto id = button.getComponentID();
    const auto b = button.getLocalBounds().toFloat();
    const bool enabled = button.isEnabled();
    const bool hot = over || down;

    // The glyph comes from a character code, so the button's own text is not shown.
    if (id == "timbrePickerClose")
    {
        g.setColour (Colours::white.withAlpha (enabled ? 0.94f : 0.42f));
        g.setFont (skinFont (20.0f, false));
        g.drawText (String::charToString ((juce_wchar) 0x00D7), button.getLocalBounds(), Justification::centred, false);
        return;
    }

    if (id == "timbrePickerRemove")
    {
        const Colour c = argb (0xffff5a6e).withAlpha (enabled ? 0.92f : 0.42f);
        g.setColour (c);
        const float ih = jmax (b.getHeight() - 10.0f, 0.0f);
        const float s = jmin (ih - 4.0f, 18.0f);
        const float gx = b.getX() + 20.0f;
        // The 9 is the 5 pixel top inset plus 4, half of the 8 by which o is smaller than s, so
        // the drawn shape ends up vertically centred. For a button 34 high, ih is 24, s 18, o 10
        // and t 12: the icon spans 12 to 22 around the middle at 17.
        const float t = (float) ((int) ih / 2) + b.getY() + 9.0f - s / 2.0f;
        const float o = jmax (s - 8.0f, 0.0f);
        g.drawRoundedRectangle (rectF (gx, t + 3.0f, o, o - 3.0f), 1.2f, 1.4f);
        g.drawLine (gx - 1.0f, t + 2.0f, gx + o + 1.0f, t + 2.0f, 1.4f);
        g.drawLine (gx + o / 2.0f - 2.5f, t, gx + o / 2.0f + 2.5f, t, 1.4f);
        g.setFont (skinFont (11.5f, true));
        // The text start is rounded to a whole pixel. With s at 18 it is 16 + 28 = 44, clear of
        // the icon, which ends at 20 + 10.
        const float sx = (float) roundToInt (s + 10.0f);
        g.drawFittedText (button.getButtonText(),
                          roundRect (rectF (b.getX() + 16.0f + sx, b.getY() + 5.0f,
                                            jmax (b.getWidth() - 32.0f, 0.0f) - sx, ih)),
                          Justification::centredLeft, 1, 0.8f);
        return;
    }

    if (id == "panicOutline")
    {
        if (isDesktopShell (&button))
        {
            g.setColour (argb (0xfff5f3f4).withAlpha (enabled ? 1.0f : 0.42f));
            g.setFont (skinFont (12.0f, true, 0.035f));
            g.drawFittedText (button.getButtonText(),
                              roundRect (rectF (b.getX() + 5.0f, b.getY() + 1.0f, b.getWidth() - 10.0f, b.getHeight() - 2.0f)),
                              Justification::centred, 1);
        }
        else
        {
            g.setFont (skinFont (13.5f, true, 0.16f));
            // The dark copy goes first and slightly lower, so the label painted over it appears to
            // have a shadow.
            g.setColour (Colours::black.withAlpha (0.8f));
            g.drawText (button.getButtonText(), b.translated (0.0f, 1.2f), Justification::centred, false);
            g.setColour (hot ? Colours::white : argb (0xfffff0f2));
            g.drawText (button.getButtonText(), b, Justification::centred, false);
        }
        return;
    }

    // Placed after the three ids above, so the text properties cannot change their look, but ahead
    // of the slider, strip and navigation cases, which they do override.
    if (drawPlainOrIconButtonText (g, button))
        return;

    // The increment and decrement buttons are recognised by their parent, since they carry no id
    // of this skin. Their signs are drawn as lines, so they do not depend on a font.
    if (auto* slider = dynamic_cast<Slider*> (button.getParentComponent());
        slider != nullptr && slider->getSliderStyle() == Slider::IncDecButtons)
    {
        const auto label = button.getButtonText().trim();
        const float u = jlimit (4.0f, 7.0f, jmin (b.getWidth(), b.getHeight()) * 0.18f);
        g.setColour (argb (0xfff5f3f4).withMultipliedAlpha (enabled ? 1.0f : 0.42f));
        const float cx = b.getCentreX(), cy = b.getCentreY();
        // Both signs share this bar. A label other than "+" is therefore shown as a minus.
        g.drawLine (cx - u, cy, cx + u, cy, 2.0f);
        if (label == "+")
            g.drawLine (cx, cy - u, cx, cy + u, 2.0f);
        return;
    }

    const Colour textColour = button.findColour (button.getToggleState() ? TextButton::textColourOnId
                                                                         : TextButton::textColourOffId);
    if (id == "stripAction")
    {
        g.setColour (textColour.withMultipliedAlpha (enabled ? 1.0f : 0.42f));
        // Above 23 pixels there is room for the larger text as written. Lower buttons, and those
        // outside the desktop shell, get small capitals that may be squeezed to 62% of their
        // width.
        if (isDesktopShell (&button) && button.getHeight() > 23)
        {
            g.setFont (skinFont (13.5f, true));
            g.drawFittedText (button.getButtonText(),
                              roundRect (rectF (b.getX() + 3.0f, b.getY() + 1.0f, b.getWidth() - 6.0f, b.getHeight() - 2.0f)),
                              Justification::centred, 1, 0.75f);
        }
        else
        {
            g.setFont (skinFont (9.0f, true));
            g.drawFittedText (button.getButtonText().toUpperCase(),
                              roundRect (rectF (b.getX() + 2.0f, b.getY() + 1.0f, b.getWidth() - 4.0f, b.getHeight() - 2.0f)),
                              Justification::centred, 1, 0.62f);
        }
        return;
    }

    if (isNavId (id) && isDesktopShellComponent (&button))
    {
        drawNavButtonContent (g, button, over, button.getToggleState());
        return;
    }

    if (id.startsWith ("nav"))
    {
        String label = button.getButtonText();
        if (id == "navSave")
            label = saveLabel (label);
        // isNavIconOnly measures the label in capitals too, so both must apply the same case
        // change for its answer to fit what is drawn here.
        label = label.toUpperCase();
        const auto font = getTextButtonFont (button, button.getHeight());
        const float l = jmax (b.getWidth() - 12.0f, 0.0f);
        const float x0 = b.getX() + 6.0f;
        const float m = jmax (b.getHeight() - 4.0f, 0.0f);
        const float o = b.getY() + 2.0f;
        const float t = jmin (m - 4.0f, 14.0f);
        // Icon, a 7 pixel gap and text are centred as one group, capped at the inner width l. At
        // 100 by 30 with text 41 wide: l is 88, t 14, gw 62, c 50 and v 19, so the text starts at
        // 19 + 14 + 7 = 40.
        const float gw = jmin (t + 7.0f + measureTextWidth (font, label), l);
        const float c = x0 + (float) ((int) l / 2);
        const float v = c - gw / 2.0f;
        const bool iconOnly = isNavIconOnly (button);
        // Without a label the icon is centred alone; otherwise it sits at the left end of the
        // group.
        const float X = iconOnly ? c - t / 2.0f : v;
        const float Y = o + m / 2.0f - t / 2.0f;

        Colour colour = textColour.withMultipliedAlpha (enabled ? 1.0f : 0.45f);
        if (id == "navLive" && button.getToggleState())
            colour = argb (0xffff5a6e);
        g.setColour (colour);

        auto vline = [&] (float x, float y1, float y2) { g.drawLine (x, y1, x, y2, 1.0f); };
        if (id == "navInstruments" || id == "navStage")
        {
            g.drawRoundedRectangle (X + 0.5f, Y + 0.5f, t - 1.0f, t - 1.0f, 1.5f, 1.0f);
            const float top = id == "navStage" ? Y + 0.42f * t : Y + 1.5f;
            // Three dividers at the quarters split the frame into four. They are rounded to whole
            // pixels, and for "navStage" they start at 42% of the height to leave the upper part
            // for the two dots.
            for (int i = 1; i <= 3; ++i)
                vline ((float) roundToInt (X + (float) i * t / 4.0f), top, Y + t - 1.5f);
            if (id == "navStage")
            {
                const float hy = (float) roundToInt (Y + 0.42f * t);
                g.drawLine (X + 1.0f, hy, X + t - 1.0f, hy, 1.0f);
                for (int j = 0; j < 2; ++j)
                    g.fillEllipse (X + (0.28f + 0.44f * (float) j) * t - 1.0f, Y + 0.22f * t - 1.0f, 2.0f, 2.0f);
            }
        }
        else if (id == "navScenes")
        {
            for (int i = 0; i < 3; ++i)
            {
                const float yi = Y + (0.22f + 0.28f * (float) i) * t;
                g.fillEllipse (X + 0.14f * t - 1.0f, yi - 1.0f, 2.0f, 2.0f);
                g.drawLine (X + 0.36f * t, yi, X + t - 1.0f, yi, 1.1f);
            }
        }
        else if (id == "navLive")
        {
            // Bar heights as fractions of the icon size, symmetric around the middle one. At t =
            // 14 they are about 3.9, 6.2, 8.4, 6.2 and 3.9 pixels, each centred vertically.
            const float hs[] = { 0.28f, 0.44f, 0.60f, 0.44f, 0.28f };
            for (int i = 0; i < 5; ++i)
            {
                const float hh = hs[i] * t;
                g.fillRoundedRectangle (X + (float) i * t / 5.0f, Y + t / 2.0f - hh / 2.0f, 1.2f, hh, 0.6f);
            }
        }
        else if (id == "navLiveCam")
        {
            if (boolProperty (button, "recording"))
            {
                g.setColour (argb (0xffff5a6e));
                g.fillEllipse (X + 2.0f, Y + 2.0f, t - 4.0f, t - 4.0f);
                // The label is drawn later with the context's current colour, so the text would
                // turn red as well if the colour were not put back here.
                g.setColour (colour);
            }
            else
            {
                const float bw = jmax (t - 4.0f, 0.0f) - 1.4f;
                g.drawRoundedRectangle (X + 0.7f, Y + 2.5f, bw, t - 5.0f, 1.8f, 1.1f);
                Path lens;
                lens.startNewSubPath (X + t, Y + 3.0f);
                lens.lineTo (X + 0.7f + bw, Y + t / 2.0f - 2.0f);
                lens.lineTo (X + 0.7f + bw, Y + t / 2.0f + 2.0f);
                lens.lineTo (X + t, Y + t - 3.0f);
                lens.closeSubPath();
                g.strokePath (lens, PathStrokeType (1.1f));
            }
        }
        else if (id == "navMidi")
        {
            g.drawLine (X + 1.0f, Y + t / 2.0f, X + t - 1.0f, Y + t / 2.0f, 1.1f);
            g.drawEllipse (X, Y + t / 2.0f - 2.0f, 4.0f, 4.0f, 1.0f);
            g.drawEllipse (X + t - 4.0f, Y + t / 2.0f - 2.0f, 4.0f, 4.0f, 1.0f);
        }
        else if (id == "navSave")
        {
            // The failed state is read from the button's wording, so a changed or translated label
            // that lacks this word shows the tick instead. Case has to be ignored because the
            // label is already in capitals.
            if (label.containsIgnoreCase ("falhou"))
                drawIcon (g, "navSaveFailed", { X, Y, t, t }, false);
            else
                strokePolyline (g, { { X + 1.0f, Y + t / 2.0f }, { X + 4.5f, Y + t - 2.0f }, { X + t - 1.0f, Y + 2.0f } }, 1.7f);
        }
        else if (id == "navPad")
        {
            // Two cells and the 2 pixel gap fill the icon exactly: at t = 14 a cell is 6, and 6 +
            // 2 + 6 = 14.
            const float cell = (t - 2.0f) / 2.0f;
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j)
                    g.drawRoundedRectangle (X + (float) j * (cell + 2.0f), Y + (float) i * (cell + 2.0f), cell, cell, 1.0f, 0.8f);
        }
        else if (id == "navPlugins")
        {
            Path bolt;
            bolt.startNewSubPath (X + t / 2.0f + 1.0f, Y);
            bolt.lineTo (X + 2.0f, Y + t / 2.0f + 1.0f);
            bolt.lineTo (X + t / 2.0f, Y + t / 2.0f + 1.0f);
            bolt.lineTo (X + t / 2.0f - 1.0f, Y + t);
            bolt.lineTo (X + t - 1.0f, Y + t / 2.0f - 2.0f);
            bolt.lineTo (X + t / 2.0f + 1.0f, Y + t / 2.0f - 2.0f);
            bolt.closeSubPath();
            g.fillPath (bolt);
        }
        else if (id == "navLibraries")
        {
            g.drawRoundedRectangle (X + 1.0f, Y + 1.0f, t - 2.0f, t - 2.0f, 2.0f, 1.0f);
            const float hy = (float) roundToInt (Y + 3.5f);
            g.drawLine (X + 1.0f, hy, X + t - 1.0f, hy, 1.0f);
        }

        // A navigation id without an icon branch, such as "navMore", draws no icon, yet its label
        // still starts after the space kept for one.
        if (! iconOnly)
        {
            g.setFont (font);
            const float lx = (float) roundToInt (v + t + 7.0f);
            g.drawFittedText (label, roundRect (rectF (lx, o, jmax (x0 + l - lx, 1.0f), m)),
                              Justification::centredLeft, 1, 0.72f);
        }
        return;
    }

    // Any other button.
    const Colour bg = button.findColour (button.getToggleState() ? TextButton::buttonOnColourId
                                                                 : TextButton::buttonColourId);
    const bool solid = isSolidAccentButton (button, bg);
    // Besides solid buttons, this catches reddish ones that are switched on and gives them a pink
    // label instead of white. Remaining buttons go to the framework with their own text colours.
    if (isDesktopShell (&button) && id != "emptyChannelAdd"
        && (solid || (button.getToggleState() && bg.getSaturation() > 0.3f && bg.getRed() > bg.getGreen() * 1.35f)))
    {
        g.setColour ((solid ? Colours::white : argb (0xffff8a98)).withMultipliedAlpha (enabled ? 1.0f : 0.5f));
        auto font = getTextButtonFont (button, button.getHeight());
        if (solid)
            font = font.boldened();
        g.setFont (font);
        const int height = button.getHeight(), width = button.getWidth();
        // The indents follow the framework's own button text, so accent labels line up with
        // ordinary ones. At 100 by 30 with a font height of 13: yIndent is 4, cornerSize 15, each
        // side min(8, 2 + 7) = 8 and textWidth 84; a connected side would need just 2 + 3 = 5.
        const int yIndent = jmin (4, roundToInt (0.3f * (float) height));
        const int cornerSize = jmin (width, height) / 2;
        const int fontHeight = roundToInt (font.getHeight() * 0.6f);
        const int leftIndent = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnLeft() ? 4 : 2));
        const int rightIndent = jmin (fontHeight, 2 + cornerSize / (button.isConnectedOnRight() ? 4 : 2));
        const int textWidth = width - leftIndent - rightIndent;
        if (textWidth > 0)
            g.drawFittedText (button.getButtonText(), leftIndent, yIndent, textWidth, height - yIndent * 2,
                              Justification::centred, 2);
        return;
    }
    LookAndFeel_V4::drawButtonText (g, button, over, down);
}

// Draws a pill switch with its label to the right, sized from the component's height. Desktop and
// compact versions share the geometry but not the colours, and the desktop shell can also ask for
// a button-like look.
void NordLookAndFeel::drawToggleButton (Graphics& g, ToggleButton& button, bool over, bool down)
{
    const auto b = button.getLocalBounds().toFloat();
    const bool on = button.getToggleState();
    const bool enabled = button.isEnabled();
    const bool hot = over || down;
    const bool focused = hasFocusInside (button);
    const Colour textColour = button.findColour (ToggleButton::textColourId);

    if (isDesktopShell (&button))
    {
        if (b.isEmpty())
            return;
        const float alpha = alphaFactor (enabled, 0.42f);
        // With this property set the label fills a plain button face and the on state shows
        // through colour alone. The font comes from desktopTextButtonFont, so it matches
        // neighbouring text buttons.
        if (boolProperty (button, "tavrelToggleAsButton"))
        {
            const auto r = rectF (b.getX() + 0.5f, b.getY() + 0.5f, b.getWidth() - 1.0f, b.getHeight() - 1.0f);
            const Colour face = on ? argb (0xff2a1219) : over ? argb (0xff23232c) : argb (0xff1c1c24);
            g.setColour (face.withMultipliedAlpha (alpha));
            g.fillRoundedRectangle (r, 6.0f);
            g.setColour ((on ? argb (0xff5a2430) : argb (0xff2b2b36)).withMultipliedAlpha (alpha));
            g.drawRoundedRectangle (r, 6.0f, 1.0f);
            g.setColour ((on ? argb (0xffff8a98) : argb (0xfff5f3f4)).withMultipliedAlpha (alpha));
            g.setFont (desktopTextButtonFont (button.getWidth(), button.getHeight()));
            g.drawFittedText (button.getButtonText(),
                              roundRect (rectF (b.getX() + 4.0f, b.getY() + 1.0f, b.getWidth() - 8.0f, b.getHeight() - 2.0f)),
                              Justification::centred, 1, 0.8f);
            return;
        }

        // From a width of 126 the switch may be larger. At 130 by 24 the track is 18 high and 33.3
        // wide; at 100 by 24 it is 16 high and about 28.5 wide.
        const bool wide = b.getWidth() >= 126.0f;
        const float h = jlimit (13.0f, wide ? 18.0f : 16.0f, b.getHeight() - (wide ? 2.0f : 4.0f));
        const float w = h * (wide ? 1.85f : 1.78f);
        const float ty = b.getY() + b.getHeight() / 2.0f - h / 2.0f;
        const Colour track = on ? argb (0xffa43d53) : hot ? argb (0xff454557) : argb (0xff383847);
        g.setColour (track.withAlpha (alpha));
        g.fillRoundedRectangle (1.0f, ty, w, h, h / 2.0f);
        if (focused)
        {
            g.setColour (argb (0xffff6b7d).withAlpha (alpha));
            g.drawRoundedRectangle (1.5f, ty + 0.5f, w - 1.0f, h - 1.0f, h / 2.0f, 1.5f);
        }
        const float d = h - 5.0f;
        // The knob keeps 2.5 pixels from the track on every side, and the track starts at x = 1,
        // hence 3.5 when off. When on, with h 18 and w 33.3, d is 13 and kx 18.8, so its right
        // edge is at 31.8, 2.5 short of the track's end at 34.3.
        const float kx = on ? w + 1.0f - d - 2.5f : 3.5f;
        g.setColour ((on ? argb (0xfff5f3f4) : argb (0xffb4bdc9)).withAlpha (alpha));
        g.fillEllipse (kx, ty + h / 2.0f - d / 2.0f, d, d);
        g.setColour (textColour.withMultipliedAlpha (alpha));
        g.setFont (skinFont (jlimit (11.0f, wide ? 13.0f : 12.0f, h * 0.75f), false));
        const float lx = (float) roundToInt (b.getX() + w + (wide ? 8.0f : 6.5f));
        g.drawFittedText (button.getButtonText(), roundRect (rectF (lx, b.getY(), b.getRight() - lx, b.getHeight())),
                          Justification::centredLeft, 1, 0.88f);
        return;
    }

    const float h = jlimit (14.0f, 20.0f, b.getHeight() - 2.0f);
    const float w = h * 1.86f;
    const float ty = b.getY() + b.getHeight() / 2.0f - h / 2.0f;
    const float alpha = alphaFactor (enabled, 0.4f);
    if (on)
    {
        g.setGradientFill (ColourGradient (argb (0xffc21f3a).withMultipliedAlpha (alpha), 1.0f, ty,
                                           argb (0xff8a1427).withMultipliedAlpha (alpha), 1.0f, ty + h, false));
    }
    else
        g.setColour (argb (0xff1d1d25).withMultipliedAlpha (alpha));
    // Fills with whichever was set just above, the gradient when on or the flat colour when off,
    // so nothing may change the context's fill in between.
    g.fillRoundedRectangle (1.0f, ty, w, h, h / 2.0f);

    // Focus outranks the on state, which outranks hover; a pressed state on its own does not alter
    // the outline.
    const Colour outline = focused ? argb (0xffff5a6e)
                         : on      ? argb (0xffff5a6e).withAlpha (0.55f)
                         : over    ? argb (0xffa3a1ad)
                                   : argb (0xff3a3a49);
    g.setColour (outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (1.5f, ty + 0.5f, w - 1.0f, h - 1.0f, h / 2.0f, 1.0f);

    const float d = h - 5.0f;
    const float kx = on ? w + 1.0f - d - 2.5f : 3.5f;
    const float ky = ty + h / 2.0f - d / 2.0f;
    // The knob's shadow is the same circle one pixel lower and has to be painted before the knob.
    g.setColour (Colours::black.withAlpha (0.35f * alpha));
    g.fillEllipse (kx, ky + 1.0f, d, d);
    g.setColour ((on ? Colours::white : argb (0xffb6bfcc)).withMultipliedAlpha (alpha));
    g.fillEllipse (kx, ky, d, d);

    g.setColour (textColour.withMultipliedAlpha (alpha));
    g.setFont (skinFont (jlimit (11.5f, 13.0f, h * 0.62f), false));
    const float lx = (float) roundToInt (b.getX() + w + 9.0f);
    g.drawFittedText (button.getButtonText(), roundRect (rectF (lx, b.getY(), b.getRight() - lx, b.getHeight())),
                      Justification::centredLeft, 1, 0.86f);
}

// Draws into the given rectangle less two pixels on each side, which also leaves room for the
// outline. Outside the desktop shell hover, press and focus have no effect, and being disabled
// dims just the tick.
void NordLookAndFeel::drawTickBox (Graphics& g, Component& c, float x, float y, float w, float h,
                                   bool ticked, bool enabled, bool over, bool down)
{
    const auto r = rectF (x + 2.0f, y + 2.0f, w - 4.0f, h - 4.0f);
    if (! isDesktopShell (&c))
    {
        g.setColour (ticked ? argb (0xffd92b40).withAlpha (0.85f) : argb (0xff1c1c24));
        g.fillRoundedRectangle (r, 4.0f);
        g.setColour (ticked ? argb (0xffff5a6e) : argb (0xff2b2b36));
        g.drawRoundedRectangle (r, 4.0f, 1.0f);
        if (ticked)
        {
            g.setColour (enabled ? argb (0xfff5f3f4) : argb (0xff7d7b88));
            // The points are fractions of the box, so the tick scales with it: in a 20 by 20 area
            // r is 16 wide, and the tick runs from (3.5, 8) through (6.9, 12) to (13.1, 3.7)
            // within it.
            strokePolyline (g, { { r.getX() + 0.22f * r.getWidth(), r.getY() + 0.5f * r.getHeight() },
                                 { r.getX() + 0.43f * r.getWidth(), r.getY() + 0.75f * r.getHeight() },
                                 { r.getX() + 0.82f * r.getWidth(), r.getY() + 0.23f * r.getHeight() } }, 1.8f);
        }
        return;
    }

    if (r.isEmpty())
        return;
    const float alpha = alphaFactor (enabled, 0.42f);
    // Passing false asks about this component itself, so focus held by a child does not light the
    // outline.
    const bool focused = c.hasKeyboardFocus (false);
    const Colour face = ticked ? argb (0xff8f3446) : (over || down) ? argb (0xff23232c) : argb (0xff1c1c24);
    g.setColour (face.withMultipliedAlpha (alpha));
    g.fillRoundedRectangle (r, 4.0f);
    const Colour outline = focused ? argb (0xffff6b7d)
                         : ticked  ? argb (0xffff5a6e).withAlpha (0.7f)
                         : over    ? argb (0xffa3a1ad)
                                   : argb (0xff2b2b36);
    g.setColour (outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (half (r), 4.0f, focused ? 1.5f : 1.0f);
    if (ticked)
    {
        g.setColour (argb (0xfff5f3f4).withAlpha (alpha));
        strokePolyline (g, { { r.getX() + 0.23f * r.getWidth(), r.getY() + 0.5f * r.getHeight() },
                             { r.getX() + 0.43f * r.getWidth(), r.getY() + 0.71f * r.getHeight() },
                             { r.getX() + 0.77f * r.getWidth(), r.getY() + 0.29f * r.getHeight() } }, 1.6f);
    }
}
