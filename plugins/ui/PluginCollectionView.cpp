#include "plugins/ui/PluginCollectionView.h"

#include "plugins/PluginFavourites.h"
#include "plugins/PluginIdentity.h"
#include "ui/skin/TavrelDAWArtwork.h"

namespace plugincollection_detail
{
const juce::Colour ink(0xfff5f3f4), soft(0xffa3a1ad), dim(0xff7d7b88), line(0xff22222b);
const char* const tabLabels[] = { "Todos os plugins", "Instrumentos", "Efeitos", "Favoritos", "Com erro" };
const char* const toolbarTitles[] = { "Sua coleção", "Instrumentos", "Efeitos", "Favoritos", "Requer atenção" };

juce::String utf8(const char* t)
{
    return juce::String::fromUTF8(t);
}

bool isInstrumentEntry(const PluginListEntry& e)
{
    return e.description.isInstrument || categoryMeansInstrument(e.description.category);
}

juce::String productKey(const PluginListEntry& e)
{
    return e.failed ? "error:" + e.failedId : entryGroupKey(e);
}

juce::String pathOf(const PluginListEntry& e)
{
    return e.failed ? e.failedId : e.description.fileOrIdentifier;
}

juce::String shownName(const PluginListEntry& e)
{
    if (e.failed)
    {
        const auto file = juce::File::createFileWithoutCheckingPath(e.failedId).getFileName();
        return file.isNotEmpty() ? file : e.failedId;
    }
    return e.description.descriptiveName.isNotEmpty() ? e.description.descriptiveName : e.description.name;
}

void styleButton(juce::TextButton& b, bool accent)
{
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(accent ? 0xff94172b : 0xff1a1a21));
    b.setColour(juce::TextButton::buttonOnColourId, juce::Colour(0xffb31b36));
    b.setColour(juce::TextButton::textColourOffId, accent ? juce::Colours::white : juce::Colour(0xffe5e7eb));
    b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
}
} // namespace plugincollection_detail

using namespace plugincollection_detail;

PluginCollectionView::PluginCollectionView(Links l) : links(std::move(l)), preview(links.formats)
{
    setWantsKeyboardFocus(true);
    favourites = pluginfavourites::load(links.settings);

    for (int i = 0; i < 5; ++i)
    {
        auto b = std::make_unique<juce::TextButton>(utf8(tabLabels[i]));
        b->setClickingTogglesState(true);
        b->setRadioGroupId(24120);
        b->getProperties().set("pluginSidebar", true);
        styleButton(*b, false);
        b->onClick = [this, i] {
            if (tabs[(size_t) i]->getToggleState())
                setCategoryTab(i);
        };
        addAndMakeVisible(*b);
        tabs[(size_t) i] = std::move(b);
    }
    tabs[0]->setToggleState(true, juce::dontSendNotification);

    search.setTextToShowWhenEmpty("Buscar plugin, fabricante ou categoria...", juce::Colour(0xff737b86));
    search.setFont(juce::Font(14.0f));
    search.setIndents(14, search.getTopIndent());
    search.setColour(juce::TextEditor::backgroundColourId, juce::Colour(0xff101014));
    search.setColour(juce::TextEditor::textColourId, juce::Colour(0xffeef1f4));
    search.setColour(juce::TextEditor::outlineColourId, juce::Colour(0xff2d2d39));
    search.setColour(juce::TextEditor::focusedOutlineColourId, juce::Colour(0xffb52643));
    search.onTextChange = [this] { applyFilters(); };
    search.onEscapeKey = [this] {
        if (search.getText().isNotEmpty())
            setSearchText({});
        else if (onEscape && !(links.batchRunning && links.batchRunning()))
            onEscape();
    };
    search.onReturnKey = [this] {
        if (open.isEnabled())
            openPreview();
    };
    addAndMakeVisible(search);

    sortBox.addItem("Nome (A-Z)", 1);
    sortBox.addItem("Fabricante", 2);
    sortBox.addItem("Categoria", 3);
    sortBox.addItem("Formato", 4);
    sortBox.addItem(utf8("Relevância"), 5);
    sortBox.setSelectedId(5, juce::dontSendNotification);
    sortBox.onChange = [this] { rebuildEntries(); };
    addAndMakeVisible(sortBox);

    cardsViewport.setViewedComponent(&cardsContent, false);
    cardsViewport.setScrollBarsShown(true, false);
    cardsViewport.setScrollBarThickness(5);
    addAndMakeVisible(cardsViewport);

    styleButton(open, true);
    open.onClick = [this] { openPreview(); };
    addAndMakeVisible(open);
    styleButton(favourite, false);
    favourite.onClick = [this] {
        if (selected >= 0 && selected < (int) shown.size())
            toggleFavourite(shown[(size_t) selected]);
    };
    addAndMakeVisible(favourite);

    preview.onStateChanged = [this] {
        open.setButtonText(preview.isOpening() ? "ABRINDO..." : "Abrir plugin");
        refreshSelection();
    };
    rebuildEntries();
}

