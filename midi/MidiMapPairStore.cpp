/*
 * Runs the start-up recovery, the pair save and the final flush of the two maps. runPairWrite
 * opens a transaction, applies the change in memory, has both savers write and commits; on failure
 * it rolls the files back and undoes the change. startUp must come first, because it sets the
 * flags that saveMidiMapPair and shutdownFlush test and takes the snapshot handed to each pair
 * write. pairRecoveryBlocked is raised here but not lowered, so after one serious failure
 * saveMidiMapPair keeps refusing.
 */
#include "midi/MidiMapPairStore.h"

#include "midi/MidiMapPairTransaction.h"
#include "midi/persist/MapSchemaGuard.h"
#include "platform/StaleTemporaryFiles.h"

MidiMapPairStore::MidiMapPairStore(const juce::File& cc, const juce::File& note, Maps& m, MidiMapFileFlags& f, Log l)
    : ccMapFile(cc), noteMapFile(note), maps(m), flags(f), log(std::move(l)), lock(makeMidiMapPairLock(cc, note))
{
    // Calling an empty std::function throws, so a missing log is replaced once here and the other
    // methods can call it untested.
    if (!log)
        log = [](const juce::String& line) { juce::Logger::writeToLog(line); };
}

MidiMapPairStore::~MidiMapPairStore() = default;

bool MidiMapPairStore::recoverMidiMapPair()
{
    // No snapshot is passed: at start-up, recovery runs before one has been captured.
    MidiMapPairTransaction t(lock.get(), nullptr, ccMapFile, noteMapFile);
    // Within startUp this thread already holds the lock, and the re-entrant lock lets it in again.
    const MidiMapPairLock::Hold hold(lock.get(), 5000);
    if (!hold.isHeld())
        return false;
    MidiMapQuartetSnapshot::Record r;
    // All four files must be recordable before the journal is resolved. r is scratch and its
    // contents are not used.
    for (const auto& f : t.getFiles())
        if (!MidiMapQuartetSnapshot::recordOf(f, r))
            return false;
    return t.resolvePreviousJournal();
}

bool MidiMapPairStore::snapshotMidiMapQuartet()
{
    return snapshot.capture(MidiMapQuartetSnapshot::quartet(ccMapFile, noteMapFile));
}

void MidiMapPairStore::startUp()
{
    {
        const MidiMapPairLock::Hold hold(lock.get(), 5000);
        if (!hold.isHeld())
        {
            flags.pairRecoveryBlocked = true;
            log("MIDI MAP: nao foi possivel obter snapshot exclusivo de inicializacao");
        }
        else
        {
            removeStaleTemporaryFiles();
            if (maps.inspectMidiMapQuartet("startup antes do journal"))
                flags.pairRecoveryBlocked = !recoverMidiMapPair();
            // The result can be dropped, because a failed inspection suspends the pair through the
            // flags tested next.
            if (!flags.pairRecoveryBlocked)
                maps.inspectMidiMapQuartet("startup depois do journal");
            // Tested after the recovery, which may have put other bytes into the files.
            if (!flags.pairRecoveryBlocked && hasFutureMidiMapSchema(ccMapFile, noteMapFile))
            {
                flags.ccMapProtected = true;
                flags.noteMapProtected = true;
                flags.pairRecoveryBlocked = true;
                log("MIDI MAP: schema futuro detectado no par; ambos restores bloqueados");
            }
            // The flag is tested anew before each step, so a block raised during one restore skips
            // what follows.
            if (!flags.pairRecoveryBlocked)
                maps.restoreCcMap();
            if (!flags.pairRecoveryBlocked)
            {
                // Set before the call, so it already holds while the note restore runs. If that
                // restore blocks the pair, mapRestoresDone stays false and saves are still
                // refused.
                flags.noteRestoreStarted = true;
                maps.restoreNoteMap();
            }
            if (!flags.pairRecoveryBlocked)
            {
                flags.mapRestoresDone = true;
                if (snapshotMidiMapQuartet())
                    flags.startupMapSnapshotTaken = true;
                else
                    flags.pairRecoveryBlocked = true;
            }
        }
    }
    if (flags.pairRecoveryBlocked)
    {
        flags.pairQuartetUnreadable.store(true);
        log("MIDI MAP: snapshot/journal do par invalido; gravacao suspensa para proteger os mapas");
    }
}

int MidiMapPairStore::removeStaleTemporaryFiles()
{
    // The names of the map files start the names of everything written beside
    // them: the last-good copies, the journal and its markers, the copies kept
    // aside. A rollback moves a file to a delete name before deleting it.
    const auto cc = ccMapFile.getFileName(), note = noteMapFile.getFileName();
    // The prefix has 18 characters and at least 32 more must follow, so a shorter name that merely
    // starts alike is left alone.
    const auto isDeleteName = [](const juce::String& name) {
        return name.startsWith(".tavreldaw-delete-") && name.substring(18).containsOnly("0123456789abcdef_")
               && name.length() >= 18 + 32;
    };
    int removed = 0;
    for (const auto& f :
         ccMapFile.getParentDirectory().findChildFiles(juce::File::findFiles, false, ".tavreldaw-delete-*"))
        if (isDeleteName(f.getFileName()) && !f.isSymbolicLink() && f.deleteFile())
            ++removed;
    removed += tavrel::tempfiles::removeStale(ccMapFile.getParentDirectory(), [&](const juce::String& target) {
        return target.startsWithIgnoreCase(cc) || target.startsWithIgnoreCase(note);
    });
    // When both maps share a folder, the pass above has already covered both names.
    if (noteMapFile.getParentDirectory() != ccMapFile.getParentDirectory())
        removed += tavrel::tempfiles::removeStale(noteMapFile.getParentDirectory(), [&](const juce::String& target) {
            return target.startsWithIgnoreCase(note);
        });
    if (removed > 0)
        log("MIDI MAP: " + juce::String(removed) + " arquivo(s) temporario(s) de gravacoes interrompidas removido(s)");
    return removed;
}

