// The mapping page's drawing: plain graphics calls in the page's palette.
// Painting reads the page state and changes nothing but categoryBounds,
// which the mouse handler uses to find the entry under a click.
#include "midi/ui/MidiMappingPanel.h"

#include "midi/ui/detail/MappingPalette.h"

#include <cmath>

using namespace mappingpalette;

namespace
{
using RF = juce::Rectangle<float>;

juce::Colour col(std::uint32_t argb)
{
    return juce::Colour(argb);
}

// The kerning is a fraction of the font height, so the same factor spaces large and small text
// alike.
juce::Font font(float height, bool bold, float kerning = 0.0f)
{
    juce::Font f(height, bold ? juce::Font::bold : juce::Font::plain);
    if (kerning != 0.0f)
        f.setExtraKerningFactor(kerning);
    return f;
}

// Text that is too wide is first squeezed horizontally down to minScale and only then cut short,
// so a smaller minScale keeps more of a long name.
void oneLine(juce::Graphics& g, const juce::String& text, juce::Rectangle<int> r, juce::Justification j, float minScale)
{
    g.drawFittedText(text, r, j, 1, minScale);
}

// Two pairs of kinds share a colour: 1 and 4 are amber, 2 and 5 are red. Within a pair the wording
// has to tell them apart, helped for kind 2 by the pulsing dot. Kind 0 and unknown kinds fall to
// grey.
juce::Colour toastColour(int kind)
{
    switch (kind)
    {
        case 1:
        case 4: return col(amberArgb);
        case 2:
        case 5: return col(redArgb);
        case 3: return col(greenArgb);
        default: return col(greyArgb);
    }
}
} // namespace

// The background fills the whole component and therefore has to come first. The cards do not
// depend on each other's drawing, and the child buttons and boxes are painted by JUCE after this
// returns, so they lie on top of the cards.
void MidiMappingPanel::paint(juce::Graphics& g)
{
    paintBackground(g);
    paintHeader(g);
    paintDeviceCard(g);
    paintCategories(g);
    paintCommandTable(g);
    paintDetail(g);
}

void MidiMappingPanel::paintBackground(juce::Graphics& g)
{
    g.fillAll(col(pageArgb));
    const float w = (float) getWidth(), h = (float) getHeight();
    // A radial glow centred on the top left corner; the second point only sets its radius. At 1000
    // x 700 that point is (520, 294), which makes the glow fade out about 597 px from the corner.
    g.setGradientFill(juce::ColourGradient(col(wineArgb).withAlpha(0.1f), 0.0f, 0.0f, juce::Colours::transparentBlack,
                                           0.52f * w, 0.42f * h, true));
    g.fillRect(getLocalBounds());
}

// Shared frame of all five cards, drawn from back to front: shadow, body, outline, top edge. It
// leaves its last colour set in g, so callers choose their own colour before drawing on.
void MidiMappingPanel::paintCard(juce::Graphics& g, RF r, float radius, bool highlighted)
{
    juce::Path shape;
    shape.addRoundedRectangle(r, radius);
    // The shadow goes down before the body, which then covers its middle and leaves just the soft
    // rim around the card, shifted 4 px down.
    juce::DropShadow(juce::Colours::black.withAlpha(0.52f), 12, { 0, 4 }).drawForPath(g, shape);
    g.setGradientFill(juce::ColourGradient(col(cardTopArgb), r.getX(), r.getY(), col(cardBottomArgb).darker(0.2f),
                                           r.getX(), r.getBottom(), false));
    g.fillPath(shape);
    g.setColour(juce::Colours::white.withAlpha(0.075f));
    // Moving in by half a pixel and shrinking by one puts the 1 px stroke on whole pixels inside
    // the card instead of blurring it across the edge.
    g.drawRoundedRectangle(r.getX() + 0.5f, r.getY() + 0.5f, juce::jmax(0.0f, r.getWidth() - 1.0f),
                           juce::jmax(0.0f, r.getHeight() - 1.0f), radius, 1.0f);
    g.setColour(highlighted ? col(redArgb).withAlpha(0.42f) : juce::Colours::white.withAlpha(0.045f));
    // The line stops one radius short of both ends to stay on the straight part of the top edge;
    // on a highlighted card it is red.
    g.drawLine(r.getX() + radius, r.getY() + 1.0f, r.getRight() - radius, r.getY() + 1.0f, 1.0f);
}

