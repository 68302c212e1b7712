#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One shortcut of the "Mais" sheet: a skin icon, a title and a subtitle, and
// the main-window button it clicks; tools go under "FERRAMENTAS", the rest
// under "SISTEMA".
struct MoreSheetEntry
{
    juce::String iconName, title, subtitle;
    juce::Button* target = nullptr;
    bool isTool = true;
};

// The "Mais" sheet over the main window with the shortcuts that do not fit in
// the navigation rail. A click on an entry closes the sheet and clicks the
// entry's button; a click on the dimmed area outside the sheet closes it.
// The owner creates it over its whole area, sets leftInset to the width of
// its navigation rail and onDismiss to delete the sheet.
// Thread: message thread.
class MoreSheet : public juce::Component
{
public:
    explicit MoreSheet(std::vector<MoreSheetEntry> entries);

    std::function<void()> onDismiss;
    int leftInset = 0;

    // Entry under a point, -1 when none.
    int entryAt(juce::Point<int> p) const;

    const std::vector<MoreSheetEntry>& getEntries() const noexcept { return entries; }
    const std::vector<juce::Rectangle<int>>& getEntryAreas() const noexcept { return entryAreas; }
    juce::Rectangle<int> getSheetArea() const noexcept { return sheetArea; }
    juce::Rectangle<int> getTitleArea() const noexcept { return titleArea; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

private:
    int groupChanges() const;

    std::vector<MoreSheetEntry> entries;
    std::vector<juce::Rectangle<int>> entryAreas;
    juce::TextButton closeButton { "Fechar" };
    juce::Rectangle<int> sheetArea, titleArea;
    int pressedEntry = -1;
};
