/*
 * Guards a change to four map files with a journal on disk, so that a half-done change can be
 * undone from the bytes stored there. Indexes 0 and 1 are the main CC and note files, 2 and 3
 * their last-good copies, and files[i] belongs to entries[i]. Control runs from begin, which
 * leaves a pending journal and a held lock, to commit or rollback, which both finish in
 * closeCommitted. Rollback and the recovery of an earlier journal share restoreFromJournal, which
 * needs entries, transactionId and journalVersion to describe the same transaction.
 */
#include "midi/MidiMapPairTransaction.h"

#include "midi/detail/PairFileIo.h"

namespace
{
// Even indexes are CC files and odd ones note files, so a main file and its copy share a tag: 1
// and 3 both give NOTEMAP.
const char* rootTagFor(int index)
{
    return (index % 2) == 0 ? "MIDIMAP" : "NOTEMAP";
}

bool quartetInspectable(const std::array<juce::File, 4>& files)
{
    MidiMapQuartetSnapshot::Record r;
    for (const auto& f : files)
        if (!MidiMapQuartetSnapshot::recordOf(f, r))
            return false;
    return true;
}
} // namespace

juce::String newPairTransactionId()
{
    return juce::Uuid().toString().toLowerCase();
}

MidiMapPairTransaction::MidiMapPairTransaction(MidiMapPairLock* l, MidiMapQuartetSnapshot* snapshot,
                                               const juce::File& ccMapFile, const juce::File& noteMapFile)
    : lock(l), pairSnapshot(snapshot), files(MidiMapQuartetSnapshot::quartet(ccMapFile, noteMapFile)),
      journalFile(pairTransactionJournalFile(ccMapFile))
{}

MidiMapPairTransaction::~MidiMapPairTransaction()
{
    releaseLock();
}

bool MidiMapPairTransaction::enterAndClaim(const juce::String& id)
{
    if (lock == nullptr || !lock->enter(2000))
        return false;
    // The same thread inside another transaction: refuse the nested one.
    if (!lock->claimOwner(id))
    {
        // Balances the enter above. holdsLock is still false, so the destructor does not exit a
        // second time.
        lock->exit();
        return false;
    }
    holdsLock = true;
    // Kept apart from transactionId, because resolvePreviousJournal overwrites that member with
    // the earlier journal's id, while releaseLock must clear the owner under the id claimed here.
    lockToken = id;
    return true;
}

// A false result leaves active false, and failures after the claim give the lock up, so the caller
// has nothing to roll back.
bool MidiMapPairTransaction::begin(const juce::String&)
{
    const auto id = newPairTransactionId();
    if (!enterAndClaim(id))
        return false;
    if (!quartetInspectable(files))
    {
        quartetNotInspectable = true;
        releaseLock();
        return false;
    }
    // Must come before the new snapshot: files left half-written by a pending journal would
    // otherwise be recorded as the previous generation, and the new journal would replace the
    // entries needed to repair them.
    if (!resolvePreviousJournal())
    {
        releaseLock();
        return false;
    }
    // Recovery may have loaded the earlier journal's id and version into these members, so both
    // are set anew here; snapshotFile refills the entries.
    transactionId = id;
    journalVersion = 3;
    // Compared after recovery, so files that recovery has just put back are checked against the
    // snapshot as well.
    if (pairSnapshot != nullptr && !pairSnapshot->matchesDisk(files))
    {
        changedSinceSnapshot = true;
        releaseLock();
        return false;
    }
    for (int i = 0; i < 4; ++i)
        if (!snapshotFile(i))
        {
            releaseLock();
            return false;
        }
    if (snapshotHasFutureSchema())
    {
        futureSchema = true;
        releaseLock();
        return false;
    }
    // The checkpoint counts as active once the journal has been read back and its four entries
    // equal those in memory.
    active = writePairJournal("pending") && journalMatches("pending");
    if (!active)
        releaseLock();
    return active;
}

// An absent file is a valid entry and is recorded as such. Something at the path that is not a
// regular file, or a file that cannot be read stably within the size limit, fails the snapshot.
bool MidiMapPairTransaction::snapshotFile(int index)
{
    auto& entry = entries[(size_t) index];
    entry = PairFileEntry::absent();
    const auto& file = files[(size_t) index];
    if (pairio::isRegularFile(file))
    {
        juce::MemoryBlock bytes;
        if (!pairio::readFileStable(file, bytes, pairjournal::maxEntryBytes))
            return false;
        entry = PairFileEntry::of(bytes);
        return true;
    }
    return pairio::nothingAt(file);
}

