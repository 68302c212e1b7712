/*
 * Keeps the CC and note maps in memory in step with their files, and clears, exports and imports
 * the two as one unit. MidiMapFileStore handles the single files and MidiMapPairStore the changes
 * to the pair; both call back into this object for what they need. Generation counters link memory
 * to disk: saveIfChanged compares the counters in state with the persisted ones in flags and saves
 * on a difference. Clearing and mapping edits go through runPairWrite, while import drives a
 * MidiMapPairTransaction itself. When disk state can no longer be vouched for, pairRecoveryBlocked
 * is set and saveIfChanged stops saving.
 */
#include "midi/MidiMapPersistence.h"
#include "platform/ChooserFolder.h"
#include "platform/Utf8Text.h"

#include "midi/MidiConflictTests.h"
#include "midi/MidiMapHost.h"
#include "midi/MidiMapPairTransaction.h"
#include "midi/detail/PairFileIo.h"
#include "midi/persist/MapFileValidation.h"
#include "midi/persist/MapSchemaGuard.h"
#include "midi/persist/NoteMapFile.h"
#include "midi/persist/StrictXml.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Applied to the bundle as a whole. The two maps inside it are checked on their own against
// pairio::mapLimits, both on export and on import.
constexpr XmlReadLimits bundleLimits { 16777216, 40, 32768, 196608, 65536, 16777216 };

using tavrel::text::utf8;
} // namespace

// A copy of the maps, the waiting learn step and the flags, taken before a clear or an import so
// that a failure can return memory to that point. The generation counters are not part of it, so
// putBack leaves them where the change moved them.
struct MidiMapPersistence::Saved
{
    std::map<MidiRouteKey, MidiAction> noteMap;
    std::map<MidiRouteKey, MidiTargetRef> ccParameterMap;
    std::map<MidiRouteKey, CcActionEntry> ccActionMap;
    MidiAction pendingLearnAction;
    int pendingLearnTargetSlot = -2;
    bool ccMapProtected, ccMapReadFailed, noteMapProtected, noteMapReadFailed, conflictDetected;
    bool ccLegacyMigrationPending, noteLegacyMigrationPending;

    Saved(MidiMapState& s, const MidiMapFileFlags& f, bool conflict)
        : ccMapProtected(f.ccMapProtected), ccMapReadFailed(f.ccMapReadFailed), noteMapProtected(f.noteMapProtected),
          noteMapReadFailed(f.noteMapReadFailed), conflictDetected(conflict),
          ccLegacyMigrationPending(f.ccLegacyMigrationPending), noteLegacyMigrationPending(f.noteLegacyMigrationPending)
    {
        // One lock covers the three maps and the learn step, so the copy cannot mix the states
        // before and after a change made under the same lock.
        const juce::ScopedLock sl(s.mapDataLock);
        noteMap = s.noteMap;
        ccParameterMap = s.ccParameterMap;
        ccActionMap = s.ccActionMap;
        pendingLearnAction = s.pendingLearnAction;
        pendingLearnTargetSlot = s.pendingLearnTargetSlot.load();
    }

    // withLegacy: import also puts the two migration flags back.
    void putBack(MidiMapState& s, MidiMapFileFlags& f, bool& conflict, bool withLegacy) const
    {
        {
            const juce::ScopedLock sl(s.mapDataLock);
            s.noteMap = noteMap;
            s.ccParameterMap = ccParameterMap;
            s.ccActionMap = ccActionMap;
            s.pendingLearnAction = pendingLearnAction;
            s.pendingLearnTargetSlot.store(pendingLearnTargetSlot);
        }
        f.ccMapProtected = ccMapProtected;
        f.ccMapReadFailed = ccMapReadFailed;
        f.noteMapProtected = noteMapProtected;
        f.noteMapReadFailed = noteMapReadFailed;
        conflict = conflictDetected;
        // Clearing passes false, as it leaves the migration flags alone. Import passes true
        // because it sets both to false before it loads the new files.
        if (withLegacy)
        {
            f.ccLegacyMigrationPending = ccLegacyMigrationPending;
            f.noteLegacyMigrationPending = noteLegacyMigrationPending;
        }
    }
};

MidiMapPersistence::MidiMapPersistence(MidiMapState& s, MidiMapHost& h, const juce::File& settingsFolder, Feedback fb)
    : state(s), host(h), feedback(std::move(fb))
{
    // The file store must exist first, because the pair store is built from its two file paths.
    // Both receive this object as their host while it is still being constructed.
    files = std::make_unique<MidiMapFileStore>(state, flags, static_cast<MidiMapFileHost&>(*this), settingsFolder);
    pair = std::make_unique<MidiMapPairStore>(files->ccMapFile(), files->noteMapFile(),
                                              static_cast<MidiMapPairStore::Maps&>(*this), flags,
                                              [this](const juce::String& line) { log(line); });
}

