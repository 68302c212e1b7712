// How the program memory panel draws itself: backdrop, card, title and
// subtitle, the conflict banner, the 8 x 8 cells of the bank shown, the footer
// with its status, selection count or backup progress, and the "Faltam" box.
// Painting changes nothing.
#include "nord/ui/NordProgramMemoryPanel.h"

#include "nord/memory/NordProgramMemory.h"

namespace
{
const juce::Colour bright(0xFFF5F3F4), dim(0xFFA3A1AD), faint(0xFF7D7B88), amber(0xFFF4B73B), accent(0xFFD92B40);

// The words bring their own leading space and go through fromUTF8 because some hold accented
// letters. Only 1 takes the singular, so 0 gives "0 posições".
juce::String plural(int n, const char* one, const char* many)
{
    return juce::String(n) + juce::String::fromUTF8(n == 1 ? one : many);
}

// Bank 0 gives A and 7 gives H; the number is not checked, so callers must keep it within 0..7.
juce::String letterOf(int bank)
{
    return juce::String::charToString((juce::juce_wchar)('A' + bank));
}

juce::Font plainFont(float height)
{
    return juce::Font(height);
}
juce::Font boldFont(float height)
{
    return juce::Font(height, juce::Font::bold);
}
} // namespace

// Joins only the parts that apply, so no separator is left hanging. Up to three backup names are
// joined by " + ", four or more become a count such as "4 backups". The program total counts
// programs, not positions, so a position holding two adds 2.
juce::String NordProgramMemoryPanel::subtitleText() const
{
    juce::StringArray parts;
    if (!backupNames.isEmpty())
        parts.add(backupNames.size() > 3 ? juce::String(backupNames.size()) + " backups"
                                         : backupNames.joinIntoString(" + "));
    parts.add(plural((int) programs.size(), " programa", " programas") + juce::String::fromUTF8(" nos bancos A–H"));
    if (removedCount > 0)
        parts.add(plural(removedCount, " tirado", " tirados"));
    if (liveCount > 0)
        parts.add(juce::String::fromUTF8("Live: vão os do backup com mais programas"));
    return parts.joinIntoString(juce::String::fromUTF8(" · "));
}

// Goes through the positions of all eight banks, not just the bank shown, while the total comes
// from conflictCount. The two must be brought up to date together, or the number and the bank
// letters disagree. Three repeated positions in B and D read "3 posições têm dois programas
// (bancos B, D)".
juce::String NordProgramMemoryPanel::conflictMessage() const
{
    juce::StringArray banks;
    for (int b = 0; b < 8; ++b)
        for (const auto& p : positions[(size_t) b])
            if (p.size() >= 2)
            {
                banks.add(letterOf(b));
                // One repeated position is enough to name the bank, and leaving here lists its
                // letter once.
                break;
            }
    auto text = plural(conflictCount, " posição", " posições");
    if (banks.size() == 1)
        text << " do banco " << banks[0];
    text << juce::String::fromUTF8(conflictCount == 1 ? " tem dois programas" : " têm dois programas");
    if (banks.size() > 1)
        text << " (bancos " << banks.joinIntoString(", ") << ")";
    return text
           + juce::String::fromUTF8(
               ". Clique numa posição amarela e escolha qual fica. Depois disso o backup pode ser salvo.");
}

juce::String NordProgramMemoryPanel::placementText() const
{
    if (placementTarget < 0)
        return juce::String::fromUTF8("Clique numa posição. No Nord cada posição guarda um programa só.");
    // The target packs bank and position into one number, so it does not depend on the bank shown:
    // 200 is bank 200 / 64 = 3 (D), position 200 % 64 = 8.
    const auto label = NordProgramMemory::positionLabel(placementTarget / 64, placementTarget % 64);
    const auto& list = programsAt(placementTarget / 64, placementTarget % 64);
    if (list.empty())
        return label + juce::String::fromUTF8(" está vazia: ") + placementName
               + juce::String::fromUTF8(" vai para lá.");
    // The same name, ignoring case, counts as an overwrite only when the position holds one
    // program; a repeated position falls through and lists the names of all that give way.
    if (list.size() == 1 && programs[(size_t) list.front()].name.equalsIgnoreCase(placementName))
        return label + ": grava por cima de " + placementName + ".";
    juce::StringArray names;
    for (const int i : list)
        names.add(programs[(size_t) i].name);
    return label + ": " + placementName + " fica no lugar de " + names.joinIntoString(" / ")
           + juce::String::fromUTF8(", que sai da memória (o arquivo dele fica no disco).");
}