MidiMapPairStore::Outcome MidiMapPairStore::runPairWrite(const PairWrite& w)
{
    Outcome o;
    MidiMapPairTransaction t(lock.get(), &snapshot, ccMapFile, noteMapFile);
    // No return lies between this and endMapMutation, so the bracket is closed on each return
    // path.
    if (w.mutationBracket)
        maps.beginMapMutation();
    o.began = t.begin(w.label);
    if (o.began)
    {
        // The files are compared once more before anything in memory changes; on a mismatch the
        // change is not run.
        if (t.allFilesMatchEntries())
        {
            // Without a change, declined stays false and the maps are written as they stand, as
            // the pair save and the final flush do.
            if (w.change)
            {
                o.declined = !w.change();
                o.changedMemory = !o.declined;
            }
            if (o.declined)
                o.restored = t.commit(); // closed without writing anything
            else
            {
                // Read after the change and before the savers run. If a counter moves from 7 to 8
                // during the save, 7 is acknowledged and the newer change still counts as unsaved.
                const auto ccGen = maps.ccGeneration();
                const auto noteGen = maps.noteGeneration();
                const bool conflicts = w.allowConflict && w.allowConflict();
                // If the CC save fails, the note save and the commit are skipped and the rollback
                // follows.
                const bool saved =
                    maps.saveCcMap(w.allowEmpty, conflicts) && maps.saveNoteMap(w.allowEmpty, conflicts);
                o.committed = saved && t.commit();
                if (o.committed)
                    maps.acknowledgeMapGeneration(ccGen, true, noteGen, true);
                else
                {
                    o.restored = t.rollback();
                    // Undone only if the change reported that it altered the maps; otherwise there
                    // is nothing to put back.
                    if (o.changedMemory && w.putBack)
                        w.putBack();
                }
            }
        }
        else
        {
            // The pair changed between the snapshot and the write.
            o.stale = true;
            // Compared a second time: if the files match again the transaction closes with nothing
            // written, otherwise it is abandoned.
            o.restored = t.allFilesMatchEntries() ? t.commit() : t.abandon();
            if (w.blockOnStaleFiles)
                flags.pairRecoveryBlocked = true;
        }
    }
    if (w.mutationBracket)
        maps.endMapMutation();

    // A failed begin blocks further writes only as the caller's options ask. A transaction that
    // did begin blocks them, whatever the options, when it was abandoned or ended neither
    // committed nor restored.
    if (!o.began)
    {
        if (t.foundQuartetNotInspectable())
            maps.reportMidiMapQuartetUnreadable(w.checkpointText);
        if (w.blockOnFailedBegin)
            flags.pairRecoveryBlocked = true;
        if (w.blockOnSnapshotChange && t.wasChangedSinceSnapshot())
            flags.pairRecoveryBlocked = true;
        if (w.blockOnSnapshotChange && t.foundFutureSchema())
        {
            flags.ccMapProtected = true;
            flags.noteMapProtected = true;
            flags.pairRecoveryBlocked = true;
        }
    }
    else if (t.wasAbandoned() || (!o.committed && !o.restored))
        flags.pairRecoveryBlocked = true;
    return o;
}

bool MidiMapPairStore::saveMidiMapPair()
{
    if (lock == nullptr || !flags.noteRestoreStarted || !flags.mapRestoresDone || flags.pairRecoveryBlocked)
        return false;
    if (!maps.inspectMidiMapQuartet("inicio do save do par"))
        return false;
    PairWrite w;
    w.label = "save-midi-map-pair";
    w.checkpointText = "checkpoint do save do par";
    w.blockOnSnapshotChange = true;
    const auto o = runPairWrite(w);
    if (!o.committed)
        log(o.restored ? "MIDI MAP: save do par falhou; geracao anterior restaurada"
                       : "MIDI MAP: save do par nao fechou com seguranca");
    // A committed save lowers the flag again. The early returns above leave before this line, so a
    // refused save does not reach it.
    flags.pairQuartetUnreadable.store(!o.committed);
    return o.committed;
}

bool MidiMapPairStore::shutdownFlush()
{
    bool committed = false;
    // Without the start-up snapshot nothing is written, and the flush is reported as not
    // completed.
    if (flags.startupMapSnapshotTaken && lock != nullptr)
    {
        PairWrite w;
        w.label = "shutdown-flush";
        w.checkpointText = "checkpoint do flush de encerramento";
        w.mutationBracket = false;
        w.blockOnFailedBegin = true;
        committed = runPairWrite(w).committed;
    }
    if (!committed)
        log("MIDI MAP: flush final do par CC/notas nao foi concluido");
    return committed;
}
