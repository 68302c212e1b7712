// The overlay's program side: the programs, "Mais ▾" and catalogue menus, the
// drawn panel's command dispatcher, program stepping, STORE AS, the memory
// panel over the overlay and the start of a backup job.
#include "nord/ui/NordStageEditorOverlay.h"
#include "nord/ui/overlay/OverlayText.h"

#include "engine/TimbresProcessor.h"
#include "library/LibraryFolders.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordProgramStepping.h"
#include "platform/OutsidePath.h"

#include <mutex>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
using overlaytext::utf8;

// The button's click handler, exactly as a click by the user would run it.
void runClickHandler(juce::Button& button)
{
    // Calls the handler directly and at once, whereas triggerClick posts a click that runs later
    // and goes through the button's own click handling.
    if (button.onClick)
        button.onClick();
}

// Section headers wherever the group changes (compared by character).
void addGroupedCatalogueItems(juce::PopupMenu& menu, const std::vector<NordCatalogueEntry>& list, int firstId,
                              int ticked)
{
    // Starts empty, so leading entries without a group get no header. Entries of one group must be
    // adjacent, or its header appears again.
    juce::String heading;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const auto& e = list[i];
        if (e.group != heading)
        {
            menu.addSectionHeader(e.group);
            heading = e.group;
        }
        const auto text = e.detail.isNotEmpty() ? e.name + "  (" + e.detail + ")" : e.name;
        // The item id is firstId plus the list index, and the caller subtracts the same base from
        // the result. firstId must be at least 1 because JUCE reports 0 for a dismissed menu;
        // `ticked` of -1 ticks nothing.
        menu.addItem(firstId + (int) i, text, true, (int) i == ticked);
    }
}
} // namespace

void Overlay::buildMemoryEditing()
{
    memoryEditing = std::make_unique<NordProgramMemoryEditing>(processor, programList, liveList, memoryPresent);
    auto& m = *memoryEditing;
    // The editing object is owned here and dies with the overlay, so its
    // callbacks may call back into it.
    m.onLayoutChanged = [this] {
        resized();
        repaint();
    };
    m.onMemoryChanged = [this] {
        // Looked up at call time, not copied, so a callback cleared by stopForClose is no longer
        // reached.
        if (onMemoryChanged)
            onMemoryChanged();
    };
    m.onRefresh = [this] {
        if (!closing)
            refresh();
    };
    m.onShowMessage = [this](const juce::String& text) {
        canvas.showMessage(text);
        canvas.repaint();
    };
    m.onProgramLoaded = [this] {
        if (onProgramLoaded)
            onProgramLoaded();
    };
}

// ---- Panel command dispatch ----

