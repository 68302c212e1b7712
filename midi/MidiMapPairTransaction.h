#pragma once

#include "midi/MidiMapPairJournal.h"
#include "midi/MidiMapPairLock.h"
#include "midi/MidiMapQuartetSnapshot.h"

#include <juce_core/juce_core.h>

#include <array>

// A checkpoint around one change of the map pair. begin takes the pair lock,
// resolves a journal left by an earlier crash, snapshots the four quartet
// files into a pending journal on disk and reads it back; the caller then
// writes the maps (the savers see the transaction id as the lock's owner);
// commit marks the journal committed, rollback puts every file back exactly as
// it was. A file that is neither the previous generation nor written by this
// transaction is never overwritten or deleted: the transaction is abandoned
// instead (a marker beside the journal) and the caller blocks pair writes.
// Nothing here logs; the flags tell the callers what happened.
// Thread: message thread; a short-lived object on the caller's stack. The
// destructor releases a lock still held.
class MidiMapPairTransaction
{
public:
    // snapshot may be null (the start-up recovery has none yet).
    MidiMapPairTransaction(MidiMapPairLock* lock, MidiMapQuartetSnapshot* snapshot, const juce::File& ccMapFile,
                           const juce::File& noteMapFile);
    ~MidiMapPairTransaction();

    // The label names the checkpoint at the call site only.
    bool begin(const juce::String& label);
    bool commit();
    bool rollback();
    void releaseLock();
    bool resolvePreviousJournal();

    bool fileMatchesEntry(int fileIndex, int entryIndex) const;
    bool allFilesMatchEntries() const;
    bool pairChangedByOther() const;
    bool fileIsForeign(int index) const;
    bool journalMatches(const juce::String& state) const;
    bool restoreFromJournal();
    bool snapshotFile(int index);
    bool snapshotHasFutureSchema() const;
    bool writePairJournal(const juce::String& state);

    // Gives the checkpoint up after a file changed under the operation: marks
    // abandoned, writes the marker (the result), invalidates the snapshot,
    // clears active when the marker was written and releases the lock.
    bool abandon();

    const juce::String& getTransactionId() const noexcept { return transactionId; }
    const std::array<juce::File, 4>& getFiles() const noexcept { return files; }
    const PairFileEntries& getEntries() const noexcept { return entries; }
    const juce::File& getJournalFile() const noexcept { return journalFile; }

    bool isActive() const noexcept { return active; }
    bool holdsTheLock() const noexcept { return holdsLock; }
    bool wasChangedSinceSnapshot() const noexcept { return changedSinceSnapshot; }
    bool wasAbandoned() const noexcept { return abandoned; }
    bool foundFutureSchema() const noexcept { return futureSchema; }
    bool foundQuartetNotInspectable() const noexcept { return quartetNotInspectable; }

private:
    bool enterAndClaim(const juce::String& id);
    void invalidateSnapshot();
    // The committed journal written and read back, the snapshot recaptured and
    // nothing changed meanwhile: inactive and unlocked (steps shared by commit
    // and rollback).
    bool closeCommitted();

    MidiMapPairLock* lock;
    MidiMapQuartetSnapshot* pairSnapshot;
    std::array<juce::File, 4> files;
    PairFileEntries entries;
    juce::File journalFile;
    juce::String transactionId;
    juce::String lockToken;
    int journalVersion = 3;
    bool active = false;
    bool holdsLock = false;
    bool changedSinceSnapshot = false;
    bool abandoned = false;
    bool futureSchema = false;
    bool quartetNotInspectable = false;

    JUCE_DECLARE_NON_COPYABLE(MidiMapPairTransaction)
};

// A fresh transaction id: a random UUID as 32 lower-case hex digits.
juce::String newPairTransactionId();