// An empty text means no status line at all, not an empty box. The area is fixed by the layout, so
// a long message is squeezed or cut and never widens the box.
void MidiMappingPanel::paintStatusLine(juce::Graphics& g)
{
    const auto area = areas.toast;
    if (area.isEmpty() || toastText.isEmpty())
        return;
    const auto c = toastColour(toastKind);
    g.setColour(juce::Colours::black.withAlpha(0.38f));
    g.fillRoundedRectangle(area.toFloat(), 5.0f);
    float alpha = 0.82f;
    if (toastKind == 2)
    {
        // The pulse is worked out from the clock, not from a stored counter, so an irregular
        // repaint rate does not change its speed. Unsigned subtraction keeps the elapsed time
        // right when the counter wraps. A quarter of the way through (325 of 1300) the sine is 1
        // and alpha is 0.94; at three quarters it is 0.66.
        const auto phase = (float) ((now() - learnStartTime) % 1300u) / 1300.0f;
        alpha = juce::jlimit(0.55f, 0.96f, 0.80f + 0.14f * std::sin(juce::MathConstants<float>::twoPi * phase));
    }
    g.setColour(c.withAlpha(alpha));
    g.fillEllipse((float) area.getX() + 8.0f, (float) area.getCentreY() - 3.5f, 7.0f, 7.0f);
    g.setColour(c);
    g.setFont(font(10.2f, true));
    // The dot covers 8 to 15 px from the left edge, so trimming 22 leaves a 7 px gap before the
    // text.
    oneLine(g, toastText, area.withTrimmedLeft(22), juce::Justification::centredLeft, 0.78f);
}

