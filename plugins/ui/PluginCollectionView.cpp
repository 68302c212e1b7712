/*
 * Shows the plug-in collection as a grid of cards with search, category and location filters, a
 * detail pane and the scan folder list. Data runs one way: rebuildEntries reads the known,
 * blacklisted and quarantined plug-ins into all, applyFilters copies the passing entries into
 * shown, and refreshSelection pushes those into the card rows and buttons. Card i always mirrors
 * shown[i], so the two lists must have equal length before refreshSelection runs. The selection is
 * remembered by product key, since positions change with every filter. Folder edits go through
 * links.locations and end in a rebuild of the folder rows.
 */
#include "plugins/ui/PluginCollectionView.h"
#include "platform/ChooserFolder.h"

#include "platform/OutsidePath.h"
#include "platform/FileReveal.h"
#include "plugins/PluginFavourites.h"
#include "plugins/PluginIdentity.h"
#include "ui/skin/TavrelDAWArtwork.h"

namespace plugincollection_detail
{
// ink is the main text colour, soft the secondary text, dim the hint at the foot of the detail
// pane and line the hairline separators.
const juce::Colour ink(0xfff5f3f4), soft(0xffa3a1ad), dim(0xff7d7b88), line(0xff22222b);
// The order is the category number used by categoryTab, by the switch in cardPassesFilters and by
// the counts in applyFilters; toolbarTitles must keep the same order.
const char* const tabLabels[] = { "Todos os plugins", "Instrumentos", "Efeitos", "Favoritos", "Com erro" };
const char* const toolbarTitles[] = { "Sua coleção", "Instrumentos", "Efeitos", "Favoritos", "Requer atenção" };

// juce::String's plain char constructor expects ASCII, so literals with accents or symbols have to
// pass through here or they come out garbled.
juce::String utf8(const char* t)
{
    return juce::String::fromUTF8(t);
}

// Either sign is enough: the plug-in's own instrument flag or a category text that means one.
bool isInstrumentEntry(const PluginListEntry& e)
{
    return e.description.isInstrument || categoryMeansInstrument(e.description.category);
}

// Identifies a card across rebuilds, for the selection and the remembered format. Failed entries
// key on their failed id, with a prefix that keeps them apart from working products.
juce::String productKey(const PluginListEntry& e)
{
    return e.failed ? "error:" + e.failedId : entryGroupKey(e);
}

// The result need not be a file path, since some formats store an identifier here; callers test it
// with isFullPath before building a juce::File.
juce::String pathOf(const PluginListEntry& e)
{
    return e.failed ? e.failedId : e.description.fileOrIdentifier;
}

// A failed entry is named by the last part of its id, so "/a/b/Foo.vst3" shows as "Foo.vst3" where
// the separator is a slash. An id that ends in a separator has no last part and is shown whole.
juce::String shownName(const PluginListEntry& e)
{
    if (e.failed)
    {
        // The id may not be an absolute path, which the ordinary File constructor asserts on in
        // debug builds.
        const auto file = juce::File::createFileWithoutCheckingPath(e.failedId).getFileName();
        return file.isNotEmpty() ? file : e.failedId;
    }
    return e.description.descriptiveName.isNotEmpty() ? e.description.descriptiveName : e.description.name;
}

// True when `path` is the folder itself or lies inside it.
bool liesIn(const juce::String& path, const juce::File& folder)
{
    // Must come before the File is built: a plug-in identifier is not a path, and an unset folder
    // contains nothing.
    if (!tavrel::paths::isFullPath(path) || folder.getFullPathName().isEmpty())
        return false;
    const juce::File f(path);
    return f == folder || f.isAChildOf(folder);
}

// Looks at each location of that kind whether it is enabled or not, so switching a folder off for
// scanning does not hide its cards.
bool inLocationOfKind(const juce::String& path, int kind, const std::vector<PluginScanLocation>& locations)
{
    for (const auto& l : locations)
        if (l.kind == kind && liesIn(path, l.path))
            return true;
    return false;
}

// accent gives the red filled look used for the main action; the other buttons get the dark fill.
void styleButton(juce::TextButton& b, bool accent)
{
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(accent ? 0xff94172b : 0xff1a1a21));
    b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffb31b36));
    b.setColour(juce::TextButton::textColourOffId, accent ? juce::Colours::white : juce::Colour(0xffe5e7eb));
    b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace plugincollection_detail

using namespace plugincollection_detail;

