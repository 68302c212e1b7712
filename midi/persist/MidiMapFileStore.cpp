/*
 * Moves the note map and the CC map between memory and disk, with one save path and one restore
 * path driven by a Kind row. A save passes its refusal checks under the pair lock and an open
 * transaction, serialises under mapDataLock, then replaces the file and its last-good copy and
 * reads both back. A restore takes the same pair lock and tries the main file, the copy and the
 * old settings key in turn. The flags carry the outcome of the restores to the saves, and
 * acknowledgeMapGeneration records which generation reached the disk.
 */
#include "midi/persist/MidiMapFileStore.h"
#include "platform/OutsidePath.h"
#include "platform/Utf8Text.h"

#include "midi/MidiConflictTests.h"
#include "midi/persist/CcMapFile.h"
#include "midi/persist/DurableFileIo.h"
#include "midi/persist/MapFileQuarantine.h"
#include "midi/persist/MapFileValidation.h"
#include "midi/persist/MapLastGood.h"
#include "midi/persist/MapSchemaGuard.h"
#include "midi/persist/NoteMapFile.h"
#include "midi/persist/StrictXml.h"

// One row per map file: its tags and every text its save and restore log.
// Both directions read the same row, so the two maps cannot drift apart.
struct MidiMapFileStore::Kind
{
    bool notes;
    const char* rootTag;
    const char* entryTag;
    const char* altEntryTag;
    const char* legacyKey;
    // save
    const char* blocked;
    const char* locked;
    // This label, inspectBeforeWriteLabel and restoreLabel become juce::String directly, not
    // through utf8(), so their text has to stay plain ASCII; the logged messages may hold accents.
    const char* inspectLabel;
    const char* journalRefused;
    const char* conflict;
    const char* futureOnDisk;
    const char* emptyRefused;
    const char* overLimits;
    const char* inspectBeforeWriteLabel;
    const char* futureDuringSave;
    const char* lastGoodInvalidLabel;
    const char* mainInvalidLabel;
    const char* copyNotRefreshed;
    // restore
    const char* restoreLabel;
    const char* exactMainLabel;
    const char* exactCopyLabel;
    const char* futureMain;
    const char* futureCopy;
    const char* quarantineLabel;
    const char* repaired;
    const char* legacyInvalid;
    const char* migrationScheduled;
};

