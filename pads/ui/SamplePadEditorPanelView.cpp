// How the sample-pad page is laid out and drawn: three cards (pad list,
// editor, the channel's pad), the editor's grid of controls per page, the
// list rows and the channel meter.
#include "pads/ui/SamplePadEditorPanel.h"

#include "engine/TimbresProcessor.h"
#include "library/SoundNames.h"
#include "pads/ui/PadEditorStyles.h"
#include "pads/ui/SamplePadRows.h"

namespace
{
juce::Font boldFont(float size)
{
    return juce::Font(size, juce::Font::bold);
}
} // namespace

// Computes every rectangle that paint uses, as well as the child bounds, so it has to run before
// painting and again after a page change. Each cut is limited to the space left, so a very small
// panel gives empty areas rather than negative sizes.
void SamplePadEditorPanel::resized()
{
    const int w = getWidth(), h = getHeight();
    // Either a narrow or a low panel switches the whole page to the small metrics.
    compact = w < 900 || h < 420;
    const int gap = compact ? 6 : 10;
    auto area = getLocalBounds().reduced(gap);
    // The side cards follow the width within limits. At 1200 wide the left one is 240, the right
    // one is 200 raised to 215, and the middle keeps 705 after margins and gaps; at 800, which is
    // compact, both sides are 184 and the middle is 408.
    const int leftW = compact ? juce::jlimit(148, 200, w * 23 / 100) : juce::jlimit(225, 310, w / 5);
    const int rightW = compact ? juce::jlimit(152, 196, w * 23 / 100) : juce::jlimit(215, 270, w / 6);
    leftCard = area.removeFromLeft(juce::jmin(leftW, area.getWidth()));
    area.removeFromLeft(juce::jmin(gap, area.getWidth()));
    rightCard = area.removeFromRight(juce::jmin(rightW, area.getWidth()));
    area.removeFromRight(juce::jmin(gap, area.getWidth()));
    middleCard = area;

    // Left column: header (title and count), "Atualizar lista", the list.
    auto left = leftCard.reduced(10);
    // Leaves room for the heading that paint gives the card; the other two columns do the same.
    left.removeFromTop(juce::jmin(left.getHeight(), 18));
    countArea = left.removeFromTop(juce::jmin(left.getHeight(), 16));
    left.removeFromTop(juce::jmin(left.getHeight(), 4));
    refreshButton.setBounds(left.removeFromTop(juce::jmin(left.getHeight(), compact ? 24 : 28)));
    left.removeFromTop(juce::jmin(left.getHeight(), gap));
    list.setBounds(left);

    // Middle column: header with the row's title, badge and subtitle; tabs; page.
    auto mid = middleCard.reduced(12);
    mid.removeFromTop(juce::jmin(mid.getHeight(), 18));
    headerArea = mid.removeFromTop(juce::jmin(mid.getHeight(), compact ? 40 : 52));
    mid.removeFromTop(juce::jmin(mid.getHeight(), 4));
    auto tabRow = mid.removeFromTop(juce::jmin(mid.getHeight(), compact ? 24 : 28));
    const int tabW = tabRow.getWidth() / 3;
    // The last tab takes what the division leaves: a row of 682 gives 227, 227 and 228.
    for (int i = 0; i < 3; ++i)
        tabs[(size_t) i]->setBounds(i < 2 ? tabRow.removeFromLeft(tabW).reduced(2, 0) : tabRow.reduced(2, 0));
    mid.removeFromTop(juce::jmin(mid.getHeight(), gap));
    // Only page 0 shows the waveform. On the other pages it is hidden and keeps its old bounds,
    // and the grid gets the full height.
    if (page == 0)
    {
        // In the large layout 400 left gives 152, while 300 gives 114, raised to 120.
        const int waveH = compact ? juce::jlimit(40, 68, mid.getHeight() * 26 / 100)
                                  : juce::jlimit(120, 220, mid.getHeight() * 38 / 100);
        waveform->setBounds(mid.removeFromTop(juce::jmin(waveH, mid.getHeight())));
        mid.removeFromTop(juce::jmin(mid.getHeight(), gap));
    }
    const auto rows = controls->rowsOnPage(page);
    // Rounds up to whole rows of four, so 9 controls need 3 rows.
    const int gridRows = (int) (rows.size() + 3) / 4;
    const int minW = compact ? 44 : 58, minH = compact ? 38 : 54, labelMax = compact ? 13 : 17;
    // The minimum cell size wins over the space available, so controls stay usable in a small
    // card.
    const int cellW = juce::jmax(minW, mid.getWidth() / 4);
    const int cellH = juce::jmax(minH, gridRows > 0 ? mid.getHeight() / gridRows : minH);
    // Labels are painted text, not components; they are collected afresh or the previous page's
    // would still be drawn.
    gridLabels.clear();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int row = rows[i];
        const juce::Rectangle<int> cell(mid.getX() + (int) (i % 4) * cellW, mid.getY() + (int) (i / 4) * cellH, cellW,
                                        cellH);
        auto inner = cell.reduced(3);
        const auto label = inner.removeFromTop(juce::jmin(labelMax, inner.getHeight()));
        if (gridLabels.size() < 12)
            gridLabels.emplace_back(SamplePadChannelControls::table()[(size_t) row].gridLabel, label);
        auto& c = controls->control(row);
        // Sliders fill the cell below the label; other controls are centred at a button's size, 20
        // to 110 wide and at most 32 high.
        if (dynamic_cast<juce::Slider*>(&c) != nullptr)
            c.setBounds(inner);
        else
        {
            const int bw = juce::jmax(20, juce::jmin(inner.getWidth(), 110));
            const int bh = juce::jmin(32, inner.getHeight());
            c.setBounds(inner.withSizeKeepingCentre(bw, bh));
        }
    }

    // Right column: header, "PAD ATUAL" and the sound's name, chooser, switch,
    // load button, meter, status at the bottom.
    auto right = rightCard.reduced(10);
    right.removeFromTop(juce::jmin(right.getHeight(), 20));
    nameArea = right.removeFromTop(juce::jmin(right.getHeight(), compact ? 32 : 40));
    // Cut from the bottom before the rest is shared out, so a low panel shrinks the meter first
    // and keeps the status line.
    statusArea = right.removeFromBottom(juce::jmin(right.getHeight(), 30));
    const int rowH = compact ? 24 : 28;
    channelChooser.setBounds(right.removeFromTop(juce::jmin(right.getHeight(), rowH)));
    right.removeFromTop(juce::jmin(right.getHeight(), gap));
    controls->channelOn.setBounds(right.removeFromTop(juce::jmin(right.getHeight(), rowH)));
    right.removeFromTop(juce::jmin(right.getHeight(), gap));
    loadButton.setBounds(right.removeFromTop(juce::jmin(right.getHeight(), rowH + 4)));
    right.removeFromTop(juce::jmin(right.getHeight(), gap));
    // The meter gets what remains, at most 26 by 210; with nothing left it is empty and paint
    // skips it.
    meterArea = right.withSizeKeepingCentre(juce::jmin(26, right.getWidth()), juce::jmin(210, right.getHeight()));
}