void Overlay::handleCommand(PanelCmd command, int argument)
{
    // The dispatch goes by the enumerator's number, so the order of PanelCmd must stay in step
    // with these cases.
    const int code = static_cast<int>(command);
    // The sample editor, the catalogue and the exit command are dropped while the overlay is not
    // on screen; the other commands still run.
    if (!isShowing() && (code == 15 || code == 17 || code == 19))
        return;
    switch (code)
    {
        // Choices with a fixed range are clamped, so a voicing of 9 becomes 5; the button indices
        // in cases 9 and 10 are ignored when out of range.
        case 0: setPianoVoicing(juce::jlimit(0, 5, argument)); break;
        case 1: setPianoTouch(juce::jlimit(0, 2, argument)); break;
        case 2: setPianoDynComp(juce::jlimit(0, 3, argument)); break;
        case 3: setUnison(juce::jlimit(0, 3, argument), sectionPiano); break;
        case 4: toggleStringRes(); break;
        case 5: toggleSoftRelease(); break;
        case 6: togglePedalNoise(); break;
        case 7: filterOnButton.triggerClick(); break;
        case 8: brightButton.triggerClick(); break;
        case 9:
            if (argument >= 0 && argument < (int) filterTypeButtons.size())
                runClickHandler(filterTypeButtons[(size_t) argument]);
            break;
        case 10:
            if (argument >= 0 && argument < (int) synthEngineButtons.size())
                runClickHandler(synthEngineButtons[(size_t) argument]);
            break;
        // Zero counts as forward; only a negative argument steps back.
        case 11: runClickHandler(argument >= 0 ? waveNextButton : wavePrevButton); break;
        case 12: setSynthLayerValues(argument, -1, -1); break;
        case 13: setSynthLayerValues(-1, argument, -1); break;
        case 14: setUnison(juce::jlimit(0, 3, argument), sectionSynth); break;
        case 15: runClickHandler(sampleEditorButton); break;
        case 16:
            // The argument is the wanted state, not a toggle: the button is clicked only when its
            // state differs, so asking for "on" while it is on changes nothing.
            if (eqOnButton.getToggleState() != (argument != 0))
                eqOnButton.triggerClick();
            break;
        case 17: showCatalogue(); break;
        case 18:
            // Pages move through the catalogue when the memory is empty, or when no session is
            // active and the catalogue has entries. With programs, no session and an empty
            // catalogue, they move through the memory.
            if (programList.empty() || (!processor.stageSession().isActive() && !catalogue.empty()))
                stepCatalogue(argument);
            else
                stepMemoryPage(argument);
            break;
        case 19:
            // Like Escape, this leaves Full Nord first and closes the overlay only from the normal
            // view.
            if (fullNord)
                setFullNord(false);
            else if (onClose)
                onClose();
            break;
        // One integer carries two values: the half is the first argument and the remainder the
        // flag. 4 gives (2, false) and 5 gives (2, true).
        case 20: openPresetBrowser(argument / 2, (argument % 2) != 0); break;
        case 21:
            // Stepping and picking need an open browser with entries; otherwise the command is
            // dropped.
            if (isPresetBrowserOpen() && !presetBrowserList.empty())
                stepPresetBrowser(argument);
            break;
        case 22:
            if (isPresetBrowserOpen() && !presetBrowserList.empty())
                pickPresetBrowserSlot(argument);
            break;
        case 23: closePresetBrowser(argument != 0); break;
        default: break;
    }
}

// ---- "Programas A–H ▾" ----

juce::PopupMenu Overlay::buildProgramMenu()
{
    // Item ids below are positions in these lists, so both are rebuilt before the active index is
    // taken or an item is added.
    memoryEditing->rebuildLists();
    rebuildCatalogue();
    const int active = activeProgramIndex(true);

    juce::PopupMenu banks;
    for (int b = 0; b < 8; ++b)
    {
        juce::PopupMenu bank;
        int count = 0;
        for (size_t i = 0; i < programList.size(); ++i)
            if (programList[i].bank == b)
            {
                // The id is the index in the whole list plus one, not the place within the bank,
                // so handleProgramMenuResult needs no bank to find the program.
                bank.addItem((int) i + 1, programList[i].label + "   " + programList[i].name, true, (int) i == active);
                ++count;
            }
        // Banks without programs are left out. Bank 2 with five programs reads "Banco C  (5)".
        if (count > 0)
            banks.addSubMenu("Banco " + juce::String::charToString((juce::juce_wchar)('A' + b)) + "  ("
                                 + juce::String(count) + ")",
                             bank);
    }

    juce::PopupMenu catalogueMenu;
    addGroupedCatalogueItems(catalogueMenu, catalogue, catalogueItemBase, currentCatalogueIndex());

    juce::PopupMenu menu;
    menu.addSectionHeader("PROGRAMAS");
    // An empty memory keeps its entry, disabled and with a label that says why; the Live submenu
    // below is left out altogether when it has nothing.
    menu.addSubMenu(programList.empty() ? utf8("Bancos A\xe2\x80\x93H  (mem\xc3\xb3ria vazia)")
                                        : utf8("Bancos A\xe2\x80\x93H"),
                    banks, !programList.empty());
    if (!liveList.empty())
    {
        juce::PopupMenu live;
        for (size_t i = 0; i < liveList.size(); ++i)
            live.addItem(liveItemBase + (int) i, liveList[i].name, true, false);
        menu.addSubMenu("Live", live);
    }
    menu.addSubMenu(utf8("Cat\xc3\xa1logo Nord"), catalogueMenu, !catalogue.empty());
    menu.addSeparator();
    menu.addSectionHeader(utf8("MEM\xc3\x93RIA"));
    // The same condition as hasProgramMemory: a memory that is present but holds no programs can
    // still be opened.
    menu.addItem(memoryPanelItem, utf8("Programas da mem\xc3\xb3ria e backup\xe2\x80\xa6"),
                 !programList.empty() || memoryPresent);
    // Offered only while an import callback is set. The result handler tests it again, because it
    // may be cleared while the menu is open.
    if (onImportRequest)
        menu.addItem(importBackupItem, utf8("Importar backup\xe2\x80\xa6"));
    if (!programList.empty())
        menu.addItem(emptyMemoryItem, utf8("Esvaziar mem\xc3\xb3ria\xe2\x80\xa6"));
    if (memoryPresent)
        menu.addItem(automaticModeItem, "Mostrar todos os programas das pastas");
    return menu;
}

