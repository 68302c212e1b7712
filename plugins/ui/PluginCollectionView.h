#pragma once

#include "plugins/PluginListEntry.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/ui/PluginPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>
#include <vector>

// The plug-in manager's collection: one card per product (its formats
// together) and one per quarantined entry, filtered by category tab and search
// text, sorted, with a detail pane that opens the selected plug-in in a preview
// window, stars it, and a card menu that shows its file or disables it safely.
// Thread: message thread.
class PluginCollectionView : public juce::Component
{
public:
    struct Links
    {
        juce::AudioPluginFormatManager& formats;
        juce::KnownPluginList& known;
        PluginQuarantine& quarantine;
        juce::PropertiesFile* settings; // may be null
        std::function<bool()> batchRunning;
        std::function<juce::String(const juce::PluginDescription&)> usage; // "" when unused
    };

    class PluginRow;

    explicit PluginCollectionView(Links links);
    ~PluginCollectionView() override;

    // Escape with nothing left to clear: the manager closes (set by the panel).
    std::function<void()> onEscape;

    // Rebuilds every card from the known list and the quarantine, keeping the selection.
    void rebuildEntries();
    void setCategoryTab(int tab);
    int getCategoryTab() const noexcept { return categoryTab; }
    void setSearchText(const juce::String& text);
    const std::vector<PluginListEntry>& shownCards() const noexcept { return shown; }
    int selectedIndex() const noexcept { return selected; }
    void select(int index);
    void toggleFavourite(const PluginListEntry& entry);
    void disablePluginSafely(const PluginListEntry& entry);
    void openPreview();
    PluginPreview& getPreview() noexcept { return preview; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    juce::Button& categoryButton(int tab) { return *tabs[(size_t) juce::jlimit(0, 4, tab)]; }
    juce::Button& openButton() noexcept { return open; }
    juce::Button& favouriteButton() noexcept { return favourite; }
    juce::TextEditor& searchField() noexcept { return search; }
    // The card's bounds in this component (empty when not shown).
    juce::Rectangle<int> cardBounds(int index) const;
    static bool cardPassesFilters(const PluginListEntry& entry, int categoryTab, const juce::String& search);

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void applyFilters();
    void refreshSelection();
    void layoutCards();
    void showCardMenu(int index);

    Links links;
    juce::StringArray favourites;
    std::vector<PluginListEntry> all, shown;
    int selected = -1, categoryTab = 0;
    juce::String selectedKey;
    std::array<std::unique_ptr<juce::TextButton>, 5> tabs;
    juce::TextEditor search;
    juce::ComboBox sortBox;
    juce::Viewport cardsViewport;
    juce::Component cardsContent;
    std::vector<std::unique_ptr<PluginRow>> rows;
    juce::TextButton open { "Abrir plugin" }, favourite;
    juce::Rectangle<int> sidebar, toolbar, cardsArea, detail;
    PluginPreview preview;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginCollectionView)
};

// One card: artwork, format badge, star, menu dots, name and maker.
class PluginCollectionView::PluginRow : public juce::Component
{
public:
    explicit PluginRow(PluginCollectionView& owner);
    void setEntry(const PluginListEntry& e, int index, bool isSelected);
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseDoubleClick(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

private:
    PluginCollectionView& view;
    PluginListEntry entry;
    int index = -1;
    bool selectedFlag = false;
};