PluginCollectionView::~PluginCollectionView()
{
    preview.onStateChanged = nullptr;
    preview.close();
}

void PluginCollectionView::rebuildEntries()
{
    PluginListInputs inputs;
    inputs.known = links.known.getTypes();
    inputs.blacklist = links.known.getBlacklistedFiles();
    inputs.quarantine = links.quarantine.entries();
    inputs.favourites = favourites;
    inputs.usageLabel = links.usage;
    inputs.sortColumn = juce::jmax(1, sortBox.getSelectedId());
    all = buildPluginListEntries(inputs);
    for (auto& e : all)
        e.favourite = !e.failed && pluginfavourites::isFavourite(favourites, e);
    applyFilters();
}

bool PluginCollectionView::cardPassesFilters(const PluginListEntry& e, int tab, const juce::String& text)
{
    const auto needle = text.trim();
    if (needle.isNotEmpty())
    {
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
    switch (tab)
    {
        case 1: return !e.failed && isInstrumentEntry(e);
        case 2: return !e.failed && !isInstrumentEntry(e);
        case 3: return !e.failed && e.favourite;
        case 4: return e.failed;
        default: return true;
    }
}

void PluginCollectionView::applyFilters()
{
    shown.clear();
    for (const auto& e : all)
        if (cardPassesFilters(e, categoryTab, search.getText()))
            shown.push_back(e);
    selected = -1;
    for (size_t i = 0; i < shown.size(); ++i)
        if (productKey(shown[i]) == selectedKey)
            selected = (int) i;
    if (selected < 0 && !shown.empty())
        selected = 0;
    selectedKey = selected >= 0 ? productKey(shown[(size_t) selected]) : juce::String();

    // Tab counts over every card, as the sidebar shows them.
    std::array<int, 5> counts {};
    for (const auto& e : all)
        for (int t = 0; t < 5; ++t)
            counts[(size_t) t] += cardPassesFilters(e, t, {}) ? 1 : 0;
    for (int t = 0; t < 5; ++t)
        tabs[(size_t) t]->setButtonText(utf8(tabLabels[t]) + "     " + juce::String(counts[(size_t) t]));

    while (rows.size() > shown.size())
        rows.pop_back();
    while (rows.size() < shown.size())
    {
        rows.push_back(std::make_unique<PluginRow>(*this));
        cardsContent.addAndMakeVisible(*rows.back());
    }
    layoutCards();
    refreshSelection();
    repaint();
}

void PluginCollectionView::setCategoryTab(int tab)
{
    categoryTab = juce::jlimit(0, 4, tab);
    tabs[(size_t) categoryTab]->setToggleState(true, juce::dontSendNotification);
    applyFilters();
}

void PluginCollectionView::setSearchText(const juce::String& text)
{
    search.setText(text, false);
    applyFilters();
}

void PluginCollectionView::select(int index)
{
    if (index < 0 || index >= (int) shown.size())
        return;
    selected = index;
    selectedKey = productKey(shown[(size_t) index]);
    refreshSelection();
    if (auto* row = rows[(size_t) index].get())
        cardsViewport.setViewPosition(
            0, juce::jlimit(0, juce::jmax(0, cardsContent.getHeight() - cardsViewport.getHeight()),
                            juce::jmin(cardsViewport.getViewPositionY(), row->getY())));
}

void PluginCollectionView::refreshSelection()
{
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setEntry(shown[i], (int) i, (int) i == selected);
    const bool has = selected >= 0 && selected < (int) shown.size();
    const bool busy = links.batchRunning && links.batchRunning();
    const auto* e = has ? &shown[(size_t) selected] : nullptr;
    open.setEnabled(e != nullptr && !e->failed && !busy && !preview.isOpening());
    favourite.setEnabled(e != nullptr && !e->failed);
    favourite.setButtonText(e != nullptr && e->favourite ? utf8("★  Favorito") : utf8("☆  Favoritar"));
    repaint(detail);
}

void PluginCollectionView::toggleFavourite(const PluginListEntry& entry)
{
    if (pluginfavourites::toggle(favourites, entry, links.settings))
        rebuildEntries();
}

void PluginCollectionView::disablePluginSafely(const PluginListEntry& entry)
{
    if (entry.failed || (links.batchRunning && links.batchRunning()))
        return;
    links.quarantine.disableSafely(entry.description);
    rebuildEntries();
}

void PluginCollectionView::openPreview()
{
    if (selected < 0 || selected >= (int) shown.size() || (links.batchRunning && links.batchRunning()))
        return;
    const auto& e = shown[(size_t) selected];
    if (e.failed)
        return;
    preview.open(e.description);
}

juce::Rectangle<int> PluginCollectionView::cardBounds(int index) const
{
    if (index < 0 || index >= (int) rows.size())
        return {};
    return rows[(size_t) index]->getBounds() + cardsViewport.getPosition() + cardsContent.getPosition();
}

void PluginCollectionView::showCardMenu(int index)
{
    select(index);
    if (index < 0 || index >= (int) shown.size())
        return;
    const auto entry = shown[(size_t) index];
    const bool busy = links.batchRunning && links.batchRunning();
    juce::PopupMenu menu;
    if (entry.failed)
        menu.addItem(4, "Revalidar este plugin", false);
    else
    {
        menu.addItem(1, entry.favourite ? "Remover dos favoritos" : "Adicionar aos favoritos");
        menu.addItem(2, "Mostrar arquivo");
        menu.addSeparator();
        menu.addItem(3, utf8("Desativar com segurança"), !busy);
    }
    juce::WeakReference<PluginCollectionView> weak(this);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(rows[(size_t) index].get()), [weak,
                                                                                                    entry](int result) {
        auto* view = weak.get();
        if (view == nullptr)
            return;
        if (result == 1)
            view->toggleFavourite(entry);
        else if (result == 2)
        {
            const juce::File f(pathOf(entry));
            if (juce::File::isAbsolutePath(pathOf(entry)) && f.exists())
                f.revealToUser();
            else
                juce::AlertWindow::showMessageBoxAsync(
                    juce::MessageBoxIconType::InfoIcon, "Local do plugin",
                    utf8(
                        "Este formato usa um identificador do sistema e não possui um arquivo que possa ser mostrado no Explorer ou Finder."));
        }
        else if (result == 3)
            view->disablePluginSafely(entry);
    });
}

