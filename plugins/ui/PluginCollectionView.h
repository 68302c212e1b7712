#pragma once

#include "plugins/PluginListEntry.h"
#include "plugins/PluginQuarantine.h"
#include "plugins/PluginScanLocations.h"
#include "plugins/ui/PluginPreview.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

// The plug-in manager's collection: one card per product (its formats
// together) and one per quarantined entry, filtered by category tab, by the
// kind of scan folder it lies in and by a search text, sorted, with a detail
// pane that opens the selected plug-in in a preview window in the format the
// user picks, stars it or shows its file, a card menu, and the scan folders
// (added through a folder chooser, switched on and off, moved and removed).
// Thread: message thread.
class PluginCollectionView : public juce::Component
{
public:
    // Asks the user for a folder; `done` receives it (an empty File when dismissed).
    using FolderChooser = std::function<void(const juce::String& title, const juce::File& start,
                                             std::function<void(const juce::File&)> done)>;

    struct Links
    {
        juce::AudioPluginFormatManager& formats;
        juce::KnownPluginList& known;
        PluginQuarantine& quarantine;
        juce::PropertiesFile* settings; // may be null
        std::function<bool()> batchRunning;
        std::function<juce::String(const juce::PluginDescription&)> usage; // "" when unused
        PluginScanLocations* locations = nullptr;                          // the scan folders; may be null
        // Shows a file or folder in the system's file manager (File::revealToUser when unset).
        std::function<void(const juce::File&)> reveal {};
        // An information box (title, text); an asynchronous message box when unset.
        std::function<void(const juce::String&, const juce::String&)> inform {};
        FolderChooser chooseFolder {}; // a native folder chooser when unset
        // Releases one quarantined entry for a new validation scan.
        std::function<bool(const juce::String&)> revalidate {};
    };

    class PluginRow;
    class FolderRow;

    explicit PluginCollectionView(Links links);
    ~PluginCollectionView() override;

    // Escape with nothing left to clear: the manager closes (set by the panel).
    std::function<void()> onEscape;
    // The header's "X" and the gear (set by the panel).
    std::function<void()> onCloseButton, onOptions;

    // Rebuilds every card from the known list and the quarantine, keeping the selection.
    void rebuildEntries();
    void setCategoryTab(int tab);
    int getCategoryTab() const noexcept { return categoryTab; }
    void setLocationTab(int tab);
    int getLocationTab() const noexcept { return locationTab; }
    void setSearchText(const juce::String& text);
    const std::vector<PluginListEntry>& shownCards() const noexcept { return shown; }
    const std::vector<PluginListEntry>& allCards() const noexcept { return all; }
    int selectedIndex() const noexcept { return selected; }
    void select(int index);
    void toggleFavourite(const PluginListEntry& entry);
    void disablePluginSafely(const PluginListEntry& entry);
    void openPreview();
    void revealSelectedPluginFile();
    // Format box choice: variant `variant` of the selected card becomes its description.
    void chooseFormat(int variant);
    PluginPreview& getPreview() noexcept { return preview; }
    const juce::StringArray& getFavourites() const noexcept { return favourites; }
    juce::Button& categoryButton(int tab) { return *tabs[(size_t) juce::jlimit(0, 4, tab)]; }
    juce::Button& locationButton(int tab) { return *locationTabs[(size_t) juce::jlimit(0, 3, tab)]; }
    juce::Button& openButton() noexcept { return open; }
    juce::Button& favouriteButton() noexcept { return favourite; }
    juce::Button& revealButton() noexcept { return revealFile; }
    juce::Button& addFolderButton() noexcept { return addFolder; }
    juce::Button& closeButton() noexcept { return closeX; }
    juce::Button& gearButton() noexcept { return gear; }
    juce::Button& clearSearchButton() noexcept { return clearSearch; }
    juce::ComboBox& formatBox() noexcept { return formats; }
    juce::TextEditor& searchField() noexcept { return search; }
    // The card's bounds in this component (empty when not shown).
    juce::Rectangle<int> cardBounds(int index) const;
    static bool cardPassesFilters(const PluginListEntry& entry, int categoryTab, const juce::String& search,
                                  int locationTab = 0, const std::vector<PluginScanLocation>* locations = nullptr);
    // The card menu (reached by the card's dots): built, shown, and its choice carried out.
    juce::PopupMenu buildCardMenu(const PluginListEntry& entry) const;
    void showCardMenu(int index);
    void cardMenuChosen(const PluginListEntry& entry, int result);

