#pragma once

#include <juce_core/juce_core.h>

// Where the continuous pad's samples live: the pads library folder and its
// layout, the note each letter is rendered at, and the check of a pad file
// path read back from saved state.
// Thread contract: free functions without state; each call reads the file
// system and the environment again. Any thread (the pad loader thread and the
// message thread both call them).
namespace padlibrary
{
// "CCDDEFFGGAAB"[key]: the letter whose sample key 0..11 plays (sharps play the
// letter below them a semitone higher); C for a key out of range.
char letterForKey(int key) noexcept;
// 0 for C, D, E, F, G, A, B; 1 for the five sharps.
int semitoneOffsetForKey(int key) noexcept;
// MIDI note a letter is rendered at: A 57, B 59, C 60, D 62, E 64, F 65, G 67, else 60.
int noteForLetter(char letter) noexcept;

// A directory with pad_A.wav .. pad_G.wav, or a pad.nsmp4/.nsmp3/.nsmp, or a
// pad_X.nsmp4/.nsmp3/.nsmp for every letter A to G.
bool isPadsFolder(const juce::File& folder);
// The stage-keyboard sample file of a letter in a pads folder (letter 0: only
// the folder-wide "pad" file), or an empty file.
juce::File findNordPadFile(const juce::File& folder, char letter);
// The first qualifying pads library folder, or an empty file.
juce::File findPadsLibraryFolder();

// The user folders searched last (home, documents, music). Under
// TAVRELDAW_QA_HOME_DIR (absolute) they are that folder and its "Documents"
// and "Music"; with only TAVRELDAW_QA_DATA_DIR set there are none, so tests
// never read the real home.
juce::Array<juce::File> userSearchFolders();

// The stage-keyboard folder a saved pad path is relative to.
juce::File nordFolder();
// The file a saved pad path names, mapped to the current library folders, or an
// empty file when the path is refused: any ".." component, or a file outside
// the stage-keyboard and library folders.
juce::File resolveRestoredPadPath(const juce::String& saved);
} // namespace padlibrary
