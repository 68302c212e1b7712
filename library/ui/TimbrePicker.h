#pragma once

#include "library/TimbrePickerModel.h"
#include "library/ui/OpeningPressGuard.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The full-window instrument browser for one engine channel: a dimmed layer with a
// centred panel, the header (title, channel pill, current sound), the filter column,
// the search row with the Todos/Instalados scope, the sectioned list and the detail
// pane with the preview controls and the load button. The picker owns no library
// knowledge: its opener hands it the entries, the favourites and recents and the
// callbacks (an unset callback is skipped). The rules live in TimbrePickerModel.
// Thread: message thread only.
class TimbrePicker : public juce::Component, public juce::ListBoxModel, private juce::Timer
{
public:
    TimbrePicker(std::vector<TimbrePickerEntry> entries, int currentId, juce::StringArray favourites,
                 juce::StringArray recents, bool channelHasOtherContent);
    ~TimbrePicker() override;

    // Callbacks the opener sets.
    std::function<void(int id)> loadEntry;
    std::function<bool(int id)> canAudition;
    std::function<void(int id)> startAudition;
    std::function<bool()> stopAudition;
    std::function<void(float dB)> setAuditionVolume;
    std::function<bool()> isAuditionBusy;
    std::function<juce::String()> auditionStatusText;
    std::function<void(const juce::String& target)> downloadEntry;
    std::function<bool()> closePicker;
    std::function<void(const juce::String& key, bool added)> favouriteChanged;
    std::function<void(juce::Graphics&, juce::Rectangle<float>, int kind)> drawGlyph;
    std::function<void(juce::Graphics&, juce::Rectangle<float>, int kind, const juce::String& artworkKey)> drawArtwork;
    std::function<juce::Colour(int kind)> kindColour;

    juce::String channelLabel; // "Canal " + channel index + 1
    juce::String currentName;  // empty for an empty channel

    // 0..2 set the mode (keeping the family), 3..9 the family (mode back to all);
    // clears the search and rebuilds with no key to select.
    void selectFilter(int index);
    void setInstalledOnly(bool installedOnly);
    // New entries from the opener (the library changed): selection and scroll kept.
    void replaceEntries(std::vector<TimbrePickerEntry> entries, int currentId, bool channelHasOtherContent);
    void setEntryDownloadState(const juce::String& target, float progress, const juce::String& label, bool available);
    void updateDetailButtons();
    void activateRow(int row);
    void moveSelection(int delta);
    void toggleFavourite(int row);
    // Where the main window places its floating 88 x 44 control while the picker is open.
    juce::Rectangle<int> headerSlotBounds() const;
    juce::Rectangle<int> panelBounds() const;

    const TimbrePickerModel& getModel() const noexcept { return model; }
    juce::TextEditor& getSearchBox() noexcept;
    juce::ListBox& getListBox() noexcept;
    juce::Button& getFilterButton(int index) noexcept;
    juce::Button& getLoadButton() noexcept { return loadButton; }
    juce::Button& getFavouriteButton() noexcept { return favouriteButton; }
    juce::Button& getRemoveButton() noexcept { return removeButton; }
    juce::Button& getScopeButton(bool installed) noexcept { return installed ? installedButton : allButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }

    // Component
    void visibilityChanged() override;
    void paint(juce::Graphics&) override;
    void paintOverChildren(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    void parentSizeChanged() override;
    // ListBoxModel
    int getNumRows() override;
    void paintListBoxItem(int row, juce::Graphics&, int width, int height, bool selected) override;
    void listBoxItemClicked(int row, const juce::MouseEvent&) override;
    void listBoxItemDoubleClicked(int row, const juce::MouseEvent&) override;
    void selectedRowsChanged(int lastRowSelected) override;
    void returnKeyPressed(int lastRowSelected) override;

    class SearchBox;
    class PickerListBox;
    class FilterButton;

private:
    void timerCallback() override;
    // Up, Down, Return and Escape in the search box and the list; false for other keys.
    bool navigationKey(const juce::KeyPress& key);
    void rebuildRows(const juce::String& keyToSelect);
    void updateFilterButtons();
    void layoutScopeButtons(juce::Rectangle<int> searchRow, int pairWidth);
    void paintDetailPane(juce::Graphics&);
    void paintEntryRow(juce::Graphics&, const TimbrePickerRow&, int width, int height, bool selected, bool desktop);
    bool inStarZone(const juce::MouseEvent&) const;
    juce::Colour accentFor(int kind) const;
    int selectedRow() const;
    bool previewable(const TimbrePickerRow&) const;

    TimbrePickerModel model;
    std::unique_ptr<SearchBox> search;
    std::unique_ptr<PickerListBox> list;
    juce::OwnedArray<FilterButton> filters;
    juce::TextButton closeButton { juce::String::fromUTF8("\xc3\x97") }, clearSearchButton { juce::String::fromUTF8("\xc3\x97") },
        removeButton { "Remover instrumento" }, previewButton { "Ouvir" }, loadButton { "Carregar timbre" },
        favouriteButton { "Favoritar" }, allButton { "Todos" }, installedButton { "Instalados" };
    juce::Slider volumeSlider;
    juce::Label statusLabel;
    juce::Rectangle<int> detailPane, detailInfo, captionArea;
    bool removeVisible = false;
    // Over everything while the picker is new: the press that follows the
    // one that opened it (a double click on "Adicionar") picks nothing.
    OpeningPressGuard pressGuard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbrePicker)
};

// The accent colour of a sound kind (1 piano, 2 organ, 3 strings, 4 lead, 5 and
// 6 pad and ambience, 7 bells, 9 pictured piano, 10 and 11 plug-ins; any other
// the dim text colour): the picker's glyphs and the strips' knobs share it.
juce::Colour timbreKindColour(int kind);

// A strip's picture of its channel's sound: the glyph kind, whether the
// channel holds a sound at all, and the artwork key (the instrument or
// plug-in name whose own picture is drawn when there is one). It repaints
// only when one of them changes; the drawing is its owner's (the artwork
// painter), so the component needs no artwork of its own.
// Thread: message thread.
class TimbreGlyph : public juce::Component
{
public:
    TimbreGlyph();

    // Each returns true when something changed (and a repaint was asked for).
    bool setKindAndActive(int kind, bool active);
    bool setKey(const juce::String& key);
    int getKind() const noexcept { return kind; }
    bool isActive() const noexcept { return active; }
    const juce::String& getKey() const noexcept { return key; }

    std::function<void(juce::Graphics&, juce::Rectangle<float>, int kind, const juce::String& key)> draw;

    void paint(juce::Graphics& g) override;

private:
    int kind = 0;
    bool active = false;
    juce::String key;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TimbreGlyph)
};

// The vector glyph of a sound kind (tile and symbol; kinds 9..11 source glyphs).
void drawTimbreGlyph(juce::Graphics& g, juce::Rectangle<float> area, int kind, juce::Colour accent);
// The channel strip colour palette: 0..6, any other index the accent red.
juce::Colour channelPaletteColour(int index);
