// What the scenes page draws: header, on-air banner, the ten rows and the
// detail card. Colour carries meaning: red is on air, green recorded or a
// success, grey empty; the meters show each channel's stored volume.
#include "scenes/ScenesPage.h"

#include "scenes/SceneDrawing.h"
#include "scenes/SceneViewScale.h"
#include "ui/skin/TavrelLiveSkin.h"

#include <cmath>

using namespace scenedraw;
using sceneview::atLeast;
using sceneview::px;
using sceneview::sizeAtLeast;
using TavrelLiveSkin::font;

namespace
{
const juce::Colour pageBg(0xff0a0a0d);
const juce::Colour green(0xff3ddc84), pink(0xffff8a98), rose(0xffff5a6e);
// Surface shades. card fills recorded rows and the detail card, raised marks a selected recorded
// row, and deep sits behind empty rows and the badges of recorded rows that are off air. line and
// faint are for solid and dashed outlines. The colour card is unrelated to the rectangle l.card.
const juce::Colour card(0xff14141a), raised(0xff1c1c24), deep(0xff0d0d11), line(0xff2b2b36), faint(0xff34343f);

// Turns the outline into a path that already has the shape of the dashes, which is why it is
// filled and not stroked. It paints in whatever colour g holds, so the caller sets the colour
// first.
void dashedRoundedRect(juce::Graphics& g, juce::Rectangle<float> r, float radius, float dash, float thickness)
{
    juce::Path p;
    p.addRoundedRectangle(r, radius);
    juce::Path dashed;
    // Lengths alternate between drawn and skipped, and JUCE wants an even number of them. Two
    // equal values make the gaps as long as the dashes.
    const float lengths[] = { dash, dash };
    juce::PathStrokeType(thickness).createDashedStroke(dashed, p, lengths, 2);
    g.fillPath(dashed);
}
} // namespace

// Paints back to front, starting with an opaque fill of the whole component. The layout is
// computed once here and handed to the helpers, so one repaint uses a single geometry throughout.
void ScenesPage::paint(juce::Graphics& g)
{
    const float u = sceneUiScale(*this);
    const auto l = computeLayout();
    g.fillAll(pageBg);

    const auto title = l.titleArea;
    g.setColour(ink);
    g.setFont(font(2, sizeAtLeast(13.0f, 24, u)));
    g.drawText("Cenas", title.getX(), title.getY(), title.getWidth(), px(28, u), juce::Justification::centredLeft,
               true);
    // Counted afresh on every repaint, so there is no stored total to keep in step when a scene is
    // saved or cleared.
    int used = 0;
    for (const auto& r : records)
        used += r.filled ? 1 : 0;
    g.setColour(grey);
    g.setFont(font(6, sizeAtLeast(9.0f, 13, u)));
    // The count shares the title's line and starts at a fixed offset from its left edge, not after
    // the measured text. A longer title or a larger title font needs a larger offset. The width is
    // held at zero or more for a very narrow header.
    const int countX = title.getX() + px(94, u);
    g.drawText(juce::String(used) + " de " + juce::String(kSceneSlots) + " gravadas", countX, title.getY(),
               juce::jmax(0, title.getRight() - countX), px(28, u), juce::Justification::centredLeft, true);
    g.setColour(soft);
    g.setFont(font(0, sizeAtLeast(11.0f, 17, u)));
    g.drawText(juce::String::fromUTF8(
                   "Cada cena guarda o som completo de uma m\xc3\xbasica: instrumentos, volumes, Pad e Master."),
               title.withTrimmedTop(px(30, u)), juce::Justification::topLeft, true);

    // An index outside the slots, such as -1, means no banner. paintOnAirBanner indexes records
    // without a check of its own, so this guard has to stay in front of it.
    if (activeIndex >= 0 && activeIndex < kSceneSlots)
        paintOnAirBanner(g, l, u);
    for (int i = 0; i < kSceneSlots; ++i)
        paintSceneRow(g, i, l.rows[(size_t) i], u);
    paintDetailCard(g, l, u);
}