namespace
{
// Filled by position, and all members but the first are const char*: two swapped texts, or a
// member added to the middle of Kind, still compile and show up only as wrong tags or log lines.
const MidiMapFileStore::Kind noteKind {
    true,
    mapxml::noteRoot,
    mapxml::noteEntry,
    "",
    "midiNoteMap",
    "MIDI MAP: notas nao gravadas porque a recuperacao do par esta bloqueada",
    "MIDI MAP: notas nao gravadas porque outra instancia esta escrevendo",
    "save de notas",
    "MIDI MAP: notas nao gravadas; outra instancia alterou o par ou deixou transacao pendente",
    "MIDI MAP: notas nao gravadas enquanto existe conflito corrigivel; use Limpar ou Importar",
    "MIDI MAP: gravacao ignorada, o arquivo em disco e de uma versao mais nova",
    "MIDI MAP: autosave vazio de notas bloqueado após falha de leitura",
    "MIDI MAP: notas nao gravadas; snapshot final excede os limites seguros",
    "save de notas antes da primeira escrita",
    "MIDI MAP: schema futuro de notas apareceu durante a gravacao; snapshot preservado",
    "MIDI MAP (last-good de notas invalido)",
    "MIDI MAP (notas principal inválido)",
    "MIDI MAP: notas salvas, mas last-good nao foi atualizado",
    "restore de notas",
    "leitura exata do mapa de notas",
    "leitura exata do last-good de notas",
    "MIDI MAP: notas de schema futuro protegidas",
    "MIDI MAP: last-good de notas pertence a schema futuro; arquivos protegidos",
    "MIDI MAP (notas)",
    "MIDI MAP: notas restauradas do last-good; principal reparado quando permitido",
    "MIDI MAP: chave antiga de notas invalida/desconhecida; mantida intacta",
    "MIDI MAP: migracao de notas agendada apos ambos restores",
};

const MidiMapFileStore::Kind ccKind {
    false,
    mapxml::ccRoot,
    mapxml::ccRouteEntry,
    mapxml::ccActionEntry,
    "midiMap",
    "MIDI MAP: CCs nao gravados porque a recuperacao do par esta bloqueada",
    "MIDI MAP: CCs nao gravados porque outra instancia esta escrevendo",
    "save de CCs",
    "MIDI MAP: CCs nao gravados; outra instancia alterou o par ou deixou transacao pendente",
    "MIDI MAP: CCs nao gravados enquanto existe conflito corrigivel; use Limpar ou Importar",
    "MIDI MAP: gravacao de CCs ignorada, o arquivo em disco e de uma versao mais nova",
    "MIDI MAP: autosave vazio de CCs bloqueado após falha de leitura",
    "MIDI MAP: CCs nao gravados; snapshot final excede os limites seguros",
    "save de CCs antes da primeira escrita",
    "MIDI MAP: schema futuro de CCs apareceu durante a gravacao; snapshot preservado",
    "MIDI MAP (last-good de CCs invalido)",
    "MIDI MAP (CC principal inválido)",
    "MIDI MAP: CCs salvos, mas last-good nao foi atualizado",
    "restore de CCs",
    "leitura exata do mapa de CCs",
    "leitura exata do last-good de CCs",
    "MIDI MAP: CCs de schema futuro protegidos",
    "MIDI MAP: last-good de CCs pertence a schema futuro; arquivos protegidos",
    "MIDI MAP (CCs)",
    "MIDI MAP: CCs restaurados do last-good; principal reparado quando permitido",
    "MIDI MAP: chave antiga de CCs invalida/desconhecida; mantida intacta",
    "MIDI MAP: migracao de CCs agendada apos ambos restores",
};

using tavrel::text::utf8;

// Holds the pair lock for one operation; every exit releases it.
class PairLockHold
{
public:
    PairLockHold(MidiMapFileHost& h, int timeoutMs) : host(h), held(h.enterPairLock(timeoutMs)) {}
    ~PairLockHold()
    {
        // A timed-out enter must not be paired with an exit, which could release a hold taken
        // further up on this thread.
        if (held)
            host.exitPairLock();
    }
    bool isHeld() const noexcept { return held; }

private:
    MidiMapFileHost& host;
    const bool held;
};

bool isRegularFile(const juce::File& f)
{
    return f.existsAsFile() && !f.isSymbolicLink();
}

std::unique_ptr<juce::XmlElement> parseMapBytes(const juce::MemoryBlock& bytes)
{
    return parseXmlBytesStrict(bytes, XmlReadLimits::mapFiles());
}

bool hasFutureSchema(const juce::XmlElement* root, const char* rootTag)
{
    return root != nullptr && root->hasTagName(rootTag) && root->getIntAttribute("schema", 1) > 1;
}
} // namespace

MidiMapFileStore::MidiMapFileStore(MidiMapState& s, MidiMapFileFlags& f, MidiMapFileHost& h, juce::File settingsFolder)
    : state(s), flags(f), host(h), folder(std::move(settingsFolder))
{}

juce::File MidiMapFileStore::noteMapFile() const
{
    return tavrel::paths::plainChild(folder, NoteMapFile::fileName);
}

juce::File MidiMapFileStore::ccMapFile() const
{
    return tavrel::paths::plainChild(folder, CcMapFile::fileName);
}

std::array<juce::File, 4> MidiMapFileStore::quartetFiles() const
{
    return { ccMapFile(), noteMapFile(), lastGoodFileFor(ccMapFile()), lastGoodFileFor(noteMapFile()) };
}

juce::File MidiMapFileStore::fileOf(const Kind& kind) const
{
    return kind.notes ? noteMapFile() : ccMapFile();
}

bool& MidiMapFileStore::protectedFlag(const Kind& kind)
{
    return kind.notes ? flags.noteMapProtected : flags.ccMapProtected;
}

bool& MidiMapFileStore::readFailedFlag(const Kind& kind)
{
    return kind.notes ? flags.noteMapReadFailed : flags.ccMapReadFailed;
}

