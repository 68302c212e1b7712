#pragma once

#include <juce_core/juce_core.h>

// The one rule for the entry names of archives from outside that are
// unpacked or copied into folders of ours: library packs, stage-keyboard
// backups and the packages an import takes in. Names use "/" between folders
// (a reader turns "\" into "/" first).
// Threads: pure functions, any thread.
namespace tavrel::zip
{
// The longest name taken, in characters.
constexpr int kMaxEntryNameLength = 4096;

// A name that would leave the folder it is unpacked in: absolute ("/x"), on a
// drive ("C:x") or climbing ("..").
bool leavesFolder(const juce::String& name);

// A name the rule takes: not empty and at most kMaxEntryNameLength
// characters; it does not leave the folder; no ":" (no Windows folder holds
// one); no control character (a line feed included) or DEL; no empty folder
// name and no "." (a folder entry's trailing "/" is allowed).
bool isAcceptableEntryName(const juce::String& name);
} // namespace tavrel::zip