// Delayed and asynchronous callbacks hold a weak reference to this flag and return when it is gone
// or false, so they do not touch a destroyed object.
MidiMapPersistence::~MidiMapPersistence()
{
    *alive = false;
}

//==============================================================================
bool MidiMapPersistence::enterPairLock(int timeoutMs)
{
    return pair->getLock()->enter(timeoutMs);
}

void MidiMapPersistence::exitPairLock()
{
    pair->getLock()->exit();
}

juce::String MidiMapPersistence::pairLockOwner()
{
    return pair->getLock()->getOwner();
}

bool MidiMapPersistence::journalPermitsWrite(const juce::String& transactionId)
{
    // The leading colons reach the free function; without them the name would resolve to this
    // member, which takes a single argument.
    return ::journalPermitsWrite(pairTransactionJournalFile(files->ccMapFile()), transactionId);
}

std::unique_ptr<juce::XmlElement> MidiMapPersistence::legacySettingsXml(const juce::String& key)
{
    // Null when no callback was supplied.
    return feedback.legacySettingsXml ? feedback.legacySettingsXml(key) : nullptr;
}

std::uint32_t MidiMapPersistence::nowMs()
{
    return host.nowMs();
}

void MidiMapPersistence::triggerAsyncUpdate()
{
    host.triggerAsyncUpdate();
}

void MidiMapPersistence::log(const juce::String& line)
{
    host.log(line);
}

bool MidiMapPersistence::saveCcMap(bool allowEmpty, bool allowConflict)
{
    return files->saveCcMap(allowEmpty, allowConflict);
}

bool MidiMapPersistence::saveNoteMap(bool allowEmpty, bool allowConflict)
{
    return files->saveNoteMap(allowEmpty, allowConflict);
}

void MidiMapPersistence::restoreCcMap()
{
    files->restoreCcMap();
}

void MidiMapPersistence::restoreNoteMap()
{
    files->restoreNoteMap();
}

bool MidiMapPersistence::inspectMidiMapQuartet(const juce::String& label)
{
    return files->inspectMidiMapQuartet(label);
}

void MidiMapPersistence::reportMidiMapQuartetUnreadable(const juce::String& label)
{
    files->reportMidiMapQuartetUnreadable(label);
}

std::uint64_t MidiMapPersistence::ccGeneration()
{
    return state.ccActionMapGeneration.load();
}

std::uint64_t MidiMapPersistence::noteGeneration()
{
    return state.noteMapGeneration.load();
}

void MidiMapPersistence::acknowledgeMapGeneration(std::uint64_t cc, bool ccSaved, std::uint64_t note, bool noteSaved)
{
    files->acknowledgeMapGeneration(cc, ccSaved, note, noteSaved);
}

// Holds saveIfChanged off until endMapMutation, so that maps which are half replaced in memory are
// not written to disk by an update in between.
void MidiMapPersistence::beginMapMutation()
{
    state.mapMutationInProgress.store(true);
}

void MidiMapPersistence::endMapMutation()
{
    // Cleared before the update is requested, so that a saveIfChanged run by that update is not
    // turned away by the flag.
    state.mapMutationInProgress.store(false);
    host.triggerAsyncUpdate();
}

//==============================================================================
bool MidiMapPersistence::mapsConflict()
{
    // Both checks run under one lock and so see the same maps. The JUCE critical section can be
    // entered again by its holder, which lets writeMappingChange call this with the lock already
    // taken.
    const juce::ScopedLock sl(state.mapDataLock);
    return findNoteRouteCollisions(state.ccParameterMap, state.noteMap)
           || findCcRouteCollisions(state.ccParameterMap, state.ccActionMap);
}

