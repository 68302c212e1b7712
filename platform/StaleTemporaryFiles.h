#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Leftovers of whole-file replacements that a crash cut short. Every such
// write of the program goes through the framework's temporary-file class,
// which names the temporary sibling of a target after the target: its name
// without extension, "_temp", hexadecimal digits (and, when that name was
// taken, "_" and a number), then the target's extension, with a leading dot
// when hidden. A crash between writing that file and renaming it over the
// target leaves it behind for good; the owners of the targets remove such
// files when they start, before they write again.
// Threads: any thread; the caller makes sure nothing is writing the targets.
namespace tavrel::tempfiles
{
// The file name of the target a temporary file's name stands for, or an empty
// string when the name is not one the framework gives a temporary sibling.
juce::String targetOfTemporaryName(const juce::String& name);

// Deletes the regular files directly in `folder` whose names are temporary
// names of a target that `isTarget` accepts (it gets the target's file name).
// When `notModifiedSince` is given, a file written after it is left alone: in
// a folder that another process may be writing at the same moment (a plug-in
// in a host beside the program), a file still growing is not a leftover.
// Returns how many were deleted.
int removeStale(const juce::File& folder, const std::function<bool(const juce::String& targetName)>& isTarget,
                juce::Time notModifiedSince = {});
} // namespace tavrel::tempfiles
