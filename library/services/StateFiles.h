#pragma once

#include <juce_core/juce_core.h>

// The small files of the library services and the updater (state files and
// fetch caches): replaced whole through a temporary sibling that is flushed
// to the device before it is renamed over the target, so a crash or a kill at
// any moment leaves either the old file or the new one, and read back with a
// size cap.
// Thread: any; callers serialise writers of one file themselves.
namespace TavrelDAWServices::statefiles
{
// The "Services" folder of the data folder (not created here).
juce::File servicesFolder();

// Creates the parent folder when missing, writes the bytes to a temporary file
// beside the target, flushes it, renames it over the target and flushes the
// folder. False when any step failed; the previous target is then untouched
// and the temporary file removed.
bool replaceFileDurably(const juce::File& target, const void* data, size_t size);
bool replaceTextDurably(const juce::File& target, const juce::String& text);

// Reads a regular file of 1 to cap bytes (symbolic links are not followed).
// False (and out empty) for a missing, oversized, empty or unreadable file.
bool readSmallFile(const juce::File& file, juce::int64 cap, juce::MemoryBlock& out);
// The same as UTF-8 text (empty when the file cannot be read).
juce::String readSmallText(const juce::File& file, juce::int64 cap);
} // namespace TavrelDAWServices::statefiles
