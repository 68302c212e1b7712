#pragma once

#include "nord/engine/formats/NordLibraryEntry.h"

#include <juce_core/juce_core.h>

// Library file names to clean display names, lower-case lookup keys and the
// list of spellings whose hashes the library registers for a piano: files come
// as "ABC__White_Grand_XL_6.3 (2).npno" and programs know them as
// "White Grand" or "White Grand XL 6.3".
//
// Thread contract: pure functions; any thread but the audio thread
// (libraryEntryCacheKey examines files).
namespace tavreldaw::nord
{
// Trimmed, with every run of blanks cut to one.
juce::String collapseDoubleSpaces(const juce::String& text);
// "Soft Grand (2)" and "Soft Grand_(12)" lose their copy number (one to three digits).
juce::String stripTrailingParenNumber(const juce::String& text);
// "White Grand v5.4" and "White Grand_6.3" lose their version.
juce::String stripTrailingVersion(const juce::String& text);

juce::String formatLibraryDisplayName(const juce::String& name);
juce::String libraryNameKey(const juce::String& path);
// Distinct spellings, first the file's own base name; at most 46.
juce::StringArray buildLibraryNameCandidates(const juce::String& path);

// Path, size and modification time of the entry's file (of its bundle, with
// "::" and the inner path, when the entry has no file of its own).
juce::String libraryEntryCacheKey(const NordLibraryEntry& entry);
} // namespace tavreldaw::nord