// preview takes its formats from links, not from l, which has been moved from by then. Members are
// initialised in the order of their declaration, so links must stay declared ahead of preview.
PluginCollectionView::PluginCollectionView(Links l) : links(std::move(l)), preview(links.formats)
{
    setWantsKeyboardFocus(true);
    // Loaded before the rebuildEntries call at the end, which marks the favourite cards from this
    // list.
    favourites = pluginfavourites::load(links.settings);

    for (int i = 0; i < 5; ++i)
    {
        auto b = std::make_unique<juce::TextButton>(utf8(tabLabels[i]));
        b->setClickingTogglesState(true);
        // The group makes the tabs exclusive, and a click on the tab that is already on leaves it
        // on.
        b->setRadioGroupId(24120);
        b->getProperties().set("pluginSidebar", true);
        styleButton(*b, false);
        // JUCE also sends a click from the button that the group switches off, so only the one now
        // on may act. The handler finds its button through tabs because b is moved into the array
        // below.
        b->onClick = [this, i] {
            if (tabs[(size_t) i]->getToggleState())
                setCategoryTab(i);
        };
        addAndMakeVisible(*b);
        tabs[(size_t) i] = std::move(b);
    }
    // No notification: it would reach setCategoryTab and then updateLocationTabs while the
    // location buttons are still null.
    tabs[0]->setToggleState(true, juce::dontSendNotification);

    const char* const locationLabels[] = { "Todos os locais", "Padrão do sistema", "Personalizado", "Downloads" };
    for (int i = 0; i < 4; ++i)
    {
        auto b = std::make_unique<juce::TextButton>(utf8(locationLabels[i]));
        b->setClickingTogglesState(true);
        // A group number of its own, so choosing a location leaves the category tab as it is; the
        // two filters combine.
        b->setRadioGroupId(24121);
        b->getProperties().set("pluginSidebar", true);
        b->setComponentID("locationTab" + juce::String(i));
        b->onClick = [this, i] {
            if (locationTabs[(size_t) i]->getToggleState())
                setLocationTab(i);
        };
        addAndMakeVisible(*b);
        locationTabs[(size_t) i] = std::move(b);
    }
    locationTabs[0]->setToggleState(true, juce::dontSendNotification);

    styleButton(addFolder, false);
    addFolder.onClick = [this] { addScanFolder(false); };
    addAndMakeVisible(addFolder);

    // The folder list's own buttons stay hidden; the rows carry the edits.
    const char* const folderLabels[] = { "ALTERAR...", "REMOVER", "↑", "↓" };
    // The index fixes the role: 0 changes, 1 removes, 2 moves up and 3 moves down.
    // rebuildFolderRows relies on the same order when it enables them.
    for (int i = 0; i < 4; ++i)
    {
        folderButtons[(size_t) i] = std::make_unique<juce::TextButton>(utf8(folderLabels[i]));
        styleButton(*folderButtons[(size_t) i], false);
        addChildComponent(*folderButtons[(size_t) i]);
    }
    folderButtons[0]->onClick = [this] { addScanFolder(true); };
    folderButtons[1]->onClick = [this] { removeSelectedLocation(); };
    folderButtons[2]->onClick = [this] { moveSelectedLocation(-1); };
    folderButtons[3]->onClick = [this] { moveSelectedLocation(1); };
    // False keeps ownership here: the content is a member, so the viewport must not delete it.
    folderViewport.setViewedComponent(&folderContent, false);
    folderViewport.setScrollBarThickness(5);
    folderViewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff7e2637));
    folderViewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff101014));
    addChildComponent(folderViewport);

    styleButton(closeX, false);
    closeX.setTooltip("Fechar plugins");
    closeX.setTitle("Fechar plugins");
    closeX.onClick = [this] {
        // Tested at click time, so the owner may set the callback after construction; calling an
        // empty std::function would throw.
        if (onCloseButton)
            onCloseButton();
    };
    addAndMakeVisible(closeX);
    styleButton(gear, false);
    gear.setButtonText(utf8("⚙"));
    gear.setTooltip(utf8("Configurações de plugins"));
    gear.onClick = [this] {
        if (onOptions)
            onOptions();
    };
    addAndMakeVisible(gear);
    styleButton(clearSearch, false);
    clearSearch.setTooltip("Limpar busca");
    clearSearch.onClick = [this] {
        // True sends the text change, so onTextChange hides this button and refilters; nothing
        // more is needed here.
        search.setText({}, true);
        search.grabKeyboardFocus();
    };
    addChildComponent(clearSearch);

    search.setTextToShowWhenEmpty("Buscar plugin, fabricante ou categoria...", juce::Colour(0xff737b86));
    search.setFont(juce::Font(14.0f));
    search.setIndents(14, search.getTopIndent());
    search.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff101014));
    search.setColour(juce::TextEditor::textColourId, juce::Colour(0xffeef1f4));
    search.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff2d2d39));
    search.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffb52643));
    search.setColour(juce::CaretComponent::caretColourId, juce::Colour(0xffd8274e));
    search.onTextChange = [this] {
        clearSearch.setVisible(search.getText().isNotEmpty());
        applyFilters();
    };
    // Escape works in two steps: the first press clears a search, the next one leaves through
    // onEscape. While a batch runs the second step does nothing.
    search.onEscapeKey = [this] {
        if (search.getText().isNotEmpty())
            setSearchText({});
        else if (onEscape && !(links.batchRunning && links.batchRunning()))
            onEscape();
    };
    // The button's enabled state stands for the rules in refreshSelection: a working card is
    // selected, no batch runs and no preview is opening.
    search.onReturnKey = [this] {
        if (open.isEnabled())
            openPreview();
    };
    addAndMakeVisible(search);
    // The clear button sits inside the field's bounds: above it, so it takes the clicks.
    clearSearch.toFront(false);

    // The ids go straight into sortColumn in rebuildEntries, so they must match what the list
    // builder sorts by. They start at 1 because 0 is JUCE's value for no selection.
    sortBox.addItem("Nome (A-Z)", 1);
    sortBox.addItem("Fabricante", 2);
    sortBox.addItem("Categoria", 3);
    sortBox.addItem("Formato", 4);
    sortBox.addItem(utf8("Relevância"), 5);
    // Set without notification, since the first rebuild comes at the end of the constructor.
    sortBox.setSelectedId(5, juce::dontSendNotification);
    sortBox.onChange = [this] { rebuildEntries(); };
    sortBox.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff15151a));
    sortBox.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2d2d39));
    sortBox.setColour(juce::ComboBox::textColourId, juce::Colour(0xffd8dce2));
    sortBox.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff8d96a1));
    addAndMakeVisible(sortBox);

    formats.setTitle("Formato do plugin");
    formats.setTooltip(utf8("Escolha qual formato abrir. O plugin carregado no projeto permanece igual."));
    formats.setColour(juce::ComboBox::backgroundColourId, juce::Colour(0xff15151a));
    formats.setColour(juce::ComboBox::outlineColourId, juce::Colour(0xff2d2d39));
    formats.setColour(juce::ComboBox::textColourId, juce::Colour(0xffd8dce2));
    formats.setColour(juce::ComboBox::arrowColourId, juce::Colour(0xff8d96a1));
    // Item ids are variant index plus 1, so id 3 means formats[2]. With nothing selected the id is
    // 0, and chooseFormat turns the resulting -1 away.
    formats.onChange = [this] { chooseFormat(formats.getSelectedId() - 1); };
    addAndMakeVisible(formats);
    styleButton(revealFile, false);
    revealFile.onClick = [this] { revealSelectedPluginFile(); };
    addAndMakeVisible(revealFile);

    cardsViewport.setViewedComponent(&cardsContent, false);
    cardsViewport.setScrollBarsShown(true, false);
    cardsViewport.setScrollBarThickness(5);
    cardsViewport.getVerticalScrollBar().setColour(juce::ScrollBar::thumbColourId, juce::Colour(0xff6d303d));
    cardsViewport.getVerticalScrollBar().setColour(juce::ScrollBar::trackColourId, juce::Colour(0xff0e0e12));
    addAndMakeVisible(cardsViewport);

    styleButton(open, true);
    open.onClick = [this] { openPreview(); };
    addAndMakeVisible(open);
    styleButton(favourite, false);
    // selected is -1 when no card is shown, so the range is tested before indexing.
    favourite.onClick = [this] {
        if (selected >= 0 && selected < (int) shown.size())
            toggleFavourite(shown[(size_t) selected]);
    };
    addAndMakeVisible(favourite);

    // The preview reports when it starts or stops opening; refreshSelection then sets the open
    // button's enabled state to match the new caption.
    preview.onStateChanged = [this] {
        open.setButtonText(preview.isOpening() ? "ABRINDO..." : "Abrir plugin");
        refreshSelection();
    };
    // Picks the first location when none is chosen, so the change and remove actions have a target
    // from the start.
    if (links.locations != nullptr && links.locations->getSelected() < 0 && !links.locations->all().empty())
        links.locations->setSelected(0);
    // Has to come last: it reaches the tabs, the sort box, the format box and the viewports set up
    // above.
    rebuildEntries();
}

PluginCollectionView::~PluginCollectionView()
{
    // Cleared before the close, which could otherwise report a state change and run
    // refreshSelection on a view that is being destroyed.
    preview.onStateChanged = nullptr;
    preview.close();
}

// Reads everything again from the sources. Call it when the known plug-ins, the quarantine, the
// favourites or the sort order change; for a change of filter or search text applyFilters is
// enough.
void PluginCollectionView::rebuildEntries()
{
    PluginListInputs inputs;
    inputs.known = links.known.getTypes();
    inputs.blacklist = links.known.getBlacklistedFiles();
    inputs.quarantine = links.quarantine.entries();
    inputs.favourites = favourites;
    inputs.usageLabel = links.usage;
    // Falls back to column 1 when the box has no selection and returns 0.
    inputs.sortColumn = juce::jmax(1, sortBox.getSelectedId());
    // Passes on the formats picked in chooseFormat, keyed by product, so the list builder can
    // honour them when the cards are made anew.
    inputs.chosenFormats = preferredFormats;
    all = buildPluginListEntries(inputs);
    // Failed entries are never favourites, whatever the saved list holds.
    for (auto& e : all)
        e.favourite = !e.failed && pluginfavourites::isFavourite(favourites, e);
    // Folder counts follow the list, and folder edits wait while a batch runs.
    rebuildFolderRows();
    applyFilters();
}

