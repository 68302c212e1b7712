#pragma once

#include "nord/memory/NordProgramEntry.h"

#include <juce_core/juce_core.h>

#include <map>
#include <set>
#include <vector>

// The program memory: which of the user's stage-keyboard programs sit in banks
// A to H. It never rewrites the user's program or package files (only STORE
// writes programs, nord/memory/NordProgramStore); it keeps its own decisions in
// four small text files of the stage-keyboard ("Nord") folder:
//   nord_memoria_programas.txt  the files that make up the banks; while it is
//                               absent the banks show every program the folder
//                               scan finds (automatic mode)
//   nord_memoria_removidos.txt  program keys taken out of the banks
//   nord_memoria_bancos.txt     the bank chosen for each imported package
//   nord_user_folders.txt       extra folders that hold the user's files
// A value of this class is the memory as those files describe it: callers make
// one on the stack, fill it with load() and drop it. Everything else is static.
//
// A program is known by its key: the file's full path (lower-cased where file
// names ignore case), "|", and the entry path inside a package with forward
// slashes, lower-cased (empty for a single program file).
//
// It lives apart from the editor's screens because the engine's sound loaders,
// the library and the pads use the folder rules too.
//
// Thread contract: any thread but the audio thread. Every read and write of the
// text files takes fileLock(), one process-wide recursive lock; the
// read-change-write operations hold it across the whole change, so two of them
// never interleave. No other lock is taken while it is held.
class NordProgramMemory
{
public:
    bool listExists = false;                  // the memory list is in force
    juce::Array<juce::File> paths;            // the files it names, in file order, no duplicates
    std::set<juce::String> removed;           // program keys taken out of banks A to H
    std::map<juce::String, int> packageBanks; // package key -> bank 0..7

    static constexpr const char* programListName = "nord_memoria_programas.txt";
    static constexpr const char* removedListName = "nord_memoria_removidos.txt";
    static constexpr const char* packageBanksName = "nord_memoria_bancos.txt";
    static constexpr const char* userFoldersName = "nord_user_folders.txt";
    // The marker of a file an import is still copying; every scan ignores it.
    static constexpr const char* importMarker = " (importando)";

    // ---- Folder, lock and keys

    // The stage-keyboard folder: the override when one is set, else the data
    // folder's "Nord" child. Created (with its parents) on every call.
    static juce::File nordFolder();
    static juce::CriticalSection& fileLock();
    // A replacement stage-keyboard folder (empty: none); read and written under fileLock.
    static juce::String& nordFolderOverride();
    static void setNordFolderOverride(const juce::String& folder);
    static bool hasNordFolderOverride();

    static juce::String entryKey(const juce::File& file, const juce::String& entryPath);
    static bool listContainsPath(const juce::Array<juce::File>& list, const juce::File& file);

    // ---- The four text files

    static void load(NordProgramMemory& model);
    static void clear(NordProgramMemory& model);
    // The package's chosen bank in a loaded model (or, without one, in the
    // files as they are now), else the default.
    static int bankOfPackage(const NordProgramMemory& model, const juce::File& package, int defaultBank);
    static int bankOfPackage(const juce::File& package, int defaultBank);

    // Writes through a hidden temporary file beside the target, which replaces
    // the target only when every byte was written; on failure the target is
    // exactly as it was and the temporary file is gone.
    static bool writeTextFile(const juce::File& target, const void* bytes, std::size_t count);
    static bool saveProgramList(const juce::Array<juce::File>& files);
    static bool saveRemoved(const std::set<juce::String>& keys);
    static bool setRemoved(const juce::StringArray& keys, bool add);
    static bool setPackageBank(const juce::File& package, int bank);
    // Brings a file back into the banks after an import or a STORE; replacing
    // makes the memory exactly this one file with no removals.
    static bool addToMemory(const juce::File& file, bool replace);

    static juce::StringArray loadUserFolders();
    static bool saveUserFolders(const juce::File& picked);
    static juce::File resolveNordPath(const juce::File& picked);

    // ---- Banks A to H (the program list)

    static juce::String positionLabel(int bank, int position);
    // With a loaded model the package banks come from it; else the files are read.
    static int programBank(const juce::File& file, const juce::String& entryPath, int headerBank,
                           const NordProgramMemory* model = nullptr);
    static bool listMemoryFiles(juce::Array<juce::File>& programFiles, juce::Array<juce::File>& packageFiles,
                                int programLimit, int packageLimit);
    static bool buildProgramList(std::vector<NordProgramEntry>& bankList, std::vector<NordProgramEntry>& liveList);

    static constexpr int programScanLimit = 2500;
    static constexpr int packageScanLimit = 200;

    // ---- Folder scan and import names

    static void scanFolderTree(const juce::File& folder, int depth, const juce::String& wildcard, int limit,
                               juce::StringArray& result);
    static juce::Array<juce::File> mapNameList(const juce::Array<juce::File>& folders, const juce::String& wildcard,
                                               int depth, int limit);
    // Whether the scans step into a folder (development, system and messenger
    // folders are kept out).
    static bool isScannableFolder(const juce::File& folder);
    static juce::File importTargetFile(const juce::File& file);
    static juce::File commitImportedFile(const juce::File& file);
    static void removeStaleImportFiles(const juce::File& folder);
    // The wildcard of every package extension, lower case then upper case.
    static juce::String packageWildcard();
};

// The library root of a stage-keyboard file: its folder; or, climbing at most
// four levels while the folder's name is a content-folder name ("Program",
// "Pianos", "Samp Lib" ...) and never onto the user's home folder, its parent,
// the documents folder or the stage-keyboard folder, the first parent that
// holds at least two content folders, else the highest content folder reached.
juce::File findNordLibraryRoot(const juce::File& file);
