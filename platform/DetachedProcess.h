#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

namespace tavrelplatform
{
// Starts `program` with `arguments` as a process of its own session, so it
// outlives this one: standard input from /dev/null, none of this process's
// other open files, and the working folder when one is given. Returns its
// process id, or -1 when it could not be started.
pid_t startDetachedProcess(const juce::File& program, const juce::StringArray& arguments,
                           const juce::File& workingFolder = {});
} // namespace tavrelplatform