// Draws what is not a child component, using the rectangles and labels stored by resized. The
// middle card describes the selected row and the right card the sound now in the channel; the two
// differ until the row is loaded.
void SamplePadEditorPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
    static const char* pageTitles[] = { "EDITOR DE SAMPLE", "FILTRO E ENVELOPE NORD", "AMP E EQ NORD" };
    padeditorstyle::paintSectionCard(g, leftCard, juce::String::fromUTF8("PADS DISPONÍVEIS"));
    // Indexed without a check: setPage keeps page within 0..2, matching the three titles.
    padeditorstyle::paintSectionCard(g, middleCard, pageTitles[page]);
    padeditorstyle::paintSectionCard(g, rightCard, "PAD NO CANAL");

    // The import entry is an action, not an installed pad, so it is left out of the count.
    int pads = 0;
    for (const auto& e : padEntries)
        pads += samplepadrows::isImportEntry(e) ? 0 : 1;
    g.setColour(juce::Colour(0xff8e949e));
    g.setFont(juce::Font(10.0f));
    g.drawText(juce::String(pads) + " pads sampleados instalados", countArea, juce::Justification::centredLeft, true);

    // The selected row's title, badge and subtitle.
    const bool rowValid = juce::isPositiveAndBelow(selectedRow, (int) padEntries.size());
    const bool import = rowValid && isImportRow(selectedRow);
    auto header = headerArea;
    // Three fifths for the title, the rest for the subtitle: 31 and 21 of the large header's 52.
    auto titleLine = header.removeFromTop(header.getHeight() * 3 / 5);
    auto badge = titleLine.removeFromRight(juce::jmin(70, titleLine.getWidth()));
    g.setColour(juce::Colour(0xfff1f2f5));
    g.setFont(boldFont(22.0f));
    g.drawFittedText(!rowValid ? juce::String("Selecione um pad")
                     : import  ? juce::String("Importar Pad Nord")
                               : rowDisplayName(selectedRow),
                     titleLine, juce::Justification::centredLeft, 1);
    g.setColour(juce::Colour(0xffef214b));
    g.setFont(boldFont(9.5f));
    g.drawText(import ? "IMPORTAR" : "SAMPLE", badge, juce::Justification::centredRight, false);
    if (rowValid)
    {
        const auto& e = padEntries[(size_t) selectedRow];
        auto subtitle = samplepadrows::secondLabel(e);
        const auto dot = juce::String::fromUTF8("  ·  ");
        if (import)
            subtitle += dot + ".nsmp / .nsmp3 / .nsmp4 / .ns4y / .ns4b";
        else if (!e.files.isEmpty())
        {
            const juce::File f(e.files[0]);
            // The size is asked of the file system on each paint; a file that no longer exists
            // reads as 0 bytes.
            subtitle += dot + f.getFileName() + dot + juce::File::descriptionOfSizeInBytes(f.getSize());
        }
        g.setColour(juce::Colour(0xff9ba1ab));
        g.setFont(juce::Font(11.0f));
        g.drawFittedText(subtitle, header, juce::Justification::centredLeft, 1);
    }

    g.setColour(juce::Colour(0xff8f96a1));
    g.setFont(boldFont(9.0f));
    for (const auto& [text, r] : gridLabels)
        g.drawText(text, r, juce::Justification::centred, true);

    // The channel's pad.
    auto name = nameArea;
    g.setColour(juce::Colour(0xff8f96a1));
    g.setFont(boldFont(9.0f));
    g.drawText("PAD ATUAL", name.removeFromTop(juce::jmin(14, name.getHeight())), juce::Justification::centredLeft,
               false);
    // Read from the engine at each paint, so a repaint is enough to show a newly loaded sound.
    const auto sound = channelSoundName();
    g.setColour(juce::Colour(sound.isNotEmpty() ? 0xfff0f1f4 : 0xff777d87));
    g.setFont(boldFont(15.0f));
    g.drawFittedText(sound.isNotEmpty() ? timbreDisplayName(sound) : juce::String("CANAL VAZIO"), name,
                     juce::Justification::centredLeft, 1);

    if (!meterArea.isEmpty())
    {
        const auto m = meterArea.toFloat();
        g.setColour(juce::Colour(0xff070709));
        g.fillRoundedRectangle(m, 4.0f);
        g.setColour(juce::Colour(0xff2d2d39));
        g.drawRoundedRectangle(m, 4.0f, 1.0f);
        // Because the level decays by a factor it approaches zero without reaching it; this cutoff
        // ends the bar.
        if (meterLevel > 0.002f)
        {
            // Three pixels are kept free at the top and bottom. In a meter 210 high, level 0.5
            // gives a bar of 102 out of 204, growing upwards from the bottom.
            const float barH = (m.getHeight() - 6.0f) * meterLevel;
            // Slivers under 1.5 pixels are not drawn; at that height this means levels below about
            // 0.007.
            if (barH >= 1.5f)
            {
                const auto bar =
                    juce::Rectangle<float>(m.getX() + 3.0f, m.getBottom() - 3.0f - barH, m.getWidth() - 6.0f, barH);
                // The gradient spans the bar, not the whole meter, so the top edge has the bright
                // colour at whatever level.
                g.setGradientFill(juce::ColourGradient(juce::Colour(0xffff3158), bar.getX(), bar.getY(),
                                                       juce::Colour(0xff7f0d20), bar.getX(), bar.getBottom(), false));
                g.fillRect(bar);
            }
        }
    }

    g.setColour(juce::Colour(statusIsError ? 0xffe7a62f : 0xff55d789));
    g.setFont(boldFont(10.0f));
    g.drawFittedText(statusText, statusArea, juce::Justification::centredLeft, 2);
}

