#pragma once

#include <juce_core/juce_core.h>

// A path named from outside (an archive entry, a server's answer) below a
// folder of ours, joined as plain text. The framework's File::getChildFile
// reads a name beginning with "~" as a home folder ("~", "~/x", "~root/x")
// and one beginning with "/" as the root; here "~" is just a character and
// the result is always the folder's full path, "/" and the name. The name is
// expected to have passed its format's checks ("..", "." and empty segments
// refused); the caller still tests that the result lies inside the folder.
//
// Threads: pure function, any thread.
namespace tavrel::paths
{
juce::File plainChild(const juce::File& folder, const juce::String& relativePath);

// True for a full path as the program writes one (beginning with the
// separator); a text beginning with "~" is a name, not the home folder.
bool isFullPath(const juce::String& text);

// A path the program stored in one of its own files (or an environment value):
// a full path (beginning with the separator) stands as written; anything else,
// "~" first included, is a name below the folder, joined as plain text.
juce::File storedPath(const juce::File& folder, const juce::String& text);
} // namespace tavrel::paths