void PluginCollectionView::layoutCards()
{
    const int U = juce::jmax(cardsViewport.getWidth() - 8, 1);
    const int c = juce::jlimit(1, 4, (U + 14) / 216);
    const int w = juce::jmax((U - 14 * c + 14) / c, 1);
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i]->setBounds((w + 14) * ((int) i % c), 222 * ((int) i / c), w, 208);
    const int rowCount = ((int) rows.size() + c - 1) / c;
    cardsContent.setSize(U, rows.empty() ? cardsViewport.getHeight()
                                         : juce::jmax(cardsViewport.getHeight(), rowCount * 222 - 14));
}

void PluginCollectionView::resized()
{
    auto r = getLocalBounds();
    const bool compact = getWidth() < 920 || getHeight() < 440;
    auto header = r.removeFromTop(juce::jmin(r.getHeight(), compact ? 54 : 80));
    const int searchX = compact ? 132 : (getWidth() < 1120 ? 225 : 265);
    search.setBounds(searchX, header.getCentreY() - 20, juce::jmax(120, getWidth() - searchX - 24), 40);
    auto content = r.reduced(compact ? 10 : 22, compact ? 8 : 14);
    sidebar = content.removeFromLeft(juce::jmin(content.getWidth(), compact ? 132 : (getWidth() < 1120 ? 166 : 182)));
    content.removeFromLeft(juce::jmin(content.getWidth(), compact ? 12 : 26));
    detail = content.removeFromRight(juce::jmin(content.getWidth(), compact ? 196 : (getWidth() < 1120 ? 250 : 274)));
    content.removeFromRight(juce::jmin(content.getWidth(), compact ? 10 : 22));
    toolbar = content.removeFromTop(juce::jmin(content.getHeight(), compact ? 46 : 60));
    content.removeFromTop(juce::jmin(content.getHeight(), compact ? 6 : 12));
    cardsArea = content;
    cardsViewport.setBounds(cardsArea);
    sortBox.setBounds(
        toolbar.withLeft(toolbar.getRight() - juce::jmin(toolbar.getWidth(), compact ? 116 : 154))
            .withSizeKeepingCentre(juce::jmin(toolbar.getWidth(), compact ? 116 : 154), compact ? 32 : 34));

    auto tabArea = sidebar.withTrimmedTop(juce::jmin(sidebar.getHeight(), compact ? 26 : 40));
    const int tabHeight = compact ? juce::jlimit(28, 36, (tabArea.getHeight() - 12) / 5) : 38;
    for (auto& t : tabs)
    {
        t->setBounds(tabArea.removeFromTop(juce::jmin(tabArea.getHeight(), tabHeight)));
        tabArea.removeFromTop(compact ? 3 : 4);
    }

    auto actions = detail.reduced(compact ? 12 : 16);
    actions = actions.removeFromBottom(compact ? 84 : 92);
    open.setBounds(actions.removeFromTop(compact ? 38 : 42));
    actions.removeFromTop(compact ? 6 : 8);
    favourite.setBounds(actions.removeFromTop(compact ? 34 : 36));
    layoutCards();
}