bool MidiMapPairTransaction::snapshotHasFutureSchema() const
{
    for (int i = 0; i < 4; ++i)
    {
        const auto& e = entries[(size_t) i];
        if (!e.existed)
            continue;
        auto root = pairio::parseXmlBytesStrict(e.contents, pairio::mapLimits);
        // A missing schema attribute reads as 1, so such a file passes, while schema="2" stops the
        // transaction. A file that does not parse is passed over, as its bytes are already in the
        // entry.
        if (root != nullptr && root->hasTagName(rootTagFor(i)) && root->getIntAttribute("schema", 1) > 1)
            return true;
    }
    return false;
}

bool MidiMapPairTransaction::fileMatchesEntry(int fileIndex, int entryIndex) const
{
    const auto& file = files[(size_t) fileIndex];
    const auto& entry = entries[(size_t) entryIndex];
    if (!entry.existed)
        return pairio::nothingAt(file);
    // The size is compared first, so a file of another length is ruled out without being read.
    if (!pairio::isRegularFile(file) || file.getSize() != entry.byteSize)
        return false;
    juce::MemoryBlock bytes;
    return pairio::readFileExactly(file, bytes, pairjournal::maxEntryBytes)
           && (std::int64_t) bytes.getSize() == entry.byteSize && pairio::sha256Hex(bytes) == entry.sha256
           && bytes == entry.contents;
}

bool MidiMapPairTransaction::allFilesMatchEntries() const
{
    for (int i = 0; i < 4; ++i)
        if (!fileMatchesEntry(i, i))
            return false;
    return true;
}

// Meant for a file that differs from its entry. A missing, unparsable or newer-schema file counts
// as foreign too, since it cannot be shown to come from this transaction.
bool MidiMapPairTransaction::fileIsForeign(int index) const
{
    const auto& file = files[(size_t) index];
    if (!pairio::isRegularFile(file))
        return true;
    auto root = pairio::parseXmlFileStrict(file, pairio::mapLimits);
    if (root == nullptr || !root->hasTagName(rootTagFor(index)) || root->getIntAttribute("schema", 1) > 1)
        return true;
    // Under a version 1 journal a well-formed map is accepted without comparing ids.
    if (journalVersion == 1)
        return false;
    const auto id = root->getStringAttribute("transactionId");
    return id.isEmpty() || id != transactionId;
}

bool MidiMapPairTransaction::pairChangedByOther() const
{
    for (int i = 0; i < 4; ++i)
    {
        // A last-good copy may hold the previous main file.
        if (fileMatchesEntry(i, i) || (i >= 2 && fileMatchesEntry(i, i - 2)))
            continue;
        if (fileIsForeign(i))
            return true;
    }
    return false;
}

bool MidiMapPairTransaction::writePairJournal(const juce::String& state)
{
    PairJournal j;
    j.version = 3;
    j.state = state;
    j.transactionId = transactionId;
    j.entries = entries;
    return pairio::writeTextDurably(journalFile, buildPairJournalText(j));
}

bool MidiMapPairTransaction::journalMatches(const juce::String& state) const
{
    if (!pairio::isRegularFile(journalFile) || journalFile.getSize() > pairjournal::maxJournalBytes)
        return false;
    PairJournal j;
    if (!readPairJournalFile(journalFile, j) || j.state != state || j.version != 3 || j.transactionId != transactionId)
        return false;
    for (size_t i = 0; i < 4; ++i)
        if (!j.entries[i].equals(entries[i]))
            return false;
    return true;
}

void MidiMapPairTransaction::invalidateSnapshot()
{
    if (pairSnapshot != nullptr)
        pairSnapshot->valid = false;
}

bool MidiMapPairTransaction::closeCommitted()
{
    if (!writePairJournal("committed") || !journalMatches("committed"))
        return false;
    if (pairSnapshot != nullptr && !pairSnapshot->capture(files))
        return false;
    // Journal and files are checked again after the capture, because a change made in between
    // would leave the snapshot describing somebody else's files; it is then invalidated below.
    if (journalMatches("committed") && !pairChangedByOther())
    {
        active = false;
        releaseLock();
        return true;
    }
    invalidateSnapshot();
    return false;
}

