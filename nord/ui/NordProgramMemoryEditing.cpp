/*
 * Keeps the bank and Live lists in step with the files on disk and feeds them to the open panel.
 * Removing, undoing and restoring write the removal set first and, once that succeeds, go through
 * programChanged, which rebuilds the lists, refills the panel and then tells the editor and its
 * owner. Panel rows and bank entries share one index, so a row number holds only until the next
 * rebuild. Undo batches therefore keep entry keys instead of indices.
 */
#include "nord/ui/NordProgramMemoryEditing.h"
#include "platform/OutsidePath.h"

#include "engine/TimbresProcessor.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordEngineStore.h"

#include <mutex>

NordProgramMemoryEditing::NordProgramMemoryEditing(TimbresProcessor& p)
    : processor(p), banks(ownLists.bankList), live(ownLists.liveList), listExists(ownLists.memoryListExists)
{}

// Only references to the three lists are kept, so the caller's objects must outlive this one.
NordProgramMemoryEditing::NordProgramMemoryEditing(TimbresProcessor& p, std::vector<NordProgramEntry>& bankList,
                                                   std::vector<NordProgramEntry>& liveList, bool& memoryListExists)
    : processor(p), banks(bankList), live(liveList), listExists(memoryListExists)
{}

void NordProgramMemoryEditing::rebuildLists()
{
    listExists = NordProgramMemory::buildProgramList(banks, live);
}

std::vector<NordProgramMemoryPanel::Entry>
NordProgramMemoryEditing::panelEntries(const std::vector<NordProgramEntry>& bankList, const juce::File& nordFolder)
{
    std::vector<NordProgramMemoryPanel::Entry> rows;
    rows.reserve(bankList.size());
    for (const auto& e : bankList)
    {
        NordProgramMemoryPanel::Entry row;
        row.name = e.name;
        // An entry inside a container shows the container's file name, even when that container
        // lies in the Nord folder. Only a program with a file of its own under that folder gets
        // the fixed text.
        if (e.entryPath.isNotEmpty())
            row.source = e.file.getFileName();
        else if (e.file.isAChildOf(nordFolder))
            row.source = "gravado no TavrelDAW";
        else
            row.source = e.file.getFileName();
        row.bank = e.bank;
        row.position = e.position;
        rows.push_back(row);
    }
    return rows;
}

void NordProgramMemoryEditing::connectPanel(NordProgramMemoryPanel& panel)
{
    setPanel(&panel);
    // The panel keeps these callbacks and may outlive this object. The weak pointer has then
    // expired, and the buttons do nothing instead of using a dangling `this`.
    std::weak_ptr<bool> weak = alive;
    panel.onRemove = [this, weak](std::vector<int> indices) {
        if (!weak.expired())
            removeFromMemory(indices);
    };
    panel.onUndo = [this, weak] {
        if (!weak.expired())
            undoRemoval();
    };
    panel.onRestoreRemoved = [this, weak] {
        if (!weak.expired())
            restoreRemoved();
    };
}

void NordProgramMemoryEditing::reloadProgramMemory()
{
    if (memoryPanel == nullptr)
        return;
    const auto rows = panelEntries(banks, NordProgramMemory::nordFolder());
    // Loaded here only for the number of removals, which the lists do not carry.
    NordProgramMemory memory;
    NordProgramMemory::load(memory);
    memoryPanel->setPrograms(rows, (int) memory.removed.size(), !undoStack.empty(), (int) live.size());
}

void NordProgramMemoryEditing::programChanged()
{
    // The panel is filled from the lists, so they are rebuilt first. The callbacks come last and
    // find both up to date.
    rebuildLists();
    reloadProgramMemory();
    if (onLayoutChanged)
        onLayoutChanged();
    if (onMemoryChanged)
        onMemoryChanged();
}

