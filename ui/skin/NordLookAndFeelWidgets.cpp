// Popup menus, combo boxes, labels, scroll bars, text editors, bubbles,
// tooltips and the level meter of the dark skin.
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinDraw.h"

#include <cmath>

using namespace juce;
using namespace tavrelskin;

String NordLookAndFeel::displayItemText (const String& text)
{
    if (text.length() > 6 && text.startsWith ("<< ") && text.endsWith (" >>"))
    {
        auto inner = text.substring (3, text.length() - 3).trim();
        if (inner.isNotEmpty())
            inner = inner.substring (0, 1).toUpperCase() + inner.substring (1);
        return inner;
    }
    return text;
}

TextLayout NordLookAndFeel::buildTooltipLayout (const String& text, float maxWidth)
{
    AttributedString s;
    s.setJustification (Justification::centredLeft);
    s.setLineSpacing (2.0f);
    s.append (text, skinFont (12.5f, false), argb (0xfff5f3f4));
    TextLayout layout;
    layout.createLayout (s, jmax (1.0f, maxWidth));
    return layout;
}

//==============================================================================
void NordLookAndFeel::drawPopupMenuBackground (Graphics& g, int width, int height)
{
    if (width <= 0 || height <= 0)
        return;
    if (! Desktop::canUseSemiTransparentWindows())
        g.fillAll (argb (0xff1c1c24));
    g.setColour (argb (0xff1c1c24));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 10.0f);
    g.setColour (argb (0xff454558));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 10.0f, 1.0f);
}

int NordLookAndFeel::getPopupMenuBorderSize() { return 6; }

Font NordLookAndFeel::getPopupMenuFont() { return skinFont (13.5f, false); }

void NordLookAndFeel::drawPopupMenuItem (Graphics& g, const Rectangle<int>& area, bool isSeparator,
                                         bool isActive, bool isHighlighted, bool isTicked, bool hasSubMenu,
                                         const String& text, const String& shortcutKeyText,
                                         const Drawable* icon, const Colour* textColourToUse)
{
    Rectangle<int> inner (area.getX() + 2, area.getY() + 1, jmax (0, area.getWidth() - 4), jmax (0, area.getHeight() - 2));
    if (inner.getWidth() <= 0 || inner.getHeight() <= 0)
        return;

    if (isSeparator)
    {
        g.setColour (Colours::white.withAlpha (0.075f));
        g.fillRect (area.getX() + 12, inner.getY() + (inner.getHeight() - 1) / 2, jmax (area.getWidth() - 24, 1), 1);
        return;
    }

    if (isActive && (isHighlighted || isTicked))
    {
        g.setColour (isHighlighted ? findColour (PopupMenu::highlightedBackgroundColourId) : argb (0xff2b2b37));
        g.fillRoundedRectangle (inner.toFloat(), 6.0f);
    }

    Colour c = textColourToUse != nullptr ? *textColourToUse
             : findColour (isHighlighted ? PopupMenu::highlightedTextColourId : PopupMenu::textColourId);
    c = c.withMultipliedAlpha (isActive ? 1.0f : 0.42f);

    const int tickCol = jmin (jmax (inner.getWidth() - 20, 0), 22);
    int textX = inner.getX() + 10 + tickCol;
    int remaining = jmax (0, inner.getWidth() - 20 - tickCol);
    const float cy = (float) inner.getCentreY();

    if (isTicked)
    {
        const float m = (float) inner.getX() + 10.0f + (float) tickCol / 2.0f;
        g.setColour (argb (0xffff5a6e).withAlpha (isActive ? 1.0f : 0.42f));
        strokePolyline (g, { { m - 4.5f, cy }, { m - 1.0f, cy + 3.5f }, { m + 5.0f, cy - 3.5f } }, 1.6f);
    }

    if (icon != nullptr)
    {
        const int col = jmin (remaining, 22);
        Rectangle<float> box (0.0f, 0.0f, 16.0f, 16.0f);
        box.setCentre ((float) textX + (float) col / 2.0f, cy);
        icon->drawWithin (g, box, RectanglePlacement::centred, isActive ? 1.0f : 0.42f);
        remaining -= col;
        textX += col;
        const int gap = jmin (remaining, 4);
        remaining -= gap;
        textX += gap;
    }

    int right = textX + remaining;
    if (hasSubMenu)
    {
        const int col = jmin (remaining, 16);
        const float ax = (float) right - (float) col / 2.0f;
        g.setColour (c.withMultipliedAlpha (0.8f));
        strokePolyline (g, { { ax - 2.0f, cy - 3.5f }, { ax + 1.5f, cy }, { ax - 2.0f, cy + 3.5f } }, 1.3f);
        right -= col;
        remaining -= col;
    }

    if (shortcutKeyText.isNotEmpty())
    {
        const auto f = skinFont (11.5f, false);
        const int sw = roundToInt (measureTextWidth (f, shortcutKeyText));
        const int col = jmin (jmax (remaining - 40, 0), sw + 12, remaining);
        g.setFont (f);
        g.setColour (c.withMultipliedAlpha (0.62f));
        g.drawText (shortcutKeyText, right - col, inner.getY(), col, inner.getHeight(), Justification::centredRight, true);
        right -= col;
        remaining -= col;
        const int gap = jmin (remaining, 8);
        right -= gap;
        remaining -= gap;
    }

    g.setColour (c);
    g.setFont (getPopupMenuFont());
    g.drawText (displayItemText (text), textX, inner.getY(), jmax (0, right - textX), inner.getHeight(),
                Justification::centredLeft, true);
}

