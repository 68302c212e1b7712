/*
 * Exercises the lock and the journal behind a map pair save, inside one process and on temporary
 * folders. PairFolder supplies the files, the lock and a snapshot, and each test drives begin,
 * commit or rollback on transactions that share them. Files are written by hand between those
 * calls to play the saver, a crash or another program. The checks then read the quartet and the
 * journal back from disk, where a pending journal means an unfinished transaction and a committed
 * one a closed transaction.
 */
#include "PairTestSupport.h"

#include "midi/MidiMapPairTransaction.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

using namespace pairtest;

namespace
{
// Member order matters: the paths come from dir and the lock from the paths. Transactions receive
// raw pointers to lock and snapshot, so a PairFolder must outlive every transaction it hands out.
struct PairFolder
{
    tavreltest::TempDir dir;
    juce::File cc = ccFile(dir.file()), note = noteFile(dir.file());
    std::unique_ptr<MidiMapPairLock> lock = makeMidiMapPairLock(cc, note);
    MidiMapQuartetSnapshot snapshot;

    // The folder is still empty here, so this snapshot records four absent files. A test that
    // writes files first has to capture again if it wants the snapshot to match them.
    PairFolder() { snapshot.capture(MidiMapQuartetSnapshot::quartet(cc, note)); }
    juce::File journal() const { return pairTransactionJournalFile(cc); }
    std::unique_ptr<MidiMapPairTransaction> transaction(bool withSnapshot = true)
    {
        // With a null snapshot, begin has no earlier state to compare the disk with, so it also
        // succeeds over files written after the folder was made.
        return std::make_unique<MidiMapPairTransaction>(lock.get(), withSnapshot ? &snapshot : nullptr, cc, note);
    }
    // Writes one generation of all four files as a pair save inside t would.
    void writeGeneration(const juce::String& marker, const juce::String& id)
    {
        write(cc, mapText(true, marker, id));
        write(note, mapText(false, marker, id));
        write(lastGood(cc), mapText(true, marker, id));
        write(lastGood(note), mapText(false, marker, id));
    }
};

// The 64-bit text hash written out: hash * 101 + code point, wrapping.
std::uint64_t describedHash(const juce::String& text)
{
    // Unsigned arithmetic makes the overflow wrap instead of being undefined. "ab" gives 97 * 101
    // + 98 = 9895; characters count by code point, not by UTF-8 byte.
    std::uint64_t h = 0;
    for (auto p = text.getCharPointer(); !p.isEmpty();)
        h = h * 101u + (std::uint64_t) p.getAndAdvance();
    return h;
}
} // namespace

TEST(MapPairLock, NameComesFromBothPaths)
{
    tavreltest::TempDir a, b;
    const auto name = MidiMapPairLock::lockNameFor(ccFile(a.file()), noteFile(a.file()));
    const auto text = ccFile(a.file()).getFullPathName() + "|" + noteFile(a.file()).getFullPathName();
    EXPECT_EQ(name, "TavrelDAW-MidiMapPair-" + juce::String::toHexString((juce::int64) describedHash(text)));
    EXPECT_NE(name, MidiMapPairLock::lockNameFor(ccFile(b.file()), noteFile(b.file())));
}

TEST(MapPairLock, AnotherThreadWaitsTwoSecondsThenGivesUp)
{
    PairFolder p;
    auto first = p.transaction();
    ASSERT_TRUE(first->begin("save-midi-map-pair"));
    bool began = true;
    double waited = 0;
    std::thread other([&] {
        // A second lock object of the same name, as a second component would have.
        auto lock2 = makeMidiMapPairLock(p.cc, p.note);
        MidiMapPairTransaction t(lock2.get(), nullptr, p.cc, p.note);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        began = t.begin("save-midi-map-pair");
        waited = juce::Time::getMillisecondCounterHiRes() - start;
    });
    // began and waited are plain variables, so they may be read only after the join, which orders
    // the thread's writes before the checks.
    other.join();
    EXPECT_FALSE(began);
    EXPECT_GE(waited, 1990.0);
    EXPECT_LT(waited, 4000.0);
    EXPECT_TRUE(first->commit());
}