void NordProgramMemoryEditing::removeFromMemory(const std::vector<int>& indices)
{
    // Indices become keys while the list still matches the panel. Indices out of range are
    // dropped: with 3 programs, {1, 7} gives one key.
    juce::StringArray keys;
    for (const int i : indices)
        if (i >= 0 && i < (int) banks.size())
            keys.add(NordProgramMemory::entryKey(banks[(size_t) i].file, banks[(size_t) i].entryPath));
    if (keys.isEmpty())
        return;
    if (!NordProgramMemory::setRemoved(keys, true))
    {
        if (memoryPanel != nullptr)
            memoryPanel->setStatus(
                juce::String::fromUTF8("Não consegui tirar: a lista da memória não foi gravada (disco cheio?)"), true);
        return;
    }
    // Pushed only after the write succeeded, so a failed removal leaves nothing to undo, and
    // before programChanged, which reads the stack to enable the panel's undo button.
    undoStack.push_back(keys);
    programChanged();
    if (memoryPanel != nullptr)
        memoryPanel->setStatus(juce::String(keys.size())
                                   + juce::String::fromUTF8(keys.size() == 1 ? " programa saiu da memória"
                                                                             : " programas saíram da memória")
                                   + juce::String::fromUTF8(" · nenhum arquivo foi apagado"),
                               false);
}

void NordProgramMemoryEditing::undoRemoval()
{
    if (undoStack.empty())
        return;
    // A batch comes back as a whole: after removing 3 programs and then 1, the first undo returns
    // the 1 and the second the 3.
    const auto batch = undoStack.back();
    undoStack.pop_back();
    if (NordProgramMemory::setRemoved(batch, false))
        programChanged();
}

void NordProgramMemoryEditing::restoreRemoved()
{
    if (!NordProgramMemory::saveRemoved({}))
        return;
    // With the removals forgotten, the batches have nothing left to bring back.
    undoStack.clear();
    programChanged();
}

int NordProgramMemoryEditing::activeProgramIndex(bool matchByName) const
{
    const auto& session = processor.stageSession().record();
    if (!session.active)
        return -1;
    auto path = session.containerPath;
    // Without a container path, the carrier channel's path stands in. It is copied under the sound
    // lock, so the search below runs without holding it.
    if (path.isEmpty())
    {
        const int channel = session.carrierChannel;
        if (channel >= 0 && channel < tavrel::engine::kNumChannels)
        {
            std::lock_guard<std::mutex> held(processor.channelSources().soundLock());
            path = processor.channelSources()[(size_t) channel].nordPath;
        }
    }
    // juce::File expects an absolute path, so any other text becomes an empty File.
    const juce::File file = tavrel::paths::isFullPath(path) ? juce::File(path) : juce::File();
    const auto inner = session.baseSubpath;
    // Both parts must match, because programs of one container share the same file.
    for (size_t i = 0; i < banks.size(); ++i)
        if (banks[i].file == file && banks[i].entryPath == inner)
            return (int) i;
    // Names can repeat, so this fallback gives the first namesake, not a certain match.
    if (matchByName)
        for (size_t i = 0; i < banks.size(); ++i)
            if (banks[i].name == session.program.name)
                return (int) i;
    return -1;
}

void NordProgramMemoryEditing::storeProgramAs(int bank, int position)
{
    // The occupants of the target position are collected before the store, from fresh lists. After
    // it, the stored program would be at that position too.
    rebuildLists();
    const int active = activeProgramIndex(false);
    juce::StringArray displaced;
    for (size_t i = 0; i < banks.size(); ++i)
    {
        const auto& e = banks[i];
        // The active program is left out, so that storing it in the place it already holds does
        // not remove it. It was found without the name match, so a namesake is not spared by
        // mistake.
        if ((int) i != active && e.bank == bank && e.position == position)
            displaced.add(NordProgramMemory::entryKey(e.file, e.entryPath));
    }

    juce::String status;
    const auto written = storeProgram(processor, status, bank, position);
    // Occupants leave the memory only once the file is written, so a failed store displaces
    // nothing. Their keys do not go on the undo stack; restoreRemoved brings them back.
    if (written != juce::File())
    {
        // The program may have been stored over one of them.
        displaced.removeString(NordProgramMemory::entryKey(written, {}));
        if (!displaced.isEmpty() && !NordProgramMemory::setRemoved(displaced, true))
            status << ", mas o programa que estava na posicao NAO saiu da memoria (disco cheio?)";
    }

    // From here on the steps also run after a failed store, and `status` then gives the reason.
    programChanged();
    if (onRefresh)
        onRefresh();
    if (memoryPanel != nullptr && memoryPanel->onClose)
        memoryPanel->onClose();
    if (onShowMessage)
        onShowMessage(status);
    if (onProgramLoaded)
        onProgramLoaded();
}

