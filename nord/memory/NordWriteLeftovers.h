#pragma once

#include <juce_core/juce_core.h>

// What interrupted writes of the program memory leave behind, and its removal
// at start. The memory's text files, STORE's programs and the earlier versions
// STORE keeps are written to hidden temporary siblings that take the target's
// name only when whole; a process killed before that leaves them below the
// Nord folder for good. A backup's temporary file is as large as the backup
// and lies beside a target the player chose anywhere on the disk: while it is
// written, a note in the Nord folder names that target, so the next start
// knows where to look.
// Thread: removeAtStart runs inside the memory's first load (under the
// memory's file lock); a BackupWriteNote lives on the backup job's thread.
namespace NordWriteLeftovers
{
// How long a temporary file must have rested to count as left behind while
// another process that writes the folder is alive (a plug-in in a host may be
// writing it at this moment).
constexpr int kRestingSeconds = 60;

// This process's claim, for its life, as one that writes below the Nord
// folder (tavrel::claims over a lock file in it). Every writer of the memory
// claims before it writes. True when no other living process held a claim at
// this process's first one: then no writer of the folder is alive but this one.
bool claimFolder(const juce::File& nordFolder);

// Once per process and Nord folder: claims the folder, then removeLeftovers.
// With no other writer alive every leftover is a dead writer's and goes at
// once, however new (a start right after a crash); otherwise only files that
// rested kRestingSeconds go. Logged when anything went.
int removeAtStart(const juce::File& nordFolder);

// Deletes the temporary files of interrupted memory writes below the Nord
// folder and beside the targets of noted backups, leaving those written after
// notModifiedSince (all of them when it is the null time); a note goes once
// its target has no temporary file left.
// Returns how many temporary files were deleted.
int removeLeftovers(const juce::File& nordFolder, juce::Time notModifiedSince);

// The folder of the notes of backups being written (".backups-em-gravacao").
juce::File backupNotesFolder(const juce::File& nordFolder);

// Notes the target of a backup write for as long as the object lives.
class BackupWriteNote
{
public:
    BackupWriteNote(const juce::File& nordFolder, const juce::File& target);
    ~BackupWriteNote();
    BackupWriteNote(const BackupWriteNote&) = delete;
    BackupWriteNote& operator=(const BackupWriteNote&) = delete;

private:
    juce::File note;
};
} // namespace NordWriteLeftovers
