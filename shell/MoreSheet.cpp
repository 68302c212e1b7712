/*
 * Lays out a panel of shortcut rows under group headings, paints it over a dimmed background and
 * turns a mouse click into a click on another button. resized() computes the title and row
 * rectangles, and paint() and entryAt() read those same rectangles, so what is drawn and what is
 * hit agree. mouseDown() marks a row as pressed, while mouseUp() acts on the row under the release
 * point. leftInset is read in resized(), so a new value shows after the next layout.
 */
#include "shell/MoreSheet.h"

#include "ui/skin/NordLookAndFeel.h"

MoreSheet::MoreSheet(std::vector<MoreSheetEntry> e) : entries(std::move(e))
{
    setComponentID("moreSheet");
    // onDismiss is looked up at click time, so the owner can set it after construction.
    closeButton.onClick = [this] {
        if (onDismiss)
            onDismiss();
    };
    addAndMakeVisible(closeButton);
}

int MoreSheet::groupChanges() const
{
    // Counts runs of equal isTool, not kinds, because each run gets its own heading: tool, tool,
    // system, tool gives 3.
    int g = 0;
    for (size_t i = 0; i < entries.size(); ++i)
        if (i == 0 || entries[i].isTool != entries[i - 1].isTool)
            ++g;
    return g;
}

void MoreSheet::resized()
{
    const int H = getHeight(), W = getWidth();
    const int g = groupChanges();
    // At least 1, so that an empty list does not divide by zero below.
    const int n = juce::jmax((int) entries.size(), 1);
    // 88 is the 72 px of title and padding plus the sheet's 16 px margin. With H = 450, six
    // entries and two headings, d = (450 - 44 - 88) / 6 = 53, row = 47 and the sheet is 6 x 53 +
    // 44 + 72 = 434 px high, exactly H - 16.
    const int d = (H - 22 * g - 88) / n;
    const int row = d >= 50 ? juce::jmin(d - 6, 52) : 44;
    const int sheetHeight = juce::jmin(n * (row + 6) + 22 * g + 72, H - 16);
    const int sheetWidth = juce::jmin(W - leftInset - 16, 440);
    sheetArea = { leftInset + 8, juce::jmax((H - sheetHeight) / 2, 8), sheetWidth, sheetHeight };

    auto title = juce::Rectangle<int>(sheetArea.getX() + 16, sheetArea.getY() + 12, sheetArea.getWidth() - 32,
                                      juce::jmin(sheetHeight - 24, 44));
    // Takes its 104 px off the title first, so the stored title area ends where the button's strip
    // begins.
    closeButton.setBounds(title.removeFromRight(104).withSizeKeepingCentre(104, 40));
    titleArea = title;

    entryAreas.clear();
    int y = sheetArea.getY() + 12 + titleArea.getHeight() + 8;
    for (size_t i = 0; i < entries.size(); ++i)
    {
        if (i == 0 || entries[i].isTool != entries[i - 1].isTool)
            y += 22;
        entryAreas.push_back({ sheetArea.getX() + 16, y, sheetArea.getWidth() - 32, row });
        y += row + 6;
    }
}

int MoreSheet::entryAt(juce::Point<int> p) const
{
    for (size_t i = 0; i < entryAreas.size(); ++i)
        if (entryAreas[i].contains(p))
            return (int) i;
    return -1;
}

void MoreSheet::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colours::black.withAlpha(0.55f));
    const auto sheet = sheetArea.toFloat();
    g.setColour(juce::Colour(0xff14141a));
    g.fillRoundedRectangle(sheet, 16.0f);
    g.setColour(juce::Colour(0xff2b2b36));
    g.drawRoundedRectangle(sheet.reduced(0.5f), 16.0f, 1.0f);

    g.setColour(juce::Colour(0xfff5f3f4));
    g.setFont(juce::Font(19.0f, juce::Font::bold));
    g.drawText("Mais", titleArea, juce::Justification::centredLeft, false);

    // The second bound covers a paint before the first layout, when entryAreas is still empty.
    for (size_t i = 0; i < entries.size() && i < entryAreas.size(); ++i)
    {
        const auto& e = entries[i];
        const auto area = entryAreas[i];
        if (i == 0 || e.isTool != entries[i - 1].isTool)
        {
            g.setColour(juce::Colour(0xff8e8c99));
            g.setFont(juce::Font(10.0f, juce::Font::bold).withExtraKerningFactor(0.14f));
            g.drawText(e.isTool ? "FERRAMENTAS" : "SISTEMA",
                       area.withY(area.getY() - 22).withHeight(22).withTrimmedLeft(4), juce::Justification::centredLeft,
                       false);
        }
        g.setColour(juce::Colour((int) i == pressedEntry ? 0xff23232c : 0xff1c1c24));
        g.fillRoundedRectangle(area.toFloat().reduced(0.0f, 2.0f), 12.0f);
        g.setColour(juce::Colour(0xffa3a1ad));
        NordLookAndFeel::drawIcon(
            g, e.iconName,
            juce::Rectangle<float>((float) area.getX() + 14.0f, (float) area.getCentreY() - 11.0f, 22.0f, 22.0f),
            false);
        auto text = area.withTrimmedLeft(52);
        auto upper = text.removeFromTop(area.getHeight() / 2);
        g.setColour(juce::Colour(0xfff5f3f4));
        g.setFont(juce::Font(15.0f, juce::Font::bold));
        g.drawText(e.title, upper.withTrimmedTop(8), juce::Justification::bottomLeft, false);
        g.setColour(juce::Colour(0xffa3a1ad));
        g.setFont(juce::Font(12.5f));
        g.drawFittedText(e.subtitle, text.withTrimmedRight(8), juce::Justification::topLeft, 1, 0.85f);
    }
}

void MoreSheet::mouseDown(const juce::MouseEvent& e)
{
    pressedEntry = entryAt(e.getPosition());
    repaint();
}

void MoreSheet::mouseUp(const juce::MouseEvent& e)
{
    pressedEntry = -1;
    repaint();
    if (e.mouseWasDraggedSinceMouseDown())
        return;
    const auto p = e.getPosition();
    const int index = entryAt(p);
    if (index >= 0)
    {
        // The owner deletes the sheet later; the target is the main window's own button.
        auto* target = entries[(size_t) index].target;
        // After this call only the local target is used, not a member, because the callback may
        // lead to the sheet's deletion.
        if (onDismiss)
            onDismiss();
        if (target != nullptr)
            target->triggerClick();
        return;
    }
    if (!sheetArea.contains(p) && onDismiss)
        onDismiss();
}