// Decides whether one card passes the location, the text and the category, in that order; all
// three must agree. It works from its arguments only, so applyFilters can also use it to count
// cards for tabs that are not active.
bool PluginCollectionView::cardPassesFilters(const PluginListEntry& e, int tab, const juce::String& text,
                                             int locationTab, const std::vector<PluginScanLocation>* locations)
{
    // Tab 0 means every location. The others map to a kind one lower, so tab 2 asks for kind 1.
    if (locationTab > 0)
    {
        const int kind = locationTab - 1;
        // An empty list to bind to when no locations are given. It is static because where is a
        // reference and needs an object that lives on.
        static const std::vector<PluginScanLocation> none;
        const auto& where = locations != nullptr ? *locations : none;
        bool passes = false;
        if (e.failed)
            passes = inLocationOfKind(e.failedId, kind, where);
        else
        {
            // A card stands for all formats of a product and passes if one of them matches. A
            // product with a VST3 in a kind 1 folder and an AudioUnit passes tab 2 through the
            // VST3 and tab 1 through the AudioUnit.
            auto variants = e.formats;
            // An entry without a variant list is judged by its own description.
            if (variants.isEmpty())
                variants.add(e.description);
            // AudioUnits are known by an identifier and not by a path, so they can't be looked up
            // in the folders and count as kind 0.
            for (const auto& v : variants)
                passes =
                    passes
                    || (v.pluginFormatName.contains("AudioUnit") ? kind == 0
                                                                 : inLocationOfKind(v.fileOrIdentifier, kind, where));
        }
        if (!passes)
            return false;
    }
    const auto needle = text.trim();
    // Text of spaces only counts as no search.
    if (needle.isNotEmpty())
    {
        // The whole search text must occur inside a single field, ignoring case. A maker and a
        // product name typed together match only if one field holds them in just that form.
        const juce::String fields[] = {
            entryDisplayName(e), e.description.name,  e.description.manufacturerName,
            entryKindLabel(e),   entryFormatLabel(e), e.failed ? e.failedId : e.description.fileOrIdentifier
        };
        bool found = false;
        for (const auto& f : fields)
            found = found || f.containsIgnoreCase(needle);
        if (!found)
            return false;
    }
    // Failed entries show under 0 and 4 only; instruments and effects split the working ones
    // between them.
    switch (tab)
    {
        case 1: return !e.failed && isInstrumentEntry(e);
        case 2: return !e.failed && !isInstrumentEntry(e);
        case 3: return !e.failed && e.favourite;
        case 4: return e.failed;
        default: return true;
    }
}

// Rebuilds shown, the selection, the tab counts and the card rows from all. The later steps depend
// on the earlier ones: rows must match shown in number before layoutCards and refreshSelection use
// them.
void PluginCollectionView::applyFilters()
{
    shown.clear();
    for (const auto& e : all)
        if (cardPassesFilters(e, categoryTab, search.getText(), locationTab,
                              links.locations != nullptr ? &links.locations->all() : nullptr))
            shown.push_back(e);
    // The old index means nothing in the new list, so the product is looked up by key. If it was
    // card 3 and a search leaves it first, selected becomes 0.
    selected = -1;
    for (size_t i = 0; i < shown.size(); ++i)
        if (productKey(shown[i]) == selectedKey)
            selected = (int) i;
    // When the product is filtered out, the first card takes over and its key replaces the old
    // one, so clearing the search later does not bring the earlier selection back.
    if (selected < 0 && !shown.empty())
        selected = 0;
    selectedKey = selected >= 0 ? productKey(shown[(size_t) selected]) : juce::String();

    // Tab counts over every card, as the sidebar shows them.
    std::array<int, 5> counts {};
    // One card can count under several tabs: a working instrument marked as favourite adds one
    // each to tabs 0, 1 and 3.
    for (const auto& e : all)
        for (int t = 0; t < 5; ++t)
            counts[(size_t) t] += cardPassesFilters(e, t, {}) ? 1 : 0;
    for (int t = 0; t < 5; ++t)
        tabs[(size_t) t]->setButtonText(utf8(tabLabels[t]) + "     " + juce::String(counts[(size_t) t]));

    // Rows are reused, and only the surplus at the end is destroyed. A row whose own mouse handler
    // is still running must not lead here directly, as it could be the one deleted.
    while (rows.size() > shown.size())
        rows.pop_back();
    while (rows.size() < shown.size())
    {
        rows.push_back(std::make_unique<PluginRow>(*this));
        cardsContent.addAndMakeVisible(*rows.back());
    }
    updateLocationTabs();
    layoutCards();
    refreshSelection();
    repaint();
}

// Serves clicks and calls from code alike. The button is set without notification, so its click
// handler does not call back into this method.
void PluginCollectionView::setCategoryTab(int tab)
{
    categoryTab = juce::jlimit(0, 4, tab);
    tabs[(size_t) categoryTab]->setToggleState(true, juce::dontSendNotification);
    applyFilters();
}

void PluginCollectionView::setLocationTab(int tab)
{
    // Clamped because the value indexes locationTabs just below.
    locationTab = juce::jlimit(0, 3, tab);
    locationTabs[(size_t) locationTab]->setToggleState(true, juce::dontSendNotification);
    // The tab filters the folder list as well as the cards, so both are rebuilt.
    rebuildFolderRows();
    applyFilters();
}

// The numbers count folders, not plug-ins. Two locations of kind 0 and one of kind 1 give 3, 2, 1
// and 0.
void PluginCollectionView::updateLocationTabs()
{
    const char* const labels[] = { "Todos os locais", "Padrão do sistema", "Personalizado", "Downloads" };
    std::array<int, 4> counts {};
    if (links.locations != nullptr)
        for (const auto& l : links.locations->all())
        {
            ++counts[0];
            // The shift by one leaves slot 0 for the total; the clamp keeps an unexpected kind
            // inside the array.
            ++counts[(size_t) juce::jlimit(0, 2, l.kind) + 1];
        }
    for (int t = 0; t < 4; ++t)
    {
        auto& b = *locationTabs[(size_t) t];
        b.setButtonText(utf8(labels[t]) + "     " + juce::String(counts[(size_t) t]));
        // The look follows locationTab itself, and the off colours are set too, so the active tab
        // shows red whatever its toggle state.
        const bool on = t == locationTab;
        b.setColour(juce::TextButton::buttonColourId, juce::Colour(on ? 0xff78182a : 0xff18181e));
        b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xff78182a));
        b.setColour(juce::TextButton::textColourOffId, on ? juce::Colours::white : juce::Colour(0xffaeb4bd));
        b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    }
}

// Acts on the selected card, not on an argument, so callers with another card in mind must select
// it first.
void PluginCollectionView::revealSelectedPluginFile()
{
    if (selected < 0 || selected >= (int) shown.size())
        return;
    const auto path = pathOf(shown[(size_t) selected]);
    // Only an existing file or bundle can be shown in the file manager; an identifier or a path
    // that has gone ends in the message below.
    if (tavrel::paths::isFullPath(path) && juce::File(path).exists())
    {
        // A handler in links replaces the platform call, as links.inform replaces the message box.
        if (links.reveal)
            links.reveal(juce::File(path));
        else
            tavrelplatform::revealInFileManager(juce::File(path));
        return;
    }
    const auto title = juce::String("Local do plugin");
    const auto text = utf8("Este formato usa um identificador do sistema e não possui um arquivo que possa ser "
                           "mostrado no Explorer ou Finder.");
    if (links.inform)
        links.inform(title, text);
    else
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::InfoIcon, title, text);
}

// Makes another format of the same product the one that openPreview opens and the detail pane
// describes.
void PluginCollectionView::chooseFormat(int variant)
{
    if (selected < 0 || selected >= (int) shown.size())
        return;
    auto& e = shown[(size_t) selected];
    // variant is -1 when the format box has nothing selected.
    if (e.failed || variant < 0 || variant >= e.formats.size())
        return;
    e.description = e.formats.getReference(variant);
    // Remembered by product, since the next rebuildEntries creates the entries anew and would lose
    // the choice.
    preferredFormats[productKey(e)] = e.description.createIdentifierString();
    // shown holds copies, so the entry in all must change as well; otherwise the next search or
    // tab change would copy the old format back.
    for (auto& a : all)
        if (productKey(a) == productKey(e))
            a.description = e.description;
    refreshSelection();
}