bool NordProgramMemoryEditing::emptyMemory()
{
    // If the empty list cannot be written, && skips the second step and the removals stay as they
    // were.
    return NordProgramMemory::saveProgramList({}) && NordProgramMemory::saveRemoved({});
}

bool NordProgramMemoryEditing::returnToAutomaticMode()
{
    // Held over both steps, so that code taking the same lock does not see the list gone while the
    // old removals are still being cleared.
    const juce::ScopedLock held(NordProgramMemory::fileLock());
    const auto list = tavrel::paths::plainChild(NordProgramMemory::nordFolder(), NordProgramMemory::programListName);
    // A list that does not exist is no failure, as there is nothing to delete.
    if (list.existsAsFile() && !list.deleteFile())
        return false;
    return NordProgramMemory::saveRemoved({});
}

juce::AlertWindow* NordProgramMemoryEditing::showEmptyMemoryQuestion(juce::Component& over,
                                                                     std::function<void(int)> done)
{
    const auto message = juce::String::fromUTF8(
        "Os bancos A–H ficam vazios: os programas dos backups saem da lista.\n\n"
        "Nenhum arquivo é apagado. Pianos, samples e as ondas do synth continuam, e o programa tocando agora e as cenas "
        "salvas não mudam.\n\n"
        "Para trazer um backup de volta, é só importá-lo de novo.");
    std::unique_ptr<juce::AlertWindow> window(
        over.getLookAndFeel().createAlertWindow(juce::String::fromUTF8("Esvaziar memória Nord"), message, "Esvaziar",
                                                "Cancelar", {}, juce::MessageBoxIconType::WarningIcon, 2, &over));
    // Without a window the caller still gets its answer, the same 0 as for cancelling.
    if (window == nullptr)
    {
        if (done)
            done(0);
        return nullptr;
    }
    // "Esvaziar" never has the focus and no key presses it: Return and Escape cancel.
    for (auto* child : window->getChildren())
        if (auto* button = dynamic_cast<juce::Button*>(child))
        {
            button->clearShortcuts();
            if (button->getButtonText() == "Esvaziar")
                button->setWantsKeyboardFocus(false);
            else
            {
                button->addShortcut(juce::KeyPress(juce::KeyPress::returnKey));
                button->addShortcut(juce::KeyPress(juce::KeyPress::escapeKey));
            }
        }
    // The last argument of enterModalState makes JUCE delete the window when it is dismissed, so
    // the unique_ptr must let go first. The returned pointer is not the caller's to delete and
    // dies with the dialog.
    auto* shown = window.release();
    shown->enterModalState(true, juce::ModalCallbackFunction::create([done](int result) {
                               if (done)
                                   done(result);
                           }),
                           true);
    return shown;
}

void NordProgramMemoryEditing::confirmEmptyMemory(juce::Component& over)
{
    // The answer comes after this call has returned, when this object or the component may be
    // gone, so the callback checks both.
    std::weak_ptr<bool> weak = alive;
    juce::Component::SafePointer<juce::Component> target(&over);
    showEmptyMemoryQuestion(over, [this, weak, target](int result) {
        // JUCE gives 1 for the first of two buttons, here "Esvaziar", and 0 for the second.
        if (result != 1 || weak.expired() || target == nullptr)
            return;
        if (emptyMemory())
            programChanged();
    });
}
