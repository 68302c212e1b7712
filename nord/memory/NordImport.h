#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <optional>

// The program memory's side of importing a stage-keyboard file chosen by the
// user (a backup, a bundle, a program, a piano or a sample): whether the file
// is an import copy, which bank a package's programs belong to, what the bank
// menu says, whether the memory already holds other programs, whether the
// file can be read at all, and the memory change itself. The questions and
// the loading into a channel belong to the instrument editor
// (editor/nordimport), which calls these.
//
// Thread contract: message thread (they read files and take
// NordProgramMemory::fileLock through the memory's own calls).

// One import in progress, copied into each asynchronous step.
struct NordImportRequest
{
    int channel = -1;          // engine channel of the editor that asked
    juce::File file;           // the chosen file
    std::optional<int> bank;   // 0..7, or -1 for the package's own bank; absent without a bank menu
    bool isImportCopy = false; // a temporary copy in the Nord folder, renamed before use
};

// What the bank menu shows for one package.
struct NordImportBankMenu
{
    int packageBank = -1;            // the bank the package's programs belong to
    int chosenBank = -1;             // the bank currently chosen for the package (ticked)
    int programCount = 0;            // distinct positions of the package's programs
    std::array<int, 8> others {};    // other programs of the memory, per bank
    std::array<int, 8> samePlace {}; // of those, at positions the package also uses

    juce::String header() const;
    // The item text of bank 0..7.
    juce::String itemText(int bank) const;
    // The bank an item id (bank + 1) stands for; the package's own bank gives -1.
    int bankForItem(int itemId) const;
};

namespace NordImport
{
// A file lying directly in the Nord folder whose name was not among the
// folder's names before the chooser opened: a copy an import just made.
bool isImportCopy(const juce::File& file, const juce::File& nordFolder, const juce::StringArray& namesBefore);
// The names of the files directly in the folder, in the folder's order.
juce::StringArray fileNamesIn(const juce::File& folder);
// The keyboard's operating-system update, by its name.
bool isOsUpdate(const juce::File& file);

// The bank 0..7 all programs of a bundle belong to, or -1 (none, or several).
int bundleProgramBank(const juce::File& bundle);
// The bank menu of a package whose programs all lie in `packageBank`.
NordImportBankMenu describeBankMenu(const juce::File& package, int packageBank, bool isImportCopy);

// True when the memory already holds a program or package file other than `file`.
bool memoryHasOtherPrograms(const juce::File& file);
// A package with programs that meets other programs: the replace-or-join question applies.
bool asksReplaceOrJoin(const juce::File& file);

// Empty when the file can be imported; else why not, in the user's words. A
// package must pass the backup reader's rules (its directory, then every
// entry's data against its CRC-32), list as an archive with stage-keyboard
// files and give every program entry's bytes as a program; a program file
// must read as one. Other kinds (pianos, samples) are judged by the engine's
// loader. It reads the whole package: any thread, and the editor runs it on a
// worker so a large backup never holds the window.
juce::String refusalReason(const juce::File& file);
// The text of the box that refuses a damaged file.
juce::String refusalMessage(const juce::File& file, const juce::String& reason);

// The memory's part of an import: an import copy takes its final name, the
// bank choice is stored, the file joins (or, replacing, becomes) the memory.
// False with a message when the copy could not be renamed (the copy is then
// deleted and the memory is untouched); `file` is the file from then on.
struct Committed
{
    bool ok = false;
    juce::File file;
    juce::String message;
};
Committed commitToMemory(const NordImportRequest& request, bool replace);
} // namespace NordImport