// ---- scan folders ----

int PluginCollectionView::pluginCountIn(const juce::File& folder) const
{
    // Counts known descriptions, subfolders included. A product with two formats in the folder
    // counts twice, and a plug-in in a folder nested within another listed one counts for both.
    int count = 0;
    for (const auto& d : links.known.getTypes())
        count += liesIn(d.fileOrIdentifier, folder) ? 1 : 0;
    return count;
}

// Returns null for a row out of range; the row stays owned by folderRows.
PluginCollectionView::FolderRow* PluginCollectionView::folderRow(int row) const
{
    return row >= 0 && row < (int) folderRows.size() ? folderRows[(size_t) row].get() : nullptr;
}

// Refills the folder list for the current location tab. Each row carries its index in the full
// list, not its place on screen: with kinds 0, 1, 0, 1 and tab 2, the rows hold locations 1 and 3.
void PluginCollectionView::rebuildFolderRows()
{
    visibleLocationIndices.clear();
    if (links.locations != nullptr)
    {
        const auto& locations = links.locations->all();
        for (int i = 0; i < (int) locations.size(); ++i)
            if (locationTab == 0 || locations[(size_t) i].kind == locationTab - 1)
                visibleLocationIndices.push_back(i);
    }
    // Rows are kept and refilled (a row's own press may have led here).
    while (folderRows.size() > visibleLocationIndices.size())
        folderRows.pop_back();
    while (folderRows.size() < visibleLocationIndices.size())
    {
        // Starts with -1 because the real location is filled in by set in the loop below.
        folderRows.push_back(std::make_unique<FolderRow>(*this, -1));
        folderContent.addAndMakeVisible(*folderRows.back());
    }
    // This too is an index into the full list, so the selected location may have no row under the
    // current tab.
    const int selectedLocation = links.locations != nullptr ? links.locations->getSelected() : -1;
    for (size_t r = 0; r < visibleLocationIndices.size(); ++r)
    {
        const int index = visibleLocationIndices[r];
        const auto& l = links.locations->all()[(size_t) index];
        folderRows[r]->set(index, l, index == selectedLocation, pluginCountIn(l.path));
    }
    // The batch callback is optional; without one nothing counts as running.
    const bool busy = links.batchRunning && links.batchRunning();
    const int count = links.locations != nullptr ? (int) links.locations->all().size() : 0;
    folderButtons[0]->setEnabled(selectedLocation >= 0 && !busy);
    folderButtons[1]->setEnabled(selectedLocation >= 0 && !busy);
    // Moving up needs a neighbour before the selected location, moving down one after it.
    folderButtons[2]->setEnabled(selectedLocation > 0);
    folderButtons[3]->setEnabled(selectedLocation >= 0 && selectedLocation < count - 1);
    addFolder.setEnabled(links.locations != nullptr && !busy);
    updateLocationTabs();
}

// The common end of adding, changing, removing and moving a folder: the list is saved first, then
// the rows and the cards are redone, since the location filter depends on the folders.
void PluginCollectionView::locationsChanged()
{
    if (links.locations != nullptr)
        links.locations->save();
    rebuildFolderRows();
    applyFilters();
}

// Only the highlight and the button states change, so the cards are not filtered again.
void PluginCollectionView::selectLocation(int index)
{
    if (links.locations == nullptr)
        return;
    links.locations->setSelected(index);
    rebuildFolderRows();
}

// Saves at once. The cards need no new filtering because the location filter does not read
// enabled.
void PluginCollectionView::toggleLocation(int index)
{
    if (links.locations == nullptr || index < 0 || index >= (int) links.locations->all().size())
        return;
    auto& l = links.locations->all()[(size_t) index];
    l.enabled = !l.enabled;
    links.locations->save();
    rebuildFolderRows();
}

// Adds a folder or, with change set, gives the selected location a new path. It returns as soon as
// the chooser is up; the work is done later in the callback.
void PluginCollectionView::addScanFolder(bool change)
{
    if (links.locations == nullptr || (links.batchRunning && links.batchRunning()))
        return;
    const int current = links.locations->getSelected();
    if (change && current < 0)
        return;
    const auto title = change ? juce::String("Alterar pasta de plugins") : juce::String("Adicionar pasta de plugins");
    const auto start = current >= 0 ? tavrelplatform::chooserfolder::existing(links.locations->all()[(size_t) current].path)
                                    : juce::File::getSpecialLocation(juce::File::userHomeDirectory);
    // The view may be deleted while the chooser is open, so the callback holds a weak reference
    // and gives up when it is gone.
    juce::WeakReference<PluginCollectionView> weak(this);
    auto done = [weak, change](const juce::File& chosen) {
        auto* view = weak.get();
        if (view == nullptr)
            return;
        // Drops the finished chooser. getResult returns its File by value, so chosen does not
        // depend on the chooser that is destroyed here.
        view->folderChooser.reset();
        // Cancelling yields an empty File, which leaves the list as it was.
        if (chosen.getFullPathName().isEmpty() || view->links.locations == nullptr)
            return;
        auto& locations = *view->links.locations;
        // Read again here because the selection can have changed since the chooser was opened.
        const int at = locations.getSelected();
        if (change)
        {
            if (at >= 0 && at < (int) locations.all().size())
                locations.all()[(size_t) at].path = chosen;
        }
        else
        {
            // A folder already in the list, by exact path text, is not added a second time.
            bool listed = false;
            for (const auto& l : locations.all())
                listed = listed || l.path.getFullPathName() == chosen.getFullPathName();
            if (!listed)
            {
                // New folders are kind 1, enabled, and become the selected location; they show
                // under location tab 2.
                locations.all().push_back({ chosen, 1, true });
                locations.setSelected((int) locations.all().size() - 1);
            }
        }
        view->locationsChanged();
    };
    // A chooser supplied through links takes the place of the JUCE dialog and receives the same
    // callback.
    if (links.chooseFolder)
    {
        links.chooseFolder(title, start, done);
        return;
    }
    // Held in a member because launchAsync returns at once and the chooser has to live until its
    // callback.
    folderChooser = std::make_unique<juce::FileChooser>(title, start, "*");
    folderChooser->launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories,
                               [done](const juce::FileChooser& chooser) { done(chooser.getResult()); });
}

void PluginCollectionView::removeSelectedLocation()
{
    if (links.locations == nullptr || (links.batchRunning && links.batchRunning()))
        return;
    auto& list = links.locations->all();
    const int at = links.locations->getSelected();
    if (at < 0 || at >= (int) list.size())
        return;
    list.erase(list.begin() + at);
    // The selection falls on the folder that moved into the gap, or on the new last one. Removing
    // index 2 of three gives 1, removing index 0 keeps 0, and an emptied list gives -1.
    links.locations->setSelected(list.empty() ? -1 : juce::jmin(at, (int) list.size() - 1));
    locationsChanged();
}

// delta is -1 for up and 1 for down; a move past either end is ignored.
void PluginCollectionView::moveSelectedLocation(int delta)
{
    if (links.locations == nullptr)
        return;
    auto& list = links.locations->all();
    const int at = links.locations->getSelected();
    const int to = at + delta;
    if (at < 0 || at >= (int) list.size() || to < 0 || to >= (int) list.size())
        return;
    std::swap(list[(size_t) at], list[(size_t) to]);
    // The selection follows the moved folder, so repeated presses keep moving the same one.
    links.locations->setSelected(to);
    locationsChanged();
}

// Sets the text without notification and does the handler's work itself, so the filter runs once
// and is done on return.
void PluginCollectionView::setSearchText(const juce::String& text)
{
    search.setText(text, false);
    clearSearch.setVisible(text.isNotEmpty());
    applyFilters();
}