void Overlay::showProgramMenu()
{
    if (!isShowing())
        return;
    auto menu = buildProgramMenu();
    // The button can be hidden, for example by the layout, so the menu then hangs from the canvas
    // instead.
    juce::Component* target = programsButton.isVisible() ? static_cast<juce::Component*>(&programsButton) : &canvas;
    // The menu answers later, and the overlay may be deleted in between; the SafePointer then
    // reads null and the result is dropped.
    juce::Component::SafePointer<Overlay> safe(this);
    showPopupMenuAsync(std::move(menu),
                       juce::PopupMenu::Options().withTargetComponent(target).withStandardItemHeight(24),
                       [safe](int result) {
                           if (safe != nullptr)
                               safe->handleProgramMenuResult(result);
                       });
}

void Overlay::handleProgramMenuResult(int result)
{
    // Zero means that the menu was dismissed without a choice.
    if (result <= 0 || closing)
        return;
    // The order of these tests matters. Fixed items are matched first, then the live range; the
    // catalogue test has no upper limit and would take every larger id, so only ids below its base
    // reach the program list at the end.
    if (result == importBackupItem)
    {
        if (onImportRequest)
            onImportRequest(channel);
    }
    else if (result == emptyMemoryItem)
        confirmEmptyMemory();
    else if (result == automaticModeItem)
    {
        if (NordProgramMemoryEditing::returnToAutomaticMode())
            programChanged();
    }
    else if (result == memoryPanelItem)
        openMemoryPanel();
    else if (result >= liveItemBase && result <= 900000)
    {
        const int index = result - liveItemBase;
        if (index < (int) liveList.size())
        {
            // Copied, so the load works on its own entry whatever happens to the list meanwhile.
            const auto entry = liveList[(size_t) index];
            loadMemoryProgram(entry);
        }
    }
    else if (result >= catalogueItemBase)
        loadCatalogueEntry(result - catalogueItemBase);
    else if (result - 1 < (int) programList.size())
    {
        // Program ids start at 1: id 1 is index 0.
        const auto entry = programList[(size_t) (result - 1)];
        loadMemoryProgram(entry);
    }
}

// ---- "Mais ▾" ----