TEST(MapPairLock, NestedBeginOnTheSameThreadIsRefusedAndKeepsTheFirstHold)
{
    PairFolder p;
    auto first = p.transaction();
    ASSERT_TRUE(first->begin("before-clear"));
    const auto owner = p.lock->getOwner();
    auto nested = p.transaction();
    // The refused transaction must not release a lock it never got: the owner string stays that of
    // first, and first can still commit afterwards.
    EXPECT_FALSE(nested->begin("save-midi-map-pair"));
    EXPECT_EQ(p.lock->getOwner(), owner);
    EXPECT_TRUE(first->holdsTheLock());
    EXPECT_TRUE(first->commit());
    EXPECT_TRUE(p.lock->getOwner().isEmpty());
}

TEST(MapPairTransaction, EmptyQuartetJournalsFourAbsentFilesAndRollbackRemovesNewOnes)
{
    PairFolder p;
    auto t = p.transaction();
    ASSERT_TRUE(t->begin("save-midi-map-pair"));
    EXPECT_EQ(p.lock->getOwner(), t->getTransactionId());
    EXPECT_TRUE(t->getTransactionId().containsOnly("0123456789abcdef"));
    EXPECT_EQ(t->getTransactionId().length(), 32);
    PairJournal j;
    ASSERT_TRUE(readPairJournalFile(p.journal(), j));
    EXPECT_EQ(j.state, "pending");
    // The journal describes the files as they were before the transaction, and none existed. That
    // is why rollback deletes the four new files instead of rewriting them.
    for (const auto& e : j.entries)
        EXPECT_TRUE(e.equals(PairFileEntry::absent()));

    p.writeGeneration("novo", t->getTransactionId());
    ASSERT_TRUE(t->rollback());
    for (const auto& f : MidiMapQuartetSnapshot::quartet(p.cc, p.note))
        EXPECT_FALSE(f.exists()) << f.getFileName();
    ASSERT_TRUE(readPairJournalFile(p.journal(), j));
    // A completed rollback closes the journal as well. If it stayed pending, the next begin would
    // take it for a crash and restore again.
    EXPECT_EQ(j.state, "committed");
    EXPECT_EQ(p.dir.file().findChildFiles(juce::File::findFiles, false, ".tavreldaw-delete-*").size(), 0);
}

TEST(MapPairTransaction, PendingJournalFromACrashIsPutBackByTheNextBegin)
{
    PairFolder p;
    p.writeGeneration("antigo", "11111111111111111111111111111111");
    // The constructor's snapshot still says that all four files are absent, so it is taken again
    // over the old generation.
    ASSERT_TRUE(p.snapshot.capture(MidiMapQuartetSnapshot::quartet(p.cc, p.note)));
    const auto before = quartetTexts(p.dir.file());
    juce::String crashedId;
    {
        auto t = p.transaction();
        ASSERT_TRUE(t->begin("save-midi-map-pair"));
        crashedId = t->getTransactionId();
        // Half of the new pair on disk, then the "crash": the object goes away
        // without commit (its destructor only releases the lock).
        write(p.cc, mapText(true, "novo", crashedId));
        write(lastGood(p.cc), mapText(true, "novo", crashedId));
    }
    auto next = p.transaction(false);
    ASSERT_TRUE(next->begin("save-midi-map-pair"));
    // Only the cc file and its copy were overwritten, so the disk held half of each generation.
    // begin itself restores the old texts from the pending journal, before any commit.
    EXPECT_EQ(quartetTexts(p.dir.file()), before);
    EXPECT_NE(next->getTransactionId(), crashedId);
    EXPECT_TRUE(next->commit());
}

TEST(MapPairTransaction, AbandonedPendingJournalIsNotRestored)
{
    PairFolder p;
    p.writeGeneration("antigo", "11111111111111111111111111111111");
    juce::String id;
    {
        auto t = p.transaction(false);
        ASSERT_TRUE(t->begin("before-import"));
        id = t->getTransactionId();
        write(p.cc, mapText(true, "novo", id));
        // The marker names the same id as the pending journal. That match makes the next begin
        // leave the files alone, so "novo" survives where the previous test gets "antigo" back.
        ASSERT_TRUE(writeAbandonedPairMarker(p.journal(), id));
    }
    auto next = p.transaction(false);
    ASSERT_TRUE(next->begin("save-midi-map-pair"));
    EXPECT_EQ(read(p.cc), mapText(true, "novo", id));
    next->commit();
}