// Runs the pair store's start-up first, then sets the persisted generations, looks for conflicts
// and finishes pending migrations from the old settings. The order matters because the later steps
// work on the maps and flags that the first one leaves.
void MidiMapPersistence::startUp()
{
    pair->startUp();
    // With recovery blocked the persisted generations are left alone, as memory cannot then be
    // taken to equal the disk.
    if (!flags.pairRecoveryBlocked)
    {
        // What was just read is what the disk holds.
        flags.ccActionMapPersistedGeneration.store(state.ccActionMapGeneration.load());
        flags.noteMapPersistedGeneration.store(state.noteMapGeneration.load());
    }
    if (mapsConflict())
    {
        conflictDetected = true;
        log("MIDI MAP: conflito nota/comando detectado; mapas comuns suspensos, mas Limpar/Importar continuam "
            "disponiveis para reparar");
    }
    // The old settings key is removed after the map has been saved to its file. A failed save,
    // such as one refused for a conflict, keeps both the key and the flag, so the legacy data is
    // not lost.
    if (flags.ccLegacyMigrationPending && files->saveCcMap(false, false))
    {
        if (feedback.removeLegacySettingsKey)
            feedback.removeLegacySettingsKey("midiMap");
        flags.ccLegacyMigrationPending = false;
    }
    if (flags.noteLegacyMigrationPending && files->saveNoteMap(false, false))
    {
        if (feedback.removeLegacySettingsKey)
            feedback.removeLegacySettingsKey("midiNoteMap");
        flags.noteLegacyMigrationPending = false;
    }
    // Sets the baseline for afterMapsReplaced, which reports a count just when it differs from
    // this one.
    shownMappingCount = juce::jmax(0, state.countMidiMappings());
}

bool MidiMapPersistence::saveMidiMapPair()
{
    return pair->saveMidiMapPair();
}

// Does nothing while a mutation is in progress, while recovery is blocked or before the maps have
// been restored; saving before the restore could replace good files with maps not yet loaded.
void MidiMapPersistence::saveIfChanged()
{
    if (state.mapMutationInProgress.load() || flags.pairRecoveryBlocked || !flags.mapRestoresDone)
        return;
    // Read once, so that the generations compared with the persisted ones are the same ones
    // recorded if the save fails.
    const auto cc = state.ccActionMapGeneration.load(), note = state.noteMapGeneration.load();
    if (cc == flags.ccActionMapPersistedGeneration.load() && note == flags.noteMapPersistedGeneration.load())
        return;
    // A save that failed is tried again when a map changes again, not at every
    // update: with another instance holding the lock each try waits 2000 ms.
    if (cc == failedSaveCcGeneration && note == failedSaveNoteGeneration)
        return;
    // Example: persisted 6 and 4, now 7 and 4, so a save is tried. If it fails, 7 and 4 are
    // remembered and further updates return early; a change that raises the CC generation to 8
    // allows a new try.
    if (saveMidiMapPair())
        failedSaveCcGeneration = failedSaveNoteGeneration = 0;
    else
    {
        failedSaveCcGeneration = cc;
        failedSaveNoteGeneration = note;
    }
}

// Runs a mapping edit through the pair store and adds the read-failed and conflict flags to what
// is undone. The flags are copied before the run, so the change in w may alter them freely.
MidiMapPairStore::Outcome MidiMapPersistence::writeMappingChange(MidiMapPairStore::PairWrite w, bool deletion)
{
    const bool ccReadFailed = flags.ccMapReadFailed, noteReadFailed = flags.noteMapReadFailed;
    const bool conflict = conflictDetected;
    w.mutationBracket = false;
    // Wraps the caller's own undo, which is moved into the new function and may be empty. The maps
    // go back first, then the flags that describe them.
    w.putBack = [this, ccReadFailed, noteReadFailed, conflict, putBack = std::move(w.putBack)] {
        if (putBack)
            putBack();
        flags.ccMapReadFailed = ccReadFailed;
        flags.noteMapReadFailed = noteReadFailed;
        conflictDetected = conflict;
    };
    const auto o = pair->runPairWrite(w);
    // A committed deletion may have removed the cause of a conflict, so the flag is worked out
    // afresh from the maps and the present input devices. Other edits leave it as the write left
    // it.
    if (o.committed && deletion)
    {
        const juce::ScopedLock sl(state.mapDataLock);
        const auto& inputs = state.midiInputDevices;
        conflictDetected = mapsConflict() || hasUnresolvableMapEntries(state.noteMap, inputs)
                           || hasUnresolvableMapEntries(state.ccParameterMap, inputs)
                           || hasUnresolvableMapEntries(state.ccActionMap, inputs);
    }
    return o;
}

void MidiMapPersistence::shutdownFlush()
{
    pair->shutdownFlush();
}

//==============================================================================
void MidiMapPersistence::toast(const juce::String& text, int kind)
{
    // The panel must be visible for a toast to appear; otherwise the message is dropped.
    if (host.isMappingPanelVisible())
        host.showMappingToast(text, kind);
}

void MidiMapPersistence::showPickStep()
{
    host.setLearnPanelStatus(0, "PASSO 1", "CLIQUE no controle que você quer comandar",
                             utf8("Fader, knob ou botão — clique no console para selecionar"));
}