// An index out of range leaves the selection untouched.
void PluginCollectionView::select(int index)
{
    if (index < 0 || index >= (int) shown.size())
        return;
    selected = index;
    // Stored with the index so that applyFilters can find this product again after the list
    // changes.
    selectedKey = productKey(shown[(size_t) index]);
    refreshSelection();
    // The least scroll that shows the whole card.
    if (auto* row = rows[(size_t) index].get())
    {
        // A card from 444 to 652 in a viewport 400 high and scrolled to 0 gives 652 - 400 = 252,
        // which just brings its lower edge into view.
        int top = cardsViewport.getViewPositionY();
        if (row->getBottom() > top + cardsViewport.getHeight())
            top = row->getBottom() - cardsViewport.getHeight();
        // Scrolls up to a card above the view, and lets the upper edge win when a card is taller
        // than the viewport.
        top = juce::jmin(top, row->getY());
        cardsViewport.setViewPosition(
            0, juce::jlimit(0, juce::jmax(0, cardsContent.getHeight() - cardsViewport.getHeight()), top));
    }
}

// Pushes the current entries and selection into the rows and sets the state of the detail
// controls. It indexes shown by row, so applyFilters evens out the two lists first; it creates and
// deletes no rows.
void PluginCollectionView::refreshSelection()
{
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setEntry(shown[i], (int) i, (int) i == selected);
    const bool has = selected >= 0 && selected < (int) shown.size();
    const bool busy = links.batchRunning && links.batchRunning();
    const auto* e = has ? &shown[(size_t) selected] : nullptr;
    // openPreview does not rely on this state, as a double-click or Return on a card reaches it
    // without the button.
    open.setEnabled(e != nullptr && !e->failed && !busy && !preview.isOpening());
    favourite.setEnabled(e != nullptr && !e->failed);
    favourite.setButtonText(e != nullptr && e->favourite ? utf8("★  Favorito") : utf8("☆  Favoritar"));
    const auto path = e != nullptr ? pathOf(*e) : juce::String();
    // Asks the file system, so a plug-in deleted since the scan leaves the button off after the
    // next refresh.
    revealFile.setEnabled(e != nullptr && tavrel::paths::isFullPath(path) && juce::File(path).exists());
    // Filling the box must stay silent: a notification would run chooseFormat, which calls this
    // method again.
    formats.clear(juce::dontSendNotification);
    if (e != nullptr)
    {
        for (int i = 0; i < e->formats.size(); ++i)
            formats.addItem("Formato: " + e->formats.getReference(i).pluginFormatName, i + 1);
        // The identifier string tells the variants apart; the matching one is the format now in
        // use.
        const auto current = e->description.createIdentifierString();
        for (int i = 0; i < e->formats.size(); ++i)
            if (e->formats.getReference(i).createIdentifierString() == current)
                formats.setSelectedId(i + 1, juce::dontSendNotification);
    }
    formats.setEnabled(e != nullptr && !e->failed && !busy);
    repaint(detail);
}

void PluginCollectionView::toggleFavourite(const PluginListEntry& entry)
{
    // entry may refer into shown, which the rebuild clears, so it must not be touched after that
    // call. The rebuild is skipped when toggle returns false.
    if (pluginfavourites::toggle(favourites, entry, links.settings))
        rebuildEntries();
}

void PluginCollectionView::disablePluginSafely(const PluginListEntry& entry)
{
    // Tested again although the menu greys the item out: a batch can start while the menu is open.
    if (entry.failed || (links.batchRunning && links.batchRunning()))
        return;
    // Like toggleFavourite, this needs entry before the rebuild, which can destroy the element it
    // refers to.
    links.quarantine.disableSafely(entry.description);
    rebuildEntries();
}

void PluginCollectionView::openPreview()
{
    // The one gate for the button, Return and a double-click, so the batch and range tests are
    // made here for all of them.
    if (selected < 0 || selected >= (int) shown.size() || (links.batchRunning && links.batchRunning()))
        return;
    const auto& e = shown[(size_t) selected];
    if (e.failed)
        return;
    preview.open(e.description);
}

// Gives the card's place in this view's coordinates. The content's position is negative once
// scrolled: a card at y 222 in a viewport at y 200, scrolled by 100, comes out at 322. It may lie
// outside the visible area.
juce::Rectangle<int> PluginCollectionView::cardBounds(int index) const
{
    if (index < 0 || index >= (int) rows.size())
        return {};
    return rows[(size_t) index]->getBounds() + cardsViewport.getPosition() + cardsContent.getPosition();
}

// The item ids are shared with cardMenuChosen and must change in both places. Actions that wait
// for a batch are greyed out here.
juce::PopupMenu PluginCollectionView::buildCardMenu(const PluginListEntry& entry) const
{
    const bool busy = links.batchRunning && links.batchRunning();
    juce::PopupMenu menu;
    if (entry.failed)
        menu.addItem(4, "Revalidar este plugin", !busy);
    else
    {
        menu.addItem(1, entry.favourite ? "Remover dos favoritos" : "Adicionar aos favoritos");
        menu.addItem(2, "Mostrar arquivo");
        menu.addSeparator();
        menu.addItem(3, utf8("Desativar com segurança"), !busy);
    }
    return menu;
}

// A dismissed menu gives 0, which matches no case. The batch state is read anew, as it may differ
// from when the menu was built.
void PluginCollectionView::cardMenuChosen(const PluginListEntry& entry, int result)
{
    const bool busy = links.batchRunning && links.batchRunning();
    if (result == 1)
        toggleFavourite(entry);
    else if (result == 2)
        revealSelectedPluginFile();
    else if (result == 3)
        disablePluginSafely(entry);
    else if (result == 4 && entry.failed && !busy && links.revalidate)
        links.revalidate(entry.failedId);
}

void PluginCollectionView::showCardMenu(int index)
{
    // The selection comes first because the item that shows the file works on the selected card.
    select(index);
    if (index < 0 || index >= (int) shown.size())
        return;
    // A copy, since the menu is answered later and shown may have been rebuilt by then; the weak
    // reference covers the view itself.
    const auto entry = shown[(size_t) index];
    juce::WeakReference<PluginCollectionView> weak(this);
    buildCardMenu(entry).showMenuAsync(juce::PopupMenu::Options().withTargetComponent(rows[(size_t) index].get()),
                                       [weak, entry](int result) {
                                           if (auto* view = weak.get())
                                               view->cardMenuChosen(entry, result);
                                       });
}

// Fits one to four columns into the viewport, with gaps of 14. At a viewport width of 700, U is
// 692, c is 706 / 216 = 3 and w is 664 / 3 = 221, which fills 691 pixels.
void PluginCollectionView::layoutCards()
{
    const int U = juce::jmax(cardsViewport.getWidth() - 8, 1);
    const int c = juce::jlimit(1, 4, (U + 14) / 216);
    const int w = juce::jmax((U - 14 * c + 14) / c, 1);
    // The vertical step of 222 is the card height of 208 plus the gap.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds((w + 14) * ((int) i % c), 222 * ((int) i / c), w, 208);
    // Rounds up, so a part-filled row counts: 7 cards in 3 columns make 3 rows and a height of 3 *
    // 222 - 14 = 652.
    const int rowCount = ((int) rows.size() + c - 1) / c;
    cardsContent.setSize(U, rows.empty() ? cardsViewport.getHeight()
                                         : juce::jmax(cardsViewport.getHeight(), rowCount * 222 - 14));
}