// A position counts as selected as soon as one of its programs is, since the selection holds
// program indices and not positions. The placement target is compared with its bank included: with
// target 200 and bank C (2) shown, position 8 gives 136 and stays unmarked.
bool NordProgramMemoryPanel::isSelectedPosition(int position) const
{
    if (placementMode && placementTarget == bank * 64 + position)
        return true;
    for (const int i : programsAt(bank, position))
        if (selection.count(i) > 0)
            return true;
    return false;
}

// Settles the look in a fixed precedence: selected, empty, one program, repeated. A selected
// position with two programs thus loses the amber outline but keeps the bold label. The indices in
// positions must fit the current program list, as names are read by index without a check.
void NordProgramMemoryPanel::paintPosition(juce::Graphics& g, int position, juce::Rectangle<int> cell) const
{
    const auto& list = programsAt(bank, position);
    const int n = (int) list.size();
    const bool selected = isSelectedPosition(position);
    const bool hovered = hover == position;
    const auto area = cell.toFloat();

    juce::Colour fill, outline, labelColour;
    float thickness = 1.0f, inset = 0.75f;
    bool boldLabel = false;
    if (selected)
    {
        fill = juce::Colour(0xFF5A1420).withAlpha(0.7f);
        outline = accent;
        thickness = 1.5f;
        labelColour = juce::Colour(0xFFFFB3BD);
        boldLabel = n >= 2;
    }
    else if (n == 0)
    {
        fill = juce::Colour(0xFF0A0A0D).withAlpha(0.55f);
        outline = juce::Colour(0xFF22222B);
        inset = 0.5f;
        labelColour = faint.withAlpha(0.55f);
    }
    else if (n == 1)
    {
        fill = juce::Colour(hovered ? 0xFF23232C : 0xFF1C1C24);
        outline = juce::Colour(0xFF22222B);
        labelColour = faint;
    }
    else
    {
        fill = juce::Colour(hovered ? 0xFF2D2412 : 0xFF221B0D);
        outline = amber;
        thickness = 1.5f;
        labelColour = amber;
        boldLabel = true;
    }
    g.setColour(fill);
    g.fillRoundedRectangle(area, 8.0f);
    g.setColour(outline);
    // A stroke is centred on its path, so pulling the outline in by half of 1.5 keeps it inside
    // the cell instead of running into the gap.
    g.drawRoundedRectangle(area.reduced(inset), 8.0f, thickness);

    const auto text = cell.reduced(9, 6);
    const auto label = NordProgramMemory::positionLabel(bank, position);
    const auto labelFont = boldLabel ? boldFont(11.0f) : plainFont(11.0f);
    g.setFont(labelFont);
    g.setColour(labelColour);
    // An empty cell gets only its label. One that gets past this is the placement target, as
    // without programs nothing else can mark it selected, and that is why placementName stands in
    // for the names below.
    if (n == 0 && !selected)
    {
        g.drawText(label, text, juce::Justification::topLeft, true);
        return;
    }

    juce::StringArray names;
    for (const int i : list)
        names.add(programs[(size_t) i].name);
    const auto namesText = n == 0 ? placementName : names.joinIntoString(" / ");

    juce::Rectangle<float> namesArea;
    juce::Justification namesJustification = juce::Justification::topLeft;
    // Less than 24 px of text height, which means a cell under 36 px, has no room for two rows, so
    // label and names share one and the count of programs is left out.
    if (text.getHeight() < 24)
    {
        const int labelWidth = juce::jmin(text.getWidth(), labelFont.getStringWidth(label) + 7);
        g.drawText(label, text.withWidth(labelWidth), juce::Justification::centredLeft, true);
        namesArea = text.withTrimmedLeft(labelWidth).toFloat();
        namesJustification = juce::Justification::centredLeft;
    }
    else
    {
        const auto labelRow = text.withHeight(juce::jmin(15, text.getHeight()));
        g.drawText(label, labelRow, juce::Justification::centredLeft, true);
        if (n >= 2)
            g.drawText(juce::String(n) + " programas", labelRow, juce::Justification::centredRight, true);
        namesArea = text.withTrimmedTop(labelRow.getHeight()).toFloat();
    }
    const auto rounded = namesArea.toNearestInt();
    // Two lines of names need 34 px, so a cell of at least 61 px (61 - 12 - 15 = 34). At the
    // card's full height a cell is 67 px and gets them; with the banner shown it shrinks to 59 px,
    // leaving 32 px and one smaller line.
    const bool tall = rounded.getHeight() >= 34;
    g.setColour(bright);
    g.setFont(plainFont(tall ? 13.5f : 12.0f));
    g.drawFittedText(namesText, rounded, namesJustification, tall ? 2 : 1, 0.85f);
}