void NordLookAndFeel::drawPopupMenuSectionHeader (Graphics& g, const Rectangle<int>& area, const String& name)
{
    g.setColour (findColour (PopupMenu::headerTextColourId));
    g.setFont (skinFont (11.0f, true));
    g.drawText (name, area.getX() + 12, area.getY() + 4, area.getWidth() - 24, area.getHeight() - 4,
                Justification::centredLeft, true);
}

void NordLookAndFeel::drawPopupMenuUpDownArrow (Graphics& g, int width, int height, bool up)
{
    g.setColour (argb (0xff1c1c24));
    g.fillRect (0, 0, width, height);
    const float d = up ? -1.0f : 1.0f;
    const float w2 = (float) width / 2.0f, h2 = (float) height / 2.0f;
    g.setColour (argb (0xffa3a1ad));
    strokePolyline (g, { { w2 - 4.0f, h2 - 1.5f * d }, { w2, h2 + 2.0f * d }, { w2 + 4.0f, h2 - 1.5f * d } }, 1.4f);
}

void NordLookAndFeel::getIdealPopupMenuItemSize (const String& text, bool isSeparator, int standardHeight,
                                                 int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    idealWidth = roundToInt (measureTextWidth (getPopupMenuFont(), text)) + 100;
    idealHeight = jmax (standardHeight, 34);
}

void NordLookAndFeel::getIdealPopupMenuSectionHeaderSize (const String& text, int standardHeight,
                                                          int& idealWidth, int& idealHeight)
{
    int h = 0;
    getIdealPopupMenuItemSize (text, false, standardHeight, idealWidth, h);
    idealHeight = jmax (standardHeight, 30);
}

void NordLookAndFeel::getIdealPopupMenuItemSizeWithOptions (const String& text, bool isSeparator, int standardHeight,
                                                            int& idealWidth, int& idealHeight, const PopupMenu::Options&)
{
    if (standardHeight >= 0 || isSeparator)
    {
        getIdealPopupMenuItemSize (text, isSeparator, standardHeight, idealWidth, idealHeight);
        return;
    }
    int w = 0, h = 0;
    getIdealPopupMenuSectionHeaderSize (text, 0, w, h);
    // Smallest values whose grown size (v + v / 2, v + v / 4) reaches the target.
    idealHeight = (h * 2 + 2) / 3;
    while (idealHeight + idealHeight / 2 > h) --idealHeight;
    idealWidth = (w * 4 + 4) / 5;
    while (idealWidth + idealWidth / 4 > w) --idealWidth;
}