    // The scan folders of the selected location tab (all for tab 0), as the
    // hidden folder list shows them, and its edits.
    const std::vector<int>& visibleLocations() const noexcept { return visibleLocationIndices; }
    FolderRow* folderRow(int row) const;
    void selectLocation(int index);
    void toggleLocation(int index);
    void addScanFolder(bool change);
    void removeSelectedLocation();
    void moveSelectedLocation(int delta);
    juce::Button& folderButton(int which) { return *folderButtons[(size_t) juce::jlimit(0, 3, which)]; }
    // Number of known types whose file lies in `folder`.
    int pluginCountIn(const juce::File& folder) const;

    void resized() override;
    void paint(juce::Graphics& g) override;
    bool keyPressed(const juce::KeyPress& key) override;

private:
    void applyFilters();
    void refreshSelection();
    void layoutCards();
    void rebuildFolderRows();
    void updateLocationTabs();
    void locationsChanged();
    // The manager's narrow layout, chosen by the whole panel's size (this view
    // and the footer below it) when the view sits in one.
    bool compact() const noexcept
    {
        const auto* panel = getParentComponent();
        return getWidth() < 920 || (panel != nullptr ? panel->getHeight() : getHeight()) < 520;
    }

    Links links;
    juce::StringArray favourites;
    std::vector<PluginListEntry> all, shown;
    std::map<juce::String, juce::String> preferredFormats; // product key -> identifier string
    int selected = -1, categoryTab = 0, locationTab = 0;
    juce::String selectedKey;
    std::array<std::unique_ptr<juce::TextButton>, 5> tabs;
    std::array<std::unique_ptr<juce::TextButton>, 4> locationTabs;
    juce::TextEditor search;
    juce::TextButton clearSearch { "X" }, closeX { "X" }, gear;
    juce::ComboBox sortBox, formats;
    juce::Viewport cardsViewport;
    juce::Component cardsContent;
    std::vector<std::unique_ptr<PluginRow>> rows;
    juce::TextButton open { "Abrir plugin" }, favourite, revealFile { "Mostrar no Explorer" };
    juce::TextButton addFolder { "+ Adicionar pasta" };
    // The folder list is kept without size and never shown; its rows and
    // buttons carry the folder edits.
    juce::Viewport folderViewport;
    juce::Component folderContent;
    std::vector<int> visibleLocationIndices;
    std::vector<std::unique_ptr<FolderRow>> folderRows;
    std::array<std::unique_ptr<juce::TextButton>, 4> folderButtons;
    std::unique_ptr<juce::FileChooser> folderChooser;
    juce::Rectangle<int> header, sidebar, toolbar, cardsArea, detail;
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
    bool keyPressed(const juce::KeyPress& key) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;
    void focusGained(FocusChangeType) override { repaint(); }
    void focusLost(FocusChangeType) override { repaint(); }
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

private:
    PluginCollectionView& view;
    PluginListEntry entry;
    int index = -1;
    bool selectedFlag = false;
};

// One scan folder: check box (enabled), folder glyph, path, found/missing dot,
// kind and its plug-in count.
class PluginCollectionView::FolderRow : public juce::Component
{
public:
    FolderRow(PluginCollectionView& owner, int locationIndex);
    void set(int locationIndex, const PluginScanLocation& location, bool isSelected, int count);
    void paint(juce::Graphics& g) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseEnter(const juce::MouseEvent&) override { repaint(); }
    void mouseExit(const juce::MouseEvent&) override { repaint(); }

    int getLocationIndex() const noexcept { return locationIndex; }
    bool isEnabledLocation() const noexcept { return enabled; }
    bool isSelectedRow() const noexcept { return selectedFlag; }
    int getCount() const noexcept { return count; }
    const juce::File& getPath() const noexcept { return path; }

private:
    PluginCollectionView& view;
    int locationIndex;
    juce::File path;
    int kind = 0, count = 0;
    bool enabled = true, selectedFlag = false;
};