juce::PopupMenu Overlay::buildOverflowMenu()
{
    // Holds what the top bar could not show; only those actions are offered here. The ids (1 to 6,
    // 20 onwards for sections, 30 onwards for layers) must agree with runOverflowCommand.
    const auto& o = topBarOverflow;
    juce::PopupMenu menu;
    if (o.sceneHidden)
    {
        const auto& session = processor.stageSession();
        // The entry names the scene to switch to, not the current one. Without an active session
        // it offers Scene II.
        const bool sceneTwo = session.isActive() && session.record().program.activePanel == 1;
        menu.addItem(1, sceneTwo ? "Trocar para a Scene I" : "Trocar para a Scene II");
    }
    if (o.consoleHidden)
        menu.addItem(2, consoleMode ? utf8("Vista Est\xc3\xba"
                                           "dio")
                                    : juce::String("Vista Console"));
    if (o.releaseHidden)
        menu.addItem(3, "Soltar notas");
    if (o.catalogueFolded)
        menu.addItem(4, utf8("Cat\xc3\xa1logo Nord\xe2\x80\xa6"));
    if (o.listenHidden)
        menu.addItem(5, utf8("\xe2\x96\xb6 Ouvir"));
    if (o.importHidden)
        menu.addItem(6, utf8("Importar\xe2\x80\xa6"));
    if (o.studioRowHidden)
    {
        menu.addSectionHeader(utf8("SE\xc3\x87\xc3\x83O"));
        for (int i = 0; i < (int) sectionTabs.size(); ++i)
            menu.addItem(20 + i, sectionTabs[(size_t) i].getButtonText(), true, activeSection == i);
        // Only the sections from organ to synth have layers: three for synth and two for the
        // others. Synth layer C is k = 2, so its id is 32.
        if (activeSection >= sectionOrgan && activeSection <= sectionSynth)
        {
            menu.addSectionHeader("CAMADA");
            const int layers = activeSection == sectionSynth ? 3 : 2;
            const int selected = activeSection == sectionOrgan   ? organLayer
                                 : activeSection == sectionPiano ? pianoLayer
                                                                 : synthLayer;
            for (int k = 0; k < layers; ++k)
                menu.addItem(30 + k, "Layer " + juce::String::charToString((juce::juce_wchar)('A' + k)), true,
                             selected == k);
        }
    }
    return menu;
}

void Overlay::showOverflowMenu()
{
    juce::Component::SafePointer<Overlay> safe(this);
    showPopupMenuAsync(buildOverflowMenu(),
                       juce::PopupMenu::Options().withTargetComponent(&moreButton).withStandardItemHeight(26),
                       [safe](int result) {
                           // The overlay is tested for null before `closing` is read, and 0 again
                           // means a dismissed menu.
                           if (safe == nullptr || result <= 0 || safe->closing)
                               return;
                           safe->runOverflowCommand(result);
                       });
}

// ---- "Catálogo Nord ▾" ----

juce::PopupMenu Overlay::buildCatalogueMenu()
{
    juce::PopupMenu menu;
    // Ids start at 1 here, and showCatalogue takes the 1 off again; the same entries inside the
    // program menu start at catalogueItemBase.
    addGroupedCatalogueItems(menu, catalogue, 1, currentCatalogueIndex());
    return menu;
}

void Overlay::showCatalogue()
{
    // Rebuilt at each opening, before the emptiness test and the menu, since the item ids are
    // indices into this very list.
    rebuildCatalogue();
    if (catalogue.empty())
    {
        juce::AlertWindow::showMessageBoxAsync(
            juce::MessageBoxIconType::InfoIcon, utf8("Cat\xc3\xa1logo Nord"),
            utf8(
                "Nenhum piano ou sample Nord encontrado.\n\nImporte um backup ou um som do Nord (Importar\xe2\x80\xa6) "
                "e ele aparece aqui."),
            "OK", this);
        return;
    }
    juce::Component* target = catalogueButton.isVisible() ? static_cast<juce::Component*>(&catalogueButton) : &canvas;
    juce::Component::SafePointer<Overlay> safe(this);
    showPopupMenuAsync(buildCatalogueMenu(),
                       juce::PopupMenu::Options().withTargetComponent(target).withStandardItemHeight(26),
                       [safe](int result) {
                           if (safe != nullptr && result > 0 && !safe->closing)
                               safe->loadCatalogueEntry(result - 1);
                       });
}

