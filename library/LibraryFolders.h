#pragma once

#include "library/services/LibraryPack.h"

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

// Folders listed in "library_root.txt" of the user settings folder (file order,
// existing folders only).
juce::Array<juce::File> libraryRootFolders();
juce::File firstLibraryRootFolder();

juce::File findLiveLibraryFolder();
// The folder below data folder / "Libraries" that a library of this id is
// installed in. The main library ("tavrel-live") has three names there, and
// the first that exists is the one findLiveLibraryFolder lists: its timbres
// go into that one, so what is installed is what the library scan lists.
juce::File installedLibraryFolder(const juce::String& libraryId);
juce::File zoravekLibraryFolder();
juce::File worshipLibraryFolder();
juce::File trimondLibraryFolder();

juce::File findFolderByNames(const juce::StringArray& names);
juce::File findFolderByNamesDeep(const juce::StringArray& names, int depth);

std::vector<LibraryRoot> scanLibraryRoots();
// The install folder of a pack of the published manifest.
juce::File packInstallFolder(const TavrelDAWServices::LibraryPack& pack);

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
