#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Where sound libraries live on disk. Free functions without state: each call
// reads the file system and the environment again.
// Thread: any.

// A named library folder that the timbre index scans.
struct LibraryRoot
{
    juce::String name;
    juce::File folder;
};

// A pack of the published manifest, as far as the install folder needs it.
struct LibraryPack
{
    juce::String id;
    juce::String installFolderName;
};

// Folders listed in "library_root.txt" of the user settings folder (file order,
// existing folders only).
juce::Array<juce::File> libraryRootFolders();
juce::File firstLibraryRootFolder();

juce::File findLiveLibraryFolder();
juce::File zoravekLibraryFolder();
juce::File worshipLibraryFolder();
juce::File trimondLibraryFolder();

juce::File findFolderByNames(const juce::StringArray& names);
juce::File findFolderByNamesDeep(const juce::StringArray& names, int depth);

std::vector<LibraryRoot> scanLibraryRoots();
juce::File packInstallFolder(const LibraryPack& pack);

juce::Array<juce::File> nordSearchFolders();
juce::Array<juce::File> findNordProgramFolders();
bool isNordProgramFolderName(const juce::String& name);

// The saved file when it still exists, else a file of the same name found up to three
// levels below a stage-keyboard search folder, else the saved path unchanged.
juce::File resolveStoredSamplePath(const juce::File& saved);

namespace tavrel::library
{
// The user settings folder (application data / "TavrelDAW", no test override).
juce::File userSettingsFolder();
// The machine-wide folder (common application data / "TavrelDAW").
juce::File machineFolder();
// The folder of the running program.
juce::File programFolder();
} // namespace tavrel::library
