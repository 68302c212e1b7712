/*
 * Clears away the hidden temporary files that killed writes left below the Nord folder or beside a
 * backup's target. Control enters at removeAtStart, which claims the folder, sets an age limit by
 * whether another writer lives, and calls removeLeftovers to follow the notes and walk the folder
 * tree. BackupWriteNote is the other half: it leaves the notes that removeNotedBackups reads at a
 * later start, so file pattern and text form must agree.
 */
#include "nord/memory/NordWriteLeftovers.h"
#include "platform/OutsidePath.h"

#include "nord/memory/NordProgramMemory.h"

#include "library/services/StateFiles.h"
#include "platform/FolderClaim.h"
#include "platform/StaleTemporaryFiles.h"

#include <mutex>
#include <set>

namespace
{
// The deepest folder below the Nord folder a memory write reaches (STORE's
// earlier versions mirror the imported folders).
constexpr int kFolderDepth = 8;
constexpr juce::int64 kNoteByteLimit = 4096;

// The files the memory writes below the Nord folder.
bool isMemoryTarget(const juce::String& name)
{
    for (const char* text : { NordProgramMemory::programListName, NordProgramMemory::removedListName,
                              NordProgramMemory::packageBanksName, NordProgramMemory::userFoldersName })
        if (name == text)
            return true;
    // A bare name is no full path, which the File constructor expects; this factory takes it as it
    // stands, just to split off the extension.
    const auto extension = juce::File::createFileWithoutCheckingPath(name).getFileExtension();
    return extension.equalsIgnoreCase(".ns4p") || extension.equalsIgnoreCase(".ns4l")
           || extension.equalsIgnoreCase(".ns4b");
}

int removeBelow(const juce::File& folder, int depth, juce::Time notModifiedSince)
{
    int removed = tavrel::tempfiles::removeStale(folder, isMemoryTarget, notModifiedSince);
    if (depth <= 0)
        return removed;
    // A linked folder is skipped, since following it could lead outside the Nord folder or round
    // in a circle.
    for (const auto& sub : folder.findChildFiles(juce::File::findDirectories, false, "*"))
        if (!sub.isSymbolicLink())
            removed += removeBelow(sub, depth - 1, notModifiedSince);
    return removed;
}

// Looks at files of whatever age, so it also finds those removeStale spared for being too new.
bool hasTemporaryOf(const juce::File& folder, const juce::String& targetName)
{
    for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
        if (tavrel::tempfiles::targetOfTemporaryName(f.getFileName()) == targetName)
            return true;
    return false;
}

// The noted targets: their leftovers go, and a note whose target has none left goes too.
int removeNotedBackups(const juce::File& nordFolder, juce::Time notModifiedSince)
{
    int removed = 0;
    for (const auto& note : NordWriteLeftovers::backupNotesFolder(nordFolder).findChildFiles(
             juce::File::findFiles, false, "*.txt"))
    {
        const auto path = TavrelDAWServices::statefiles::readSmallText(note, kNoteByteLimit).trim();
        // Text that is no full path becomes the empty File, which skips both branches below, so
        // such a note is deleted.
        const juce::File target = tavrel::paths::isFullPath(path) ? juce::File(path) : juce::File();
        const auto folder = target.getParentDirectory();
        if (target != juce::File() && folder.isDirectory())
        {
            const auto name = target.getFileName();
            removed += tavrel::tempfiles::removeStale(
                folder, [&name](const juce::String& targetName) { return targetName == name; }, notModifiedSince);
            if (hasTemporaryOf(folder, name))
                continue; // still being written, by a process alive beside this one
        }
        else if (target != juce::File())
            continue; // a disk not attached right now: looked at again at the next start
        note.deleteFile();
    }
    return removed;
}
} // namespace

namespace NordWriteLeftovers
{
juce::File backupNotesFolder(const juce::File& nordFolder)
{
    return nordFolder.getChildFile(".backups-em-gravacao");
}

int removeLeftovers(const juce::File& nordFolder, juce::Time notModifiedSince)
{
    if (!nordFolder.isDirectory())
        return 0;
    return removeNotedBackups(nordFolder, notModifiedSince) + removeBelow(nordFolder, kFolderDepth, notModifiedSince);
}

bool claimFolder(const juce::File& nordFolder)
{
    if (!nordFolder.isDirectory())
        return false;
    return tavrel::claims::claimForLife(tavrel::paths::plainChild(nordFolder, ".memoria-em-uso.lock"));
}

int removeAtStart(const juce::File& nordFolder)
{
    static std::mutex lock;
    static std::set<juce::String> done;
    {
        std::lock_guard<std::mutex> hold(lock);
        // The path is entered before the work and the lock is released at once, so a second caller
        // returns 0 without waiting, even while the first is still deleting.
        if (!done.insert(nordFolder.getFullPathName()).second)
            return 0;
    }
    const bool alone = claimFolder(nordFolder);
    // The null time spares nothing; otherwise the limit lies 60 seconds back, so a file written 20
    // seconds ago stays and one from 90 seconds ago goes.
    const auto rested =
        alone ? juce::Time() : juce::Time::getCurrentTime() - juce::RelativeTime::seconds(kRestingSeconds);
    const int removed = removeLeftovers(nordFolder, rested);
    if (removed > 0)
        juce::Logger::writeToLog("NORD: " + juce::String(removed)
                                 + " arquivo(s) temporario(s) de gravacoes interrompidas removido(s)");
    return removed;
}

BackupWriteNote::BackupWriteNote(const juce::File& nordFolder, const juce::File& target)
{
    // Claimed before the note exists, so another process starting now finds a live writer and
    // keeps to the resting time.
    claimFolder(nordFolder);
    const auto folder = backupNotesFolder(nordFolder);
    if (!folder.createDirectory().wasOk())
        return;
    note = tavrel::paths::plainChild(folder, juce::Uuid().toString() + ".txt");
    juce::FileOutputStream out(note);
    // With an empty File the backup goes on unnoted and the destructor has nothing to delete.
    if (!out.openedOk() || !out.writeText(target.getFullPathName(), false, false, nullptr))
        note = juce::File();
}

// Runs whether the backup succeeded or failed; a killed process skips it, and its note stays for
// removeNotedBackups.
BackupWriteNote::~BackupWriteNote()
{
    if (note != juce::File())
        note.deleteFile();
}
} // namespace NordWriteLeftovers