void Overlay::channelContentPath(juce::String& path, juce::String& inner) const
{
    // Cleared first, so a channel outside 0-13 leaves both strings empty rather than holding the
    // caller's old values.
    path = {};
    inner = {};
    if (channel < 0 || channel >= 14)
        return;
    {
        // The lock covers only the copying of the two strings and is released before the session
        // is read.
        std::lock_guard<std::mutex> held(processor.channelSources().soundLock());
        const auto& source = processor.channelSources()[(size_t) channel];
        path = source.nordPath;
        inner = source.nordSubpath;
    }
    const auto& session = processor.stageSession();
    const auto& record = session.record();
    // The channel belongs to the program if it is its carrier or if its bit is set: channel 3
    // tests mask bit 8. The range check above keeps the shift valid.
    const bool inProgram =
        session.isActive() && (record.carrierChannel == channel || (record.channelMask & (1u << channel)) != 0);
    // The channel's own source wins; the program's container is only a fallback. Both strings are
    // replaced together, because an inner path has meaning only inside its own container.
    if (path.isEmpty() && inProgram && record.containerPath.isNotEmpty())
    {
        path = record.containerPath;
        inner = record.baseSubpath;
    }
}

int Overlay::currentCatalogueIndex() const
{
    juce::String path, inner;
    channelContentPath(path, inner);
    // Anything from the first "#" on is dropped before comparing, so "a/b#2" matches an entry with
    // inner path "a/b". A path without "#" stays whole.
    inner = inner.upToFirstOccurrenceOf("#", false, false);
    // juce::File expects an absolute path, so anything else becomes an empty File and the search
    // by file is skipped.
    const juce::File file = tavrel::paths::isFullPath(path) ? juce::File(path) : juce::File();
    if (file != juce::File())
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].file == file && catalogue[i].innerPath.equalsIgnoreCase(inner))
                return (int) i;
    // Names are the second choice, used only when the channel has no inner path and compared only
    // with entries that have none either. The first match counts.
    if (inner.isEmpty() && lastModel.programName.isNotEmpty())
        for (size_t i = 0; i < catalogue.size(); ++i)
            if (catalogue[i].innerPath.isEmpty() && catalogue[i].name.equalsIgnoreCase(lastModel.programName))
                return (int) i;
    // No match: the menus tick nothing, and stepCatalogue passes the -1 on to wrapStep.
    return -1;
}

void Overlay::rebuildCatalogue()
{
    catalogue.clear();
    const auto* layer = processor.nordLayers().layer(channel);
    // A channel without a layer counts as not in sample mode.
    const bool sampleMode = layer != nullptr && layer->kind() == NordLayerInstance::synth;
    juce::String path, inner;
    channelContentPath(path, inner);
    catalogue = buildNordCatalogue(sampleMode, path, nordSearchFolders());
}

// ---- STORE AS ----

void Overlay::storeAs()
{
    auto& session = processor.stageSession();
    if (!session.isActive())
    {
        canvas.showMessage("STORE AS: nenhum programa Nord ativo");
        canvas.repaint();
        return;
    }
    // Opened before the active index is looked up, because opening rebuilds programList and an
    // index taken earlier could point at another entry.
    openMemoryPanel();
    if (memoryPanel == nullptr)
        return;
    const int active = activeProgramIndex(false);
    const auto& stored = session.record().program;
    // The placement starts in the bank of the active list entry, or else in the bank from the
    // program's own header, held to 7 at most.
    const int startBank = active >= 0 ? programList[(size_t) active].bank : juce::jmin(7, (int) stored.header.wordA);
    auto name = stored.name;
    // A program without a name is offered under the channel's sound name.
    if (name.isEmpty())
        name = processor.getChannelSoundName(channel);
    // The slot is chosen later in the panel, so the store runs from a callback that must first
    // check that the overlay still exists.
    juce::Component::SafePointer<Overlay> safe(this);
    memoryPanel->beginPlacement(name, juce::jlimit(0, 7, startBank), [safe](int bank, int position) {
        if (safe != nullptr)
            safe->storeProgramAs(bank, position);
    });
}

// ---- Program stepping ----