// Cuts the view into the rectangles that paint draws into and places the controls in them. Compact
// mode has its own sizes, and the normal one is narrower below 1120 pixels.
void PluginCollectionView::resized()
{
    const bool c = compact();
    const int W = getWidth();
    auto r = getLocalBounds();
    header = r.removeFromTop(juce::jmin(r.getHeight(), c ? 54 : 88));
    const int side = c ? 38 : 36;
    // The header is laid out from the right: the gear hangs on the close button, the search field
    // on the gear and the clear button on the search field.
    closeX.setBounds(W - (c ? 48 : 60), header.getCentreY() - side / 2, side, side);
    gear.setBounds(closeX.getX() - 6 - side, closeX.getY(), side, side);
    const int searchX = c ? 132 : (W < 1120 ? 225 : 265);
    const int searchH = c ? 36 : 40;
    search.setBounds(searchX, header.getCentreY() - searchH / 2, juce::jmax(gear.getX() - searchX - 10, 120), searchH);
    clearSearch.setBounds(search.getRight() - 28 - (c ? 4 : 6), search.getY() + (c ? 4 : 6), 28, 28);

    // The content area: the footer belongs to the panel below this view.
    auto content =
        juce::Rectangle<int>(c ? 10 : 22, header.getBottom() + (c ? 8 : 20), juce::jmax(0, W - (c ? 20 : 44)),
                             juce::jmax(0, getHeight() - header.getHeight() - (c ? 16 : 40)));
    sidebar = content.removeFromLeft(juce::jmin(content.getWidth(), c ? 132 : (W < 1120 ? 166 : 182)));
    content.removeFromLeft(juce::jmin(content.getWidth(), c ? 12 : 26));
    // Taken off before the toolbar, so the toolbar spans only the card column and the detail pane
    // keeps the full height.
    detail = content.removeFromRight(juce::jmin(content.getWidth(), c ? 196 : (W < 1120 ? 250 : 274)));
    content.removeFromRight(juce::jmin(content.getWidth(), c ? 10 : 22));
    toolbar = content.removeFromTop(juce::jmin(content.getHeight(), c ? 46 : 60));
    content.removeFromTop(juce::jmin(content.getHeight(), c ? 6 : 12));
    cardsArea = content;
    cardsViewport.setBounds(cardsArea);
    const int sortWidth = juce::jmin(toolbar.getWidth(), c ? 116 : (W < 1120 ? 133 : 154));
    sortBox.setBounds(toolbar.withLeft(toolbar.getRight() - sortWidth).withSizeKeepingCentre(sortWidth, c ? 32 : 34));

    // The same limit of 480 places the heading of the location tabs in paint; change both
    // together.
    const bool tall = sidebar.getHeight() >= 480;
    auto tabArea = sidebar.withTrimmedTop(juce::jmin(sidebar.getHeight(), c ? 26 : 40));
    // In compact mode the five tabs share the height, less four gaps of 3, within 28 to 36 pixels.
    // An area of 154 gives 142 / 5 = 28.
    const int tabHeight = c ? juce::jlimit(28, 36, (tabArea.getHeight() - 12) / 5) : (tall ? 38 : 34);
    for (auto& t : tabs)
    {
        t->setBounds(tabArea.removeFromTop(juce::jmin(tabArea.getHeight(), tabHeight)));
        tabArea.removeFromTop(juce::jmin(tabArea.getHeight(), c ? 3 : 4));
    }
    auto sideRest = sidebar;
    // Taken from the bottom first, so the location tabs end above this button.
    addFolder.setBounds(sideRest.removeFromBottom(juce::jmin(sideRest.getHeight(), 38)));
    // Clears the category tabs and the painted heading. In the tall normal layout the tabs end at
    // 40 + 5 * 42 = 250 and the heading runs from 255 to 275, ahead of the 286 used here. A
    // sidebar too short leaves tabs of no height.
    auto locationArea = sideRest.withTop(sidebar.getY() + (tall ? 286 : 260));
    for (auto& t : locationTabs)
    {
        t->setBounds(locationArea.removeFromTop(juce::jmin(juce::jmax(0, locationArea.getHeight()), tall ? 30 : 27)));
        locationArea.removeFromTop(juce::jmin(juce::jmax(0, locationArea.getHeight()), 3));
    }

    auto actions = detail.reduced(c ? 12 : 16);
    // Reserves the foot of the pane for the controls. In compact mode the first three and their
    // gaps take 120 of the 148 pixels, which leaves 28 for the reveal button.
    actions = actions.removeFromBottom(juce::jmin(actions.getHeight(), c ? 148 : 168));
    formats.setBounds(actions.removeFromTop(c ? 30 : 32));
    actions.removeFromTop(c ? 6 : 8);
    open.setBounds(actions.removeFromTop(c ? 38 : 42));
    actions.removeFromTop(c ? 6 : 8);
    favourite.setBounds(actions.removeFromTop(c ? 34 : 36));
    actions.removeFromTop(6);
    revealFile.setBounds(actions.removeFromTop(juce::jmin(34, juce::jmax(0, actions.getHeight()))));

    // The hidden folder list: no size, never shown.
    folderViewport.setBounds({});
    for (auto& b : folderButtons)
        b->setBounds({});
    folderContent.setSize(0, (int) folderRows.size() * 34);
    for (size_t i = 0; i < folderRows.size(); ++i)
        folderRows[i]->setBounds(0, (int) i * 34, 0, 34);
    // Comes after the viewport has its new bounds, from which the column count is worked out.
    layoutCards();
}