// Brings what is derived from the maps up to date after a clear or an import, whether it succeeded
// or was undone. The masks are rebuilt under the data lock, so they agree with the maps they are
// built from.
void MidiMapPersistence::afterMapsReplaced()
{
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.rebuildMappedNoteMask();
        state.rebuildCcActionMask();
    }
    // The dispatch empties its pickup states at its next update.
    state.learnedControlMailbox.store(true);
    host.triggerAsyncUpdate();
    const int count = juce::jmax(0, state.countMidiMappings());
    // Listeners hear of a change in the number of mappings, not of each replacement: an import
    // that swaps 12 mappings for 12 others sends nothing.
    if (count != shownMappingCount)
    {
        shownMappingCount = count;
        if (feedback.mappingCountChanged)
            feedback.mappingCountChanged(count);
    }
}

// Changes memory alone. The generations are left to the caller, which raises them once its change
// is complete.
void MidiMapPersistence::emptyMaps()
{
    const juce::ScopedLock sl(state.mapDataLock);
    state.noteMap.clear();
    state.ccParameterMap.clear();
    state.ccActionMap.clear();
    // A learn step waiting for a control belongs to the maps just dropped.
    state.pendingLearnAction = MidiAction::nothing();
    state.pendingLearnTargetSlot.store(-2);
}

void MidiMapPersistence::cancelClearConfirmation()
{
    if (!clearAllArmed)
        return;
    clearAllArmed = false;
    if (feedback.setClearButtonText)
        feedback.setClearButtonText({});
}

// Works in two calls: the first arms the confirmation and returns, and a second one while it is
// armed erases the maps. If no second call comes, the timer disarms it after 4000 ms.
void MidiMapPersistence::clearAllMidiMaps()
{
    if (!clearAllArmed)
    {
        clearAllArmed = true;
        if (feedback.setClearButtonText)
            feedback.setClearButtonText("Confirmar");
        host.setLearnPanelStatus(4, "CONFIRMAR", "Apagar todos os mapeamentos MIDI?",
                                 utf8("Clique em Confirmar no cabeçalho para apagar"));
        juce::Timer::callAfterDelay(4000, [this, token = std::weak_ptr<bool>(alive)] {
            // The weak reference is checked before a member is read, since this object may be
            // destroyed during the delay. An unarmed state means the clear was confirmed or
            // cancelled meanwhile.
            const auto stillAlive = token.lock();
            if (stillAlive == nullptr || !*stillAlive || !clearAllArmed)
                return;
            clearAllArmed = false;
            if (feedback.setClearButtonText)
                feedback.setClearButtonText({});
            showPickStep();
        });
        return;
    }

    // Must be taken before runPairWrite, whose change empties the live maps.
    const Saved saved(state, flags, conflictDetected);
    MidiMapPairStore::PairWrite w;
    w.label = "before-clear";
    w.checkpointText = "checkpoint de Limpar mapas";
    w.allowEmpty = true;
    w.blockOnFailedBegin = true;
    w.change = [this] {
        emptyMaps();
        // Both generations rise even if one map was already empty, since the pair is cleared as a
        // unit.
        state.noteMapGeneration.fetch_add(1);
        state.ccActionMapGeneration.fetch_add(1);
        return true;
    };
    // Captures by reference, which works because saved is a local that outlives the runPairWrite
    // call below.
    w.putBack = [&] { saved.putBack(state, flags, conflictDetected, false); };
    const auto o = pair->runPairWrite(w);
    // Raised on failure too, because the maps may have been emptied and put back in the meantime.
    state.mapGeneration.fetch_add(1);
    if (o.committed)
        conflictDetected = false;
    // A checkpoint that did not begin does not count as restored here, so it blocks further pair
    // writes just as a failed restore does.
    const bool restored = o.began && o.restored;
    if (!o.committed && !restored)
        flags.pairRecoveryBlocked = true;

    afterMapsReplaced();
    clearAllArmed = false;
    if (feedback.setClearButtonText)
        feedback.setClearButtonText({});

    if (o.committed)
    {
        showPickStep();
        toast("Todos os mapeamentos MIDI foram apagados e salvos", 3);
        log("MIDI MAP: todos os mapeamentos foram apagados");
        return;
    }
    host.setLearnPanelStatus(5, utf8("ATENÇÃO"), utf8("Não foi possível apagar com segurança"),
                             restored ? "Os mapas anteriores foram restaurados"
                                      : "Falha grave no rollback; preserve os backups");
    toast(restored ? "Falha ao apagar; os mapeamentos anteriores foram restaurados"
                   : "Falha ao apagar e restaurar arquivos; verifique os backups",
          restored ? 4 : 5);
    log(restored ? "MIDI MAP: limpeza falhou; estado anterior restaurado"
                 : "MIDI MAP: ERRO GRAVE no rollback da limpeza");
}

