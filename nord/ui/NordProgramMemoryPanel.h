#pragma once

#include "nord/ui/NordProgramMemoryPanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <set>
#include <vector>

// The editor of the program memory: banks A to H of 64 positions, one bank at a
// time as a grid of 8 x 8 cells, each position meant to hold one program. The
// user selects programs, hears one, takes programs out of the memory (no file
// is ever deleted), undoes the last removal, restores every removed program,
// resolves positions that hold two or more programs (through the conflict
// chooser), saves a backup and follows its progress; after STORE AS the panel
// picks the position the active program is stored to (placement mode).
//
// The panel keeps no memory model of its own: its owner hands it the programs
// (setPrograms) after every change and carries out every action through the
// callbacks; the panel owns only its view (bank shown, selection, hover, anchor,
// placement choice). A program is known by its index in the list it was given.
//
// Thread contract: message thread only. A backup runs elsewhere and is seen only
// through backupProgress, polled at 15 Hz and by layout, painting, mouse and keys.
class NordProgramMemoryPanel : public juce::Component, public juce::TooltipClient, private juce::Timer
{
public:
    struct Entry
    {
        juce::String name;
        juce::String source; // "gravado no TavrelDAW" for a program this program stored
        int bank = 0;        // 0..7
        int position = 0;    // 0..63
    };

    class BankTab;
    class ConflictChooser;

    NordProgramMemoryPanel();
    ~NordProgramMemoryPanel() override;

    void setPrograms(std::vector<Entry> entries, int removedCount, bool canUndo, int liveCount);
    void setStatus(const juce::String& text, bool warning);
    void setSelected(int index, bool selected);

    void beginPlacement(const juce::String& programName, int bank, std::function<void(int, int)> place);
    void cancelPlacement();
    void confirmPlacement();

    void removeSelection();
    void selectBank(int bank);
    int positionAt(juce::Point<int> point) const;
    void openConflictChooser(int position);
    void goToNextConflict();
    void updateButtons();

    juce::String conflictMessage() const;
    juce::String placementText() const;

    std::function<void(std::vector<int>)> onRemove;
    std::function<void(int)> onListen;
    std::function<void()> onUndo, onRestoreRemoved, onSaveBackup, onCancelBackup, onClose;
    // 0..1 while a backup is written, negative when none is.
    std::function<double()> backupProgress;

    // What the panel shows, for its owner and its tests.
    int getBank() const noexcept { return bank; }
    const std::set<int>& getSelection() const noexcept { return selection; }
    const std::vector<Entry>& getPrograms() const noexcept { return programs; }
    const std::vector<int>& programsAt(int bankIndex, int position) const;
    int getConflictCount() const noexcept { return conflictCount; }
    bool isPlacing() const noexcept { return placementMode; }
    int getPlacementTarget() const noexcept { return placementTarget; }
    int getFocusedPosition() const noexcept { return focused; }
    const juce::String& getStatusText() const noexcept { return statusText; }
    const nordmemorypanel::Layout& getLayout() const noexcept { return layout; }
    BankTab& getTab(int index) noexcept { return *tabs[(size_t) index]; }
    juce::TextButton& closeButton() noexcept { return close; }
    juce::TextButton& listenButton() noexcept { return listen; }
    juce::TextButton& removeButton() noexcept { return remove; }
    juce::TextButton& undoButton() noexcept { return undo; }
    juce::TextButton& restoreButton() noexcept { return restore; }
    juce::TextButton& saveButton() noexcept { return save; }
    juce::TextButton& cancelBackupButton() noexcept { return cancelBackup; }
    juce::TextButton& nextConflictButton() noexcept { return nextConflict; }
    bool isBackupRunning() const;

    void mouseMove(const juce::MouseEvent&) override;
    void mouseExit(const juce::MouseEvent&) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    bool keyPressed(const juce::KeyPress&) override;
    void resized() override;
    juce::String getTooltip() override;

    static constexpr int tabRadioGroup = 24091;

private:
    void timerCallback() override;
    void paintPosition(juce::Graphics& g, int position, juce::Rectangle<int> cell) const;
    juce::String subtitleText() const;
    bool isSelectedPosition(int position) const;
    int singleProgramAt(int position) const; // the program of a one-program position of the bank shown, or -1

    std::vector<Entry> programs;
    std::array<std::array<std::vector<int>, 64>, 8> positions {};
    std::set<int> selection;
    juce::StringArray backupNames;
    int removedCount = 0, liveCount = 0, conflictCount = 0;
    int bank = 0, anchor = -1, hover = -1, focused = -1;
    bool dragSelects = true, lastBackupRunning = false, canUndo = false;
    juce::String statusText;
    bool statusIsWarning = false;
    bool placementMode = false;
    int placementTarget = -1;
    juce::String placementName;
    std::function<void(int, int)> onPlace;

    nordmemorypanel::Layout layout;
    std::array<std::unique_ptr<BankTab>, 8> tabs;
    juce::TextButton close, listen, remove, undo, restore, save, cancelBackup, nextConflict;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(NordProgramMemoryPanel)
};

// One of the eight tabs above the grid: its letter, how many positions of its
// bank hold programs and how many of them are repeated.
class NordProgramMemoryPanel::BankTab : public juce::Button
{
public:
    BankTab();
    juce::String letter;
    int used = 0, repeated = 0;

protected:
    void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
};

// Chooses which of the programs of a repeated position stays there, in a
// call-out box over the position; the others go to the panel's onRemove. It can
// hear each of them and apply the same choice to the other repeated positions.
class NordProgramMemoryPanel::ConflictChooser : public juce::Component
{
public:
    ConflictChooser(NordProgramMemoryPanel& panel, int bank, int position, std::vector<int> programs);

    void updateKeepButton();
    void dismiss();
    void keepChosen();

    void mouseUp(const juce::MouseEvent&) override;
    void paint(juce::Graphics&) override;
    void resized() override;

    int getChosen() const noexcept { return chosen; }
    juce::ToggleButton& sameForOthersToggle() noexcept { return sameForOthers; }
    juce::TextButton& keep() noexcept { return keepButton; }
    juce::TextButton& cancel() noexcept { return cancelButton; }
    juce::TextButton& listenFor(int row) noexcept { return *listenButtons[row]; }

private:
    juce::Component::SafePointer<NordProgramMemoryPanel> panel;
    juce::String label;
    std::vector<int> programs;
    int chosen = 0;
    juce::OwnedArray<juce::TextButton> listenButtons;
    juce::TextButton cancelButton, keepButton;
    juce::ToggleButton sameForOthers;
};