// Draws what is not a child component, in the rectangles left by resized. The texts are placed by
// the same offsets as the controls, so a change of layout there usually needs one here.
void PluginCollectionView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
    const bool compactMode = compact();
    g.setColour(juce::Colour(0xff14141a));
    g.fillRect(header);
    g.setColour(line);
    g.fillRect(header.getX(), header.getBottom() - 1, header.getWidth(), 1);
    const int textX = header.getX() + (header.getHeight() < 68 ? 14 : 26);
    // Tells the two header heights apart, 54 in compact mode and 88 otherwise; only the taller one
    // has room for the two-line title.
    if (header.getHeight() > 67)
    {
        g.setColour(juce::Colour(0xff8e8c99));
        g.setFont(juce::Font(11.0f).withExtraKerningFactor(0.1f));
        g.drawText("TAVRELDAW", textX, 17, 200, 16, juce::Justification::centredLeft);
        g.setColour(ink);
        g.setFont(juce::Font(24.0f));
        g.drawText("Plugins", textX, 34, 200, 34, juce::Justification::centredLeft);
    }
    else
    {
        g.setColour(ink);
        g.setFont(juce::Font(20.0f));
        g.drawText("Plugins", textX, header.getY(), 118, header.getHeight(), juce::Justification::centredLeft);
    }

    g.setColour(soft);
    g.setFont(juce::Font(10.5f).withExtraKerningFactor(0.07f));
    g.drawText(utf8("COLEÇÃO"), sidebar.getX() + (compactMode ? 8 : 15), sidebar.getY() + (compactMode ? 4 : 10),
               sidebar.getWidth(), 20, juce::Justification::centredLeft);
    // Leaves the heading out when the sidebar was too short to give the location tabs any height.
    if (locationTabs[0]->getHeight() > 0)
        g.drawText("LOCAIS", sidebar.getX() + (compactMode ? 8 : 15),
                   sidebar.getY() + (sidebar.getHeight() < 480 ? 234 : 255), sidebar.getWidth(), 20,
                   juce::Justification::centredLeft);
    g.setColour(line);
    g.fillRect(sidebar.getRight() + (compactMode ? 6 : 12), sidebar.getY(), 1, sidebar.getHeight());

    const int titleWidth = juce::jmax(0, sortBox.getX() - toolbar.getX() - 8);
    g.setColour(ink);
    g.setFont(juce::Font(compactMode ? 16.0f : 20.0f));
    g.drawText(utf8(toolbarTitles[categoryTab]), toolbar.getX(), toolbar.getY(), titleWidth, compactMode ? 22 : 28,
               juce::Justification::centredLeft);
    g.setColour(soft);
    g.setFont(juce::Font(compactMode ? 11.0f : 12.0f));
    g.drawText(juce::String((int) shown.size()) + utf8(" plugins · VST3"), toolbar.getX(),
               toolbar.getY() + (compactMode ? 23 : 30), titleWidth, 18, juce::Justification::centredLeft);

    // An empty grid after a search asks for another name; any other empty grid invites a scan.
    if (shown.empty())
    {
        g.setColour(soft);
        g.setFont(juce::Font(compactMode ? 14.0f : 16.0f));
        g.drawFittedText(search.getText().trim().isNotEmpty() ? utf8("Nenhum plugin encontrado. Tente outro nome.")
                                                              : utf8("Sua coleção começa aqui. Escaneie seus plugins."),
                         cardsArea.reduced(16), juce::Justification::centred, 3);
    }

    // Detail pane.
    g.setColour(juce::Colour(0xff1c1c23));
    g.fillRoundedRectangle(detail.toFloat(), 14.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(detail.toFloat().reduced(0.5f), 14.0f, 1.0f);
    auto d = detail.reduced(compactMode ? 12 : 16);
    // Ends the text area just above the format box, so painted text stays clear of the controls
    // below it.
    d.setBottom(formats.getY() - 4);
    g.setColour(soft);
    g.setFont(juce::Font(10.5f).withExtraKerningFactor(0.06f));
    g.drawText("SELECIONADO", d.removeFromTop(compactMode ? 18 : 22), juce::Justification::centredLeft);
    if (selected < 0 || selected >= (int) shown.size())
    {
        g.setFont(juce::Font(14.0f));
        g.drawFittedText("Selecione um plugin para ver os detalhes e abrir sua interface.", d,
                         juce::Justification::centred, 4);
        return;
    }
    const auto& e = shown[(size_t) selected];
    d.removeFromTop(8);
    // Short panes skip the artwork to leave room for the text.
    if (detail.getHeight() > 339)
    {
        // From a height of 495 the artwork grows with the pane, starting at 495 - 425 = 70 and
        // stopping at 144 from 569 on, so there is no jump at the limit.
        const int art = detail.getHeight() >= 495 ? juce::jmin(144, detail.getHeight() - 425) : 70;
        TavrelDAWArtwork::drawPluginArtwork(g, d.removeFromTop(art).toFloat(), entryDisplayName(e),
                                            isInstrumentEntry(e));
    }
    g.setColour(ink);
    g.setFont(juce::Font(compactMode ? 16.5f : 22.0f));
    g.drawFittedText(shownName(e), d.removeFromTop(compactMode ? 24 : 32), juce::Justification::centredLeft, 1);
    g.setColour(soft);
    g.setFont(juce::Font(compactMode ? 11.5f : 13.0f));
    g.drawFittedText(e.description.manufacturerName, d.removeFromTop(compactMode ? 18 : 24),
                     juce::Justification::centredLeft, 1);
    if (!compactMode)
        d.removeFromTop(12);
    auto status = d.removeFromTop(compactMode ? 20 : 24);
    g.setColour(e.failed ? juce::Colour(0xffff1744) : juce::Colour(0xff3ddc84));
    g.fillEllipse((float) status.getX(), (float) status.getCentreY() - 3.0f, 6.0f, 6.0f);
    g.setColour(ink);
    g.setFont(juce::Font(13.0f));
    g.drawText(e.failed  ? utf8("Requer verificação")
               : e.inUse ? utf8("Em uso no projeto")
                         : utf8("Pronto para usar"),
               status.withTrimmedLeft(14), juce::Justification::centredLeft);
    g.setColour(line);
    g.fillRect(d.removeFromTop(8).withHeight(1).translated(0, 4));
    g.setColour(soft);
    g.setFont(juce::Font(12.0f));
    g.drawFittedText((isInstrumentEntry(e) ? juce::String("Instrumento virtual") : utf8("Efeito de áudio"))
                         + utf8(" · ") + entryFormatLabel(e),
                     d.removeFromTop(22), juce::Justification::centredLeft, 1);
    // The hint is dropped when fewer than 40 pixels remain.
    if (d.getHeight() >= 40)
    {
        g.setColour(dim);
        g.setFont(juce::Font(11.5f));
        // A failed card says why it is there when that is known.
        const auto reason = e.failed ? links.quarantine.faultReason(e.failedId) : juce::String();
        const auto hint = e.failed  ? (reason.isNotEmpty() ? "Motivo: " + reason + "\n" : juce::String())
                                          + utf8("Use o menu do card para verificar o plugin novamente.")
                          : e.inUse ? "Em uso: " + e.usage
                                    : utf8("Escolha o formato e abra a interface do plugin.");
        // A known reason can run long, so it gets up to six lines instead of three.
        g.drawFittedText(hint, d, juce::Justification::topLeft, reason.isNotEmpty() ? 6 : 3);
    }
}

// Takes keys for the whole grid, including those a focused card passes on. Returning false lets
// JUCE offer the key to the parent.
bool PluginCollectionView::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onEscape)
            onEscape();
        // Escape counts as handled even when no callback is set.
        return true;
    }
    if (shown.empty())
        return false;
    // Must stay the same sum as in layoutCards; otherwise up and down would not land on the card
    // above or below.
    const int U = juce::jmax(cardsViewport.getWidth() - 8, 1);
    const int columns = juce::jlimit(1, 4, (U + 14) / 216);
    int step = 0;
    if (key == juce::KeyPress::leftKey)
        step = -1;
    else if (key == juce::KeyPress::rightKey)
        step = 1;
    else if (key == juce::KeyPress::upKey)
        step = -columns;
    else if (key == juce::KeyPress::downKey)
        step = columns;
    else
        return false;
    // Steps past an end stop at the first or last card: with 7 cards in 3 columns, down from 5
    // gives 8, which becomes 6.
    select(juce::jlimit(0, (int) shown.size() - 1, juce::jmax(0, selected) + step));
    // The focus moves along with the selection, so Return then reaches the newly selected card.
    if (selected >= 0 && selected < (int) rows.size())
        rows[(size_t) selected]->grabKeyboardFocus();
    return true;
}

// ---- card ----

PluginCollectionView::PluginRow::PluginRow(PluginCollectionView& owner) : view(owner)
{
    setWantsKeyboardFocus(true);
}

std::unique_ptr<juce::AccessibilityHandler> PluginCollectionView::PluginRow::createAccessibilityHandler()
{
    // Read out as a button named after the plug-in; pressing it selects the card.
    return std::make_unique<juce::AccessibilityHandler>(
        *this, juce::AccessibilityRole::button,
        juce::AccessibilityActions().addAction(juce::AccessibilityActionType::press, [this] { view.select(index); }));
}

// Keeps a copy of the entry, so painting and clicks do not reach into shown. index has to be the
// card's place in shown, as the handlers pass it back to the view.
void PluginCollectionView::PluginRow::setEntry(const PluginListEntry& e, int i, bool isSelected)
{
    entry = e;
    index = i;
    selectedFlag = isSelected;
    setTitle(entryDisplayName(e));
    repaint();
}