//==============================================================================
void NordLookAndFeel::drawComboBox (Graphics& g, int width, int height, bool isButtonDown,
                                    int, int, int, int, ComboBox& box)
{
    const auto r = rectF (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f);
    const float corner = jmin ((float) height * 0.24f, 7.0f);
    const bool focused = hasFocusInside (box);
    const bool open = isButtonDown || box.isPopupActive();
    const bool enabled = box.isEnabled();
    const float alpha = enabled ? 1.0f : 0.42f;
    const bool over = box.isMouseOver (true);

    if (! isDesktopShell (&box))
    {
        const Colour top = open ? argb (0xff23232c) : over ? argb (0xff25252f) : argb (0xff19191f);
        const Colour bottom = open ? argb (0xff1e1821) : argb (0xff212129);
        g.setGradientFill (ColourGradient (top.withMultipliedAlpha (alpha), r.getX(), r.getY(),
                                           bottom.withMultipliedAlpha (alpha), r.getX(), r.getBottom(), false));
        g.fillRoundedRectangle (r, corner);
        const Colour outline = (focused || open) ? argb (0xffff5a6e).withAlpha (0.8f) : argb (0xff3a3a49).withAlpha (0.85f);
        g.setColour (outline.withMultipliedAlpha (alpha));
        g.drawRoundedRectangle (r, corner, focused ? 1.5f : 1.0f);

        float cx, hw;
        if (width < 72)
        {
            cx = (float) width - 8.0f;
            hw = 2.6f;
        }
        else
        {
            cx = (float) width - jmax ((float) height * 0.4f, 13.0f);
            hw = jlimit (3.2f, 4.4f, (float) height * 0.11f);
        }
        const float cy = (float) height / 2.0f;
        g.setColour (((open || focused) ? argb (0xffff5a6e) : argb (0xffa3a1ad)).withMultipliedAlpha (alpha));
        strokePolyline (g, { { cx - hw, cy - 1.5f }, { cx, cy + 2.0f }, { cx + hw, cy - 1.5f } }, 1.5f);
        return;
    }

    if (r.isEmpty())
        return;
    const bool hot = enabled && (over || isButtonDown || box.isPopupActive());
    const Colour face = open ? argb (0xff2c2c38) : hot ? argb (0xff30303d) : argb (0xff292934);
    g.setColour (face.withAlpha (alpha));
    g.fillRoundedRectangle (r, corner);
    const Colour outline = focused ? argb (0xffff5a6e) : Colours::white.withAlpha (hot ? 0.18f : 0.11f);
    g.setColour (outline.withMultipliedAlpha (alpha));
    g.drawRoundedRectangle (r, corner, focused ? 1.5f : 1.0f);

    const float s = (float) jmin (height, 30);
    const float cx = (float) width - s / 2.0f, h2 = (float) height / 2.0f;
    g.setColour (((focused || hot) ? argb (0xfff5f3f4) : argb (0xffa3a1ad)).withAlpha (alpha));
    strokePolyline (g, { { cx - 3.2f, h2 - 1.3f }, { cx, h2 + 1.8f }, { cx + 3.2f, h2 - 1.3f } }, 1.3f);
}

Font NordLookAndFeel::getComboBoxFont (ComboBox& box)
{
    const float b = jlimit (13.0f, 18.0f, (float) box.getHeight() * 0.48f);
    float size;
    if (box.getWidth() >= 96)
        size = (box.getWidth() < 126 && b > 12.5f) ? 12.5f : b;
    else
        size = jmin (b, 10.5f);
    return skinFont (size, false);
}

void NordLookAndFeel::positionComboBoxText (ComboBox& box, Label& label)
{
    const int w = box.getWidth(), h = box.getHeight();
    if (isDesktopShell (&box))
    {
        const int p = w < 96 ? 5 : 9;
        label.setBounds (p, 1, jmax (0, w - jmin (h, 30) - p - 2), jmax (0, h - 2));
        label.setBorderSize (w >= 120 ? BorderSize<int> (1, 5, 1, 5) : BorderSize<int> (1, 2, 1, 2));
    }
    else if (w > 71)
    {
        const int p = w < 116 ? 6 : 9;
        const int a = jmin (h, 22);
        label.setBounds (p, 1, jmax (0, w - 1 - a - p - 1), jmax (0, h - 2));
        label.setBorderSize (BorderSize<int> (1, 5, 1, 5));
        label.setMinimumHorizontalScale (0.78f);
    }
    else
    {
        const int p = 4, a = 12;
        label.setBounds (p, 1, jmax (0, w - a - p - 1), jmax (0, h - 2));
        label.setBorderSize (BorderSize<int> (0, 1, 0, 1));
        label.setMinimumHorizontalScale (0.68f);
    }
    label.setFont (getComboBoxFont (box));
}