void PluginCollectionView::paint(juce::Graphics& g)
{
    g.fillAll(juce::Colour(0xff0a0a0d));
    const bool compact = getWidth() < 920 || getHeight() < 440;
    const int headerHeight = juce::jmin(getHeight(), compact ? 54 : 80);
    g.setColour(juce::Colour(0xff14141a));
    g.fillRect(0, 0, getWidth(), headerHeight);
    g.setColour(line);
    g.fillRect(0, headerHeight - 1, getWidth(), 1);
    g.setColour(juce::Colour(0xff8e8c99));
    g.setFont(juce::Font(11.0f).withExtraKerningFactor(0.1f));
    if (!compact)
        g.drawText("TAVRELDAW", 26, 14, 200, 16, juce::Justification::centredLeft);
    g.setColour(ink);
    g.setFont(juce::Font(compact ? 20.0f : 24.0f));
    g.drawText("Plugins", compact ? 14 : 26, compact ? 0 : 30, 200, compact ? headerHeight : 34,
               juce::Justification::centredLeft);

    g.setColour(soft);
    g.setFont(juce::Font(10.5f).withExtraKerningFactor(0.07f));
    g.drawText(utf8("COLEÇÃO"), sidebar.getX() + (compact ? 8 : 15), sidebar.getY() + (compact ? 4 : 10),
               sidebar.getWidth(), 20, juce::Justification::centredLeft);
    g.setColour(line);
    g.fillRect(sidebar.getRight() + (compact ? 6 : 12), sidebar.getY(), 1, sidebar.getHeight());

    g.setColour(ink);
    g.setFont(juce::Font(compact ? 16.0f : 20.0f));
    g.drawText(utf8(toolbarTitles[categoryTab]), toolbar.getX(), toolbar.getY(), toolbar.getWidth() - 170,
               compact ? 22 : 28, juce::Justification::centredLeft);
    g.setColour(soft);
    g.setFont(juce::Font(compact ? 11.0f : 12.0f));
    g.drawText(juce::String((int) shown.size()) + utf8(" plugins · VST3"), toolbar.getX(),
               toolbar.getY() + (compact ? 23 : 30), toolbar.getWidth() - 170, 18, juce::Justification::centredLeft);

    if (shown.empty())
    {
        g.setColour(soft);
        g.setFont(juce::Font(compact ? 14.0f : 16.0f));
        g.drawFittedText(search.getText().trim().isNotEmpty() ? utf8("Nenhum plugin encontrado. Tente outro nome.")
                                                              : utf8("Sua coleção começa aqui. Escaneie seus plugins."),
                         cardsArea.reduced(16), juce::Justification::centred, 3);
    }

    // Detail pane.
    g.setColour(juce::Colour(0xff1c1c23));
    g.fillRoundedRectangle(detail.toFloat(), 14.0f);
    g.setColour(juce::Colours::white.withAlpha(0.08f));
    g.drawRoundedRectangle(detail.toFloat().reduced(0.5f), 14.0f, 1.0f);
    auto d = detail.reduced(compact ? 12 : 16);
    g.setColour(soft);
    g.setFont(juce::Font(10.5f).withExtraKerningFactor(0.06f));
    g.drawText("SELECIONADO", d.removeFromTop(compact ? 18 : 22), juce::Justification::centredLeft);
    if (selected < 0 || selected >= (int) shown.size())
    {
        g.setFont(juce::Font(14.0f));
        g.drawFittedText("Selecione um plugin para ver os detalhes e abrir sua interface.", d.withTrimmedBottom(100),
                         juce::Justification::centred, 4);
        return;
    }
    const auto& e = shown[(size_t) selected];
    d.removeFromTop(8);
    if (detail.getHeight() > 339)
        TavrelDAWArtwork::drawPluginArtwork(g, d.removeFromTop(70).toFloat(), entryDisplayName(e),
                                            isInstrumentEntry(e));
    g.setColour(ink);
    g.setFont(juce::Font(compact ? 16.5f : 22.0f));
    g.drawFittedText(shownName(e), d.removeFromTop(compact ? 24 : 32), juce::Justification::centredLeft, 1);
    g.setColour(soft);
    g.setFont(juce::Font(compact ? 11.5f : 13.0f));
    g.drawFittedText(e.description.manufacturerName, d.removeFromTop(compact ? 18 : 24),
                     juce::Justification::centredLeft, 1);
    if (!compact)
        d.removeFromTop(12);
    auto status = d.removeFromTop(compact ? 20 : 24);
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
    g.setColour(dim);
    g.setFont(juce::Font(11.5f));
    const auto hint = e.failed  ? utf8("Use o menu do card para verificar o plugin novamente.")
                      : e.inUse ? "Em uso: " + e.usage
                                : utf8("Escolha o formato e abra a interface do plugin.");
    g.drawFittedText(hint, d.withBottom(open.getY() - 8), juce::Justification::topLeft, 3);
}

