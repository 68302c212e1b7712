// Saving and restoring both map files through the store, with a host that
// stands for the pair lock and journal: round trips, bad files refused with
// the logged texts and the maps in memory kept, last-good repair, the
// newer-schema guard and the start-up order.
#include "PersistTestSupport.h"

#include "midi/persist/DamagedStateWarning.h"
#include "midi/persist/DurableFileIo.h"
#include "midi/persist/MapSchemaGuard.h"
#include "midi/persist/MidiMapFileStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using persisttest::readRaw;
using persisttest::writeRaw;

// Answers the store's questions from plain fields that a test can change, and counts the calls the
// store makes. Time is fixed at 5000, so nothing here depends on the real clock.
class PairHost : public MidiMapFileHost
{
public:
    bool hasPairLock() override { return true; }
    // The timeout is recorded even when the lock is refused, so a test can read it after a failed
    // save. Only a successful entry raises holds; a value of 0 afterwards means that each entry
    // was matched by an exit.
    bool enterPairLock(int timeoutMs) override
    {
        lastTimeout = timeoutMs;
        if (lockBusy)
            return false;
        ++holds;
        return true;
    }
    void exitPairLock() override { --holds; }
    juce::String pairLockOwner() override { return owner; }
    // Besides the switch, the id passed in must equal the current owner, so a save that asks with
    // another id is refused.
    bool journalPermitsWrite(const juce::String& id) override { return journalOk && id == owner; }
    // Only counts the request and reports failure, so a save handed over to it also returns false
    // and writes no file.
    bool saveMidiMapPair() override
    {
        ++pairSaves;
        return false;
    }
    // The count check comes first because operator[] would insert an empty entry for an unknown
    // key. Text that does not parse gives null as well, the same answer as a missing key.
    std::unique_ptr<juce::XmlElement> legacySettingsXml(const juce::String& key) override
    {
        return legacy.count(key) > 0 ? juce::parseXML(legacy[key]) : nullptr;
    }
    // Just these two ids are accepted. The tests use 1002 as an id that must be dropped.
    bool isLearnableNordControl(int id) override { return id == 1001 || id == 2005; }
    void triggerAsyncUpdate() override { ++wakeUps; }
    std::uint32_t nowMs() override { return 5000; }
    void log(const juce::String& line) override { lines.add(line); }

    // Matches a whole logged line, not a part of one. The UTF-8 conversion matters for texts with
    // accented letters.
    bool has(const char* utf8) const { return lines.contains(juce::String::fromUTF8(utf8)); }

    // Saved files carry this value as their transactionId, which the round-trip test looks for.
    juce::String owner { "0123456789abcdef0123456789abcdef" };
    bool lockBusy = false;
    bool journalOk = true;
    int holds = 0, pairSaves = 0, wakeUps = 0, lastTimeout = 0;
    std::map<juce::String, juce::String> legacy;
    juce::StringArray lines;
};

// Every test starts with a store that has already gone through start-up on an empty folder. Tests
// that need to see a restart build a second store on the same folder with fresh state.
class MapFileStore : public testing::Test
{
protected:
    void SetUp() override { startUp(); }

    // The start-up order: CC restore, then the note restore, then saves may run.
    void startUp()
    {
        store.restoreCcMap();
        flags.noteRestoreStarted = true;
        store.restoreNoteMap();
        // Until this is set, a save returns false without logging anything.
        flags.mapRestoresDone = true;
    }

