#include "platform/UpdateInstaller.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

extern char** environ;

namespace tavrelplatform
{
juce::File installerDownloadFolder()
{
    return juce::File::getSpecialLocation(juce::File::tempDirectory).getChildFile("TavrelDAWUpdate");
}

juce::String installerFileName()
{
    return "TavrelDAW-Setup";
}

bool preparePrivateFolder(const juce::File& folder)
{
    const auto path = folder.getFullPathName();
    if (path.isEmpty())
        return false;
    if (::mkdir(path.toRawUTF8(), 0700) != 0 && errno != EEXIST)
        return false;
    struct ::stat st
    {};
    if (::lstat(path.toRawUTF8(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return false;
    if ((st.st_mode & 0077) != 0 && ::chmod(path.toRawUTF8(), 0700) != 0)
        return false;
    return true;
}

InstallerSignature checkInstallerSignature(const juce::File& installer)
{
    InstallerSignature result;
    if (!installer.existsAsFile())
        return result;
    // TRUST_E_NOSIGNATURE: nothing on this platform signs an executable file.
    result.outcome = InstallerSignature::Outcome::noSignatureToJudge;
    result.code = 0x800b0100u;
    return result;
}

pid_t startInstaller(const juce::File& installer, const juce::StringArray& arguments)
{
    const auto path = installer.getFullPathName();
    struct ::stat st
    {};
    if (::lstat(path.toRawUTF8(), &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    // Runnable by its owner only, and only from now on: until the digest was
    // checked the file was plain data.
    if (::chmod(path.toRawUTF8(), 0700) != 0)
        return -1;
    std::vector<std::string> args { path.toStdString() };
    for (const auto& a : arguments)
        args.push_back(a.toStdString());
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The installer does not share this program's standard input.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // Nor any of its open files, sockets and pipes beyond the standard three.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, path.toRawUTF8(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    return error == 0 ? pid : -1;
}
} // namespace tavrelplatform
