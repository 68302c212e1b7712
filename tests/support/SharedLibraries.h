#pragma once

#include <juce_core/juce_core.h>

#include <dlfcn.h>

// What the dynamic loader makes of shared libraries, read independently of
// our own code: binutils' readelf for what a binary names, and the loader
// itself for which file a library name opens.
namespace tavreltest
{
// The libraries a binary names for the dynamic loader (its NEEDED entries).
inline juce::StringArray neededLibraries(const juce::File& binary)
{
    juce::ChildProcess readelf;
    if (!readelf.start(juce::StringArray { "readelf", "-d", binary.getFullPathName() }))
        return {};
    juce::StringArray needed;
    for (const auto& line : juce::StringArray::fromLines(readelf.readAllProcessOutput()))
        if (line.contains("(NEEDED)"))
            needed.add(line.fromFirstOccurrenceOf("[", false, false).upToLastOccurrenceOf("]", false, false));
    readelf.waitForProcessToFinish(10000);
    return needed;
}

// The file (links followed) the dynamic loader opens for a library name on
// this machine; a non-existent file when it finds none.
inline juce::File sharedLibraryFile(const char* name)
{
    void* handle = dlopen(name, RTLD_LAZY | RTLD_LOCAL);
    if (handle == nullptr)
        return {};
    char origin[4096] = {};
    const bool found = dlinfo(handle, RTLD_DI_ORIGIN, origin) == 0;
    dlclose(handle);
    return found ? juce::File(juce::String(origin)).getChildFile(name).getLinkedTarget() : juce::File();
}

// A command prefix that runs the rest of a command line in a mount namespace
// of its own where each of `files` reads as empty (the loader refuses such a
// library as it would a missing one); the rest runs in place (exec), so its
// process id is the command's own. Needs root, as the tests here run.
inline juce::StringArray withFilesHidden(const juce::StringArray& files)
{
    juce::StringArray prefix { "unshare",
                               "-m",
                               "--propagation",
                               "private",
                               "sh",
                               "-c",
                               "n=$1; shift; while [ \"$n\" -gt 0 ]; do mount --bind /dev/null \"$1\" || exit 1; "
                               "shift; n=$((n - 1)); done; exec \"$@\"",
                               "sh",
                               juce::String(files.size()) };
    prefix.addArray(files);
    return prefix;
}
} // namespace tavreltest
