#pragma once

#include <juce_core/juce_core.h>

// The folders of stage-keyboard pads the player imported from outside the
// known folders. A saved pad is taken back from them, and nothing else reads
// them: the program memory, the program picker and the backups never see
// these folders (a pad's folder often holds programs of its own).
//
// Thread contract: any thread; reads and writes hold the program memory's
// file lock, as its own lists do.
namespace padlibrary
{
// The list kept in the stage-keyboard folder, one absolute folder a line.
constexpr const char* importedPadFoldersName = "pads_importados.txt";

// The folders listed, absolute, without repeats (missing ones included).
juce::StringArray importedPadFolders();
// Adds the folder of an imported pad file to the list; false when the file
// does not exist. A pad already inside the stage-keyboard folder needs no entry.
bool rememberImportedPad(const juce::File& padFile);
} // namespace padlibrary