void Overlay::selectProgramSlot(int slot)
{
    if (programList.empty())
        memoryEditing->rebuildLists();
    // Still empty after the rebuild, so there is nothing to select.
    if (programList.empty())
        return;
    const int active = activeProgramIndex(true);
    int bank = 0, page = 0;
    if (active >= 0)
    {
        bank = programList[(size_t) active].bank;
        // A bank is split into pages of eight: position 19 is on page 19 / 8 = 2, as the fourth
        // slot (19 - 16 = 3, counted from 0).
        page = programList[(size_t) active].position / 8;
    }
    else if (processor.stageSession().isActive())
    {
        // The running program is not in the list, so its header supplies bank and page instead,
        // each capped at 7. The division applies to wordB after the cast: 21 gives page 2.
        const auto& header = processor.stageSession().record().program.header;
        bank = juce::jmin(7, (int) header.wordA);
        page = juce::jmin(7, (int) header.wordB / 8);
    }
    int target = programstepping::slotOnPage(programList, bank, page, slot);
    if (target < 0)
    {
        // With an active program, an empty slot changes nothing and the program keeps playing.
        if (active >= 0)
            return;
        // With no active program, the slot number serves as a plain list index held inside the
        // list: slot 5 with three programs loads index 2.
        target = juce::jlimit(0, (int) programList.size() - 1, slot);
    }
    loadMemoryProgram(programList[(size_t) target]);
}

void Overlay::stepCatalogue(int steps)
{
    if (catalogue.empty())
        rebuildCatalogue();
    // The current index may be -1 when the sound is not in the catalogue; a negative target loads
    // nothing.
    const int target = programstepping::wrapStep((int) catalogue.size(), currentCatalogueIndex(), steps);
    if (target >= 0)
        loadCatalogueEntry(target);
}

void Overlay::stepMemoryProgram(int steps)
{
    if (programList.empty())
        memoryEditing->rebuildLists();
    const int target = programstepping::wrapStep((int) programList.size(), activeProgramIndex(true), steps);
    if (target >= 0)
    {
        const auto entry = programList[(size_t) target];
        loadMemoryProgram(entry);
    }
}

void Overlay::stepMemoryPage(int direction)
{
    if (programList.empty())
        memoryEditing->rebuildLists();
    const int active = activeProgramIndex(true);
    const int target = programstepping::pageStep(programList, active, direction);
    // Stops when there is no page to go to, and also when the step lands on the program already
    // active, which would otherwise be loaded again.
    if (target < 0 || target == active)
        return;
    const auto entry = programList[(size_t) target];
    loadMemoryProgram(entry);
    // Paging the list settles a LIVE MODE store armed for the program left.
    canvas.flushAutoStore();
}

// ---- Memory changes, the memory panel and the backup job ----

void Overlay::programChanged()
{
    memoryEditing->programChanged();
}

void Overlay::reloadProgramMemory()
{
    memoryEditing->reloadProgramMemory();
}

void Overlay::removeFromMemory(const std::vector<int>& indices)
{
    memoryEditing->removeFromMemory(indices);
}

void Overlay::storeProgramAs(int bank, int position)
{
    memoryEditing->storeProgramAs(bank, position);
}

void Overlay::confirmEmptyMemory()
{
    memoryEditing->confirmEmptyMemory(*this);
}

const std::vector<juce::StringArray>& Overlay::removalUndoStack() const
{
    return memoryEditing->removalUndoStack();
}

int Overlay::activeProgramIndex(bool matchNames) const
{
    // The editing object exists only after buildMemoryEditing; before that the answer is -1, the
    // same as for no active program.
    return memoryEditing != nullptr ? memoryEditing->activeProgramIndex(matchNames) : -1;
}