//==============================================================================
juce::String MidiMapPersistence::prepareMidiMapBundle()
{
    auto fail = [this](const char* text) {
        toast(utf8(text), 5);
        return juce::String();
    };
    // Saving first means that the export, which is built from the files, holds what is in memory
    // now.
    if (!saveMidiMapPair())
        return fail("Não foi possível preparar os mapas para exportação");
    // The save has finished by this point, so the pair lock is taken again to keep other holders
    // out while the files are read.
    const MidiMapPairLock::Hold hold(pair->getLock(), 5000);
    const auto quartet = MidiMapQuartetSnapshot::quartet(files->ccMapFile(), files->noteMapFile());
    MidiMapQuartetSnapshot now;
    // An empty id stands for no transaction of our own. The files must still match the snapshot
    // kept by the pair store, and a second snapshot is captured to detect changes during the reads
    // that follow.
    if (!hold.isHeld() || !::journalPermitsWrite(pairTransactionJournalFile(files->ccMapFile()), {})
        || !pair->getSnapshot().matchesDisk(quartet) || !now.capture(quartet))
        return fail("Os mapas mudaram durante a exportação; tente novamente");

    juce::MemoryBlock ccBytes, noteBytes;
    std::unique_ptr<juce::XmlElement> cc, note;
    // The comparison comes after both reads: a file replaced between them no longer matches the
    // new snapshot, so a CC map of one generation is not paired with a note map of another.
    if (readFileExactly(files->ccMapFile(), ccBytes, kMapFileByteLimit)
        && readFileExactly(files->noteMapFile(), noteBytes, kMapFileByteLimit) && now.matchesDisk(quartet))
    {
        cc = pairio::parseXmlBytesStrict(ccBytes, pairio::mapLimits);
        note = pairio::parseXmlBytesStrict(noteBytes, pairio::mapLimits);
    }
    // Beyond being valid and sharing no note, both roots must carry the same non-empty
    // transactionId, which shows that they were written together.
    if (cc == nullptr || note == nullptr
        || !validateMapRootStrict(*cc, mapxml::ccRoot, mapxml::ccRouteEntry, mapxml::ccActionEntry)
        || !validateMapRootStrict(*note, mapxml::noteRoot, mapxml::noteEntry, {}) || pairFilesShareNote(*cc, *note)
        || cc->getStringAttribute("transactionId").isEmpty()
        || cc->getStringAttribute("transactionId") != note->getStringAttribute("transactionId"))
        return fail("Os arquivos MIDI não puderam ser validados");

    const auto ccText = mapXmlToText(*cc), noteText = mapXmlToText(*note);
    if (!isXmlTextWithinLimits(ccText, pairio::mapLimits) || !isXmlTextWithinLimits(noteText, pairio::mapLimits))
        return fail("Os mapas excedem os limites seguros de exportação");

    juce::XmlElement bundle("TAVRELDAW_MIDI_MAP_BUNDLE");
    bundle.setAttribute("version", 1);
    bundle.setAttribute("exportedAt", juce::Time::getCurrentTime().toISO8601(true));
    // The maps go in as escaped text, not as child elements, so import can parse each of them as a
    // document of its own under the map limits.
    bundle.createNewChildElement("CC_MAP")->addTextElement(ccText);
    bundle.createNewChildElement("NOTE_MAP")->addTextElement(noteText);
    const auto text = bundle.toString();
    // The finished text is measured with the limits that import applies, so a package too large to
    // be read back is refused now.
    if (!isXmlTextWithinLimits(text, bundleLimits))
        return fail("O pacote MIDI excede o limite seguro de importação");
    return text;
}

// Writes to a temporary file and then puts it in place of the target, so a failed write does not
// leave a half-written export there. Success is reported after the target has been read back,
// compared byte for byte and parsed.
bool MidiMapPersistence::writeMidiMapBundle(const juce::File& target, const juce::String& bundleText)
{
    // The default text format already ends its lines with "\r\n".
    const juce::MemoryBlock bytes(bundleText.toRawUTF8(), bundleText.getNumBytesAsUTF8());
    juce::TemporaryFile temp(target);
    bool ok =
        temp.getFile().replaceWithData(bytes.getData(), bytes.getSize()) && temp.overwriteTargetFileWithTemporary();
    juce::MemoryBlock back;
    ok = ok && readFileExactly(target, back, bundleLimits.maxBytes) && back == bytes
         && pairio::parseXmlBytesStrict(back, bundleLimits) != nullptr;
    toast(ok ? "Mapeamentos MIDI exportados" : "Falha ao exportar os mapeamentos", ok ? 3 : 5);
    return ok;
}