void MidiMapFileStore::logText(const char* text)
{
    host.log(utf8(text));
}

// Empty when no present input matches. Both identifiers are normalised, so a stored source need
// not be spelled the way the input reports it now.
juce::String MidiMapFileStore::deviceNameForSource(const juce::String& source)
{
    const auto wanted = normaliseMidiSourceId(source);
    const juce::ScopedLock sl(state.mapDataLock);
    for (const auto& input : state.midiInputDevices)
        if (normaliseMidiSourceId(input.identifier) == wanted)
            return input.name;
    return {};
}

// One unreadable file suspends both maps, since they are saved as a pair. saveMap tests
// pairRecoveryBlocked before it goes near the files, and a later load does not clear it, unlike
// the protected flags.
void MidiMapFileStore::reportMidiMapQuartetUnreadable(const juce::String& label)
{
    flags.ccMapProtected = true;
    flags.noteMapProtected = true;
    flags.pairRecoveryBlocked = true;
    flags.pairQuartetUnreadable = true;
    host.log("MIDI MAP: quarteto nao inspecionavel em " + label + "; leitura, reparo e gravacao do par suspensos");
}

bool MidiMapFileStore::inspectMidiMapQuartet(const juce::String& label)
{
    for (const auto& f : quartetFiles())
    {
        juce::MemoryBlock bytes;
        if (classifyMapFile(f, bytes) == MapFileState::unreadable)
        {
            reportMidiMapQuartetUnreadable(label);
            return false;
        }
    }
    return true;
}

// The emptiness test and the serialisation share one hold of mapDataLock, so the map cannot gain
// or lose entries in between. refusedEmpty marks a deliberate null result; saveMap tests it before
// it uses the pointer.
std::unique_ptr<juce::XmlElement> MidiMapFileStore::buildXml(const Kind& kind, const juce::String& transactionId,
                                                             bool allowEmpty, bool& refusedEmpty)
{
    // The device names are looked up under the same lock, which is reentrant.
    const auto nameFor = [this](const juce::String& source) { return deviceNameForSource(source); };
    const juce::ScopedLock sl(state.mapDataLock);
    if (kind.notes)
    {
        refusedEmpty = flags.noteMapReadFailed && state.noteMap.empty() && !allowEmpty;
        return refusedEmpty ? nullptr : NoteMapFile::toXml(state.noteMap, transactionId, nameFor);
    }
    // Entries whose kind is none do not count as content: after a failed read, a CC map with no
    // parameter routes and only such entries is still refused as empty.
    bool anyAction = false;
    for (const auto& entry : state.ccActionMap)
        anyAction = anyAction || entry.second.action.kind() != MidiAction::none;
    refusedEmpty = flags.ccMapReadFailed && state.ccParameterMap.empty() && !anyAction && !allowEmpty;
    return refusedEmpty ? nullptr : CcMapFile::toXml(state.ccParameterMap, state.ccActionMap, transactionId, nameFor);
}

bool MidiMapFileStore::saveNoteMap(bool allowEmpty, bool allowConflict)
{
    return saveMap(noteKind, allowEmpty, allowConflict);
}

bool MidiMapFileStore::saveCcMap(bool allowEmpty, bool allowConflict)
{
    return saveMap(ccKind, allowEmpty, allowConflict);
}