bool PluginCollectionView::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        if (onEscape)
            onEscape();
        return true;
    }
    if (shown.empty())
        return false;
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
    select(juce::jlimit(0, (int) shown.size() - 1, juce::jmax(0, selected) + step));
    return true;
}

// ---- card ----

PluginCollectionView::PluginRow::PluginRow(PluginCollectionView& owner) : view(owner)
{
    setWantsKeyboardFocus(true);
}

void PluginCollectionView::PluginRow::setEntry(const PluginListEntry& e, int i, bool isSelected)
{
    entry = e;
    index = i;
    selectedFlag = isSelected;
    setTitle(entryDisplayName(e));
    repaint();
}

void PluginCollectionView::PluginRow::paint(juce::Graphics& g)
{
    const auto r = getLocalBounds().toFloat().reduced(1.0f);
    const bool hover = isMouseOver(true);
    g.setColour(juce::Colour(selectedFlag ? 0xff272732 : hover ? 0xff25252f : 0xff1f1f27));
    g.fillRoundedRectangle(r, 12.0f);
    TavrelDAWArtwork::drawPluginArtwork(g, { 10.0f, 31.0f, (float) getWidth() - 20.0f, 110.0f },
                                        entryDisplayName(entry), isInstrumentEntry(entry));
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

void PluginCollectionView::PluginRow::mouseDown(const juce::MouseEvent& e)
{
    const int w = getWidth();
    if (e.y < 38 && e.x >= w - 68 && e.x < w - 34)
    {
        if (!entry.failed)
        {
            juce::WeakReference<PluginCollectionView> weak(&view);
            auto copy = entry;
            juce::MessageManager::callAsync([weak, copy] {
                if (auto* v = weak.get())
                    v->toggleFavourite(copy);
            });
        }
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
    if (e.y >= 38 && !entry.failed)
    {
        view.select(index);
        view.openPreview();
    }
}