TEST(MapPairTransaction, ForeignFileStopsCommitAndRollbackLeavesItAndMarksTheJournal)
{
    PairFolder p;
    auto t = p.transaction();
    ASSERT_TRUE(t->begin("save-midi-map-pair"));
    // Another program writes a map without this transaction's id.
    write(p.note, mapText(false, "de fora"));
    EXPECT_TRUE(t->pairChangedByOther());
    EXPECT_FALSE(t->commit());
    // Putting the old state back would mean deleting the foreign note file, since the journal has
    // it as absent. rollback gives up instead: it leaves the file, drops the lock, invalidates the
    // snapshot and writes the abandoned marker.
    EXPECT_FALSE(t->rollback());
    EXPECT_TRUE(t->wasAbandoned());
    EXPECT_FALSE(t->holdsTheLock());
    EXPECT_FALSE(p.snapshot.valid);
    EXPECT_EQ(read(p.note), mapText(false, "de fora"));
    EXPECT_TRUE(abandonedMarkerMatches(p.journal(), t->getTransactionId()));
    // Every later begin with the snapshot fails until a fresh start.
    auto later = p.transaction();
    EXPECT_FALSE(later->begin("save-midi-map-pair"));
    EXPECT_TRUE(later->wasChangedSinceSnapshot());
}

TEST(MapPairTransaction, LastGoodHoldingThePreviousMainIsNotForeign)
{
    PairFolder p;
    p.writeGeneration("antigo", "11111111111111111111111111111111");
    // The copy starts out older than its main file. After the refresh below it is neither the text
    // seen at begin nor one with the new id, yet it equals the main file's earlier text and is
    // accepted.
    write(lastGood(p.cc), mapText(true, "mais antigo", "00000000000000000000000000000000"));
    ASSERT_TRUE(p.snapshot.capture(MidiMapQuartetSnapshot::quartet(p.cc, p.note)));
    auto t = p.transaction();
    ASSERT_TRUE(t->begin("save-midi-map-pair"));
    // The saver refreshed the copy from the main file before writing the new one.
    write(lastGood(p.cc), read(p.cc));
    EXPECT_FALSE(t->pairChangedByOther());
    write(p.cc, mapText(true, "novo", t->getTransactionId()));
    EXPECT_FALSE(t->pairChangedByOther());
    EXPECT_TRUE(t->commit());
    // commit brings the shared snapshot up to the new files, so the transaction's own writes do
    // not look like a foreign change to the next begin.
    EXPECT_TRUE(p.snapshot.matchesDisk(MidiMapQuartetSnapshot::quartet(p.cc, p.note)));
}

TEST(MapPairTransaction, BeginRefusesWhatItCannotVouchFor)
{
    {
        PairFolder p;
        // A directory at the journal's path cannot be read or replaced as a file, so begin has to
        // fail and let go of the lock.
        p.journal().createDirectory();
        auto t = p.transaction();
        EXPECT_FALSE(t->begin("save-midi-map-pair"));
        EXPECT_FALSE(t->holdsTheLock());
    }
    {
        PairFolder p;
        lastGood(p.note).createDirectory();
        auto t = p.transaction(false);
        EXPECT_FALSE(t->begin("save-midi-map-pair"));
        EXPECT_TRUE(t->foundQuartetNotInspectable());
    }
    {
        PairFolder p;
        juce::XmlElement newer("NOTEMAP");
        // One above the schema 1 that mapText writes.
        newer.setAttribute("schema", 2);
        write(p.note, newer.toString());
        auto t = p.transaction(false);
        EXPECT_FALSE(t->begin("save-midi-map-pair"));
        EXPECT_TRUE(t->foundFutureSchema());
        EXPECT_FALSE(t->holdsTheLock());
    }
    {
        // A pending journal whose files a newer version replaced: nothing is touched.
        PairFolder p;
        juce::String id;
        {
            // The transaction is destroyed without a commit, which leaves its journal pending.
            auto t = p.transaction(false);
            ASSERT_TRUE(t->begin("save-midi-map-pair"));
            id = t->getTransactionId();
        }
        juce::XmlElement newer("MIDIMAP");
        newer.setAttribute("schema", 2);
        // Carrying the journal's own id is not enough to let recovery overwrite the file; the
        // newer schema wins. The journal stays pending because nothing was recovered.
        newer.setAttribute("transactionId", id);
        write(p.cc, newer.toString());
        auto t = p.transaction(false);
        EXPECT_FALSE(t->begin("save-midi-map-pair"));
        EXPECT_EQ(read(p.cc), newer.toString());
        PairJournal j;
        ASSERT_TRUE(readPairJournalFile(p.journal(), j));
        EXPECT_EQ(j.state, "pending");
    }
}