    // Gives three note routes, two CC parameter routes and one CC action. Later tests rely on
    // these numbers, for example when they expect three notes after a repair.
    void fillMaps()
    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.midiInputDevices = { { "hw:1,0", "Teclado Louvor" } };
        state.noteMap[persisttest::routeKey("hw:1,0", 1, 60)] = MidiAction::make(MidiAction::padTone, 4);
        state.noteMap[persisttest::routeKey("hw:1,0", 1, 61)] = MidiAction::make(MidiAction::nordControl, 2005);
        state.noteMap[persisttest::routeKey("tavreldaw:Teclado virtual", 2, 36)] =
            MidiAction::make(MidiAction::panic, -1);
        MidiTargetRef t;
        t.slot = 1;
        t.param = 3;
        t.name = "Canal 2 Volume";
        t.id = "vol1";
        t.pluginId = "internal:timbres";
        state.ccParameterMap[persisttest::routeKey("hw:1,0", 1, 7)] = t;
        // The last argument makes this a note-triggered route for note 62. The note map leaves 62
        // free on purpose: adding it there creates the conflict that the refusal test needs.
        state.ccParameterMap[persisttest::routeKey("hw:1,0", 1, 62, true)] = t;
        CcActionEntry a;
        a.action = MidiAction::make(MidiAction::scene, 2);
        a.mode = 1;
        state.ccActionMap[persisttest::routeKey("hw:1,0", 1, 64)] = a;
    }

    // The note save does not run when the CC save fails.
    bool savePair() { return store.saveCcMap(false, false) && store.saveNoteMap(false, false); }

    // Puts noteMap in memory and on disk (file and copy).
    bool savePairOf(const std::map<MidiRouteKey, MidiAction>& noteMap)
    {
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.noteMap = noteMap;
        }
        return savePair();
    }

    tavreltest::TempDir dir;
    MidiMapState state;
    MidiMapFileFlags flags;
    PairHost host;
    // Must stay the last member. Its initialiser uses the members above, and C++ builds members in
    // declaration order and destroys them in reverse, so the store is gone before the state,
    // flags, host and folder it was given.
    MidiMapFileStore store { state, flags, host, dir.file() };
};

TEST_F(MapFileStore, BothMapsRoundTripWithByteIdenticalCopies)
{
    fillMaps();
    ASSERT_TRUE(savePair()) << host.lines.joinIntoString("\n");
    // Both saves have given the pair lock back.
    EXPECT_EQ(host.holds, 0);
    for (const auto& f : { store.ccMapFile(), store.noteMapFile() })
    {
        EXPECT_EQ(readRaw(f), readRaw(lastGoodFileFor(f)));
        EXPECT_TRUE(readRaw(f).toString().contains("transactionId=\"0123456789abcdef0123456789abcdef\""));
        EXPECT_TRUE(readRaw(f).toString().contains("sourceName=\"Teclado Louvor\""));
    }

    // Empty state and flags on the same folder act as the next program start, so whatever they
    // hold afterwards was read from disk.
    MidiMapState fresh;
    MidiMapFileFlags freshFlags;
    MidiMapFileStore again(fresh, freshFlags, host, dir.file());
    again.restoreCcMap();
    again.restoreNoteMap();
    EXPECT_TRUE(host.has("MIDI MAP: 3 mapeamento(s) restaurado(s), 0 legado(s) ambiguo(s) descartado(s)"));
    ASSERT_EQ(fresh.noteMap.size(), state.noteMap.size());
    // The two maps are walked in step, which is only valid because their sizes were asserted equal
    // just before. Otherwise b could run past its end.
    for (auto a = state.noteMap.begin(), b = fresh.noteMap.begin(); a != state.noteMap.end(); ++a, ++b)
    {
        EXPECT_TRUE(a->first.sameKey(b->first));
        EXPECT_EQ(a->second, b->second);
    }
    ASSERT_EQ(fresh.ccParameterMap.size(), 2u);
    EXPECT_TRUE(fresh.ccParameterMap.begin()->second.equals(state.ccParameterMap.begin()->second));
    ASSERT_EQ(fresh.ccActionMap.size(), 1u);
    EXPECT_EQ(fresh.ccActionMap.begin()->second.action, MidiAction::make(MidiAction::scene, 2));
    // fillMaps sets only mode 1, so this checks that the restore also sets up the classifier from
    // the saved mode.
    EXPECT_TRUE(fresh.ccActionMap.begin()->second.classifier.suppressFirst);
    EXPECT_TRUE(fresh.mappedNoteMask.test(60));
    EXPECT_FALSE(freshFlags.noteMapReadFailed);
}