// Runs in two passes when no transaction is open: the first call hands over to the host, whose
// transaction calls the savers again, and that inner call does the writing. False means the save
// is not confirmed, though the main file may already be replaced if only the copy or the read-back
// failed.
bool MidiMapFileStore::saveMap(const Kind& kind, bool allowEmpty, bool allowConflict)
{
    // Before both restores ran, the maps in memory may still be empty, and saving them would
    // overwrite good files.
    if (!flags.noteRestoreStarted || !flags.mapRestoresDone)
        return false;
    if (flags.pairRecoveryBlocked)
    {
        logText(kind.blocked);
        return false;
    }
    if (!host.hasPairLock())
        return false;
    PairLockHold hold(host, 2000);
    if (!hold.isHeld())
    {
        logText(kind.locked);
        return false;
    }
    if (!inspectMidiMapQuartet(kind.inspectLabel))
        return false;
    const auto transactionId = host.pairLockOwner();
    if (transactionId.isEmpty())
        return host.saveMidiMapPair(); // opens a transaction and comes back here
    if (!host.journalPermitsWrite(transactionId))
    {
        // A refusal means the journal does not show this transaction as pending, so later saves
        // are blocked as well.
        flags.pairRecoveryBlocked = true;
        logText(kind.journalRefused);
        return false;
    }
    bool conflict = false;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        conflict = findNoteRouteCollisions(state.ccParameterMap, state.noteMap)
                   || findCcRouteCollisions(state.ccParameterMap, state.ccActionMap);
    }
    if (conflict && !allowConflict)
    {
        logText(kind.conflict);
        return false;
    }
    const auto file = fileOf(kind);
    // Protection of either map stops both, and the disk is checked again because a newer version
    // may have written since the restore.
    if (flags.noteMapProtected || flags.ccMapProtected || hasFutureMidiMapSchema(ccMapFile(), noteMapFile()))
    {
        flags.noteMapProtected = flags.ccMapProtected = true;
        logText(kind.futureOnDisk);
        return false;
    }
    bool refusedEmpty = false;
    const auto root = buildXml(kind, transactionId, allowEmpty, refusedEmpty);
    if (refusedEmpty)
    {
        logText(kind.emptyRefused);
        return false;
    }
    const auto text = mapXmlToText(*root);
    // Tests the text against the limits the readers use; a larger file could be written and then
    // be refused at the next start.
    if (!isXmlTextWithinLimits(text, XmlReadLimits::mapFiles()))
    {
        logText(kind.overLimits);
        return false;
    }
    file.getParentDirectory().createDirectory();
    // Inspection and schema test run a second time right before the first write, since a program
    // that does not take the pair lock can change the files while the XML is built.
    if (!inspectMidiMapQuartet(kind.inspectBeforeWriteLabel))
        return false;
    if (hasFutureMidiMapSchema(ccMapFile(), noteMapFile()))
    {
        flags.noteMapProtected = flags.ccMapProtected = true;
        logText(kind.futureDuringSave);
        return false;
    }
    const auto copy = lastGoodFileFor(file);
    if (isRegularFile(copy))
    {
        const auto copyRoot = parseXmlFileStrict(copy, XmlReadLimits::mapFiles());
        if (copyRoot == nullptr || !validateMapRootStrict(*copyRoot, kind.rootTag, kind.entryTag, kind.altEntryTag))
            quarantineUnreadableFile(copy, utf8(kind.lastGoodInvalidLabel));
    }
    // The copy keeps the generation being replaced until the new one is in place.
    if (isRegularFile(file) && !refreshLastGoodCopy(file, copy, kind.rootTag, kind.entryTag, kind.altEntryTag))
        quarantineUnreadableFile(file, utf8(kind.mainInvalidLabel));

    const juce::MemoryBlock written(text.toRawUTF8(), text.getNumBytesAsUTF8());
    // With generation A on disk and B being saved, the copy holds A by now, provided the main file
    // was valid. If writing B fails or is cut short, a restore can still fall back to A.
    if (!writeFileDurably(file, written))
    {
        host.log("MIDI MAP: FALHA ao gravar " + file.getFullPathName());
        return false;
    }
    const bool refreshed = refreshLastGoodCopy(file, copy, kind.rootTag, kind.entryTag, kind.altEntryTag);
    juce::MemoryBlock mainBack, copyBack;
    // Success needs both files to read back equal to the written bytes. A stale copy counts as a
    // failed save even though the main file is already new.
    if (!refreshed || !readFileExactly(file, mainBack, kMapFileByteLimit)
        || !readFileExactly(copy, copyBack, kMapFileByteLimit) || mainBack != written || copyBack != written)
    {
        logText(kind.copyNotRefreshed);
        return false;
    }
    return true;
}