// Lays out three columns inside 30 px side margins: title, keyboard picture and tip box. The
// status line belongs to the header too, so an empty header also means no status line.
void MidiMappingPanel::paintHeader(juce::Graphics& g)
{
    const auto h = areas.header;
    if (h.isEmpty())
        return;
    const auto hf = h.toFloat();
    paintCard(g, hf, 12.0f, true);
    g.setGradientFill(juce::ColourGradient(col(wineArgb).withAlpha(0.33f), hf.getX(), hf.getCentreY(),
                                           juce::Colours::transparentBlack, hf.getX() + 0.54f * hf.getWidth(),
                                           hf.getCentreY(), false));
    g.fillRoundedRectangle(hf.reduced(1.0f), 11.0f);

    const int usable = juce::jmax(0, h.getWidth() - 60);
    const int x0 = h.getX() + 30;
    const int tipWidth = juce::jmin(usable, juce::jlimit(210, 268, usable / 4));
    // The inner jmin gives up the 18 px gap before the column width could go negative. A header
    // 1180 px wide has 1120 usable: 268 for the tip, 834 for this column and 410 of those for the
    // title.
    const int textColumn = juce::jmax(0, usable - tipWidth - juce::jmin(18, juce::jmax(0, usable - tipWidth)));
    const int titleWidth = juce::jmin(textColumn, juce::jlimit(310, 410, textColumn / 2));

    g.setColour(col(textArgb));
    g.setFont(font(27.0f, true, 0.035f));
    g.drawText("MAPEAR MIDI", x0, h.getY() + 10, titleWidth, juce::jmin(32, h.getHeight()),
               juce::Justification::centredLeft, true);
    g.setColour(col(textArgb).withAlpha(0.78f));
    g.setFont(font(13.0f, false));
    g.drawText("Personalize o controle do seu setup", x0, h.getY() + 42, titleWidth, 18,
               juce::Justification::centredLeft, true);

    // A keyboard with four pads right of the title.
    const RF body((float) (x0 + titleWidth + 6), (float) (h.getY() + 18),
                  (float) juce::jmax(0, textColumn - titleWidth - 20), (float) juce::jmax(0, h.getHeight() - 20 - 16));
    // The picture is decoration and is dropped when title and tip box leave it 40 px or less in
    // width. With 834 px for the text column and a 410 px title it gets 404, and a 124 px header
    // makes it 88 high.
    if (body.getWidth() > 40.0f && body.getHeight() > 20.0f)
    {
        g.setColour(juce::Colours::black.withAlpha(0.44f));
        g.fillRoundedRectangle(body.translated(0.0f, 4.0f), 9.0f);
        g.setGradientFill(juce::ColourGradient(juce::Colour(0xff272732), body.getX(), body.getY(),
                                               juce::Colour(0xff0d0d10), body.getX(), body.getBottom(), false));
        g.fillRoundedRectangle(body, 9.0f);
        g.setColour(col(redArgb).withAlpha(0.18f));
        g.drawRoundedRectangle(body, 9.0f, 1.0f);
        // Twelve white keys share the body's width less 12 px at each side: 404 px gives keys
        // about 31.7 px apart, each drawn 1 px narrower to leave a gap.
        const float keyW = (body.getWidth() - 24.0f) / 12.0f;
        const float keyH = juce::jmin(body.getHeight() - 26.0f, 0.54f * body.getHeight());
        const float keyTop = body.getBottom() - 13.0f - keyH;
        g.setColour(juce::Colour(0xffd9dce1).withAlpha(0.78f));
        for (int i = 0; i < 12; ++i)
            g.fillRoundedRectangle(body.getX() + 12.0f + i * keyW, keyTop, keyW - 1.0f, keyH, 1.5f);
        g.setColour(juce::Colour(0xff141419));
        // Counting from C, there is no black key after the third and seventh white key of an
        // octave (E to F, B to C), which are remainders 2 and 6. Indices 2, 6 and 9 are skipped,
        // leaving eight black keys. Stopping at 10 keeps one from hanging over the last white key.
        // They come after the white keys because they overlap them.
        for (int i = 0; i <= 10; ++i)
            if (i % 7 != 2 && i % 7 != 6)
                g.fillRoundedRectangle(body.getX() + 12.0f + i * keyW + 0.66f * keyW - 1.0f, keyTop, 0.62f * keyW,
                                       0.62f * keyH, 1.5f);
        // The pads take at most 47 percent of the width and are placed from the right edge, 14 px
        // in. The share of each pad includes the 4 px gap to its neighbour.
        const float padsW = juce::jmin(body.getWidth() - 28.0f, 0.47f * body.getWidth());
        const float padH = juce::jmin(body.getHeight() - 20.0f, 0.31f * body.getHeight());
        for (int i = 0; i < 4; ++i)
        {
            const RF pad(body.getRight() - 14.0f - padsW + i * padsW / 4.0f, body.getY() + 10.0f, padsW / 4.0f - 4.0f,
                         padH);
            g.setGradientFill(juce::ColourGradient(col(redArgb).withAlpha(0.92f), pad.getX(), pad.getY(), col(wineArgb),
                                                   pad.getX(), pad.getBottom(), false));
            g.fillRoundedRectangle(pad, 3.0f);
        }
    }

    // The tip box.
    const juce::Rectangle<int> tip(x0 + usable - tipWidth, h.getY() + 10, tipWidth, juce::jmax(0, h.getHeight() - 20));
    g.setColour(juce::Colour(0xff101014).withAlpha(0.9f));
    g.fillRoundedRectangle(tip.toFloat(), 9.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(tip.toFloat(), 9.0f, 1.0f);
    // The heading strip is cut off first; the instructions get whatever height remains and may
    // wrap to three lines.
    auto tipInner = tip.reduced(10, 4);
    g.setColour(col(amberArgb));
    g.setFont(font(13.0f, true));
    g.drawText(juce::String::fromUTF8("◉  Dica"), tipInner.removeFromTop(28), juce::Justification::centredLeft, true);
    tipInner.removeFromTop(2);
    g.setColour(col(greyArgb));
    g.setFont(font(10.5f, false));
    g.drawFittedText("1. Selecione o alvo  2. Mova o fader/knob fisico  3. Faca o pickup se solicitado.", tipInner,
                     juce::Justification::topLeft, 3, 0.82f);

    // Drawn last because it can overlap the keyboard: in an 1180 px header it is 470 px wide,
    // while the keyboard starts 416 px right of the same left edge.
    paintStatusLine(g);
}

// Draws only the status block and the count; the buttons to the right are child components placed
// from the same Areas.
void MidiMappingPanel::paintDeviceCard(juce::Graphics& g)
{
    if (areas.device.isEmpty())
        return;
    paintCard(g, areas.device.toFloat(), 9.0f, false);
    const auto s = areas.deviceStatus;
    const auto c = deviceConnected ? col(greenArgb) : col(redArgb);
    g.setColour(deviceConnected ? c.withAlpha(0.16f) : c.withAlpha(0.12f));
    g.fillRoundedRectangle(s.reduced(2).toFloat(), 7.0f);
    g.setColour(c);
    g.fillEllipse((float) s.getX() + 12.0f, (float) s.getCentreY() - 4.0f, 8.0f, 8.0f);
    g.setColour(col(greyArgb));
    g.setFont(font(8.6f, true));
    g.drawText(deviceConnected ? "CONTROLADOR CONECTADO" : "SEM CONTROLADOR", s.getX() + 28, s.getY(),
               juce::jmax(0, s.getWidth() - 28), juce::jmin(18, s.getHeight()), juce::Justification::centredLeft, true);
    g.setColour(col(textArgb));
    g.setFont(font(11.0f, true));
    // The name is shown only while connected and not empty. Otherwise the line turns into a hint
    // to detect a device, so a stale name is never displayed for a missing controller. The 53 px
    // kept free at the right hold the count badge: 37 wide, 8 from the edge, 8 px of gap.
    oneLine(g, deviceConnected && deviceName.isNotEmpty() ? deviceName : juce::String("Detectar dispositivo MIDI"),
            { s.getX() + 28, s.getY() + 16, juce::jmax(0, s.getWidth() - 28 - 53), juce::jmax(0, s.getHeight() - 16) },
            juce::Justification::centredLeft, 0.78f);

    // The mapping count sits at the right end of the status block, where no
    // button covers it.
    const auto learn = areas.learnMode;
    // The height follows the learn button so both look aligned in the card: a 36 px button gives
    // an 18 px badge, centred on the status block.
    const juce::Rectangle<float> badge((float) (s.getRight() - 8 - 37),
                                       (float) s.getCentreY() - (learn.getHeight() - 18) / 2.0f, 37.0f,
                                       (float) juce::jmax(0, learn.getHeight() - 18));
    const auto badgeColour = mappingCount < 1 ? col(greyArgb) : col(greenArgb);
    g.setColour(badgeColour.withAlpha(0.15f));
    g.fillRoundedRectangle(badge, 5.0f);
    g.setColour(badgeColour);
    g.setFont(font(9.5f, true));
    g.drawText(juce::String(mappingCount), badge, juce::Justification::centred, false);
}

// Also records where each entry was drawn. Until the first paint, categoryBounds is empty, and it
// changes only here, so a click is matched against what is on screen.
void MidiMappingPanel::paintCategories(juce::Graphics& g)
{
    const auto a = areas.categories;
    // Cleared before the early return so that a card with no area leaves no old rectangles behind
    // to be clicked.
    categoryBounds.clear();
    if (a.isEmpty())
        return;
    paintCard(g, a.toFloat(), 10.0f, false);
    g.setColour(col(textArgb));
    g.setFont(font(12.0f, true));
    g.drawText("Categorias", a.getX() + 11, a.getY() + 11, juce::jmax(0, a.getWidth() - 22), 25,
               juce::Justification::centredLeft, true);
    const int top = a.getY() + 11 + 25 + 4;
    const int remaining = juce::jmax(0, a.getBottom() - top);
    // The ten entries share the height under the heading, but each stays between 31 and 40 px: 360
    // px gives 36, 450 px gives 45 and is capped to 40.
    const int pitch = juce::jmax(31, juce::jmin(remaining / 10, 40));
    for (size_t i = 0; i < categories.size(); ++i)
    {
        const juce::Rectangle<int> r(a.getX() + 12, top + (int) i * pitch + 2, juce::jmax(0, a.getWidth() - 24),
                                     pitch - 4);
        // Pushed in category order, so the position in categoryBounds is the category index and
        // nothing may be skipped in this loop.
        categoryBounds.push_back(r);
        const bool selected = (int) i == selectedCategory;
        const auto rf = r.toFloat();
        if (selected)
        {
            g.setGradientFill(juce::ColourGradient(col(wineArgb).brighter(0.15f), rf.getX(), rf.getY(),
                                                   col(wineArgb).darker(0.28f), rf.getRight(), rf.getBottom(), false));
            g.fillRoundedRectangle(rf, 7.0f);
            g.setColour(col(redArgb).withAlpha(0.72f));
            g.drawRoundedRectangle(rf, 7.0f, 1.0f);
        }
        else
        {
            g.setColour(col(fieldArgb).withAlpha(0.72f));
            g.fillRoundedRectangle(rf, 7.0f);
            g.setColour(juce::Colours::white.withAlpha(0.085f));
            g.drawRoundedRectangle(rf, 7.0f, 1.0f);
        }
        // 23 px for any entry at least 31 px wide; narrower entries shrink the badge with them.
        const int badgeW = juce::jmin(r.getWidth(), 31) - 8;
        const juce::Rectangle<int> badge(r.getRight() - badgeW - 6, r.getY() + 7, badgeW,
                                         juce::jmax(0, r.getHeight() - 14));
        g.setColour(selected ? col(textArgb) : col(textArgb).withAlpha(0.84f));
        g.setFont(font(10.6f, selected));
        // The width ends the name 2 px before the badge, so long names are cut with an ellipsis
        // and do not run under the count.
        g.drawText(categories[i].name, r.getX() + 12, r.getY(), juce::jmax(0, badge.getX() - r.getX() - 14),
                   r.getHeight(), juce::Justification::centredLeft, true);
        g.setColour(selected ? col(redArgb).withAlpha(0.45f) : col(greyArgb).withAlpha(0.2f));
        g.fillRoundedRectangle(badge.toFloat(), 4.0f);
        g.setColour(selected ? col(textArgb) : col(greyArgb));
        g.setFont(font(8.8f, true));
        g.drawText(juce::String(categories[i].count), badge, juce::Justification::centred, false);
    }
}

// A rounded label tinted in one colour: faint fill, stronger outline, brighter text. Used for the
// type and control cells of a row.
void MidiMappingPanel::paintPill(juce::Graphics& g, juce::Rectangle<int> cell, const juce::String& text, juce::Colour c)
{
    // The width is estimated from the text length without measuring the font: "Nota" gives 6 * 4 +
    // 14 = 38, while anything of two letters or fewer gets the minimum of 30. The cell width less
    // 4 is the upper limit, and the text is squeezed if the estimate was too small.
    const float w = (float) juce::jmin(juce::jmax(30, 6 * text.length() + 14), cell.getWidth() - 4);
    // The pill keeps 7 px free above and below, so a cell of 14 px or less has no height left for
    // it.
    if (w <= 0.0f || cell.getHeight() <= 14)
        return;
    const RF pill((float) cell.getX() + 2.0f, (float) cell.getY() + 7.0f, w, (float) cell.getHeight() - 14.0f);
    g.setColour(c.withAlpha(0.12f));
    g.fillRoundedRectangle(pill, 5.0f);
    g.setColour(c.withAlpha(0.34f));
    g.drawRoundedRectangle(pill.reduced(0.5f), 5.0f, 1.0f);
    g.setColour(c.brighter(0.25f));
    g.setFont(font(8.6f, true));
    oneLine(g, text, pill.reduced(5.0f, 0.0f).toNearestInt(), juce::Justification::centred, 0.72f);
}

// The symbol has a fixed size and is centred in r, so table row and detail strip show the same
// icon whatever rectangle they pass. Kind 7 gives a warning triangle, 8 to 10 a box with a dash,
// and every other value three faders, so an unknown kind still gets an icon.
void MidiMappingPanel::paintCategoryIcon(juce::Graphics& g, RF r, int kind, bool selected)
{
    const auto square = RF(18.0f, 18.0f).withCentre(r.getCentre());
    g.setColour((selected ? col(redArgb) : col(greyArgb)).withAlpha(0.16f));
    g.fillRoundedRectangle(square, 4.0f);
    g.setColour(selected ? col(textArgb) : col(greyArgb).brighter(0.15f));
    const auto c = square.getCentre();
    if (kind == 7)
    {
        juce::Path triangle;
        triangle.addTriangle(c.x, c.y - 5.0f, c.x - 5.5f, c.y + 4.5f, c.x + 5.5f, c.y + 4.5f);
        g.strokePath(triangle, juce::PathStrokeType(1.3f));
        g.fillEllipse(c.x - 0.8f, c.y + 1.6f, 1.6f, 1.6f);
    }
    else if (kind >= 8 && kind <= 10)
    {
        g.drawRoundedRectangle(RF(10.0f, 10.0f).withCentre(c), 2.0f, 1.2f);
        g.drawLine(c.x - 2.5f, c.y, c.x + 2.5f, c.y, 1.2f);
    }
    else
        for (int i = -1; i <= 1; ++i)
        {
            const float x = c.x + 4.0f * i;
            g.drawLine(x, c.y - 5.0f, x, c.y + 5.0f, 1.1f);
            // y grows downwards, so the middle knob sits 2 px below the centre and the outer two 2
            // px above.
            const float knobY = c.y + (i == 0 ? 2.0f : -2.0f);
            g.fillEllipse(x - 1.7f, knobY - 1.7f, 3.4f, 3.4f);
        }
}

// Takes its geometry from rowBounds and mappinglayout::columns instead of keeping its own numbers.
// Code that turns a mouse position into a row or cell has to use the same functions, or clicks
// drift away from what is drawn.
void MidiMappingPanel::paintCommandTable(juce::Graphics& g)
{
    const auto a = areas.table;
    if (a.isEmpty())
        return;
    paintCard(g, a.toFloat(), 10.0f, false);
    g.setColour(juce::Colours::white.withAlpha(0.035f));
    g.fillRect(areas.tableHeader);

    static const char* headings[] = { "COMANDO", "TIPO", "CANAL", "CC / NOTA", "DISPOSITIVO", "CONTROLE", "ACAO" };
    // The header strip and the list have the same left edge and width, so splitting each with
    // columns puts the headings exactly over their cells.
    const auto headerCells = mappinglayout::columns(areas.tableHeader);
    g.setColour(col(greyArgb).withAlpha(0.9f));
    g.setFont(font(8.4f, true, 0.08f));
    for (size_t i = 0; i < 7; ++i)
        g.drawText(headings[i], headerCells[i],
                   i == 6 ? juce::Justification::centred : juce::Justification::centredLeft, false);

    const auto list = areas.list;
    const int visible = (int) visibleRows.size();
    // Also reached when search or category filter leaves no rows; returning here skips the
    // scrollbar as well.
    if (visible == 0)
    {
        g.setColour(col(greyArgb));
        g.setFont(font(13.0f, false));
        g.drawText("Nenhum comando encontrado", list, juce::Justification::centred, true);
        return;
    }
    // Limits the loop to rows that exist past the offset: 30 rows, room for 12 and offset 18 gives
    // min(12, 12). It relies on scrollOffset being between 0 and the row count, and is not clamped
    // here.
    const int shown = juce::jmin(visibleRowCapacity(), visible - scrollOffset);
    // Needed because the capacity is at least 1 even when the list is lower than a single 29 px
    // row. The saved state is restored at the end of the function, so the scrollbar is clipped to
    // the list too.
    juce::Graphics::ScopedSaveState clip(g);
    g.reduceClipRegion(list);
    for (int j = 0; j < shown; ++j)
    {
        // Three numbers are in play: j is the slot on screen, scrollOffset + j the place in the
        // filtered list, and index the place in commands. visibleRows must be rebuilt whenever
        // commands is replaced, since index is used unchecked.
        const int index = visibleRows[(size_t) (scrollOffset + j)];
        const auto& row = commands[(size_t) index];
        const auto r = rowBounds(j);
        // Selection is compared by command index and so follows its row through scrolling and
        // filtering, whereas hoverSlot is a screen position and stays under the mouse. A selected
        // row shows no hover tint.
        const bool selected = index == selectedRow;
        const auto inner = r.toFloat().reduced(1.0f, 1.5f);
        if (selected)
        {
            g.setGradientFill(juce::ColourGradient(col(wineArgb).withAlpha(0.56f), inner.getX(), inner.getY(),
                                                   col(wineArgb).withAlpha(0.18f), inner.getRight(), inner.getBottom(),
                                                   false));
            g.fillRoundedRectangle(inner, 6.0f);
            g.setColour(col(redArgb).withAlpha(0.52f));
            g.fillRect((float) r.getX(), (float) r.getY() + 4.0f, 2.0f, (float) r.getHeight() - 8.0f);
        }
        else if (j == hoverSlot)
        {
            g.setColour(juce::Colours::white.withAlpha(0.045f));
            g.fillRoundedRectangle(inner, 6.0f);
        }
        g.setColour(juce::Colours::white.withAlpha(0.045f));
        g.fillRect(r.getX() + 5, r.getBottom() - 1, juce::jmax(0, r.getWidth() - 10), 1);

        const auto cells = mappinglayout::columns(r);
        // The icon takes up to 25 px of the first cell and the label gets the rest, so a very
        // narrow cell loses the label first.
        const int iconW = juce::jmin(cells[0].getWidth(), 25);
        paintCategoryIcon(g, cells[0].withWidth(iconW).toFloat(), row.kind, selected);
        g.setColour(selected ? col(textArgb) : col(textArgb).withAlpha(0.88f));
        g.setFont(font(10.3f, selected));
        oneLine(g, row.label, cells[0].withTrimmedLeft(iconW), juce::Justification::centredLeft, 0.76f);

        // The exact text "Nota" picks the colour here and the prefix two cells further on, so
        // changing that wording in the catalogue would turn notes into controllers on screen.
        paintPill(g, cells[1], row.typeText, row.typeText == "Nota" ? col(amberArgb) : col(greyArgb));
        g.setColour(col(textArgb).withAlpha(0.78f));
        g.setFont(font(9.4f, false));
        oneLine(g, juce::String(row.midiChannel), cells[2], juce::Justification::centredLeft, 0.72f);
        // A negative number means none is assigned and shows a dash; 0 is a real number and shows
        // as "CC 0" or "Nota 0".
        oneLine(g,
                row.number < 0 ? juce::String::fromUTF8("—")
                               : (row.typeText == "Nota" ? "Nota " : "CC ") + juce::String(row.number),
                cells[3], juce::Justification::centredLeft, 0.72f);
        oneLine(g, row.deviceText.isNotEmpty() ? row.deviceText : juce::String("Qualquer"), cells[4],
                juce::Justification::centredLeft, 0.72f);
        // The pending state wins over the control text, so a row that still needs confirming does
        // not look like a finished mapping even if mapped is set.
        if (row.needsRevalidation)
            paintPill(g, cells[5], "Revalidar", col(amberArgb));
        else
            paintPill(g, cells[5], row.controlText.isNotEmpty() ? row.controlText : juce::String("Nao mapeado"),
                      row.mapped ? col(greenArgb) : col(greyArgb));

        // The action cell: an edit mark and the mapping dot (a click there removes the mapping).
        const auto action = cells[6];
        // Two equal slots from the right end of the cell: a 59 px cell gives min(29, 29), leaving
        // 1 px at the left. In narrower cells they shrink together.
        const int slotW = juce::jmin(29, action.getWidth() / 2);
        const juce::Rectangle<int> right(action.getRight() - slotW, r.getY(), slotW, r.getHeight());
        const juce::Rectangle<int> left(right.getX() - slotW, r.getY(), slotW, r.getHeight());
        for (const auto& s : { left, right })
        {
            const RF sq((float) s.getX() + 5.0f, (float) s.getY() + 5.0f, (float) juce::jmax(0, s.getWidth() - 10),
                        (float) juce::jmax(0, r.getHeight() - 10));
            g.setColour(juce::Colours::white.withAlpha(0.055f));
            g.fillRoundedRectangle(sq, 5.0f);
            // The slots are told apart by their bounds, which differ as long as slotW is above 0.
            if (s == left)
            {
                g.setColour(col(textArgb).withAlpha(0.78f));
                g.drawLine(sq.getX() + 5.0f, sq.getBottom() - 5.0f, sq.getRight() - 4.0f, sq.getY() + 4.0f, 1.4f);
            }
            else
            {
                // Bright when there is something to remove, which includes a map still waiting for
                // revalidation; faint otherwise.
                g.setColour(col(redArgb).withAlpha(row.mapped || row.needsRevalidation ? 0.9f : 0.34f));
                g.fillEllipse(sq.reduced(5.0f, 4.0f));
            }
        }
    }
    // Only drawn when some rows are off screen, which also keeps the divisor below at 1 or more.
    if (shown < visible)
    {
        const RF track((float) (list.getRight() - juce::jmin(list.getWidth(), 4)), (float) list.getY() + 3.0f,
                       (float) juce::jmin(list.getWidth(), 4), (float) juce::jmax(0, list.getHeight() - 6));
        g.setColour(juce::Colours::white.withAlpha(0.05f));
        g.fillRoundedRectangle(track, 2.0f);
        // The thumb shows the visible share of the rows but stays at least 22 px high so it can be
        // grabbed. With 12 of 30 rows and a 396 px track it is 158.4 px.
        const float thumbH = juce::jmax(22.0f, (float) shown / (float) visible * track.getHeight());
        // The offset is scaled to the travel left beside the thumb, not to the whole track, so the
        // largest offset of 18 puts the thumb exactly at the bottom. Offset 9 puts it halfway,
        // 118.8 px down.
        const float thumbY =
            track.getY() + (track.getHeight() - thumbH) * (float) scrollOffset / (float) juce::jmax(1, visible - shown);
        g.setColour(col(redArgb).withAlpha(0.72f));
        g.fillRoundedRectangle(track.withY(thumbY).withHeight(thumbH), 2.0f);
    }
}

// Draws the heading, the info strip and the field labels; the editable boxes and the two buttons
// are child components and show their own contents.
void MidiMappingPanel::paintDetail(juce::Graphics& g)
{
    const auto a = areas.detail;
    if (a.isEmpty())
        return;
    // Covers both no selection (-1) and an index past the end of the catalogue, so commands is
    // never read out of range below.
    const bool hasRow = selectedRow >= 0 && selectedRow < (int) commands.size();
    paintCard(g, a.toFloat(), 10.0f, hasRow);
    g.setColour(col(textArgb));
    g.setFont(font(11.8f, true));
    g.drawText("Detalhes do Comando", a.getX() + 12, a.getY() + 12, juce::jmax(0, a.getWidth() - 24), 23,
               juce::Justification::centredLeft, true);
    // Starts 39 px below the card's top and is 72 px high, ending at 111. The first field cell
    // starts at 12 + 103 = 115, so raising either number here means raising the 103 in
    // mappinglayout::compute.
    const juce::Rectangle<int> strip(a.getX() + 12, a.getY() + 12 + 23 + 4, juce::jmax(0, a.getWidth() - 24),
                                     juce::jmin(72, juce::jmax(0, a.getHeight() - 51)));
    g.setColour(col(fieldArgb));
    g.fillRoundedRectangle(strip.toFloat(), 8.0f);
    g.setColour(juce::Colours::white.withAlpha(0.085f));
    g.drawRoundedRectangle(strip.toFloat(), 8.0f, 1.0f);
    if (!hasRow)
    {
        g.setColour(col(greyArgb));
        g.setFont(font(10.5f, false));
        g.drawFittedText("Selecione um comando na tabela para editar ou aprender.", strip.reduced(12),
                         juce::Justification::centredLeft, 2, 0.78f);
    }
    else
    {
        const auto& row = commands[(size_t) selectedRow];
        paintCategoryIcon(g, RF((float) strip.getX() + 7.0f, (float) strip.getY() + 7.0f, 24.0f, 24.0f), row.kind,
                          true);
        // The icon ends 31 px into the strip, so starting the text at 38 leaves 7 px between them.
        const int textX = strip.getX() + juce::jmin(strip.getWidth(), 38);
        const int textW = juce::jmax(0, strip.getRight() - textX - 8);
        g.setColour(col(textArgb));
        g.setFont(font(11.8f, true));
        oneLine(g, row.label, { textX, strip.getY() + 4, textW, 31 }, juce::Justification::centredLeft, 0.76f);
        g.setColour(col(greyArgb));
        g.setFont(font(9.3f, false));
        // Checked in the same order as the control pill in the table, so both places agree on a
        // row that is mapped and also needs revalidation.
        g.drawFittedText(row.needsRevalidation ? "Mapa antigo pendente: confira o alvo e clique Revalidar"
                         : row.mapped          ? "Mapeamento ativo e persistido"
                                               : "Selecione e mova um controle MIDI",
                         { textX, strip.getY() + 35, textW, juce::jmax(0, strip.getHeight() - 37) },
                         juce::Justification::topLeft, 2, 0.78f);
    }
    // The order has to match fieldCells: left to right, then down, two per line. Index 3, for
    // example, is the right cell of the second line.
    static const char* labels[] = { "Tipo", "Canal MIDI", "CC / Nota", "Dispositivo", "Controle fisico", "Modo" };
    g.setColour(col(greyArgb));
    g.setFont(font(8.8f, true));
    // Only the top 10 px of each cell are used, the part compute keeps free above the box. The
    // labels are drawn without a selection too, so the boxes are never left unnamed.
    for (size_t i = 0; i < 6; ++i)
        g.drawText(labels[i], areas.fieldCells[i].withHeight(10), juce::Justification::centredLeft, true);
}