void MidiMapPersistence::launchChooser(const juce::String& title, const juce::File& start, int flagsToUse,
                                       const juce::String& cancelledText, std::function<void(const juce::File&)> chosen)
{
    // A new chooser replaces an open one; the callback holds only a weak
    // reference to this object and drops the chooser once it is done.
    chooser = std::make_unique<juce::FileChooser>(title, start, "*.xml");
    chooser->launchAsync(flagsToUse,
                         [this, cancelledText, chosen, token = std::weak_ptr<bool>(alive)](const juce::FileChooser& c) {
                             const auto stillAlive = token.lock();
                             // The object may have been destroyed while the dialog was open, so
                             // this test precedes the use of toast and chosen.
                             if (stillAlive == nullptr || !*stillAlive)
                                 return;
                             const auto file = c.getResult();
                             // An empty file is how the chooser reports a cancelled dialog.
                             if (file == juce::File())
                                 toast(cancelledText, 0);
                             else
                                 chosen(file);
                             // The chooser is dropped in a later message, because destroying it
                             // here would destroy the callback that is still running. The object's
                             // life is checked again when that message arrives.
                             juce::MessageManager::callAsync([this, token] {
                                 if (const auto a = token.lock(); a != nullptr && *a)
                                     chooser.reset();
                             });
                         });
}

void MidiMapPersistence::exportMidiMapBundle()
{
    // The text is fixed before the dialog opens, so edits made while it is open are not exported.
    // An empty text means the preparation failed and has already shown its reason.
    const auto text = prepareMidiMapBundle();
    if (text.isEmpty())
        return;
    const auto documents = tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory);
    launchChooser("Exportar mapeamentos MIDI", documents.getChildFile("TavrelDAW-MIDI.tavreldaw-midi.xml"),
                  juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::warnAboutOverwriting,
                  "Exportacao cancelada", [this, text](const juce::File& f) { writeMidiMapBundle(f, text); });
}

void MidiMapPersistence::chooseMidiMapImportFile()
{
    launchChooser("Importar mapeamentos MIDI", tavrelplatform::chooserfolder::special(juce::File::userDocumentsDirectory),
                  juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                  "Importacao cancelada", [this](const juce::File& f) { importMidiMapBundle(f); });
}

