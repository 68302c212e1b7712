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
} // namespace tavrel::paths
