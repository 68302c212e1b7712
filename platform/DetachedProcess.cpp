/*
 * Lays out the argument vector and a list of spawn instructions first, then hands both to one
 * posix_spawn call, so the new session, the input redirection and the folder change take effect in
 * the child and leave this process as it was.
 */
#include "platform/DetachedProcess.h"

#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace tavrelplatform
{
pid_t startDetachedProcess(const juce::File& program, const juce::StringArray& arguments,
                           const juce::File& workingFolder)
{
    const std::string path = program.getFullPathName().toStdString();
    std::vector<std::string> args { path };
    for (const auto& a : arguments)
        args.push_back(a.toStdString());
    // These pointers lead into the strings held by args, so args must be complete before the first
    // is taken: a later push_back could move the strings.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const std::string folder = workingFolder.getFullPathName().toStdString();

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Closes from descriptor 3 up; standard output and error stay shared with this process.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    if (workingFolder != juce::File())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error directly, and pid means nothing after a failure.
    return error == 0 ? pid : -1;
}
} // namespace tavrelplatform