void Overlay::openMemoryPanel()
{
    // The panel is built and wired once, then reused until deleteHiddenMemoryPanel drops it. The
    // steps after this block run on every opening.
    if (memoryPanel == nullptr)
    {
        memoryPanel = std::make_unique<NordProgramMemoryPanel>();
        auto& panel = *memoryPanel;
        memoryEditing->connectPanel(panel);
        // The panel's callbacks hold this pointer instead of `this`, since some of their work runs
        // later from the message queue.
        juce::Component::SafePointer<Overlay> safe(this);
        panel.onListen = [safe](int index) {
            if (safe != nullptr)
                safe->auditionMemoryProgram(index);
        };
        panel.onSaveBackup = [safe] {
            if (safe != nullptr)
                safe->saveBackup();
        };
        panel.onCancelBackup = [safe] {
            // Without a running job there is nothing to cancel, and the status text stays as it
            // is.
            if (safe == nullptr || safe->backupJob == nullptr)
                return;
            NordBackupSaveJob::replace(safe->backupJob, nullptr);
            if (safe->memoryPanel != nullptr)
            {
                safe->memoryPanel->setStatus("Backup cancelado: nada foi salvo", false);
                safe->memoryPanel->repaint();
            }
        };
        panel.onClose = [safe] {
            if (safe == nullptr || safe->memoryPanel == nullptr)
                return;
            // Only hidden here: deleting the panel now would destroy the very callback that is
            // running.
            safe->memoryPanel->setVisible(false);
            // Deleted on a later pass, once the panel's own handler has returned.
            juce::MessageManager::callAsync([safe] {
                if (safe != nullptr)
                    safe->deleteHiddenMemoryPanel();
            });
        };
        panel.backupProgress = [safe]() -> double {
            // A negative value tells the panel that no backup is running; while one runs it gets
            // the job's own progress.
            if (safe == nullptr || safe->backupJob == nullptr)
                return -1.0;
            return safe->backupJob->progress.load();
        };
        addAndMakeVisible(panel);
    }
    memoryEditing->rebuildLists();
    memoryEditing->reloadProgramMemory();
    juce::Logger::writeToLog(utf8("NORD: painel da mem\xc3\xb3ria aberto (") + juce::String((int) programList.size())
                             + " programas)");
    // Set on every opening, so a reused panel takes the overlay's present size.
    memoryPanel->setBounds(getLocalBounds());
    memoryPanel->toFront(true);
    if (memoryPanel->isShowing())
        memoryPanel->grabKeyboardFocus();
}

void Overlay::deleteHiddenMemoryPanel()
{
    // Several closes may queue several of these calls; once the first has deleted the panel, the
    // others return here.
    if (memoryPanel == nullptr || memoryPanel->isVisible())
        return;
    // The editing object lets go of the panel before it is destroyed, so it is not left with a
    // pointer to a dead component.
    memoryEditing->setPanel(nullptr);
    memoryPanel.reset();
    // Gives the keyboard back to the overlay, so that Escape and the program arrows work again.
    if (isShowing())
        grabKeyboardFocus();
}

void Overlay::auditionMemoryProgram(int index)
{
    if (index < 0 || index >= (int) programList.size())
        return;
    // A copy, because the name is still needed for the status text after the load.
    const auto entry = programList[(size_t) index];
    loadMemoryProgram(entry);
    if (memoryPanel != nullptr)
    {
        memoryPanel->setStatus("Tocando " + entry.name + utf8(": toque no teclado para ouvir"), false);
        memoryPanel->repaint();
    }
}

void Overlay::startBackupJob(NordBackupPlan plan, const juce::File& target)
{
    juce::Component::SafePointer<Overlay> safe(this);
    // Taken out of the plan so the completion callback can report the counts without keeping the
    // whole plan alive.
    const int programCount = plan.programCount, soundCount = plan.soundCount;
    auto job = NordBackupSaveJob::create(
        plan, target, [safe, target, programCount, soundCount](bool success, juce::String message) {
            if (safe != nullptr)
                safe->backupFinished(success, message, target, programCount, soundCount);
        });
    // The new job takes the place of any earlier one and starts only once backupJob holds it, so
    // cancel, progress and the destructor all reach the job that is running.
    NordBackupSaveJob::replace(backupJob, std::move(job));
    backupJob->startThread(juce::Thread::Priority::background);
    if (memoryPanel != nullptr)
    {
        // Clears text left from before, such as the message of a cancelled backup.
        memoryPanel->setStatus({}, false);
        memoryPanel->repaint();
    }
}
} // namespace tavreldaw::nord