// Draws back to front into the rectangles held in layout, and takes an empty banner or missing box
// as not shown. The layout must therefore be computed again whenever the facts behind it change,
// or an old banner or box stays on show.
void NordProgramMemoryPanel::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.72f));
    const auto card = layout.card.toFloat();
    g.setColour(juce::Colour(0xFF14141A));
    g.fillRoundedRectangle(card, 14.0f);
    g.setColour(juce::Colour(0xFF2B2B36));
    g.drawRoundedRectangle(card.reduced(0.5f), 14.0f, 1.0f);

    g.setColour(bright);
    g.setFont(boldFont(22.0f));
    g.drawText(placementMode ? juce::String("Gravar como (STORE AS)") : juce::String::fromUTF8("Programas da memória"),
               layout.title, juce::Justification::bottomLeft, true);

    g.setFont(plainFont(14.0f));
    g.setColour(dim);
    if (placementMode)
    {
        g.drawFittedText(juce::String::fromUTF8("Escolha o banco e clique na posição onde ") + placementName
                             + " vai ser gravado",
                         layout.subtitle, juce::Justification::topLeft, 1, 0.85f);
        for (int p = 0; p < 64; ++p)
            paintPosition(g, p, layout.cells[(size_t) p]);
        const bool chosen = placementTarget >= 0;
        g.setFont(chosen ? boldFont(13.0f) : plainFont(13.0f));
        g.setColour(chosen ? bright : dim);
        g.drawFittedText(placementText(), layout.footerText, juce::Justification::centredLeft, 2, 0.85f);
        // Placement mode stops here: banner, backup progress, selection count and missing box are
        // not drawn, whatever their state.
        return;
    }
    g.drawFittedText(subtitleText(), layout.subtitle, juce::Justification::topLeft, 1, 0.85f);

    if (!layout.banner.isEmpty())
    {
        const auto banner = layout.banner.toFloat();
        g.setColour(juce::Colour(0xFF221B0D));
        g.fillRoundedRectangle(banner, 10.0f);
        g.setColour(juce::Colour(0xFF5C4718));
        g.drawRoundedRectangle(banner.reduced(0.5f), 10.0f, 1.0f);

        const int iconLeft = layout.banner.getX() + 16;
        const int iconWidth = juce::jmax(0, juce::jmin(22, layout.next.getX() - 12 - iconLeft));
        const float cx = (float) iconLeft + (float) iconWidth * 0.5f, top = banner.getCentreY() - 9.0f;
        juce::Path triangle;
        triangle.addTriangle(cx, top, cx + 10.0f, top + 18.0f, cx - 10.0f, top + 18.0f);
        g.setColour(amber);
        g.strokePath(triangle, juce::PathStrokeType(1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
        g.drawLine(cx, top + 6.0f, cx, top + 12.0f, 1.8f);
        g.fillEllipse(cx - 1.2f, top + 15.0f - 1.2f, 2.4f, 2.4f);

        const int textLeft = iconLeft + iconWidth + 12;
        g.setColour(juce::Colour(0xFFFFD98A));
        g.setFont(plainFont(14.5f));
        g.drawFittedText(conflictMessage(),
                         { textLeft, layout.banner.getY(), juce::jmax(0, layout.next.getX() - 12 - textLeft),
                           layout.banner.getHeight() },
                         juce::Justification::centredLeft, 2, 0.85f);
    }

    for (int p = 0; p < 64; ++p)
        paintPosition(g, p, layout.cells[(size_t) p]);

    const auto footer = layout.footerText;
    if (isBackupRunning())
    {
        // Calls the callback without a test, so this branch relies on isBackupRunning being false
        // when none is set.
        const double progress = backupProgress();
        const int barHeight = juce::jmin(8, footer.getHeight());
        const int track = juce::jmax(0, footer.getWidth() - 8);
        const juce::Rectangle<float> bar((float) footer.getX(), (float) (footer.getBottom() - barHeight), (float) track,
                                         (float) barHeight);
        g.setColour(juce::Colour(0xFF1C1C24));
        g.fillRoundedRectangle(bar, 4.0f);
        g.setColour(accent);
        // The fill is at least 8 px wide, twice the corner radius, so it keeps its round ends at
        // the start. On a track of 400 px, 0.25 fills 100 px, while 0.01 would give 4 and is
        // raised to 8.
        g.fillRoundedRectangle(bar.withWidth((float) juce::jmax(8.0, juce::jmin(1.0, progress) * track)), 4.0f);
        g.setColour(bright);
        g.setFont(boldFont(13.5f));
        g.drawText(juce::String::fromUTF8("Salvando backup…  ") + juce::String(juce::roundToInt(progress * 100.0))
                       + " %",
                   footer.withTrimmedBottom(barHeight), juce::Justification::centredLeft, true);
    }
    else
    {
        // A selection hides the status text, and the status hides the hint. The status is not
        // cleared, so it shows again once the selection is empty. The number counts programs, so a
        // repeated position can add more than 1.
        const int selected = (int) selection.size();
        g.setFont(selected > 0 ? boldFont(13.0f) : plainFont(13.0f));
        juce::String text;
        if (selected > 0)
        {
            text = plural(selected, " selecionado", " selecionados");
            g.setColour(bright);
        }
        else if (statusText.isNotEmpty())
        {
            text = statusText;
            g.setColour(statusIsWarning ? amber : dim);
        }
        else
        {
            text = juce::String::fromUTF8(
                "Clique para selecionar · arraste para marcar vários · clique duas vezes para ouvir");
            g.setColour(dim);
        }
        g.drawFittedText(text, footer, juce::Justification::centredLeft, 2, 0.85f);
    }

    if (!layout.missingBox.isEmpty())
    {
        const auto box = layout.missingBox;
        // The two halves are aligned towards each other, so the lines sit together at the middle:
        // a box 48 px high splits at 24 and the second line starts at 26.
        const auto upper = box.withHeight(box.getHeight() / 2);
        g.setColour(amber);
        g.setFont(boldFont(14.0f));
        g.drawText("Faltam " + plural(conflictCount, " posição", " posições"), upper, juce::Justification::bottomRight,
                   true);
        g.setColour(dim);
        g.setFont(plainFont(12.0f));
        g.drawText("para liberar o salvar", box.withTrimmedTop(upper.getHeight() + 2), juce::Justification::topRight,
                   true);
    }
}

NordProgramMemoryPanel::BankTab::BankTab() : juce::Button({}) {}

// Draws from letter, used and repeated, plain fields that trigger no repaint when set, so whoever
// changes them must ask for one. The toggle state wins over hover for the fill and over the
// repeated mark for the outline; the amber count still shows on a tab that is on.
void NordProgramMemoryPanel::BankTab::paintButton(juce::Graphics& g, bool highlighted, bool)
{
    const float alpha = isEnabled() ? 1.0f : 0.5f;
    // The colours below all go through this, so a disabled tab fades as a whole to half strength.
    const auto c = [alpha](juce::uint32 argb) { return juce::Colour(argb).withMultipliedAlpha(alpha); };
    const auto b = getLocalBounds();
    const juce::Rectangle<float> box(b.getX() + 0.5f, b.getY() + 0.5f, juce::jmax(0.0f, b.getWidth() - 1.0f),
                                     juce::jmax(0.0f, b.getHeight() - 1.0f));
    const bool on = getToggleState();
    g.setColour(c(on ? 0xFF2A1219 : (highlighted ? 0xFF23232C : 0xFF1C1C24)));
    g.fillRoundedRectangle(box, 10.0f);
    g.setColour(c(on ? 0xFF5A2430 : (repeated > 0 ? 0xFF5C4718 : 0xFF2B2B36)));
    g.drawRoundedRectangle(box, 10.0f, on ? 1.4f : 1.0f);

    const juce::Rectangle<int> letterBox(b.getX() + 12, b.getY() + 6, juce::jmax(0, juce::jmin(22, b.getWidth() - 24)),
                                         juce::jmax(0, b.getHeight() - 12));
    g.setFont(boldFont(22.0f));
    g.setColour(c(on ? 0xFFFF8A98 : (used > 0 ? 0xFFF5F3F4 : 0xFF7D7B88)));
    g.drawText(letter, letterBox, juce::Justification::centredLeft, true);

    const int room = juce::jmax(0, b.getRight() - 12 - letterBox.getRight());
    // The 8 px gap shrinks with the space left, so a narrow tab gives zero widths and not negative
    // ones. A tab 134 px wide puts the letter at 12..34 and the counts at 42..122.
    const int countLeft = letterBox.getRight() + juce::jmin(8, room);
    const juce::Rectangle<int> countArea(countLeft, letterBox.getY(), juce::jmax(0, b.getRight() - 12 - countLeft),
                                         letterBox.getHeight());
    const auto countLine = used == 0 ? juce::String("vazio") : plural(used, " posição", " posições");
    g.setColour(c(0xFFA3A1AD));
    g.setFont(plainFont(13.0f));
    if (repeated > 0)
    {
        const auto upper = countArea.withHeight(countArea.getHeight() / 2);
        g.drawFittedText(countLine, upper, juce::Justification::bottomLeft, 1, 0.8f);
        g.setColour(c(0xFFF4B73B));
        g.setFont(boldFont(13.0f));
        g.drawFittedText(plural(repeated, " repetida", " repetidas"), countArea.withTrimmedTop(upper.getHeight() + 1),
                         juce::Justification::topLeft, 1, 0.8f);
    }
    else
    {
        g.drawFittedText(countLine, countArea, juce::Justification::centredLeft, 1, 0.8f);
    }
}
