#pragma once

#include <juce_core/juce_core.h>

#include <sys/types.h>

// What the desktop updater needs of the operating system for the installer it
// downloads: a private folder to keep it in, its fixed file name, the system's
// own judgement of the file's code signature, and starting it.
// On Windows these are the per-user temporary folder, WinTrust (Authenticode)
// and the shell. On Linux:
// - the folder is checked to be a real directory owned by this user and closed
//   to everybody else (the temporary folder is shared between users, so a
//   folder of that name made by someone else must never receive a program we
//   are about to run);
// - an executable file carries no signature the system judges, so the check
//   answers "no signature to judge" (the code Windows gives for that,
//   TRUST_E_NOSIGNATURE), and the SHA-256 pinned by the signed update policy
//   is what vouches for the file;
// - the file is made executable for its owner only once it has been verified,
//   and started as a child process through its argument list (no shell),
//   in a session of its own so that it outlives this process.
// Thread: any.
namespace tavrelplatform
{
// The download folder "TavrelDAWUpdate" in the temporary folder (TMPDIR when set).
juce::File installerDownloadFolder();
// The installer's own file name inside it (never taken from a download address).
juce::String installerFileName();
// Creates the folder when missing and makes sure that it is a directory (not a
// link) owned by this user and accessible to this user alone.
bool preparePrivateFolder(const juce::File& folder);

struct InstallerSignature
{
    enum class Outcome
    {
        trusted,            // signed, and the signature is trusted
        noSignatureToJudge, // the file carries no signature the system can judge
        untrusted,          // a signature is present but not trusted (revoked, expired, broken)
        missingFile
    };
    Outcome outcome = Outcome::missingFile;
    juce::uint32 code = 0; // the system's result code
};
InstallerSignature checkInstallerSignature(const juce::File& installer);

// Starts the installer with these arguments. Returns the child's process id, or
// -1 when it could not be started (missing, not executable, not a program).
pid_t startInstaller(const juce::File& installer, const juce::StringArray& arguments);
} // namespace tavrelplatform