// stop starts as true, so each early return means "leave memory alone"; only the end clears it. A
// null result with stop false means that nothing usable was found in the files or under the old
// key.
std::unique_ptr<juce::XmlElement> MidiMapFileStore::readForRestore(const Kind& kind, bool& fromLegacy, bool& stop)
{
    fromLegacy = false;
    stop = true;
    const auto file = fileOf(kind);
    const auto copy = lastGoodFileFor(file);

    juce::MemoryBlock bytes;
    std::unique_ptr<juce::XmlElement> root;
    switch (classifyMapFile(file, bytes))
    {
        case MapFileState::unreadable: reportMidiMapQuartetUnreadable(utf8(kind.exactMainLabel)); return nullptr;
        case MapFileState::readable: root = parseMapBytes(bytes); break;
        case MapFileState::absent: break;
    }
    // Has to precede validation: validateMapRoot refuses schema 2 like any damage, and the repair
    // below could then write the older copy over the newer file.
    if (hasFutureSchema(root.get(), kind.rootTag))
    {
        protectedFlag(kind) = true;
        logText(kind.futureMain);
        return nullptr;
    }
    // The copy is checked even when the main file is good: a newer copy means a newer version has
    // used this folder, so the main file is not loaded either.
    juce::MemoryBlock copyBytes;
    const auto copyState = classifyMapFile(copy, copyBytes);
    if (copyState == MapFileState::unreadable)
    {
        reportMidiMapQuartetUnreadable(utf8(kind.exactCopyLabel));
        return nullptr;
    }
    if (copyState == MapFileState::readable)
        if (const auto copyRoot = parseMapBytes(copyBytes); hasFutureSchema(copyRoot.get(), kind.rootTag))
        {
            protectedFlag(kind) = true;
            logText(kind.futureCopy);
            return nullptr;
        }

    // The damaged main file is copied aside first, because the repair writes the last-good bytes
    // over it.
    if (root == nullptr || !validateMapRoot(*root, kind.rootTag, kind.entryTag, kind.altEntryTag))
    {
        quarantineUnreadableFile(file, utf8(kind.quarantineLabel));
        root = loadMapWithLastGoodRepair(file, copy, kind.rootTag, kind.entryTag, kind.altEntryTag);
        if (root != nullptr)
        {
            readFailedFlag(kind) = false;
            logText(kind.repaired);
        }
        else
        {
            quarantineUnreadableFile(copy, utf8(kind.lastGoodInvalidLabel));
            // Tells damage from a first run: with both files absent the flag becomes false and an
            // empty map may be saved, while a leftover file makes buildXml refuse one.
            readFailedFlag(kind) = isRegularFile(file) || isRegularFile(copy);
        }
    }
    if (root == nullptr || !root->hasTagName(kind.rootTag))
    {
        root = nullptr;
        quarantineUnreadableFile(file, utf8(kind.quarantineLabel));
        auto legacy = host.legacySettingsXml(kind.legacyKey);
        if (legacy != nullptr)
        {
            if (!validateMapRoot(*legacy, kind.rootTag, kind.entryTag, kind.altEntryTag))
            {
                // A newer schema under the old key protects the map from being written; other
                // damage only forbids an unintended empty save.
                if (hasFutureSchema(legacy.get(), kind.rootTag))
                    protectedFlag(kind) = true;
                else
                    readFailedFlag(kind) = true;
                logText(kind.legacyInvalid);
                return nullptr;
            }
            readFailedFlag(kind) = false;
            fromLegacy = true;
            root = std::move(legacy);
        }
    }
    stop = false;
    return root;
}

void MidiMapFileStore::restoreNoteMap()
{
    restoreMap(noteKind);
}

void MidiMapFileStore::restoreCcMap()
{
    restoreMap(ccKind);
}

void MidiMapFileStore::restoreMap(const Kind& kind)
{
    if (!host.hasPairLock())
        return;
    PairLockHold hold(host, 5000);
    if (!hold.isHeld())
    {
        // The files were not read, so memory does not reflect them; blocking the pair keeps
        // saveMap from replacing them.
        flags.pairRecoveryBlocked = true;
        return;
    }
    if (!inspectMidiMapQuartet(kind.restoreLabel))
        return;
    bool fromLegacy = false, stop = false;
    const auto root = readForRestore(kind, fromLegacy, stop);
    if (stop)
        return;
    if (kind.notes)
        loadNoteMap(root.get(), fromLegacy);
    else
        loadCcMap(root.get(), fromLegacy);
}