// The star and the three dots are painted, not buttons; their places must agree with the areas
// tested in mouseDown.
void PluginCollectionView::PluginRow::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    const bool hover = isMouseOver(true);
    g.setColour(juce::Colour(selectedFlag ? 0xff272732 : hover ? 0xff25252f : 0xff1f1f27));
    g.fillRoundedRectangle(r, 12.0f);
    TavrelDAWArtwork::drawPluginArtwork(g, { 10.0f, 31.0f, (float) getWidth() - 20.0f, 110.0f },
                                        entryDisplayName(entry), isInstrumentEntry(entry));
    // Keyboard focus outranks the selection, and the selection outranks hovering.
    g.setColour(hasKeyboardFocus(false) ? juce::Colour(0xffff5a6e)
                : selectedFlag          ? juce::Colour(0xffd92b40).withAlpha(0.6f)
                                        : juce::Colours::white.withAlpha(hover ? 0.13f : 0.065f));
    g.drawRoundedRectangle(r, 12.0f, 1.0f);
    g.setColour(soft);
    g.setFont(juce::Font(10.0f));
    const auto format = entryFormatLabel(entry);
    g.drawText(format == "AudioUnit" ? juce::String("AU") : format, 14, 8, 68, 24, juce::Justification::centredLeft);
    g.setColour(entry.favourite ? juce::Colour(0xfff4b73b) : soft);
    g.setFont(juce::Font(19.0f));
    g.drawText(entry.favourite ? utf8("★") : utf8("☆"), getWidth() - 67, 7, 30, 24, juce::Justification::centred);
    g.setColour(soft);
    for (int k = 0; k < 3; ++k)
        g.fillEllipse((float) getWidth() - 22.0f, 13.0f + (float) k * 5.0f, 2.0f, 2.0f);
    g.setColour(ink);
    g.setFont(juce::Font(16.0f));
    g.drawFittedText(shownName(entry), 14, 147, getWidth() - 28, 24, juce::Justification::centredLeft, 1);
    g.setColour(soft);
    g.setFont(juce::Font(11.5f));
    // The line under the name shows the fault first, then the maker, and the kind when no maker is
    // given.
    const auto sub = entry.failed                                      ? utf8("Requer verificação")
                     : entry.description.manufacturerName.isNotEmpty() ? entry.description.manufacturerName
                                                                       : entryKindLabel(entry);
    g.drawFittedText(sub, 14, 171, getWidth() - 28, 18, juce::Justification::centredLeft, 1);
    if (entry.failed || entry.inUse)
    {
        g.setColour(entry.failed ? juce::Colour(0xffff1744) : juce::Colour(0xff3ddc84));
        g.fillEllipse((float) getWidth() - 22.0f, (float) getHeight() - 22.0f, 5.0f, 5.0f);
    }
}

// The top 38 pixels hold two hot areas at the right edge. On a card 221 wide, x from 153 to 186 is
// the star and from 187 on the menu; a press elsewhere selects the card.
void PluginCollectionView::PluginRow::mouseDown(const juce::MouseEvent& e)
{
    const int w = getWidth();
    if (e.y < 38 && e.x >= w - 68 && e.x < w - 34)
    {
        if (!entry.failed)
        {
            // The toggle waits for a later message because it can rebuild the rows: under the
            // favourites tab a card vanishes, and the row deleted may be this one while its
            // mouseDown still runs.
            juce::WeakReference<PluginCollectionView> weak(&view);
            // Copied now, as the row and its entry may be gone when the message arrives.
            auto copy = entry;
            juce::MessageManager::callAsync([weak, copy] {
                if (auto* v = weak.get())
                    v->toggleFavourite(copy);
            });
        }
        // A press on the star of a failed card ends here too, with no effect and no selection.
        return;
    }
    if (e.y < 38 && e.x >= w - 34)
    {
        view.showCardMenu(index);
        return;
    }
    view.select(index);
}

void PluginCollectionView::PluginRow::mouseDoubleClick(const juce::MouseEvent& e)
{
    // The top band is left out so that two quick presses on the star or the dots do not open the
    // plug-in.
    if (e.y >= 38 && !entry.failed)
    {
        view.select(index);
        view.openPreview();
    }
}

bool PluginCollectionView::PluginRow::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::returnKey)
    {
        if (!entry.failed)
        {
            view.select(index);
            view.openPreview();
        }
        // Return is used up even on a failed card, where it does nothing.
        return true;
    }
    // Arrows and Escape belong to the grid, so the view handles them.
    return view.keyPressed(key);
}

// ---- folder row ----

PluginCollectionView::FolderRow::FolderRow(PluginCollectionView& owner, int location)
    : view(owner), locationIndex(location)
{}

// Rows are reused for different locations, so each value is replaced here, the location index that
// mouseDown reports back included.
void PluginCollectionView::FolderRow::set(int location, const PluginScanLocation& l, bool isSelected, int plugins)
{
    locationIndex = location;
    path = l.path;
    kind = l.kind;
    enabled = l.enabled;
    selectedFlag = isSelected;
    count = plugins;
    setTitle(path.getFullPathName());
    repaint();
}

void PluginCollectionView::FolderRow::paint(juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    if (selectedFlag || isMouseOver())
        g.fillAll(juce::Colour(selectedFlag ? 0xff33151c : 0xff1a1a21));
    g.setColour(juce::Colours::white.withAlpha(0.055f));
    g.fillRect(0, h - 1, w, 1);
    // The box spans x from 14 to 30; mouseDown takes everything left of 42 as a press on it, which
    // ends before the folder glyph at 48.
    const juce::Rectangle<float> box(14.0f, (float) h / 2.0f - 8.0f, 16.0f, 16.0f);
    g.setColour(juce::Colour(enabled ? 0xffe8294b : 0xff131318));
    g.fillRoundedRectangle(box, 3.0f);
    g.setColour(juce::Colour(enabled ? 0xffff6680 : 0xff3e3e4e));
    g.drawRoundedRectangle(box, 3.0f, 1.0f);
    if (enabled)
    {
        juce::Path tick;
        tick.startNewSubPath(box.getX() + 4.0f, box.getCentreY());
        tick.lineTo(box.getX() + 7.0f, box.getBottom() - 4.5f);
        tick.lineTo(box.getRight() - 3.5f, box.getY() + 4.0f);
        g.setColour(juce::Colours::white);
        g.strokePath(tick, juce::PathStrokeType(1.8f));
    }
    // Folder glyph: a tab and a body.
    g.setColour(juce::Colour(0xffaeb4bd));
    const float fy = (float) h / 2.0f - 6.0f;
    g.fillRoundedRectangle(48.0f, fy, 7.0f, 4.0f, 1.0f);
    g.fillRoundedRectangle(48.0f, fy + 2.5f, 16.0f, 10.0f, 1.5f);
    g.setColour(juce::Colour(0xffe7e9ed));
    g.setFont(juce::Font(11.0f));
    // Keeps 250 pixels free for the margin, the status and the count; a path too long for the rest
    // is cut with an ellipsis.
    g.drawText(path.getFullPathName(), 78, 0, juce::jmax(w - 250, 20), h, juce::Justification::centredLeft, true);
    // Asks the disk at each repaint, so a folder that is removed or comes back shows correctly the
    // next time the row is drawn.
    const bool exists = path.isDirectory();
    g.setColour(juce::Colour(exists ? 0xff44d477 : 0xfff1b648));
    g.fillEllipse((float) (w - 185), (float) h / 2.0f - 3.0f, 6.0f, 6.0f);
    g.setFont(juce::Font(10.5f));
    g.setColour(juce::Colour(0xffaeb4bd));
    // A missing folder says so whatever its kind; kinds other than 0 share one label.
    g.drawText(!exists     ? utf8("Não encontrada")
               : kind == 0 ? utf8("Padrão")
                           : utf8("Personalizado"),
               w - 171, 0, 112, h, juce::Justification::centredLeft);
    g.setColour(juce::Colour(0xff737b86));
    g.drawText(juce::String(count), w - 12 - 42, 0, 42, h, juce::Justification::centredRight);
}

void PluginCollectionView::FolderRow::mouseDown(const juce::MouseEvent& e)
{
    // Ticking the box does not select the row, and selecting does not change the tick.
    if (e.x < 42)
        view.toggleLocation(locationIndex);
    else
        view.selectLocation(locationIndex);
}