// Damaged main files with no usable copy: the file stays, a quarantine copy
// of its bytes appears beside it, the maps in memory are kept, and an empty
// autosave is refused until something is written on purpose.
struct BadFile
{
    const char* what;
    bool notes;
    // Built from string literals, so the bytes end at the first zero byte. A case that needs one
    // must be constructed with an explicit length.
    std::string bytes;
};

// Each entry breaks one kind of rule. Channel 4294967297 is 2^32 + 1, which would wrap to the
// valid channel 1 in 32 bits. The duplicates differ only in spelling: "MIDI:k" equals "midi:k",
// and a bare "k" is read as "midi:k". The bytes c3 28 lack a continuation byte, and ed a0 80
// encodes a surrogate, which UTF-8 forbids. The last case announces three entries but holds one.
const BadFile badFiles[] = {
    { "note: huge number", true,
      "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><NOTE source=\"midi:k\" channel=\"1\" "
      "note=\"99999999999999999999\" action=\"4\"/></NOTEMAP>" },
    { "note: duplicate ids", true,
      "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"2\" explicitEmpty=\"0\"><NOTE source=\"midi:k\" channel=\"1\" "
      "note=\"60\" action=\"4\"/><NOTE source=\"MIDI:k\" channel=\"1\" note=\"60\" action=\"5\"/></NOTEMAP>" },
    { "note: invalid UTF-8", true,
      "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><NOTE source=\"midi:\xc3\x28\" channel=\"1\" "
      "note=\"60\" action=\"4\"/></NOTEMAP>" },
    { "note: truncated", true,
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><NOTE sou" },
    { "cc: huge number", false,
      "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><MAP source=\"midi:k\" channel=\"4294967297\" "
      "cc=\"7\" slot=\"-1\"/></MIDIMAP>" },
    { "cc: duplicate ids", false,
      "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"2\" explicitEmpty=\"0\"><MAP source=\"midi:k\" channel=\"1\" cc=\"7\" "
      "slot=\"-1\"/><CCACAO source=\"k\" channel=\"1\" cc=\"7\" action=\"4\"/></MIDIMAP>" },
    { "cc: invalid UTF-8", false,
      "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><MAP source=\"midi:k\" channel=\"1\" cc=\"7\" "
      "slot=\"-1\" name=\"\xed\xa0\x80\"/></MIDIMAP>" },
    { "cc: truncated", false,
      "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"1\" explicitEmpty=\"0\"><MAP source=\"midi:k\"" },
    // Found by the fuzzer: a character reference to 0 made the framework's
    // parser loop for ever.
    { "note: reference to 0", true,
      "<NOTEMAP>&#0;E \x01\x01\x01ction=\"2\"/<?xml version=\"1.0\" encoding=\"UTF-8\"?> ></NOTEMAP>" },
    // Found by the fuzzer: a processing instruction followed by text inside
    // the root made the framework's parser loop for ever.
    { "cc: instruction inside the root", false,
      "<MIDIMAP><MAP source=\"k\" channel=\"1\" cc=\"7\" slot=\"-1\"/><?xml versio?> ,![CDATA[ ]]></IMAP>" },
    { "note: instruction the parser reads as inside the root", true,
      "<NOTEMAP><NOTE source= name=\"Transposi\xc3\xa7\xc3\xa3o\"\"k\x17MAP><NOTE s\x17\x17\x17\x17\x17-->\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17\x17-->\x17\x17\x17\x17\x17\" channel=\"1\" note=\"1\" action=\"2\x17\x17\x17\x17<?xml version=\"1.0\" encoding=\"UTF-8\"?> \x17\x17\x17\x17\x17\x17\x17\x17\x17-->\x17\x17\x17\x17\x17\" channel=\"0\"*note=\"1\" action=\"1\"/></NOTEMAP>" },
    { "cc: count disagrees", false,
      "<MIDIMAP schema=\"1\" complete=\"1\" entryCount=\"3\" explicitEmpty=\"0\"><MAP source=\"midi:k\" channel=\"1\" cc=\"7\" "
      "slot=\"-1\"/></MIDIMAP>" },
};

class BadMapFile : public MapFileStore, public testing::WithParamInterface<BadFile>
{};

// The restore runs over maps that are already filled, so a reader that cleared them before it had
// checked the file would show up as a smaller total. The second half then walks from a refused
// empty autosave to a deliberate empty write.
TEST_P(BadMapFile, IsRefusedKeptInPlaceCopiedAsideAndTheMapsStay)
{
    const auto& c = GetParam();
    fillMaps();
    const auto before = state.noteMap.size() + state.ccParameterMap.size() + state.ccActionMap.size();
    const auto file = c.notes ? store.noteMapFile() : store.ccMapFile();
    writeRaw(file, c.bytes);

    // The quarantine writes its message to the application log, not through the host, so it needs
    // its own capture.
    persisttest::LogCapture quarantineLog;
    if (c.notes)
        store.restoreNoteMap();
    else
        store.restoreCcMap();

    EXPECT_EQ(state.noteMap.size() + state.ccParameterMap.size() + state.ccActionMap.size(), before) << c.what;
    EXPECT_EQ(readRaw(file), persisttest::bytesOf(c.bytes)) << c.what;
    const auto copies = dir.file().findChildFiles(juce::File::findFiles, false, file.getFileName() + ".corrupt-*");
    ASSERT_GE(copies.size(), 1) << c.what;
    for (const auto& copy : copies)
        EXPECT_EQ(readRaw(copy), persisttest::bytesOf(c.bytes));
    const juce::String label = c.notes ? "MIDI MAP (notas)" : "MIDI MAP (CCs)";
    // The folder search promises no order, and there may be more than one copy, so the logged name
    // may be the first or the last one found.
    EXPECT_TRUE(quarantineLog.getLines().contains(label + ": arquivo ILEGIVEL; copia em " + copies[0].getFileName())
                || quarantineLog.getLines().contains(label + ": arquivo ILEGIVEL; copia em "
                                                     + copies[copies.size() - 1].getFileName()))
        << quarantineLog.getLines().joinIntoString("\n");
    EXPECT_TRUE(c.notes ? flags.noteMapReadFailed : flags.ccMapReadFailed);

    // An empty map may not replace the damaged file by accident.
    {
        // Only the maps in memory are emptied. The read-failed flag from the restore stays set,
        // and together with the empty map it makes the next save refuse.
        const juce::ScopedLock sl(state.mapDataLock);
        state.noteMap.clear();
        state.ccParameterMap.clear();
        state.ccActionMap.clear();
    }
    EXPECT_FALSE(c.notes ? store.saveNoteMap(false, false) : store.saveCcMap(false, false));
    EXPECT_TRUE(host.has(c.notes ? "MIDI MAP: autosave vazio de notas bloqueado após falha de leitura"
                                 : "MIDI MAP: autosave vazio de CCs bloqueado após falha de leitura"))
        << host.lines.joinIntoString("\n");
    EXPECT_EQ(readRaw(file), persisttest::bytesOf(c.bytes));
    // Clearing all maps writes the empty map on purpose.
    EXPECT_TRUE(c.notes ? store.saveNoteMap(true, false) : store.saveCcMap(true, false));
    EXPECT_TRUE(readRaw(file).toString().contains("entryCount=\"0\" explicitEmpty=\"1\""));
}

// Runs the test above once for each entry of the table, so a new damaged file needs only a new
// entry there.
INSTANTIATE_TEST_SUITE_P(MapFiles, BadMapFile, testing::ValuesIn(badFiles));

// The save stops dead after each durable step in turn (a crash or power cut
// there), then the program starts again: the note map it loads is the old one
// or the new one, never a mix and never nothing.
TEST_F(MapFileStore, ACrashAfterAnyDurableStepOfASaveLeavesTheOldOrTheNewMap)
{
    fillMaps();
    ASSERT_TRUE(savePair());
    const auto oldMap = state.noteMap;
    {
        const juce::ScopedLock sl(state.mapDataLock);
        // One route goes and another comes, so both maps have three entries. Size alone cannot
        // tell old from new, which is why sameAs compares every key and action.
        state.noteMap.erase(state.noteMap.begin());
        state.noteMap[persisttest::routeKey("hw:1,0", 3, 70)] = MidiAction::make(MidiAction::sustain, -1);
    }
    const auto newMap = state.noteMap;
    const auto sameAs = [](const std::map<MidiRouteKey, MidiAction>& a, const std::map<MidiRouteKey, MidiAction>& b) {
        if (a.size() != b.size())
            return false;
        for (auto x = a.begin(), y = b.begin(); x != a.end(); ++x, ++y)
            if (!x->first.sameKey(y->first) || x->second != y->second)
                return false;
        return true;
    };

    int steps = 0;
    // Returning true lets the step go ahead; the comma expression only adds the count.
    DurableWriteFaults::setHook([&](DurableWriteFaults::Step, const juce::File&) { return ++steps, true; });
    ASSERT_TRUE(store.saveNoteMap(false, false));
    DurableWriteFaults::reset();
    ASSERT_GE(steps, 12); // copy refresh, main write, copy refresh: four steps each
    // The counting save left the new map on disk. Writing the old one back to file and copy gives
    // the first stopped save its proper starting point.
    ASSERT_TRUE(savePairOf(oldMap));

    int sawOld = 0, sawNew = 0;
    persisttest::LogCapture quiet; // what the stopped save still tries to say
    for (int stopAt = 1; stopAt <= steps; ++stopAt)
    {
        int reached = 0;
        // With stopAt 3, the first two calls return true, and the third and all later ones false.
        // Refusing the later calls too matters, since a dead program would not go on to clean up
        // or retry.
        DurableWriteFaults::setHook([&](DurableWriteFaults::Step, const juce::File&) { return ++reached < stopAt; });
        {
            const juce::ScopedLock sl(state.mapDataLock);
            state.noteMap = newMap;
        }
        // False is expected for the last step as well, when the main file already holds the new
        // map and just the final copy refresh is cut off.
        EXPECT_FALSE(store.saveNoteMap(false, false)) << stopAt;
        // The hook is global and would also reach the second store, whose restore may have to
        // repair the main file.
        DurableWriteFaults::reset();

        MidiMapState fresh;
        MidiMapFileFlags freshFlags;
        MidiMapFileStore again(fresh, freshFlags, host, dir.file());
        again.restoreCcMap();
        again.restoreNoteMap();
        const bool isOld = sameAs(fresh.noteMap, oldMap), isNew = sameAs(fresh.noteMap, newMap);
        EXPECT_TRUE(isOld || isNew) << "stopped after step " << stopAt << ": " << fresh.noteMap.size() << " entries";
        sawOld += isOld ? 1 : 0;
        sawNew += isNew ? 1 : 0;
        ASSERT_TRUE(savePairOf(oldMap));
    }
    // Both outcomes must turn up. If only one did, the loop would pass without showing that the
    // stops fall on both sides of the main file's replacement.
    EXPECT_GT(sawOld, 0);
    EXPECT_GT(sawNew, 0);
}

TEST_F(MapFileStore, DamagedMainIsRepairedFromTheLastGoodCopy)
{
    fillMaps();
    ASSERT_TRUE(savePair());
    const auto good = readRaw(store.noteMapFile());
    writeRaw(store.noteMapFile(), "<NOTEMAP schema=\"1\" complete=\"1\"");
    MidiMapState fresh;
    MidiMapFileStore again(fresh, flags, host, dir.file());
    again.restoreNoteMap();
    EXPECT_TRUE(host.has("MIDI MAP: notas restauradas do last-good; principal reparado quando permitido"));
    EXPECT_EQ(readRaw(store.noteMapFile()), good);
    EXPECT_EQ(fresh.noteMap.size(), 3u);
    EXPECT_FALSE(flags.noteMapReadFailed);
    // The copy holds the damaged bytes, so the quarantine has to happen before the repair
    // overwrites the main file.
    const auto copies = dir.file().findChildFiles(juce::File::findFiles, false, "midi-note-map.xml.corrupt-*");
    ASSERT_EQ(copies.size(), 1);
    EXPECT_EQ(readRaw(copies[0]).toString(), "<NOTEMAP schema=\"1\" complete=\"1\"");
}

// Protection found in the note file covers the CC file too, although that one is still schema 1,
// because the two are treated as a pair.
TEST_F(MapFileStore, SchemaTwoBlocksEveryWriteAndKeepsTheBytes)
{
    fillMaps();
    ASSERT_TRUE(savePair());
    const std::string future =
        "<NOTEMAP schema=\"2\" complete=\"1\" entryCount=\"0\" explicitEmpty=\"1\"><NEW/></NOTEMAP>";
    writeRaw(store.noteMapFile(), future);
    const auto ccBytes = readRaw(store.ccMapFile());

    store.restoreNoteMap();
    EXPECT_TRUE(host.has("MIDI MAP: notas de schema futuro protegidas"));
    EXPECT_TRUE(flags.noteMapProtected);
    EXPECT_EQ(state.noteMap.size(), 3u); // what was in memory stays
    EXPECT_FALSE(store.saveNoteMap(false, false));
    EXPECT_TRUE(host.has("MIDI MAP: gravacao ignorada, o arquivo em disco e de uma versao mais nova"));
    // Neither the deliberate clear nor the conflict override gets past the schema guard.
    EXPECT_FALSE(store.saveCcMap(true, true));
    EXPECT_TRUE(host.has("MIDI MAP: gravacao de CCs ignorada, o arquivo em disco e de uma versao mais nova"));
    EXPECT_EQ(readRaw(store.noteMapFile()), persisttest::bytesOf(future));
    EXPECT_EQ(readRaw(store.ccMapFile()), ccBytes);
    EXPECT_TRUE(flags.ccMapProtected);
}

// Start-up saw an empty folder, so the flags are still clear and the save itself has to discover
// the newer file. It sits in the other map's copy, yet the note save refuses and protects both.
TEST_F(MapFileStore, NewerCopyFoundBySaveProtectsBothMaps)
{
    fillMaps();
    writeRaw(lastGoodFileFor(store.ccMapFile()), "<MIDIMAP schema=\"7\"/>");
    EXPECT_FALSE(store.saveNoteMap(false, false));
    EXPECT_TRUE(flags.noteMapProtected && flags.ccMapProtected);
    EXPECT_FALSE(store.noteMapFile().exists());
    EXPECT_EQ(readRaw(lastGoodFileFor(store.ccMapFile())).toString(), "<MIDIMAP schema=\"7\"/>");
}

// The conditions are broken one at a time and restored after each check, because an earlier
// refusal would hide a later one. The journal comes last, since it leaves pairRecoveryBlocked set.
TEST_F(MapFileStore, SavesRefuseOutsideTheirConditionsWithTheirTexts)
{
    fillMaps();
    flags.mapRestoresDone = false;
    host.lines.clear();
    EXPECT_FALSE(store.saveNoteMap(false, false));
    EXPECT_TRUE(host.lines.isEmpty());
    flags.mapRestoresDone = true;

    host.lockBusy = true;
    EXPECT_FALSE(store.saveCcMap(false, false));
    EXPECT_TRUE(host.has("MIDI MAP: CCs nao gravados porque outra instancia esta escrevendo"));
    EXPECT_EQ(host.lastTimeout, 2000);
    host.lockBusy = false;

    // An empty owner means that no transaction is under way.
    host.owner = {};
    EXPECT_FALSE(store.saveNoteMap(false, false));
    EXPECT_EQ(host.pairSaves, 1); // handed to the pair save, nothing written outside a transaction
    EXPECT_FALSE(store.noteMapFile().exists());
    host.owner = "0123456789abcdef0123456789abcdef";

    {
        const juce::ScopedLock sl(state.mapDataLock);
        state.noteMap[persisttest::routeKey("hw:1,0", 1, 62)] =
            MidiAction::make(MidiAction::panic, -1); // also a note-triggered route
    }
    EXPECT_FALSE(store.saveNoteMap(false, false));
    EXPECT_TRUE(host.has("MIDI MAP: notas nao gravadas enquanto existe conflito corrigivel; use Limpar ou Importar"));
    // The second argument permits saving with the conflict in place.
    EXPECT_TRUE(store.saveNoteMap(false, true));

    host.journalOk = false;
    EXPECT_FALSE(store.saveCcMap(false, true));
    EXPECT_TRUE(host.has("MIDI MAP: CCs nao gravados; outra instancia alterou o par ou deixou transacao pendente"));
    EXPECT_TRUE(flags.pairRecoveryBlocked);
    // The journal still refuses, but the logged text shows that the flag left by the CC save is
    // what stops this one.
    EXPECT_FALSE(store.saveNoteMap(false, true));
    EXPECT_TRUE(host.has("MIDI MAP: notas nao gravadas porque a recuperacao do par esta bloqueada"));
    EXPECT_EQ(host.holds, 0);
}

// The folder stands at the note map's copy path while the CC map is saved. All four files must be
// inspectable before either map is written, so the CC file is not created.
TEST_F(MapFileStore, AFolderAtACopyPathSuspendsThePair)
{
    fillMaps();
    lastGoodFileFor(store.noteMapFile()).createDirectory();
    EXPECT_FALSE(store.saveCcMap(false, false));
    EXPECT_TRUE(
        host.has("MIDI MAP: quarteto nao inspecionavel em save de CCs; leitura, reparo e gravacao do par suspensos"));
    EXPECT_TRUE(flags.pairRecoveryBlocked && flags.pairQuartetUnreadable && flags.ccMapProtected
                && flags.noteMapProtected);
    EXPECT_FALSE(store.ccMapFile().exists());
}

TEST_F(MapFileStore, UnreadableMainAtRestoreSuspendsThePair)
{
    store.noteMapFile().createDirectory();
    // The fixture's store restored before the folder appeared, so a second one with its own flags
    // does the restore under test.
    MidiMapFileFlags f;
    MidiMapFileStore again(state, f, host, dir.file());
    again.restoreNoteMap();
    EXPECT_TRUE(host.has(
        "MIDI MAP: quarteto nao inspecionavel em restore de notas; leitura, reparo e gravacao do par suspensos"));
    EXPECT_TRUE(f.pairRecoveryBlocked);
}

// With no map files on disk, the restore turns to the old settings keys and judges each by itself.
// The CC key is refused and stays unmigrated, while the note key loads: source "kbd" becomes
// "midi:kbd" and action 8 becomes tapTempo. Its migration is only marked as pending at this point.
TEST_F(MapFileStore, LegacyKeyIsMigratedOrKeptIntactWhenInvalid)
{
    host.legacy["midiNoteMap"] =
        "<NOTEMAP><NOTE source=\"kbd\" channel=\"2\" note=\"40\" action=\"8\" arg=\"-1\"/></NOTEMAP>";
    host.legacy["midiMap"] =
        "<MIDIMAP><MAP source=\"kbd\" channel=\"2\" cc=\"64\" isNote=\"0\" slot=\"-1\"/></MIDIMAP>";
    MidiMapState fresh;
    MidiMapFileFlags f;
    MidiMapFileStore again(fresh, f, host, dir.file());
    again.restoreCcMap();
    again.restoreNoteMap();
    EXPECT_TRUE(host.has("MIDI MAP: chave antiga de CCs invalida/desconhecida; mantida intacta"));
    EXPECT_TRUE(f.ccMapReadFailed);
    EXPECT_FALSE(f.ccLegacyMigrationPending);
    EXPECT_TRUE(host.has("MIDI MAP: migracao de notas agendada apos ambos restores"));
    EXPECT_TRUE(f.noteLegacyMigrationPending);
    ASSERT_EQ(fresh.noteMap.size(), 1u);
    EXPECT_EQ(fresh.noteMap.begin()->first.source, "midi:kbd");
    EXPECT_EQ(fresh.noteMap.begin()->second, MidiAction::make(MidiAction::tapTempo, -1));
}

// entryCount matches the three entries, so the file as a whole is accepted and unsupported entries
// are dropped singly. Control 1002 is unknown to the host, 1001 is known and remains.
TEST_F(MapFileStore, RestoreDropsWhatThisVersionCannotRun)
{
    writeRaw(store.noteMapFile(), "<NOTEMAP schema=\"1\" complete=\"1\" entryCount=\"3\" explicitEmpty=\"0\">"
                                  "<NOTE source=\"k\" channel=\"1\" note=\"1\" action=\"12\" arg=\"14\"/>"
                                  "<NOTE source=\"k\" channel=\"1\" note=\"2\" action=\"11\" arg=\"1002\"/>"
                                  "<NOTE source=\"k\" channel=\"1\" note=\"3\" action=\"11\" arg=\"1001\"/></NOTEMAP>");
    store.restoreNoteMap();
    ASSERT_EQ(state.noteMap.size(), 1u);
    EXPECT_EQ(state.noteMap.begin()->second, MidiAction::make(MidiAction::nordControl, 1001));
}

TEST_F(MapFileStore, AcknowledgementRecordsTheSavedGenerationOrAsksAgainAtMostEightTimes)
{
    const auto g = state.noteMapGeneration.load();
    store.acknowledgeMapGeneration(state.ccActionMapGeneration.load(), true, g, true);
    EXPECT_EQ(flags.noteMapPersistedGeneration.load(), g);
    EXPECT_EQ(host.wakeUps, 0);
    // Generation g + 100 does not match the current one, so each call asks for another wake-up
    // until the limit: twelve calls give eight. A matching acknowledgement afterwards resets the
    // retry count to 0.
    for (int i = 0; i < 12; ++i)
        store.acknowledgeMapGeneration(0, false, g + 100, true);
    EXPECT_EQ(host.wakeUps, 8);
    store.acknowledgeMapGeneration(0, false, g, true);
    EXPECT_EQ(flags.noteAcknowledgeRetries.load(), 0u);
}

// A missing file is normal and not damage. The root name decides for a file that parses, and
// schema 4 passes here.
TEST(DamagedStateWarningText, ScenesFileIsDamagedOnlyWhenPresentAndNotAScenesRoot)
{
    tavreltest::TempDir dir;
    const auto scenes = dir / "live-scenes.xml";
    EXPECT_FALSE(isLiveScenesFileDamaged(scenes));
    writeRaw(scenes, "<LIVESCENES schema=\"4\"/>");
    EXPECT_FALSE(isLiveScenesFileDamaged(scenes));
    writeRaw(scenes, "<SCENES/>");
    EXPECT_TRUE(isLiveScenesFileDamaged(scenes));
    writeRaw(scenes, "cenas ilegiveis");
    EXPECT_TRUE(isLiveScenesFileDamaged(scenes));
}

TEST(DamagedStateWarningText, ListsTheProtectedFilesWithTheRightExplanation)
{
    // The fourth argument only qualifies the scenes entry, so on its own it shows no warning.
    EXPECT_FALSE(describeDamagedStateFiles(false, false, false, true).show);
    const auto maps = describeDamagedStateFiles(true, true, false, false);
    EXPECT_EQ(maps.title, juce::String::fromUTF8("Arquivo de uma versão mais nova"));
    EXPECT_EQ(maps.text,
              juce::String::fromUTF8(
                  "Esta versão do TavrelDAW não consegue ler os mapeamentos de knobs/faders, os mapeamentos de "
                  "teclas.\n\nEles foram gravados por uma versão mais recente. Nada foi apagado — o app apenas "
                  "não vai usá-los nem gravá-los, para não destruir o que está lá.\n\nAtualize o TavrelDAW para "
                  "voltar a usá-los."));
    // One damaged scenes file changes the title for the whole message, even with a newer note map
    // in the list. Only the start of the text is compared, up to the blank line after the list.
    const auto scenes = describeDamagedStateFiles(false, true, true, true);
    EXPECT_EQ(scenes.title, "Arquivo de cenas protegido");
    EXPECT_TRUE(scenes.text.startsWith(juce::String::fromUTF8(
        "Esta versão do TavrelDAW não consegue ler os mapeamentos de teclas, as 10 cenas do Live Mode (arquivo danificado).\n\n")));
}
} // namespace