// Draws one row from padEntries: a rounded box, a badge on the right, and the name above the
// second label. The highlight follows the list's own selection, passed in as selected, not
// selectedRow, which is why code that opens a row also selects it in the list.
void SamplePadEditorPanel::paintListBoxItem(int row, juce::Graphics& g, int width, int height, bool selected)
{
    // The list box may ask for rows past the end, for instance to fill its empty space.
    if (!juce::isPositiveAndBelow(row, (int) padEntries.size()))
        return;
    const auto& e = padEntries[(size_t) row];
    const bool import = samplepadrows::isImportEntry(e);
    const auto box = juce::Rectangle<float>(0.0f, 0.0f, (float) width, (float) height).reduced(2.0f);
    g.setColour(juce::Colour(selected ? 0xff5a1322 : 0xff15151a));
    g.fillRoundedRectangle(box, 5.0f);
    g.setColour(selected ? juce::Colour(0xffff3158).withAlpha(0.72f) : juce::Colour(0xff2f2f3c));
    g.drawRoundedRectangle(box, 5.0f, 1.0f);

    // With the row height of 46 this leaves 36 for text: 21 for the name and 15 for the label. In
    // a row 200 wide the text is 122 wide once the badge and its gap are taken off.
    auto inner = juce::Rectangle<int>(0, 0, width, height).reduced(10, 5);
    auto badge = inner.removeFromRight(52).withSizeKeepingCentre(52, 20);
    g.setColour(juce::Colour(0xffef214b).withAlpha(selected ? 0.24f : 0.10f));
    g.fillRoundedRectangle(badge.toFloat(), 4.0f);
    g.setColour(juce::Colour(0xffd9dce2));
    g.setFont(juce::Font(8.0f));
    g.drawText(import ? "IMPORTAR" : "SAMPLE", badge, juce::Justification::centred, false);

    inner.removeFromRight(6);
    g.setColour(juce::Colour(0xffeef0f3));
    g.setFont(juce::Font(12.0f, selected ? juce::Font::bold : juce::Font::plain));
    // The import entry's name is already display text; other names go through timbreDisplayName.
    // Bottom alignment here and top alignment below bring the two lines together.
    g.drawText(import ? e.name : timbreDisplayName(e.name), inner.removeFromTop(inner.getHeight() * 3 / 5),
               juce::Justification::bottomLeft, true);
    g.setColour(juce::Colour(0xff8a919c));
    g.setFont(juce::Font(8.5f));
    g.drawText(samplepadrows::secondLabel(e), inner, juce::Justification::topLeft, true);
}