bool MidiMapPairTransaction::commit()
{
    // A refusal here keeps the lock and the active state, so the caller can still call rollback,
    // which abandons the transaction if a foreign file is the cause.
    if (!active || !holdsLock || pairChangedByOther())
        return false;
    return closeCommitted();
}

bool MidiMapPairTransaction::abandon()
{
    abandoned = true;
    const bool written = writeAbandonedPairMarker(journalFile, transactionId);
    invalidateSnapshot();
    if (written)
        active = false;
    releaseLock();
    return written;
}

bool MidiMapPairTransaction::rollback()
{
    if (!active || !holdsLock)
        return false;
    // The journal must say pending while files are being restored. If it still said committed and
    // the program stopped half-way, resolvePreviousJournal would accept the mixed files as
    // finished.
    if (!journalMatches("pending"))
    {
        // Already committed by this transaction: back to pending before restoring.
        if (!journalMatches("committed") || !writePairJournal("pending") || !journalMatches("pending"))
        {
            releaseLock();
            return false;
        }
    }
    if (pairChangedByOther())
    {
        abandon();
        return false;
    }
    if (!restoreFromJournal())
    {
        releaseLock();
        return false;
    }
    if (transactionId.isEmpty())
        transactionId = newPairTransactionId();
    // Unlike a failed commit, a failed rollback gives the lock up: nothing
    // more can be done from here, the next start resolves the journal.
    if (closeCommitted())
        return true;
    releaseLock();
    return false;
}

bool MidiMapPairTransaction::restoreFromJournal()
{
    if (pairChangedByOther())
        return false;
    // Last-good copies first: a crash part-way leaves the main files newest.
    for (int i = 3; i >= 0; --i)
    {
        // A file that already matches is skipped, which lets a restore that was interrupted run
        // again from the start.
        if (fileMatchesEntry(i, i))
            continue;
        if (fileIsForeign(i))
            return false;
        const auto& file = files[(size_t) i];
        const auto& entry = entries[(size_t) i];
        if (!entry.existed)
        {
            if (pairio::nothingAt(file))
                continue;
            if (!pairio::isRegularFile(file))
                return false;
            // Renamed away first, so the path is empty in one step whatever
            // happens to the delete.
            const auto folder = file.getParentDirectory();
            const auto doomed =
                folder.getNonexistentChildFile(".tavreldaw-delete-" + newPairTransactionId(), "", false);
            if (std::rename(file.getFullPathName().toRawUTF8(), doomed.getFullPathName().toRawUTF8()) != 0
                || !pairio::flushFolder(folder) || !pairio::nothingAt(file))
                return false;
            // The result is not tested: the map path is already empty, so a failed delete leaves
            // just the renamed file behind.
            doomed.deleteFile();
            if (!pairio::nothingAt(file))
                return false;
        }
        else if (!pairio::writeFileDurably(file, entry.contents) || !fileMatchesEntry(i, i))
            return false;
    }
    return allFilesMatchEntries();
}

bool MidiMapPairTransaction::resolvePreviousJournal()
{
    if (!pairio::isRegularFile(journalFile))
        return pairio::nothingAt(journalFile);
    const auto size = journalFile.getSize();
    if (size < 0 || size > pairjournal::maxJournalBytes)
        return false;
    PairJournal j;
    if (!readPairJournalFile(journalFile, j))
        return false;
    // Loaded into the members because restoreFromJournal and fileIsForeign judge the files by
    // them, here on behalf of the earlier transaction.
    entries = j.entries;
    transactionId = j.transactionId;
    journalVersion = j.version;
    if (j.state == "committed")
        return true;
    // An abandoned transaction is not restored: its files stay as they are, and begin goes on from
    // them.
    if (abandonedMarkerMatches(journalFile, j.transactionId))
        return true;
    if (!restoreFromJournal())
        return false;
    if (transactionId.isEmpty())
        transactionId = newPairTransactionId();
    return writePairJournal("committed") && journalMatches("committed");
}

void MidiMapPairTransaction::releaseLock()
{
    if (!holdsLock || lock == nullptr)
        return;
    holdsLock = false;
    // The owner is cleared before the exit, while the lock still keeps others from claiming it.
    lock->clearOwnerIf(lockToken);
    lock->exit();
    lockToken.clear();
}