void NordLookAndFeel::drawLabel (Graphics& g, Label& label)
{
    const auto shown = displayItemText (label.getText());
    if (dynamic_cast<ComboBox*> (label.getParentComponent()) == nullptr || shown == label.getText()
        || label.isBeingEdited())
    {
        LookAndFeel_V4::drawLabel (g, label);
        return;
    }

    g.fillAll (label.findColour (Label::backgroundColourId));
    const float alpha = label.isEnabled() ? 1.0f : 0.5f;
    g.setColour (label.findColour (Label::textColourId).withMultipliedAlpha (alpha));
    const auto font = getLabelFont (label);
    g.setFont (font);
    const auto area = getLabelBorderSize (label).subtractedFrom (label.getLocalBounds());
    g.drawFittedText (shown, area, label.getJustificationType(),
                      jmax (1, (int) ((float) area.getHeight() / font.getHeight())),
                      label.getMinimumHorizontalScale());
    g.setColour (label.findColour (Label::outlineColourId).withMultipliedAlpha (alpha));
    g.drawRect (label.getLocalBounds());
}

//==============================================================================
void NordLookAndFeel::drawScrollbar (Graphics& g, ScrollBar& bar, int x, int y, int width, int height,
                                     bool vertical, int thumbStart, int thumbSize, bool over, bool down)
{
    const Colour thumb = bar.findColour (ScrollBar::thumbColourId);
    if (isDesktopShell (&bar))
    {
        if (thumbSize < 1 || width <= 0 || height <= 0)
            return;
        float t = (over || down) ? 7.0f : 5.0f;
        Rectangle<float> pill;
        if (vertical)
        {
            t = jmin (t, (float) width);
            pill = { (float) x + ((float) width - t) / 2.0f, (float) thumbStart, t, (float) thumbSize };
        }
        else
        {
            t = jmin (t, (float) height);
            pill = { (float) thumbStart, (float) y + ((float) height - t) / 2.0f, (float) thumbSize, t };
        }
        pill = pill.getIntersection (Rectangle<int> (x, y, width, height).toFloat());
        pill = rectF (pill.getX() + 0.5f, pill.getY() + 0.5f, pill.getWidth() - 1.0f, pill.getHeight() - 1.0f);
        const Colour c = down ? thumb.brighter (0.28f) : over ? thumb.brighter (0.16f) : thumb;
        g.setColour (c.withMultipliedAlpha (bar.isEnabled() ? 1.0f : 0.42f));
        g.fillRoundedRectangle (pill, t / 2.0f);
        return;
    }

    g.setColour (bar.findColour (ScrollBar::trackColourId));
    const auto area = Rectangle<int> (x, y, width, height).toFloat();
    g.fillRoundedRectangle (vertical ? area.reduced (2.0f, 0.0f) : area.reduced (0.0f, 2.0f), 4.0f);
    g.setColour (down ? thumb.brighter (0.16f) : over ? thumb.brighter (0.08f) : thumb);
    if (vertical)
        g.fillRoundedRectangle (rectF ((float) x + 2.5f, (float) thumbStart + 0.5f,
                                       jmax ((float) width - 4.0f, 4.0f) - 1.0f, (float) thumbSize - 1.0f), 4.0f);
    else
        g.fillRoundedRectangle (rectF ((float) thumbStart + 0.5f, (float) y + 2.5f, (float) thumbSize - 1.0f,
                                       jmax ((float) height - 4.0f, 4.0f) - 1.0f), 4.0f);
}

//==============================================================================
void NordLookAndFeel::fillTextEditorBackground (Graphics& g, int width, int height, TextEditor& editor)
{
    if (! isDesktopShell (&editor))
    {
        LookAndFeel_V4::fillTextEditorBackground (g, width, height, editor);
        return;
    }
    const Colour bg = editor.findColour (TextEditor::backgroundColourId);
    if (bg.isTransparent())
        return;
    g.setColour (bg);
    if (editor.isOpaque())
        g.fillRect (0, 0, width, height);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 6.0f);
}

void NordLookAndFeel::drawTextEditorOutline (Graphics& g, int width, int height, TextEditor& editor)
{
    if (! isDesktopShell (&editor))
    {
        LookAndFeel_V4::drawTextEditorOutline (g, width, height, editor);
        return;
    }
    const bool enabled = editor.isEnabled();
    const bool active = hasFocusInside (editor) && ! editor.isReadOnly() && enabled;
    Colour c = editor.findColour (active ? TextEditor::focusedOutlineColourId : TextEditor::outlineColourId);
    if (c.isTransparent())
        return;
    if (! enabled)
        c = c.withMultipliedAlpha (0.42f);
    else if (! active && ! editor.isReadOnly() && editor.isMouseOver (true))
        c = c.brighter (0.14f);
    g.setColour (c);
    g.drawRoundedRectangle (0.75f, 0.75f, (float) width - 1.5f, (float) height - 1.5f, 6.0f, active ? 1.5f : 1.0f);
}

