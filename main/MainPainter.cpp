/*
 * Draws the window's own pixels from two inputs: the rectangles that mainlayout computed and the
 * flags in State. One call of paint fills the whole area, then lays the header, the wordmark, the
 * bars, the status and the page area over it, so later steps cover earlier ones and their order
 * matters. The helpers choose between the rail, the desktop shell and the plain window, testing
 * the rail first where it has a look of its own. An empty rectangle for an optional block means
 * that the block is skipped. Nothing is kept between calls, so a changed flag shows only after a
 * repaint.
 */
#include "main/MainPainter.h"

#include "ui/skin/TavrelDAWArtwork.h"

namespace MainPainter
{
namespace
{
// Opaque ARGB colours. Softer tones are made from them with withAlpha at the place of use, so a
// hue changed here carries over to those tones as well.
const juce::Colour background(0xff0a0a0d), line(0xff22222b), accent(0xffff5a6e), red(0xffd92b40),
    card(0xff14141a), cardBorder(0xff2b2b36), textMain(0xfff5f3f4), textMuted(0xffa3a1ad);

// The extra kerning is a fraction of the font height, not pixels: 0.14 at height 10 adds 1.4 px
// after each character, so the spacing scales with the text.
juce::Font spaced(float height, float spacing, bool bold = false)
{
    juce::Font f(height, bold ? juce::Font::bold : juce::Font::plain);
    f.setExtraKerningFactor(spacing);
    return f;
}

// Goes from the most specific look to the least and returns after the first that applies: the
// rail's scaled mark, the desktop words, then the tile with its words. Only the last one reaches
// the divider at the end.
void paintWordmark(juce::Graphics& g, const mainlayout::Result& r, const State& s)
{
    auto brand = r.brand.toFloat();
    if (brand.isEmpty())
        return;
    // The highlight comes first so that it lies behind whichever wordmark follows.
    if (s.hotspotHovered)
    {
        const float radius = r.desktopShell ? 6.0f : 9.0f;
        g.setColour(juce::Colours::white.withAlpha(r.desktopShell ? 0.06f : 0.05f));
        g.fillRoundedRectangle(brand, radius);
        g.setColour(juce::Colours::white.withAlpha(r.desktopShell ? 0.10f : 0.07f));
        // A stroke is centred on its outline, so the half pixel inset keeps a 1 px border wholly
        // inside the filled shape. The other 1 px frames do the same.
        g.drawRoundedRectangle(brand.reduced(0.5f), radius, 1.0f);
    }
    if (r.railMode)
    {
        paintBrand(g, brand, 0.565f, false);
        return;
    }
    if (r.desktopShell)
    {
        // A block of 179 px or less gets the smaller font; the choice is by width alone, since
        // both words are drawn here without a check that they fit.
        juce::Font f(brand.getWidth() <= 179.0f ? 23.0f : 25.0f, juce::Font::bold);
        g.setFont(f);
        const float w = f.getStringWidthFloat("TAVREL");
        g.setColour(textMain);
        // The 2 px beyond the measured width keep drawText from shortening the word with an
        // ellipsis over a rounding difference. The second word starts at the measured width,
        // without this slack, so the two join up.
        g.drawText("TAVREL", brand.withWidth(w + 2), juce::Justification::centredLeft);
        g.setColour(accent);
        g.drawText("DAW", brand.withTrimmedLeft(w), juce::Justification::centredLeft);
        return;
    }
    // The brand mark as a tile with a soft shadow and rounded corners, then
    // the words and, when there is room, the subtitle under them.
    const auto logo = brandLogoArea(r);
    const float corner = r.compact ? 6.0f : 8.0f;
    if (s.brandMark.isValid())
    {
        juce::Path tile;
        tile.addRoundedRectangle(logo, corner);
        // The shadow spreads outside the tile, so it has to be drawn before the clip below, which
        // would cut it off.
        juce::DropShadow(juce::Colours::black.withAlpha(0.55f), 10, { 0, 2 }).drawForPath(g, tile);
        // Restores the graphics state when this block ends; without it the words and the divider
        // would still be clipped to the tile.
        juce::Graphics::ScopedSaveState clip(g);
        g.reduceClipRegion(tile);
        g.setImageResamplingQuality(juce::Graphics::highResamplingQuality);
        g.drawImage(s.brandMark, logo, juce::RectanglePlacement::stretchToFit);
    }
    // The text starts right of the tile: 4 + 46 + 10 = 60 px into the block, or 4 + 32 + 8 = 44 px
    // when compact.
    auto words = brand.withLeft(logo.getRight() + (r.compact ? 8.0f : 10.0f));
    juce::Font f(r.compact ? 20.0f : 28.0f, juce::Font::bold);
    const float w1 = f.getStringWidthFloat("TAVREL"), w2 = f.getStringWidthFloat("DAW");
    // Both words or none: a block too narrow for the pair shows the tile alone instead of a cut
    // name.
    if (w1 + w2 <= words.getWidth())
    {
        const float lineHeight = f.getHeight();
        const float subtitle = r.compact ? 0.0f : 12.0f;
        // Centres title and subtitle as one group, then keeps only the title's line. With a 28 px
        // line and a 12 px subtitle in a 60 px block, the group of 40 starts at 10 and the
        // subtitle at 38.
        auto row = words.withSizeKeepingCentre(words.getWidth(), lineHeight + subtitle).withHeight(lineHeight);
        g.setFont(f);
        g.setColour(juce::Colours::white);
        g.drawText("TAVREL", row.withWidth(w1 + 2.0f), juce::Justification::centredLeft);
        g.setColour(accent);
        g.drawText("DAW", row.withTrimmedLeft(w1), juce::Justification::centredLeft);
        if (subtitle > 0.0f)
        {
            g.setColour(juce::Colours::white.withAlpha(0.68f));
            g.setFont(spaced(8.0f, 0.14f));
            g.drawFittedText(juce::String::fromUTF8("TECLADO · TIMBRES · LIVE · IGREJA"),
                             row.withY(row.getBottom()).withHeight(subtitle).toNearestInt(),
                             juce::Justification::centredLeft, 1, 1.0f);
        }
    }
    // The divider closing the block: a dark line and a light one beside it.
    const auto divider = juce::Rectangle<float>(brand.getRight() + 3.0f, brand.getY() + 4.0f, 1.0f, brand.getHeight() - 8.0f);
    // The divider stands 3 px to the right of the brand block, outside r.brand, and is 4 px
    // shorter than it at each end.
    g.setColour(line);
    g.fillRect(divider);
    g.setColour(juce::Colours::white.withAlpha(0.04f));
    g.fillRect(divider.translated(1.0f, 0.0f));
}

// The rail's pill carries its own text and dot; the other modes paint only a frame or icon and a
// caption. In rail mode with an empty pill the code falls through to the status block, which is
// drawn if it has a size.
void paintStatus(juce::Graphics& g, const mainlayout::Result& r, const State& s)
{
    if (r.railMode && !r.statusPill.isEmpty())
    {
        // A running engine decides alone: deviceError is looked at only while the engine is
        // stopped, where it selects the wording and not the colours.
        const bool ok = s.engineRunning;
        const auto fill = juce::Colour(ok ? 0xff0f1f17 : 0xff1f190f);
        const auto border = juce::Colour(ok ? 0xff1f5c3b : 0xff5c4a1f);
        const auto dot = juce::Colour(ok ? 0xff3ddc84 : 0xfff4b73b);
        const auto text = ok ? juce::String("Pronto para tocar")
                             : juce::String::fromUTF8(s.deviceError ? "Falha de áudio" : "Sem áudio");
        auto pill = r.statusPill.toFloat();
        g.setColour(fill);
        // Half the height as radius gives fully round ends at any pill height.
        g.fillRoundedRectangle(pill, pill.getHeight() / 2);
        g.setColour(border);
        g.drawRoundedRectangle(pill.reduced(0.5f), pill.getHeight() / 2, 1.0f);
        g.setColour(dot);
        // The dot is 6.4 px wide, so 3.2 px above the centre line puts it in the middle. It ends
        // 16.4 px in, and the text area begins at 22.
        g.fillEllipse(pill.getX() + 10.0f, pill.getCentreY() - 3.2f, 6.4f, 6.4f);
        g.setColour(textMain.withAlpha(0.8f));
        g.setFont(juce::Font(10.4f, juce::Font::bold));
        g.drawText(text, pill.withTrimmedLeft(22.0f), juce::Justification::centred);
        return;
    }
    if (r.statusBlock.isEmpty())
        return;
    auto block = r.statusBlock.toFloat();
    if (!r.desktopShell)
    {
        g.setColour(card);
        g.fillRoundedRectangle(block, 7.0f);
        g.setColour(line);
        g.drawRoundedRectangle(block.reduced(0.5f), 7.0f, 1.0f);
        g.setColour(juce::Colours::white.withAlpha(0.64f));
        g.setFont(spaced(8.0f, 0.14f));
        // The caption takes a 10 px strip from a temporary copy, so block itself keeps its full
        // size.
        g.drawText(juce::String::fromUTF8("MOTOR DE ÁUDIO"), block.reduced(6, 3).removeFromTop(10.0f),
                   juce::Justification::centredLeft);
        return;
    }
    g.setColour(textMuted);
    g.drawRoundedRectangle(block.getX() + 8.0f, block.getY() + 10.0f, 20.0f, 14.0f, 2.0f, 1.2f);
    g.setColour(juce::Colour(0xff7d7b88));
    g.setFont(spaced(9.0f, 0.14f, true));
    g.drawText("MOTOR", block.withTrimmedLeft(38.0f).removeFromTop(22.0f), juce::Justification::bottomLeft);
}

// The console band and the tool strip use the same bar rectangle. The band wins and returns early,
// so the two are never painted over each other.
void paintBars(juce::Graphics& g, const mainlayout::Result& r, const State& s)
{
    const auto bar = r.bar.toFloat();
    if (r.consoleBandShown)
    {
        g.setColour(background);
        g.fillRect(bar);
        g.setColour(juce::Colours::white.withAlpha(0.05f));
        g.fillRect(bar.withHeight(1.0f));
        // withTop moves the top edge and leaves the bottom one in place, which gives a line
        // exactly 1 px high at the lower edge.
        g.setColour(r.desktopShell ? line : red.withAlpha(0.78f));
        g.fillRect(bar.withTop(bar.getBottom() - 1.0f));
        auto title = r.consoleTitle.toFloat();
        if (r.railMode)
        {
            g.setColour(textMain);
            g.setFont(juce::Font(14.4f, juce::Font::bold));
            g.drawText(s.stageOverride ? "Stage" : "Mesa", title, juce::Justification::centredLeft);
        }
        else if (r.desktopShell)
        {
            g.setColour(textMuted.withAlpha(0.65f));
            g.fillEllipse(title.getX(), title.getCentreY() - 3.5f, 7.0f, 7.0f);
            g.setColour(textMain.withAlpha(0.9f));
            g.setFont(spaced(9.6f, 0.14f));
            g.drawText("MESA AO VIVO", title.withTrimmedLeft(12.0f).withWidth(120.0f), juce::Justification::centredLeft);
        }
        else if (bar.getHeight() > 13.0f)
        {
            // Reached only in a bar higher than 13 px; a lower one keeps its lines but gets no
            // caption.
            g.setColour(juce::Colours::white.withAlpha(0.72f));
            g.setFont(spaced(10.0f, 0.14f));
            g.drawText("MIXER", bar.withTrimmedLeft(18.0f), juce::Justification::centredLeft);
        }
        if (r.desktopShell && !r.masterBandArea.isEmpty())
        {
            auto m = r.masterBandArea.toFloat();
            g.setColour(accent);
            g.fillEllipse(m.getX() + 8.0f, m.getCentreY() - 3.5f, 7.0f, 7.0f);
            g.setColour(textMain.withAlpha(0.9f));
            g.setFont(spaced(9.6f, 0.14f));
            g.drawText("MASTER", m.withTrimmedLeft(20.0f), juce::Justification::centredLeft);
        }
        return;
    }
    if (s.oledVisible || s.learnPanelVisible || s.liveScenesVisible)
    {
        g.setColour(juce::Colour(0xff14141a));
        g.fillRect(bar);
        g.setColour(line);
        g.fillRect(bar.withHeight(1.0f));
        // The lower line tells the modes apart: amber as soon as the learn panel is visible, even
        // with another panel open, otherwise red.
        g.setColour((s.learnPanelVisible ? juce::Colour(0xffffb648) : red).withAlpha(0.85f));
        g.fillRect(bar.withTop(bar.getBottom() - 1.0f));
    }
}

// Draws a 14 px arrow centred in the gap, whatever its width: between edges at 300 and 330 the
// middle is 315 and the arrow runs from 308 to 322.
void paintArrow(juce::Graphics& g, float x1, float x2, float y)
{
    const float mid = (x1 + x2) / 2.0f;
    juce::Path arrow;
    arrow.addArrow(juce::Line<float>(mid - 7.0f, y, mid + 7.0f, y), 2.0f, 8.0f, 8.0f);
    g.setColour(accent.withAlpha(0.85f));
    g.fillPath(arrow);
}

// Has three outcomes: nothing while the console is shown, the cards with the title row while a
// page is open, or the cards with the empty state. The cards are painted in both of the last two,
// wherever the layout marks them as shown.
void paintPageArea(juce::Graphics& g, const mainlayout::Result& r, const State& s)
{
    if (s.consoleShown)
        return;
    for (size_t i = 0; i < r.slotCards.size(); ++i)
    {
        if (!r.slotCardShown[i])
            continue;
        const auto c = r.slotCards[i].toFloat();
        g.setColour(card);
        g.fillRoundedRectangle(c, 18.0f);
        g.setColour(cardBorder);
        g.drawRoundedRectangle(c.reduced(0.5f), 18.0f, 1.0f);
        // An arrow needs two shown neighbours, so a hidden card between two others leaves its
        // place without one.
        if (i + 1 < r.slotCards.size() && r.slotCardShown[i + 1])
            paintArrow(g, c.getRight(), (float) r.slotCards[i + 1].getX(), c.getCentreY());
    }
    if (s.pageShown)
    {
        if (!r.pageTitleRow.isEmpty())
        {
            g.setColour(card);
            g.fillRect(r.pageTitleRow);
            g.setColour(red);
            g.fillRect(r.pageTitleRow.withTop(r.pageTitleRow.getBottom() - 2));
        }
        return;
    }
    const auto area = r.pageArea.toFloat();
    // A page area lower than 151 px leaves out the whole empty state, text included.
    if (area.getHeight() < 151.0f)
        return;
    // The logo grows with the area between two limits: 120 px below a height of 330, where the
    // formula also gives 120, so there is no jump, and 190 px from a height of 400 on.
    const float logo = area.getHeight() < 330.0f ? 120.0f : juce::jmin(area.getHeight() - 210.0f, 190.0f);
    // The 52 px are reserved for the two text lines. At a height of 400 the group is 190 + 52 and
    // starts 79 px down.
    auto top = area.getY() + (area.getHeight() - logo - 52.0f) / 2.0f;
    if (s.brandMark.isValid())
    {
        g.setOpacity(0.05f);
        g.drawImage(s.brandMark, { area.getCentreX() - logo / 2.0f, top, logo, logo },
                    juce::RectanglePlacement::stretchToFit);
        // Opacity belongs to the graphics state, so it is set back after the faint image.
        g.setOpacity(1.0f);
    }
    top += logo;
    g.setColour(juce::Colours::white.withAlpha(0.42f));
    g.setFont(juce::Font(19.0f));
    g.drawText("Pronto para tocar", juce::Rectangle<float>(area.getX(), top, area.getWidth(), 24.0f),
               juce::Justification::centred);
    g.setColour(juce::Colours::white.withAlpha(0.26f));
    g.setFont(juce::Font(13.5f));
    g.drawText("Abra o Tavrel Live no card acima para montar a mesa",
               juce::Rectangle<float>(area.getX(), top + 28.0f, area.getWidth(), 20.0f), juce::Justification::centred);
}
} // namespace

// Sizes follow from the scale with lower limits. At 0.565, e is about 26, the tallest bar about 16
// px and each bar about 2.3 px wide.
void paintBrand(juce::Graphics& g, juce::Rectangle<float> area, float scale, bool tagline)
{
    if (area.getWidth() < 40.0f)
        return;
    const float e = juce::jmax(46.0f * scale, 20.0f);
    const float l = 0.62f * e;
    const float barWidth = juce::jmax(0.14f * l, 2.0f);
    const float heights[] = { 0.45f, 0.85f, 0.65f, 1.0f, 0.55f };
    float x = area.getX() + 4.0f;
    const float cy = area.getCentreY();
    g.setColour(accent);
    for (float h : heights)
    {
        g.fillRoundedRectangle(x, cy - h * l / 2.0f, barWidth, h * l, barWidth / 2.0f);
        // The step is 1.9 bar widths, one for the bar and 0.9 for the gap; one more width after
        // the loop separates the bars from the words.
        x += barWidth * 1.9f;
    }
    x += barWidth;
    juce::Font f(1.25f * e * 0.5f, juce::Font::bold);
    g.setFont(f);
    const float w1 = f.getStringWidthFloat("TAVREL");
    // When the two words don't fit before the right edge, the bars stand alone.
    if (x + w1 + f.getStringWidthFloat("DAW") <= area.getRight())
    {
        g.setColour(textMain);
        g.drawText("TAVREL", juce::Rectangle<float>(x, area.getY(), w1 + 2.0f, area.getHeight()),
                   juce::Justification::centredLeft);
        g.setColour(accent);
        g.drawText("DAW", juce::Rectangle<float>(x + w1, area.getY(), area.getRight() - x - w1, area.getHeight()),
                   juce::Justification::centredLeft);
    }
    // The tagline needs a height of 1.7 e, about 78 px at scale 1, so that it stays clear of the
    // centred mark.
    if (tagline && juce::jmax(12.0f * scale, 8.0f) >= 8.0f && area.getHeight() >= 1.7f * e)
    {
        g.setColour(textMuted);
        g.setFont(spaced(juce::jmax(12.0f * scale, 8.0f), 0.28f));
        g.drawText(juce::String::fromUTF8("TECLADO · TIMBRES · LIVE · IGREJA"), area.removeFromBottom(14.0f),
                   juce::Justification::centredLeft);
    }
}

// paintWordmark places its tile and its words by this rectangle, so a change of size or offset
// moves both.
juce::Rectangle<float> brandLogoArea(const mainlayout::Result& r)
{
    if (r.desktopShell || r.brand.isEmpty())
        return {};
    const float size = r.compact ? 32.0f : 46.0f;
    const auto brand = r.brand.toFloat();
    return { brand.getX() + 4.0f, brand.getCentreY() - size / 2.0f, size, size };
}

void paint(juce::Graphics& g, const mainlayout::Result& r, const State& s)
{
    // Gives every pixel a base colour first, since the layout's areas need not cover the whole
    // window.
    g.fillAll(background);
    const auto header = r.header.toFloat();
    if (r.railMode)
    {
        g.setColour(background);
        g.fillRect(header);
        g.setColour(juce::Colour(0xff0f0f13));
        g.fillRect(r.rail);
        g.setColour(line);
        g.fillRect(r.rail.withLeft(r.rail.getRight() - 1));
        const char* titles[] = { "TOCAR", "FERRAMENTAS", "SISTEMA" };
        g.setColour(juce::Colour(0xff8e8c99));
        g.setFont(spaced(9.6f, 0.1f));
        for (int i = 0; i < 3; ++i)
            if (!r.sectionTitles[(size_t) i].isEmpty())
                g.drawText(titles[i], r.sectionTitles[(size_t) i], juce::Justification::centredLeft);
        g.setColour(line);
        g.fillRect(r.railSeparator);
    }
    else if (r.desktopShell)
    {
        g.setColour(juce::Colour(0xff18181e));
        g.fillRect(header);
        g.setColour(juce::Colours::white.withAlpha(0.035f));
        g.fillRect(header.getX() + 18.0f, header.getY() + 56.0f, header.getWidth() - 36.0f, 1.0f);
    }
    else
    {
        g.setColour(background);
        g.fillRect(header);
        TavrelDAWArtwork::drawGraphite(g, header, 0.35f);
    }
    // The header's lower line follows the three header backgrounds because each of them would
    // paint over it.
    g.setColour(line);
    g.fillRect(header.withTop(header.getBottom() - 1.0f));
    paintWordmark(g, r, s);
    paintBars(g, r, s);
    paintStatus(g, r, s);
    paintPageArea(g, r, s);
}
} // namespace MainPainter
