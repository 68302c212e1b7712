#include "platform/UpdateInstaller.h"
#include "platform/DetachedProcess.h"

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
    // Its own session, no input and none of this program's open files,
    // sockets and pipes beyond the standard three.
    return startDetachedProcess(installer, arguments);
}
} // namespace tavrelplatform