void ScenesPage::paintOnAirBanner(juce::Graphics& g, const ScenesPageLayout& l, float u) const
{
    const auto& r = records[(size_t) activeIndex];
    drawLiveBanner(g, l.bannerSlot, "NO AR  " + twoDigits(activeIndex) + "  " + sceneTitle(r, activeIndex), red, u);
}

// Layers one row from back to front: fill, on-air glow, outline, edge bar, badge, then text. An
// empty slot leaves after its hint text. A recorded one goes on to place chips and bars from the
// right, and its summary gets the space left between them and the title.
void ScenesPage::paintSceneRow(juce::Graphics& g, int i, juce::Rectangle<int> r, float u) const
{
    const auto& slot = records[(size_t) i];
    const bool used = slot.filled;
    // Being the active index is not enough: an empty slot never gets the red treatment in its row.
    const bool onAir = used && i == activeIndex;
    const bool isSelected = i == selectedIndex;
    const bool hovered = i == hoverIndex;
    const auto rf = r.toFloat();
    const float radius = (float) atLeast(6, 12, u);

    // Hovering a recorded row gives a shade halfway between card and raised. An empty row keeps
    // its fill on hover and answers through its dashed outline instead.
    if (used)
        g.setColour(isSelected ? raised : hovered ? raised.interpolatedWith(card, 0.5f) : card);
    else
        g.setColour(isSelected ? card : deep);
    g.fillRoundedRectangle(rf, radius);
    if (onAir)
    {
        // Both gradient points share the same y, so the red fades horizontally from 20% at the
        // left edge to nothing at the centre, and the right half stays as it was. Filling the same
        // rounded shape again keeps the glow inside the corners.
        g.setGradientFill(juce::ColourGradient(red.withAlpha(0.2f), rf.getX(), rf.getY(), red.withAlpha(0.0f),
                                               rf.getCentreX(), rf.getY(), false));
        g.fillRoundedRectangle(rf, radius);
    }
    if (isSelected)
    {
        // Selection is tested before used, so a selected empty row gets this solid outline and not
        // the dashed one. Each outline is inset by half its thickness (0.8 for 1.6, 0.5 for 1.0,
        // 0.6 for 1.2) to keep the stroke inside the row.
        g.setColour(rose.withAlpha(0.9f));
        g.drawRoundedRectangle(rf.reduced(0.8f), radius, 1.6f);
    }
    else if (used)
    {
        g.setColour(line);
        g.drawRoundedRectangle(rf.reduced(0.5f), radius, 1.0f);
    }
    else
    {
        g.setColour(hovered ? grey : faint);
        dashedRoundedRect(g, rf.reduced(0.6f), radius, 3.6f, 1.2f);
    }
    if (onAir)
    {
        g.setColour(red);
        g.fillRoundedRectangle(rf.getX() + 1.0f, rf.getY() + (float) px(10, u), (float) px(4, u),
                               juce::jmax(0.0f, rf.getHeight() - 2.0f * (float) px(10, u)), 2.0f);
    }

    // Number badge.
    const int side = juce::jmax(0, juce::jmin(px(46, u), r.getHeight() - px(18, u)));
    // The badge is a square that shrinks with a low row. If px gives 46 and 18, a row 60 high gets
    // a side of min(46, 42) = 42, leaving 9 above and below.
    const juce::Rectangle<int> badge(r.getX() + px(20, u), r.getCentreY() - side / 2, side, side);
    const float badgeRadius = (float) atLeast(5, 10, u);
    // Grey remains for an empty slot, whose number is drawn without a box behind it.
    juce::Colour numberColour = grey;
    if (onAir)
    {
        g.setColour(red);
        g.fillRoundedRectangle(badge.toFloat(), badgeRadius);
        numberColour = juce::Colours::white;
    }
    else if (used)
    {
        g.setColour(deep);
        g.fillRoundedRectangle(badge.toFloat(), badgeRadius);
        g.setColour(line);
        g.drawRoundedRectangle(badge.toFloat().reduced(0.5f), badgeRadius, 1.0f);
        numberColour = soft;
    }
    g.setColour(numberColour);
    g.setFont(font(6, sizeAtLeast(11.0f, 17, u)));
    g.drawText(twoDigits(i), badge, juce::Justification::centred, false);

    const int textX = badge.getRight() + px(16, u);
    const int room = juce::jmax(0, r.getRight() - textX);
    // The column takes the smallest of the free room, the scaled width and 30% of the row: a row
    // 1000 wide allows at most 300. It does not depend on the text, so summaries line up across
    // rows of equal size.
    const int titleW = juce::jmin(room, atLeast(150, 330, u), (int) (0.3 * r.getWidth()));
    const juce::Rectangle<int> titleColumn(textX, r.getY(), titleW, r.getHeight());
    const int summaryX = titleColumn.getRight() + atLeast(6, 14, u);

    if (!used)
    {
        g.setColour(grey);
        g.setFont(font(1, sizeAtLeast(12.0f, 21, u)));
        g.drawText("Cena vazia", titleColumn, juce::Justification::centredLeft, true);
        g.setColour(grey.withAlpha(0.8f));
        g.setFont(font(0, sizeAtLeast(10.0f, 16, u)));
        g.drawText(
            "Clique para preparar e salvar o som atual aqui",
            juce::Rectangle<int>(summaryX, r.getY(), juce::jmax(0, r.getRight() - px(18, u) - summaryX), r.getHeight()),
            juce::Justification::centredLeft, true);
        // Everything below reads the recorded contents of the slot, so an empty one must stop
        // here.
        return;
    }

    g.setColour(ink);
    g.setFont(font(2, sizeAtLeast(12.5f, 22, u)));
    g.drawText(sceneTitle(slot, i), titleColumn, juce::Justification::centredLeft, true);

    // Chips and level bars, from the right towards the left.
    const float midY = rf.getCentreY();
    // x is the right edge for the next item. drawSceneChip returns the rectangle it drew, and its
    // left side less a gap becomes the new x. Reordering these calls reorders the chips on screen,
    // and a row that is off air simply starts further right.
    float x = (float) (r.getRight() - px(18, u));
    const auto chipFont = font(2, sizeAtLeast(9.0f, 13, u), 0.12f);
    const auto monoFont = font(6, sizeAtLeast(9.0f, 13, u));
    if (onAir)
        x = drawSceneChip(g, { x, midY }, "NO AR", chipFont, red, u, true).getX() - (float) px(8, u);
    x = drawSceneChip(g, { x, midY }, juce::String(juce::roundToInt(slot.bpm)) + " BPM", monoFont, soft, u, false)
            .getX()
        - (float) px(8, u);
    // A dash stands in for a missing key so the chip is still drawn. The gap after it is wider
    // than between chips, to set the bars apart.
    x = drawSceneChip(g, { x, midY }, slot.key.isEmpty() ? "-" : slot.key, monoFont, pink, u, false).getX()
        - (float) px(14, u);
    const float barW = (float) atLeast(2, 4, u);
    const float barGap = (float) atLeast(1, 2, u);
    const float maxH = (float) atLeast(12, 24, u);
    const float baseline = midY + maxH / 2.0f;
    // There is one gap fewer than there are bars. With bars 4 wide and gaps of 2, each channel
    // starts 6 after the one before.
    const float barsLeft = x - (float) kSceneChannels * barW - (float) (kSceneChannels - 1) * barGap;
    g.setColour(onAir ? pink : rose.withAlpha(0.85f));
    for (int c = 0; c < kSceneChannels; ++c)
    {
        // A channel without sound is skipped but keeps its place, so a bar's position still tells
        // which channel it belongs to.
        const auto& ch = slot.channels[(size_t) c];
        if (!hasSound(ch))
            continue;
        // The floor of 0.18 keeps quiet channels visible: with maxH 24, a volume of 0.05 draws
        // 4.32 high instead of 1.2. Volumes above 1 stop at full height.
        const float h = juce::jlimit(0.18f, 1.0f, ch.vol) * maxH;
        g.fillRoundedRectangle(barsLeft + (float) c * (barW + barGap), baseline - h, barW, h, 0.4f * barW);
    }
    const int summaryRight = (int) std::floor(barsLeft) - px(16, u);

    const auto sounds = sceneSoundSummary(slot);
    juce::String summary;
    // Names at most three sounds and counts the rest, so five sounds end in "+2".
    for (int k = 0; k < juce::jmin(3, sounds.size()); ++k)
        summary << (k > 0 ? juce::String::fromUTF8(" \xc2\xb7 ") : juce::String()) << sounds[k];
    if (sounds.size() > 3)
        summary << "  +" << juce::String(sounds.size() - 3);
    // A section named "Cena" is treated like a blank one and not shown. Otherwise it leads the
    // summary, or stands alone when there are no sounds, so the fallback text below needs both to
    // be missing.
    if (slot.section.isNotEmpty() && slot.section != "Cena")
        summary = summary.isEmpty() ? slot.section : slot.section + juce::String::fromUTF8(" \xc2\xb7 ") + summary;
    if (summary.isEmpty())
        summary = "Sem instrumentos gravados";
    g.setColour(soft);
    g.setFont(font(0, sizeAtLeast(10.5f, 17, u)));
    g.drawText(summary, juce::Rectangle<int>(summaryX, r.getY(), juce::jmax(0, summaryRight - summaryX), r.getHeight()),
               juce::Justification::centredLeft, true);
}