// Checks the bundle and the schema on disk before anything is changed, then writes, reloads, saves
// and verifies the maps inside one transaction. Returns true after a commit; on other paths the
// earlier maps are kept or a restore is tried, and the outcome decides whether pair writes are
// blocked.
bool MidiMapPersistence::importMidiMapBundle(const juce::File& chosen)
{
    // 2.-3. The bundle, strictly, with exactly one map of each kind.
    std::unique_ptr<juce::XmlElement> ccDoc, noteDoc;
    auto bundle = pairio::parseXmlFileStrict(chosen, bundleLimits);
    bool valid = false;
    if (bundle != nullptr && bundle->hasTagName("TAVRELDAW_MIDI_MAP_BUNDLE"))
    {
        int version = 0, ccCount = 0, noteCount = 0, others = 0;
        const juce::XmlElement *ccElement = nullptr, *noteElement = nullptr;
        for (auto* child : bundle->getChildIterator())
        {
            // The first element of a kind is kept and further ones are just counted: with two
            // CC_MAP elements ccCount ends at 2 and the bundle is refused below.
            if (child->hasTagName("CC_MAP"))
                ccElement = ccCount++ == 0 ? child : ccElement;
            else if (child->hasTagName("NOTE_MAP"))
                noteElement = noteCount++ == 0 ? child : noteElement;
            else
                ++others;
        }
        auto embedded = [](const juce::XmlElement* e) -> std::unique_ptr<juce::XmlElement> {
            if (e == nullptr)
                return nullptr;
            // Joins the text inside the element, with its escapes already resolved by the outer
            // parse, and reads it as a separate document.
            const auto text = e->getAllSubText();
            return pairio::parseXmlBytesStrict(juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8()),
                                               pairio::mapLimits);
        };
        ccDoc = embedded(ccElement);
        noteDoc = embedded(noteElement);
        // version is filled by isStrictInt and compared afterwards, so a number that is not well
        // formed is refused before its value is looked at. The null tests come before the
        // validators, which take references.
        valid = pairio::isStrictInt(bundle->getStringAttribute("version"), version) && version == 1 && ccCount == 1
                && noteCount == 1 && others == 0 && ccDoc != nullptr && noteDoc != nullptr
                && validateMapRoot(*ccDoc, mapxml::ccRoot, mapxml::ccRouteEntry, mapxml::ccActionEntry)
                && validateMapRoot(*noteDoc, mapxml::noteRoot, mapxml::noteEntry, {})
                && !pairFilesShareNote(*ccDoc, *noteDoc);
    }
    if (!valid)
    {
        toast(utf8("Arquivo inválido ou criado por uma versão mais nova"), 5);
        return false;
    }
    // 4. Nothing newer may be replaced.
    auto newerOnDisk = [this] {
        // Looks at the flags from the last load and at the files themselves, as a newer map may
        // have been put on disk since then.
        return flags.ccMapProtected || flags.noteMapProtected
               || hasFutureMidiMapSchema(files->ccMapFile(), files->noteMapFile());
    };
    const auto newerText = utf8("Existe um mapa de uma versão mais nova; importação cancelada para protegê-lo");
    if (newerOnDisk())
    {
        toast(newerText, 5);
        return false;
    }

    // 5. The checkpoint.
    const Saved saved(state, flags, conflictDetected);
    // Must be matched by endMapMutation on the way out, so there is no early return between the
    // two.
    beginMapMutation();
    MidiMapPairTransaction t(pair->getLock(), &pair->getSnapshot(), files->ccMapFile(), files->noteMapFile());
    // If begin fails, the import has written nothing and the maps in memory are untouched, which
    // is why restored starts out true in that case.
    const bool began = t.begin("before-import");
    bool committed = false, restored = !began, readyTexts = false;
    // The files and schemas are looked at again now that the lock is held, since they may have
    // changed after the checks above.
    if (began && t.allFilesMatchEntries() && !newerOnDisk() && !flags.pairRecoveryBlocked)
    {
        // 6a. The documents take this transaction's id.
        const auto id = t.getTransactionId();
        ccDoc->setAttribute("transactionId", id);
        noteDoc->setAttribute("transactionId", id);
        const auto ccText = mapXmlToText(*ccDoc), noteText = mapXmlToText(*noteDoc);
        // readyTexts marks the point of no return: while it is false no map file has been written,
        // and once it is true a failure has to go through rollback.
        readyTexts =
            isXmlTextWithinLimits(ccText, pairio::mapLimits) && isXmlTextWithinLimits(noteText, pairio::mapLimits);
        bool ok = readyTexts && writeTextDurably(files->ccMapFile(), ccText)
                  && writeTextDurably(files->noteMapFile(), noteText);
        if (ok)
        {
            // Reads both files back and checks the id as well, so the load below starts from what
            // reached the disk, not from the documents in memory.
            auto ccBack = pairio::parseXmlFileStrict(files->ccMapFile(), pairio::mapLimits);
            auto noteBack = pairio::parseXmlFileStrict(files->noteMapFile(), pairio::mapLimits);
            ok = ccBack != nullptr && noteBack != nullptr
                 && validateMapRoot(*ccBack, mapxml::ccRoot, mapxml::ccRouteEntry, mapxml::ccActionEntry)
                 && validateMapRoot(*noteBack, mapxml::noteRoot, mapxml::noteEntry, {})
                 && !pairFilesShareNote(*ccBack, *noteBack) && ccBack->getStringAttribute("transactionId") == id
                 && noteBack->getStringAttribute("transactionId") == id;
        }
        std::uint64_t ccGen = 0, noteGen = 0;
        bool ccSaved = false, noteSaved = false;
        if (ok)
        {
            // 6e. Load what was written, as a start-up would.
            emptyMaps();
            // The flags describe the files that were just replaced. They are cleared before the
            // restore calls so that what those calls set belongs to the new files.
            flags.ccMapProtected = flags.ccMapReadFailed = flags.noteMapProtected = flags.noteMapReadFailed = false;
            flags.ccLegacyMigrationPending = flags.noteLegacyMigrationPending = false;
            files->restoreCcMap();
            files->restoreNoteMap();
            // 6f. Every entry of the bundle made it, and nothing collides.
            bool conflict = false, countsAgree = false;
            {
                const juce::ScopedLock sl(state.mapDataLock);
                // Collisions are tested directly under the lock that also covers the count and the
                // generations, so the three describe the same maps.
                conflict = findNoteRouteCollisions(state.ccParameterMap, state.noteMap)
                           || findCcRouteCollisions(state.ccParameterMap, state.ccActionMap);
                int actions = 0;
                for (const auto& [key, entry] : state.ccActionMap)
                    actions += entry.action.kind() != 0 ? 1 : 0;
                // Each child element must have become one mapping. With 5 parameter routes and 2
                // actions the CC root has 7 children and 5 + 2 agrees; if two parameter entries
                // shared a route, the map would hold 4, giving 6, and the import would be undone.
                countsAgree = (int) state.ccParameterMap.size() + actions == ccDoc->getNumChildElements()
                              && (int) state.noteMap.size() == noteDoc->getNumChildElements();
                state.bumpCcMap();
                state.bumpNoteMap();
                // Read after the bumps and under the same lock, so these numbers stand for the
                // imported maps; a change made later gets a higher one.
                ccGen = state.ccActionMapGeneration.load();
                noteGen = state.noteMapGeneration.load();
            }
            // 6g. Each file again in its own form, with its copy.
            ok = countsAgree && !conflict && (ccSaved = files->saveCcMap(false, false))
                 && (noteSaved = files->saveNoteMap(false, false));
        }
        if (ok)
        {
            // 6h. Verified on disk: main equal to copy, strict, one id, no shared note.
            const auto q = MidiMapQuartetSnapshot::quartet(files->ccMapFile(), files->noteMapFile());
            std::unique_ptr<juce::XmlElement> roots[4];
            juce::MemoryBlock bytes[4];
            // Even positions hold the CC file and its copy, odd ones the note file and its copy.
            // The loop stops at the first failure, and the later roots then stay null.
            for (size_t i = 0; i < 4 && ok; ++i)
            {
                ok = readFileExactly(q[i], bytes[i], kMapFileByteLimit);
                roots[i] = ok ? pairio::parseXmlBytesStrict(bytes[i], pairio::mapLimits) : nullptr;
                ok = roots[i] != nullptr
                     && validateMapRootStrict(*roots[i], i % 2 == 0 ? mapxml::ccRoot : mapxml::noteRoot,
                                              i % 2 == 0 ? mapxml::ccRouteEntry : mapxml::noteEntry,
                                              i % 2 == 0 ? mapxml::ccActionEntry : "");
            }
            // ok is tested first because the roots may be null after a failed loop. Equal bytes
            // carry the id check of the main files over to their copies.
            ok = ok && bytes[0] == bytes[2] && bytes[1] == bytes[3] && !pairFilesShareNote(*roots[0], *roots[1])
                 && !pairFilesShareNote(*roots[2], *roots[3]) && roots[0]->getStringAttribute("transactionId") == id
                 && roots[1]->getStringAttribute("transactionId") == id;
            committed = ok && t.commit();
        }
        if (committed)
        {
            // Done before endMapMutation, so the update it requests does not take the imported
            // maps for unsaved ones.
            acknowledgeMapGeneration(ccGen, ccSaved, noteGen, noteSaved);
            const juce::ScopedLock sl(state.mapDataLock);
            // Route collisions were already ruled out before the commit, so what remains is
            // whether the entries can be resolved with the present input devices.
            conflictDetected = hasUnresolvableMapEntries(state.noteMap, state.midiInputDevices)
                               || hasUnresolvableMapEntries(state.ccParameterMap, state.midiInputDevices)
                               || hasUnresolvableMapEntries(state.ccActionMap, state.midiInputDevices);
        }
        else if (readyTexts)
        {
            // 8. Back to the previous generation, on disk and in memory.
            restored = t.rollback();
            // Memory goes back even when the rollback on disk fails; restored keeps that failure
            // and leads to the block below.
            saved.putBack(state, flags, conflictDetected, true);
        }
    }
    // No map file was written on this path, so a plain commit closes the journal over unchanged
    // files. If they no longer match their entries, the checkpoint is abandoned and their new
    // contents are left alone.
    if (began && !committed && !readyTexts && t.isActive() && t.holdsTheLock())
        // 7. Nothing was written: close the checkpoint, or give it up when
        // the files changed under it.
        restored = t.allFilesMatchEntries() ? t.commit() : t.abandon();
    state.mapGeneration.fetch_add(1);
    endMapMutation();
    // The flag is set by begin, so it is looked at when begin failed; the store then reports the
    // files that could not be inspected.
    if (!began && t.foundQuartetNotInspectable())
        files->reportMidiMapQuartetUnreadable("checkpoint de importacao MIDI");
    // An abandoned transaction blocks pair writes even if its marker was written and restored is
    // therefore true.
    if (t.wasAbandoned() || (!committed && !restored))
        flags.pairRecoveryBlocked = true;

    // Runs on success and failure alike, since the maps in memory may have been emptied and put
    // back.
    afterMapsReplaced();
    if (committed)
    {
        toast(utf8("Mapeamentos MIDI importados, verificados e salvos"), 3);
        log("MIDI MAP: importacao transacional concluida");
    }
    else if (restored)
    {
        toast(utf8("Falha na importação; os mapeamentos anteriores foram restaurados"), 5);
        log("MIDI MAP: importacao falhou; rollback concluido");
    }
    else
    {
        toast("Falha grave ao restaurar a importação; preserve os backups", 5);
        log("MIDI MAP: ERRO GRAVE no rollback da importacao");
    }
    return committed;
}
