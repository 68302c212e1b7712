#pragma once

#include "library/LibraryTimbre.h"

#include <atomic>
#include <vector>

// The scan that turns the library roots into timbres: each folder with audio files
// is one timbre (folder mode), or, with more than 120 files or in an "Imported"
// folder, its files are grouped into timbres by the names their file names carry
// (split mode). Folders are walked seven levels deep at most, "__MACOSX" is never
// entered, a sub-folder that is a symbolic link back to itself or to a folder above
// it is skipped, and folders and files that cannot be read are skipped with one log
// line per folder.
//
// Thread: a background thread (the engine's library pool); never the audio thread.
// The cancel flag may be null; it is read between roots and before each folder.

// The whole library: the saved index when `useCache` and it is current, else a scan
// of every root (saved when complete and not empty). Under one process-wide lock.
std::vector<LibraryTimbre> rebuildTimbreIndex(const std::atomic<bool>* cancel, bool useCache);

// The timbres below one root, sorted by name (byte order of the UTF-8 text).
std::vector<LibraryTimbre> scanLibraryRootTimbres(const juce::File& root, const std::atomic<bool>* cancel);

// Appends the timbres of the folder and its sub-folders (depth 0 = the root).
void scanTimbreFolder(const juce::File& folder, const juce::String& inheritedCategory, std::vector<LibraryTimbre>& out,
                      int depth, const std::atomic<bool>* cancel);

// The timbre name a sample file's base name carries when its folder is split
// into timbres by file names (as in "Imported"), or empty.
juce::String timbreNameFromSampleFile(const juce::String& baseName);