// Shows the selected slot in one of two forms, field labels with the sound list or a placeholder
// for an empty scene. The notice line at the foot is painted in both cases.
void ScenesPage::paintDetailCard(juce::Graphics& g, const ScenesPageLayout& l, float u) const
{
    // Clamping keeps the array access valid for any selectedIndex; -1 would show the first slot.
    const int index = juce::jlimit(0, kSceneSlots - 1, selectedIndex);
    const auto& slot = records[(size_t) index];
    const auto cf = l.card.toFloat();
    g.setColour(card);
    g.fillRoundedRectangle(cf, (float) atLeast(8, 16, u));
    g.setColour(line);
    g.drawRoundedRectangle(cf.reduced(0.5f), (float) atLeast(8, 16, u), 1.0f);

    const bool onAir = slot.filled && index == activeIndex;
    // Drawn before the title because its width depends on its text: the title is then cut off
    // short of the chip's left edge.
    const auto chip = drawSceneChip(g, { (float) l.titleRow.getRight(), (float) l.titleRow.getCentreY() },
                                    onAir         ? "NO AR"
                                    : slot.filled ? "GRAVADA"
                                                  : "VAZIA",
                                    font(2, sizeAtLeast(9.0f, 13, u), 0.12f),
                                    onAir         ? red
                                    : slot.filled ? green
                                                  : grey,
                                    u, false);
    g.setColour(ink);
    g.setFont(font(4, sizeAtLeast(16.0f, 28, u), 0.06f));
    g.drawText("CENA " + twoDigits(index),
               l.titleRow.withRight(juce::jmax(l.titleRow.getX(), (int) chip.getX() - px(10, u))),
               juce::Justification::centredLeft, true);

    if (slot.filled)
    {
        const auto labelFont = font(2, sizeAtLeast(8.5f, 12, u), 0.22f);
        drawFieldLabel(g, l.song, juce::String::fromUTF8("M\xc3\x9aSICA"), labelFont, l.labelHeight);
        drawFieldLabel(g, l.section, juce::String::fromUTF8("SE\xc3\x87\xc3\x83O"), labelFont, l.labelHeight);
        drawFieldLabel(g, l.key, "TOM", labelFont, l.labelHeight);
        drawFieldLabel(g, l.bpm, "BPM", labelFont, l.labelHeight);
        drawFieldLabel(g, l.meter, "COMPASSO", labelFont, l.labelHeight);
        drawFieldLabel(g, l.summaryLabel.translated(0, l.labelHeight), "O SOM DESTA CENA", labelFont, l.labelHeight);
        // Zero is a valid pad key; a negative value means that no pad was stored.
        if (slot.padKey >= 0)
            drawSceneChip(g, { (float) l.summaryLabel.getRight(), (float) l.summaryLabel.getCentreY() },
                          juce::String::fromUTF8("PAD CONT\xc3\x8dNUO \xc2\xb7 ") + keyName(slot.padKey),
                          font(2, sizeAtLeast(8.5f, 12, u), 0.1f), pink, u, false);
        paintSceneSound(g, l.soundList, u);
    }
    else
    {
        const auto area = l.fieldsArea.toFloat();
        const float cx = area.getCentreX();
        // The centre is raised to make room for the texts, which are all placed from cy. The
        // circle reaches px(34) below it, the heading runs from px(48) for px(30), and the
        // explanation starts at px(82). Changing one offset means checking the others.
        const float cy = area.getCentreY() - (float) px(20, u);
        const float radius = (float) px(34, u);
        juce::Path circle;
        circle.addEllipse(cx - radius, cy - radius, 2.0f * radius, 2.0f * radius);
        juce::Path dashed;
        const float lengths[] = { 4.2f, 4.2f };
        juce::PathStrokeType(1.4f).createDashedStroke(dashed, circle, lengths, 2);
        g.setColour(faint);
        g.fillPath(dashed);
        const float half = (float) px(22, u) / 2.0f;
        g.setColour(grey);
        g.fillRect(cx - half, cy - 0.8f, 2.0f * half, 1.6f);
        g.fillRect(cx - 0.8f, cy - half, 1.6f, 2.0f * half);
        g.setColour(ink);
        g.setFont(font(2, sizeAtLeast(13.0f, 22, u)));
        g.drawText("Cena vazia",
                   juce::Rectangle<float>(area.getX(), cy + (float) px(48, u), area.getWidth(), (float) px(30, u)),
                   juce::Justification::centred, true);
        g.setColour(soft);
        g.setFont(font(0, sizeAtLeast(10.5f, 16, u)));
        const int inset = px(16, u);
        g.drawFittedText(juce::String::fromUTF8(
                             "Monte o som na mesa e grave aqui. Cada cena guarda instrumentos, volumes, Pad e Master."),
                         juce::Rectangle<int>(l.fieldsArea.getX() + inset, (int) (cy + (float) px(82, u)),
                                              juce::jmax(0, l.fieldsArea.getWidth() - 2 * inset), px(64, u)),
                         juce::Justification::centredTop, 3);
    }

    // A notice replaces the standing hint, since both use the same rectangle.
    if (noticeText.isNotEmpty())
    {
        g.setColour(noticeIsError ? juce::Colour(0xffff6b7d) : green);
        g.setFont(font(1, sizeAtLeast(10.0f, 15, u)));
        g.drawText(noticeText, l.notice, juce::Justification::centredLeft, true);
    }
    else
    {
        g.setColour(grey);
        g.setFont(font(0, sizeAtLeast(9.5f, 14, u)));
        g.drawText(
            juce::String::fromUTF8("Um clique na lista carrega a m\xc3\xbasica. Gravar s\xc3\xb3 pelo bot\xc3\xa3o."),
            l.notice, juce::Justification::centredLeft, true);
    }
}