//==============================================================================
void NordLookAndFeel::drawBubble (Graphics& g, BubbleComponent& bubble, const Point<float>&, const Rectangle<float>& body)
{
    const auto outlineRect = rectF (body.getX() + 0.5f, body.getY() + 0.5f, body.getWidth() - 1.0f, body.getHeight() - 1.0f);
    if (isDesktopShell (&bubble))
    {
        g.setColour (argb (0xff1c1c24));
        g.fillRoundedRectangle (body, 6.0f);
        g.setColour (argb (0xff4a515d));
        g.drawRoundedRectangle (outlineRect, 6.0f, 1.0f);
        return;
    }
    g.setColour (Colours::black.withAlpha (0.55f));
    g.fillRoundedRectangle (body.translated (0.0f, 2.0f), 6.0f);
    g.setColour (argb (0xff101014));
    g.fillRoundedRectangle (body, 6.0f);
    g.setColour (argb (0xffd92b40).withAlpha (0.55f));
    g.drawRoundedRectangle (outlineRect, 6.0f, 1.2f);
}

//==============================================================================
Rectangle<int> NordLookAndFeel::getTooltipBounds (const String& text, Point<int> pos, Rectangle<int> parent)
{
    const auto layout = buildTooltipLayout (text, (float) jmin (jmax (parent.getWidth() - 24, 1), 340));
    const int w = jmin ((int) std::ceil (layout.getWidth()) + 24, parent.getWidth());
    const int h = jmin ((int) std::ceil (layout.getHeight()) + 18, parent.getHeight());
    const int cx = parent.getX() + parent.getWidth() / 2;
    const int cy = parent.getY() + parent.getHeight() / 2;
    int x = pos.x > cx ? pos.x - w - 12 : pos.x + 18;
    int y = pos.y > cy ? pos.y - h - 8 : pos.y + 12;
    x = jmax (parent.getX(), jmin (x, parent.getRight() - w));
    y = jmax (parent.getY(), jmin (y, parent.getBottom() - h));
    return { x, y, w, h };
}

void NordLookAndFeel::drawTooltip (Graphics& g, const String& text, int width, int height)
{
    g.setColour (findColour (TooltipWindow::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 7.0f);
    g.setColour (findColour (TooltipWindow::outlineColourId));
    g.drawRoundedRectangle (0.5f, 0.5f, (float) width - 1.0f, (float) height - 1.0f, 7.0f, 1.0f);
    buildTooltipLayout (text, (float) jmax (width - 24, 1))
        .draw (g, Rectangle<float> (12.0f, 9.0f, (float) width - 24.0f, (float) height - 18.0f));
}

//==============================================================================
void NordLookAndFeel::drawLevelMeter (Graphics& g, int width, int height, float level)
{
    const float w = (float) width - 1.0f, h = (float) height - 1.0f;
    if (w <= 0.0f || h <= 0.0f)
        return;
    const float corner = jmin (h * 0.24f, 6.0f);
    g.setColour (argb (0xff1a1e24));
    g.fillRoundedRectangle (0.5f, 0.5f, w, h, corner);
    g.setColour (argb (0xff22222b));
    g.drawRoundedRectangle (0.5f, 0.5f, w, h, corner, 1.0f);

    if (! std::isfinite (level) || level < 0.0f)
        level = 0.0f;
    level = jlimit (0.0f, 1.0f, level);

    const float iw = w - 10.0f, ih = h - 10.0f;
    if (iw <= 0.0f || ih <= 0.0f)
        return;
    const float sw = (iw - 22.0f) / 12.0f;
    if (sw <= 0.5f)
        return;
    for (int i = 0; i < 12; ++i)
    {
        const bool lit = level > 0.002f && ((float) i + 0.35f) / 12.0f <= level;
        Colour c = argb (0xff252a32);
        if (lit)
            c = i < 8 ? argb (0xff3ddc84) : i < 11 ? argb (0xfff4b73b) : argb (0xffff1744);
        g.setColour (c);
        g.fillRoundedRectangle (5.5f + (float) i * (sw + 2.0f), 5.5f, sw, ih, 1.5f);
    }
}