void MidiMapFileStore::loadNoteMap(const juce::XmlElement* root, bool fromLegacy)
{
    if (root == nullptr)
        return;
    flags.noteMapProtected = false;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        NoteMapFile::readEntries(*root, state.noteMap, [this](int id) { return host.isLearnableNordControl(id); });
        // Re-keying comes before the bump, so whoever reacts to the new generation finds the final
        // keys; both stay under the lock that the fill holds.
        host.rekeyMidiMap(true, false);
        // The real-time tables and stale queued events follow the generation.
        state.bumpNoteMap();
    }
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildMappedNoteMask();
    }
    host.publishNoteMapToPad();
    if (fromLegacy)
    {
        // Only marks the migration; a save at this point could be refused, since saveMap waits for
        // both restores.
        flags.noteLegacyMigrationPending = true;
        logText(noteKind.migrationScheduled);
    }
}

void MidiMapFileStore::loadCcMap(const juce::XmlElement* root, bool fromLegacy)
{
    // Unlike the note map, the masks, marks and summary follow even when no
    // tree was loaded.
    flags.ccMapProtected = false;
    CcMapFile::ReadCounts counts;
    if (root != nullptr)
    {
        const juce::ScopedLock sl(state.mapDataLock);
        counts = CcMapFile::readEntries(*root, state.ccParameterMap, state.ccActionMap, host.nowMs(),
                                        [this](int id) { return host.isLearnableNordControl(id); });
        host.rekeyMidiMap(false, true);
        state.bumpCcMap();
    }
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildCcActionMask();
    }
    host.refreshPadKeyMapMarks();
    host.log("MIDI MAP: " + juce::String(counts.restored) + " mapeamento(s) restaurado(s), "
             + juce::String(counts.discarded) + " legado(s) ambiguo(s) descartado(s)");
    if (fromLegacy)
    {
        flags.ccLegacyMigrationPending = true;
        logText(ccKind.migrationScheduled);
    }
    else if (counts.discarded > 0 && flags.startupMapSnapshotTaken)
    {
        // Rewrites the file without the discarded routes, but only once the start-up snapshot is
        // taken, as this replaces the bytes on disk. Both arguments are false, so an empty or
        // conflicting map is still refused where saveMap would refuse it.
        saveCcMap(false, false);
    }
}

void MidiMapFileStore::acknowledgeMapGeneration(std::uint64_t ccGeneration, bool ccSaved, std::uint64_t noteGeneration,
                                                bool noteSaved)
{
    // Cleared even when the generation has moved on: a confirmed save means the file on disk is
    // valid again, so an empty map is no longer suspect.
    if (ccSaved)
        flags.ccMapReadFailed = false;
    if (noteSaved)
        flags.noteMapReadFailed = false;
    const auto acknowledge = [this](bool saved, std::uint64_t generation, const std::atomic<std::uint64_t>& current,
                                    std::atomic<std::uint64_t>& persisted, std::atomic<std::uint32_t>& retries) {
        if (!saved)
            return;
        // Example: generation 7 was saved while the map moved on to 9. Nothing is marked as
        // persisted and another save is requested; once 9 is saved and still current, persisted
        // becomes 9 and the count returns to 0.
        if (current.load() == generation)
        {
            persisted.store(generation);
            retries.exchange(0);
        }
        else if (retries.fetch_add(1) < 8)
        {
            // fetch_add returns the old count, so 0 to 7 wake the owner, eight times in a row.
            // Further mismatches ask for nothing until a match resets the count, which keeps a
            // constantly changing map from saving without end.
            host.triggerAsyncUpdate();
        }
    };
    acknowledge(ccSaved, ccGeneration, state.ccActionMapGeneration, flags.ccActionMapPersistedGeneration,
                flags.ccAcknowledgeRetries);
    acknowledge(noteSaved, noteGeneration, state.noteMapGeneration, flags.noteMapPersistedGeneration,
                flags.noteAcknowledgeRetries);
}