// Lists the channels with sound, one line each, as far as the height allows. When they do not all
// fit, the last line becomes a count of the others.
void ScenesPage::paintSceneSound(juce::Graphics& g, juce::Rectangle<int> s, float u) const
{
    const auto& slot = selected();
    // Holds channel indices, not positions in the list, so each line can show the channel's own
    // number after silent ones are left out.
    juce::Array<int> channels;
    for (int c = 0; c < kSceneChannels; ++c)
        if (hasSound(slot.channels[(size_t) c]))
            channels.add(c);
    const int h = atLeast(22, 28, u);
    // Counts whole lines only, and at least one even if the area is lower than a line.
    const int rows = juce::jmax(1, s.getHeight() / h);
    if (channels.isEmpty())
    {
        g.setColour(grey);
        g.setFont(font(0, sizeAtLeast(10.5f, 16, u)));
        g.drawText(slot.padKey >= 0 ? juce::String::fromUTF8("S\xc3\xb3 o Pad cont\xc3\xadnuo foi gravado.")
                                    : juce::String::fromUTF8("Cena legada: s\xc3\xb3 o mixer foi gravado."),
                   s.withHeight(h), juce::Justification::centredLeft, true);
        return;
    }
    // One line is given up for the count when there are too many channels. With 5 lines and 8
    // channels, 4 are listed and the fifth reads "+4 canais"; exactly 5 channels are all listed.
    // With a single line and several channels, only the count appears.
    const int listed = channels.size() > rows ? rows - 1 : channels.size();
    const int meterW = atLeast(40, 76, u);
    const int meterH = atLeast(4, 5, u);
    const int dbW = px(62, u);
    for (int k = 0; k < listed; ++k)
    {
        const int c = channels[k];
        const auto& ch = slot.channels[(size_t) c];
        const juce::Rectangle<int> row(s.getX(), s.getY() + k * h, s.getWidth(), h);
        g.setColour(grey);
        g.setFont(font(6, sizeAtLeast(9.0f, 13, u)));
        g.drawText(twoDigits(c), row.withWidth(px(28, u)), juce::Justification::centredLeft, false);

        const int dbX = row.getRight() - dbW;
        // Each line is divided from the right: level text, then the meter, and the name gets what
        // remains after the number.
        const juce::Rectangle<float> track((float) (dbX - meterW), (float) (row.getCentreY() - meterH / 2),
                                           (float) meterW, (float) meterH);
        const int nameX = row.getX() + px(34, u);
        g.setColour(ink);
        g.setFont(font(1, sizeAtLeast(11.0f, 17, u)));
        g.drawText(
            ch.timbre,
            juce::Rectangle<int>(nameX, row.getY(), juce::jmax(0, (int) track.getX() - atLeast(4, 10, u) - nameX), h),
            juce::Justification::centredLeft, true);
        g.setColour(juce::Colour(0xff08080b));
        g.fillRoundedRectangle(track, 2.5f);
        const bool audible = ch.vol > 0.001f;
        g.setColour(audible ? rose : juce::Colour(0xff3a3a46));
        // Unlike the bars in the rows, this meter has no minimum, so a volume of 0 leaves the
        // track empty. Only the fill is clamped: a volume of 1.2 shows a full meter, while
        // levelText receives the stored 1.2.
        const float fill = juce::jlimit(0.0f, 1.0f, ch.vol);
        g.fillRoundedRectangle(track.withWidth(track.getWidth() * fill), 2.5f);
        g.setColour(soft);
        g.setFont(font(6, sizeAtLeast(8.5f, 12, u)));
        g.drawText(levelText(ch.vol), juce::Rectangle<int>(dbX, row.getY(), dbW, h), juce::Justification::centredRight,
                   false);
    }
    if (listed < channels.size())
    {
        g.setColour(grey);
        g.setFont(font(0, sizeAtLeast(10.0f, 15, u)));
        g.drawText("+" + juce::String(channels.size() - listed) + " canais",
                   juce::Rectangle<int>(s.getX(), s.getY() + listed * h, s.getWidth(), h),
                   juce::Justification::centredLeft, true);
    }
}
