#pragma once

#include "nord/memory/NordProgramEntry.h"
#include "nord/ui/NordProgramMemoryPanel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

class TimbresProcessor;

// The program memory side of the stage-keyboard editor: the bank list and Live
// list it shows, the undo stack of removals, the feed of the open memory panel,
// and the editor's memory actions (STORE AS to a chosen position, taking
// programs out of banks A to H and bringing them back, emptying the memory,
// automatic mode). The editor owns one and forwards its public memory
// operations to it; what the editor does around them (laying itself out,
// refreshing from the engine, its message box, its owner's callbacks) comes in
// through the callbacks below.
//
// Thread contract: message thread only.
class NordProgramMemoryEditing
{
public:
    struct ProgramLists
    {
        std::vector<NordProgramEntry> bankList, liveList;
        bool memoryListExists = false;
    };
    // Works on lists of its own.
    explicit NordProgramMemoryEditing(TimbresProcessor& processor);
    // Works on the editor's lists (the editor reads them too; one copy only).
    NordProgramMemoryEditing(TimbresProcessor& processor, std::vector<NordProgramEntry>& bankList,
                             std::vector<NordProgramEntry>& liveList, bool& memoryListExists);

    const std::vector<NordProgramEntry>& bankList() const noexcept { return banks; }
    const std::vector<NordProgramEntry>& liveList() const noexcept { return live; }
    bool memoryListExists() const noexcept { return listExists; }
    void rebuildLists();

    // The rows the panel shows, one per bank-list entry, in its order.
    static std::vector<NordProgramMemoryPanel::Entry> panelEntries(const std::vector<NordProgramEntry>& bankList,
                                                                   const juce::File& nordFolder);

    // The memory panel while it is open (none: nullptr). connectPanel gives its
    // removal, undo and restore actions to this object.
    void setPanel(NordProgramMemoryPanel* panel) noexcept { memoryPanel = panel; }
    void connectPanel(NordProgramMemoryPanel& panel);
    void reloadProgramMemory();
    // The lists are rebuilt, the panel fed, the editor laid out and its owner told.
    void programChanged();

    void removeFromMemory(const std::vector<int>& indices);
    void undoRemoval();
    void restoreRemoved();
    const std::vector<juce::StringArray>& removalUndoStack() const noexcept { return undoStack; }

    // The active program's index in the bank list, by file and entry path (and,
    // when asked, by name), or -1.
    int activeProgramIndex(bool matchByName) const;
    void storeProgramAs(int bank, int position);

    // Banks A to H emptied (the memory list in force and empty, no removals);
    // false when a file could not be written.
    static bool emptyMemory();
    // The memory list deleted and the removals forgotten: the banks show every
    // program of the folders again. False when nothing changed.
    static bool returnToAutomaticMode();
    // Asks "Esvaziar memória Nord" over `over`; once confirmed, empties the
    // memory and runs programChanged. Return and Escape cancel.
    void confirmEmptyMemory(juce::Component& over);
    // The dialog as it shows (its callback gets the button's result).
    static juce::AlertWindow* showEmptyMemoryQuestion(juce::Component& over, std::function<void(int)> done);

    std::function<void()> onLayoutChanged;                  // the editor lays itself out and repaints
    std::function<void()> onMemoryChanged;                  // the editor's owner refreshes its channel list
    std::function<void()> onRefresh;                        // the editor refreshes from the engine
    std::function<void(const juce::String&)> onShowMessage; // the panel's fading message box
    std::function<void()> onProgramLoaded;

private:
    TimbresProcessor& processor;
    ProgramLists ownLists;
    std::vector<NordProgramEntry>& banks;
    std::vector<NordProgramEntry>& live;
    bool& listExists;
    std::vector<juce::StringArray> undoStack;
    juce::Component::SafePointer<NordProgramMemoryPanel> memoryPanel;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);
};
