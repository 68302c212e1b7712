#pragma once

#include <juce_core/juce_core.h>

#include <mutex>

// The folder rules of the stage-keyboard program memory that the engine's
// sound loaders share: the user's stage-keyboard folder (the data folder's
// "Nord", or the override the program memory sets) and the library root a
// stage-keyboard file belongs to. The program memory's banks, user folder
// list and imports live with its editor.
//
// Thread contract: any thread; the override is read and written under
// `fileLock`.
namespace NordProgramMemory
{
// The lock of the program memory's files and of the folder override.
std::mutex& fileLock();
// The replacement stage-keyboard folder (empty: none). Under fileLock.
juce::String& nordFolderOverride();
// Sets or clears the override (takes fileLock).
void setNordFolderOverride(const juce::String& folder);
// Whether an override is set (takes fileLock).
bool hasNordFolderOverride();
// The user's stage-keyboard folder: the override when one is set, else the
// data folder's "Nord" child.
juce::File nordFolder();
} // namespace NordProgramMemory

// The library root of a stage-keyboard file: its folder; or, climbing at most
// four levels while the folder's name is a content-folder name ("Program",
// "Pianos", "Samp Lib" ...) and never onto the user's home folder, its parent,
// the documents folder or the stage-keyboard folder, the first parent that
// holds at least two content folders, else the highest content folder reached.
juce::File findNordLibraryRoot(const juce::File& file);
