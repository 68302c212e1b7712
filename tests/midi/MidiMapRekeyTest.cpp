/*
 * Tests that stored MIDI routes follow a keyboard to its new port, and that a recognised
 * controller receives default CC routes once. Each test fills the maps in a rig's MidiMapState,
 * makes one or more calls on the object under test, then checks the maps, the log lines and the
 * counters. The rigs replace the surrounding program with lambdas that read and write plain
 * fields, so a test sets a flag before the call and reads the effect after it. The rekey tests
 * answer the file write with a preset outcome, while the profile tests use a real settings file in
 * a temporary directory.
 */
#include "midi/ControllerProfiles.h"
#include "midi/MidiMapRekey.h"

#include "support/TestEnv.h"

#include "MidiTestSupport.h"

#include <gtest/gtest.h>

namespace
{
// Builds both the stored keys and the lookup keys. Lookups below pass {} as the name and still
// expect to find entries stored with a full name, so sourceName must stay out of key comparison.
MidiRouteKey rekeyKey(const juce::String& source, int channel, int number, bool isNote, const juce::String& name)
{
    MidiRouteKey k;
    k.source = source;
    k.channel = channel;
    k.number = number;
    k.isNote = isNote;
    k.sourceName = name;
    return k;
}

// Only the name varies, and the id is its lower-case form, so a test can recognise a moved target
// by name alone.
MidiTargetRef rekeyTarget(const juce::String& name)
{
    MidiTargetRef t;
    t.slot = 0;
    t.param = 1;
    t.name = name;
    t.id = name.toLowerCase();
    t.pluginId = "internal:timbres";
    return t;
}

// Stands in for the file write and returns the preset answer without touching disk. It runs inside
// the rekey call, so what it samples is the state of the maps at the moment of writing, before any
// rollback.
struct FakePairSave : public MidiMapPairSave
{
    Outcome answer = Outcome::committed;
    int calls = 0;
    juce::String label;
    // What the maps held when the pair was written (one write for all three).
    size_t routesAtSave = 0;
    // Must be set before a rekey reaches the save, since savePairTransaction dereferences it
    // without a check. RekeyRig does so in its constructor.
    MidiMapState* state = nullptr;
    juce::String routeSourceAtSave;
    Outcome savePairTransaction(const juce::String& checkpointLabel) override
    {
        ++calls;
        label = checkpointLabel;
        const juce::ScopedLock sl(state->mapDataLock);
        routesAtSave = state->ccParameterMap.size();
        if (! state->ccParameterMap.empty())
            routeSourceAtSave = state->ccParameterMap.begin()->first.source;
        // The map dispatch is held off while the files are written.
        EXPECT_TRUE(state->mapMutationInProgress.load());
        return answer;
    }
};

// Owns the maps, the fake save and the flags that the hooks share with the code under test. The
// hooks capture this, so a rig has to stay where it was constructed; a copy would carry lambdas
// that still point at the first one.
struct RekeyRig
{
    MidiMapState state;
    FakePairSave save;
    juce::StringArray log;
    bool conflictDetected = false, blocked = false;
    int acknowledged = 0, padPublishes = 0;
    // Declared after the fields it uses, because members are initialised in declaration order and
    // hooks() is called during that step.
    MidiMapRekey rekey { state, &save, hooks() };

    RekeyRig() { save.state = &state; }
    MidiMapRekey::Hooks hooks()
    {
        MidiMapRekey::Hooks h;
        h.log = [this](const juce::String& s) { log.add(s); };
        h.isConflictDetected = [this] { return conflictDetected; };
        h.setConflictDetected = [this](bool v) { conflictDetected = v; };
        h.isPairRecoveryBlocked = [this] { return blocked; };
        h.blockPairWrites = [this] { blocked = true; };
        h.acknowledgeMapGenerations = [this] { ++acknowledged; };
        h.publishNoteMapToPad = [this] { ++padPublishes; };
        return h;
    }
    bool logged(const juce::String& fragment) const
    {
        for (const auto& l : log)
            if (l.contains(fragment))
                return true;
        return false;
    }
};

// The same device name as the stored routes under a new port id. The maps hold the id with a
// "midi:" prefix, so usb-port-2 here appears as midi:usb-port-2 in a key.
const std::vector<MidiInputDeviceEntry> rekeyReplugged { { "usb-port-2", "Arturia KeyLab 49" } };
} // namespace

TEST(MidiMapRekey, ReplugMovesAllThreeMapsInOneTransaction)
{
    RekeyRig r;
    r.state.ccParameterMap[rekeyKey("midi:usb-port-1", 1, 74, false, "Arturia KeyLab 49")] = rekeyTarget("Volume");
    // The value here is a record with the action inside it, whereas noteMap holds the MidiAction
    // directly.
    r.state.ccActionMap[rekeyKey("midi:usb-port-1", 1, 20, false, "Arturia KeyLab 49")].action = MidiAction::make(5, -1);
    r.state.noteMap[rekeyKey("midi:usb-port-1", 2, 36, true, "Arturia KeyLab 49")] = MidiAction::make(1, 0);
    // A virtual source never moves, whatever is present.
    r.state.ccParameterMap[rekeyKey("tavreldaw:launchkey-daw", 1, 5, false, "Launchkey DAW")] = rekeyTarget("Canal");
    const auto genBefore = r.state.mapGeneration.load();

    EXPECT_TRUE(r.rekey.rekeyMidiMapsForInputs(rekeyReplugged));
    EXPECT_EQ(r.save.calls, 1);
    EXPECT_EQ(r.save.label, "before-android-reindex");
    EXPECT_EQ(r.acknowledged, 1);
    EXPECT_TRUE(r.logged("MIDI MAP: reindex Android salvo como transacao completa"));
    EXPECT_FALSE(r.state.mapMutationInProgress.load());
    EXPECT_GT(r.state.mapGeneration.load(), genBefore);

    EXPECT_EQ(r.state.ccParameterMap.count(rekeyKey("midi:usb-port-2", 1, 74, false, {})), 1u);
    EXPECT_EQ(r.state.ccParameterMap.count(rekeyKey("tavreldaw:launchkey-daw", 1, 5, false, {})), 1u);
    EXPECT_EQ(r.state.ccActionMap.count(rekeyKey("midi:usb-port-2", 1, 20, false, {})), 1u);
    EXPECT_EQ(r.state.noteMap.count(rekeyKey("midi:usb-port-2", 2, 36, true, {})), 1u);
    EXPECT_EQ(r.state.ccParameterMap.at(rekeyKey("midi:usb-port-2", 1, 74, false, {})).name, "Volume");
    // The test wrote to noteMap directly and set no mask bit, so bit 36 can only come from the
    // rekey bringing the mask into line with the moved notes.
    EXPECT_TRUE(r.state.mappedNoteMask.test(36));
}

// Neither map has a collision of its own: the key for note 40 on usb-port-2 is free in
// ccParameterMap and taken in noteMap. The clash shows only when the maps are compared with each
// other, and it cancels the whole move before any write.
TEST(MidiMapRekey, RefusesAMoveThatWouldMakeOneControlDoTwoThings)
{
    RekeyRig r;
    // Note 40 of the absent keyboard drives a parameter; the present keyboard's note 40 runs an action.
    r.state.ccParameterMap[rekeyKey("midi:usb-port-1", 1, 40, true, "Arturia KeyLab 49")] = rekeyTarget("Volume");
    r.state.noteMap[rekeyKey("midi:usb-port-2", 1, 40, true, "Arturia KeyLab 49")] = MidiAction::make(1, 3);
    const auto routes = r.state.ccParameterMap;

    // The result is true although nothing moved; the refusal is reported through the conflict flag
    // and the log.
    EXPECT_TRUE(r.rekey.rekeyMidiMapsForInputs(rekeyReplugged));
    EXPECT_TRUE(r.conflictDetected);
    EXPECT_TRUE(r.logged("MIDI MAP: rekey Android cancelado porque criaria conflito entre controles"));
    EXPECT_EQ(r.save.calls, 0);
    ASSERT_EQ(r.state.ccParameterMap.size(), 1u);
    EXPECT_EQ(r.state.ccParameterMap.begin()->first.source, "midi:usb-port-1");
}

TEST(MidiMapRekey, KeepsCollisionsAndDuplicateNamesAndLogsThemWithTheSave)
{
    RekeyRig r;
    const std::vector<MidiInputDeviceEntry> inputs { { "usb-port-2", "Arturia KeyLab 49" },
                                                      { "usb-a", "Nord" },
                                                      { "usb-b", "Nord" } };
    // Its new key is already used by the present keyboard: stays.
    r.state.ccParameterMap[rekeyKey("midi:usb-port-1", 1, 74, false, "Arturia KeyLab 49")] = rekeyTarget("Old");
    r.state.ccParameterMap[rekeyKey("midi:usb-port-2", 1, 74, false, "Arturia KeyLab 49")] = rekeyTarget("Present");
    // Carried by two present inputs: stays.
    r.state.ccParameterMap[rekeyKey("midi:nord-old", 1, 10, false, "Nord")] = rekeyTarget("Pan");
    // Moves.
    r.state.noteMap[rekeyKey("midi:usb-port-1", 1, 60, true, "Arturia KeyLab 49")] = MidiAction::make(1, 0);

    RekeyCounts counts;
    {
        // Works on a copy so that the counts can be checked for this map alone while the rig's
        // state stays unmoved for the full call below.
        auto copy = r.state.ccParameterMap;
        counts = rekeyMidiMap(copy, inputs);
        EXPECT_EQ(copy.size(), 3u);
    }
    // Of the three routes, the old CC 74 is the collision, the Nord route is the duplicate name,
    // and the one already on usb-port-2 adds to no count. That leaves nothing rekeyed.
    EXPECT_EQ(counts.rekeyed, 0);
    EXPECT_EQ(counts.collisions, 1);
    EXPECT_EQ(counts.duplicateNames, 1);

    EXPECT_TRUE(r.rekey.rekeyMidiMapsForInputs(inputs));
    EXPECT_TRUE(r.logged("nomes duplicados mantiveram entradas stale"));
    // The literal is split because a hex escape takes every hex digit that follows; joined up, the
    // e of "es" would become part of the escape.
    EXPECT_TRUE(r.logged(juce::String(juce::CharPointer_UTF8("colis\xc3\xb5" "es preservadas durante rekey"))));
    EXPECT_EQ(r.state.ccParameterMap.at(rekeyKey("midi:usb-port-1", 1, 74, false, {})).name, "Old");
    // The note still moves although routes in the other map had to stay, so a kept entry does not
    // cancel the rest of the pass.
    EXPECT_EQ(r.state.noteMap.count(rekeyKey("midi:usb-port-2", 1, 60, true, {})), 1u);
}

// Whatever the reason for the failure, the old keys must return and the generations must stay
// unacknowledged. The result and the block flag are independent: a postponed write gives false
// without blocking, changed files give true and block, and a stuck rollback gives false and
// blocks.
TEST(MidiMapRekey, AFailedWriteLeavesMemoryAsBefore)
{
    struct Case
    {
        MidiMapPairSave::Outcome outcome;
        bool result, blocks;
        const char* line;
    } cases[] = {
        { MidiMapPairSave::Outcome::failedRolledBack, false, false, "reindex Android falhou; par anterior restaurado" },
        { MidiMapPairSave::Outcome::failedRollbackStuck, false, true, "reindex Android falhou e o rollback ficou bloqueado" },
        { MidiMapPairSave::Outcome::postponed, false, false, "rekey Android adiado: checkpoint do par falhou (trava ou leitura)" },
        { MidiMapPairSave::Outcome::filesChanged, true, true, "rekey Android cancelado (arquivos mudaram ou par bloqueado)" },
        { MidiMapPairSave::Outcome::futureSchema, true, true, "rekey Android ignorado para preservar schema futuro" },
    };
    for (const auto& c : cases)
    {
        RekeyRig r;
        r.save.answer = c.outcome;
        // Set beforehand so that the check after the call proves the flag is restored too, not
        // cleared by the abandoned move.
        r.conflictDetected = true; // an unresolvable entry flagged before
        r.state.ccParameterMap[rekeyKey("midi:usb-port-1", 1, 74, false, "Arturia KeyLab 49")] = rekeyTarget("Volume");
        EXPECT_EQ(r.rekey.rekeyMidiMapsForInputs(rekeyReplugged), c.result) << c.line;
        EXPECT_EQ(r.save.routeSourceAtSave, "midi:usb-port-2"); // the moved maps were offered to the write
        EXPECT_EQ(r.state.ccParameterMap.begin()->first.source, "midi:usb-port-1") << c.line;
        EXPECT_TRUE(r.conflictDetected) << c.line;
        EXPECT_EQ(r.blocked, c.blocks) << c.line;
        EXPECT_TRUE(r.logged(c.line)) << c.line;
        EXPECT_EQ(r.acknowledged, 0);
        EXPECT_FALSE(r.state.mapMutationInProgress.load());
    }

    // A pair already blocked is not touched at all.
    RekeyRig blocked;
    blocked.blocked = true;
    blocked.state.ccParameterMap[rekeyKey("midi:usb-port-1", 1, 74, false, "Arturia KeyLab 49")] = rekeyTarget("Volume");
    // The blocked case also returns true, and the save count of 0 shows the check comes before the
    // write is tried.
    EXPECT_TRUE(blocked.rekey.rekeyMidiMapsForInputs(rekeyReplugged));
    EXPECT_EQ(blocked.save.calls, 0);
    EXPECT_EQ(blocked.state.ccParameterMap.begin()->first.source, "midi:usb-port-1");
}

//==============================================================================
namespace
{
// Keeps the maps, log and counters across reopen(), which replaces just the settings object and
// the profiles object. That imitates a restart while the test decides what happens to the maps.
struct ProfileRig
{
    tavreltest::TempDir dir;
    std::unique_ptr<juce::PropertiesFile> settings;
    MidiMapState state;
    juce::StringArray log;
    bool suspended = false, saveOk = true, master = true, engine = true;
    int saves = 0, refreshes = 0;
    // Declared last so that it is destroyed first, while the state and settings it was given still
    // exist.
    std::unique_ptr<ControllerProfiles> profiles;

    ProfileRig() { reopen(); }
    void reopen()
    {
        juce::PropertiesFile::Options o;
        o.applicationName = "TavrelDAW";
        o.filenameSuffix = "settings";
        settings = std::make_unique<juce::PropertiesFile>(dir / "TavrelDAW.settings", o);
        ControllerProfiles::Hooks h;
        h.log = [this](const juce::String& s) { log.add(s); };
        h.startupMapSnapshotTaken = [] { return true; };
        h.mapsSuspended = [this] { return suspended; };
        h.hasMasterTarget = [this] { return master; };
        h.engineReverbTarget = [this](ControllerProfiles::EngineReverbTarget& t) {
            if (! engine)
                return false;
            t.parameterIndex = 11;
            // This name has 53 characters, well over the 32 that the insertion test expects to be
            // kept.
            t.name = "Canal 1 Reverb com um nome comprido demais para caber";
            t.id = "rvb0";
            t.slotPluginId = "internal:v1:slot:internal:timbres";
            return true;
        };
        h.saveCcMap = [this] {
            ++saves;
            return saveOk;
        };
        h.refreshMappingCommands = [this] { ++refreshes; };
        profiles = std::make_unique<ControllerProfiles>(state, settings.get(), h);
    }
    int count(const juce::String& fragment) const { return miditest::countContaining(log, fragment); }
};
} // namespace

// Some names contain the maker and others only a product line, and both must lead to a brand.
// Spelling with a hyphen or a space gives the same result.
TEST(ControllerProfiles, BrandTable)
{
    struct Case
    {
        const char* name;
        const char* brand;
    } cases[] = { { "Arturia KeyLab Essential 61", "Arturia" }, { "M-Audio Keystation 88", "M-Audio" },
                  { "M Audio Oxygen", "M-Audio" },              { "Studiologic SL88", "Studiologic" },
                  { "N-KEY 88", "Studiologic" },                { "Native Instruments KK S61", "Native Instruments" },
                  { "KOMPLETE KONTROL A49", "Native Instruments" }, { "Yamaha P-125", "" } };
    for (const auto& c : cases)
        EXPECT_EQ(ControllerProfiles::brandFor(c.name), juce::String(c.brand)) << c.name;
}

TEST(ControllerProfiles, InsertsCc7AndCc1OnceAndRemembersTheName)
{
    ProfileRig r;
    // The trailing space is deliberate: the log line shows the name as received, with two spaces
    // before "e salvo", while the settings hold it trimmed.
    const MidiInputDeviceEntry arturia { "usb-1", "Arturia KeyLab 49 " };
    r.profiles->applyControllerProfile(arturia);
    ASSERT_EQ(r.state.ccParameterMap.size(), 2u);
    const auto& master = r.state.ccParameterMap.at(rekeyKey("midi:usb-1", 1, 7, false, {}));
    EXPECT_EQ(master.slot, -1);
    EXPECT_EQ(master.pluginId, "internal:v1:master");
    EXPECT_EQ(master.id, "master");
    const auto& reverb = r.state.ccParameterMap.at(rekeyKey("midi:usb-1", 1, 1, false, {}));
    EXPECT_EQ(reverb.slot, 0);
    EXPECT_EQ(reverb.param, 11);
    EXPECT_EQ(reverb.name.length(), 32);
    EXPECT_EQ(reverb.id, "rvb0");
    EXPECT_EQ(r.count("MIDI_PROFILE: Arturia aplicado a Arturia KeyLab 49  e salvo"), 1);
    EXPECT_EQ(r.saves, 1);
    EXPECT_EQ(r.settings->getValue("midiProfilesOffered"), "Arturia KeyLab 49");

    // Again, and from a second keyboard with the same name: nothing more.
    r.profiles->applyControllerProfile(arturia);
    // Different port and different letter case, so the remembered name has to be matched without
    // regard to either.
    r.profiles->applyControllerProfile({ "usb-2", "arturia keylab 49" });
    EXPECT_EQ(r.state.ccParameterMap.size(), 2u);
    EXPECT_EQ(r.saves, 1);

    // After a restart the settings remember it.
    r.settings->saveIfNeeded();
    // With the maps emptied, CC 7 and CC 1 are free again, so only the remembered name can stop a
    // second insertion.
    r.state.ccParameterMap.clear();
    r.reopen();
    r.profiles->applyControllerProfile(arturia);
    EXPECT_TRUE(r.state.ccParameterMap.empty());
}

TEST(ControllerProfiles, UsedControlsAreKeptAndAFailedSaveUndoes)
{
    ProfileRig r;
    // CC 7 already mapped by name from another port: only CC 1 goes in.
    r.state.ccParameterMap[rekeyKey("midi:old", 1, 7, false, "Arturia KeyLab 49")] = rekeyTarget("Volume");
    r.profiles->applyControllerProfile({ "usb-1", "Arturia KeyLab 49" });
    EXPECT_EQ(r.state.ccParameterMap.size(), 2u);
    EXPECT_EQ(r.state.ccParameterMap.count(rekeyKey("midi:usb-1", 1, 1, false, {})), 1u);

    // Both used: recorded with the "preservados" line, never offered again.
    ProfileRig both;
    both.state.ccParameterMap[rekeyKey("midi:usb-1", 1, 7, false, "M-Audio Oxygen")] = rekeyTarget("A");
    // CC 1 is taken by an action rather than a parameter, which shows that both maps count when a
    // control is tested for use.
    both.state.ccActionMap[rekeyKey("midi:usb-1", 1, 1, false, "M-Audio Oxygen")].action = MidiAction::make(5, -1);
    both.profiles->applyControllerProfile({ "usb-1", "M-Audio Oxygen" });
    EXPECT_EQ(both.count("MIDI_PROFILE: M-Audio detectado; mapas existentes preservados"), 1);
    EXPECT_EQ(both.settings->getValue("midiProfilesOffered"), "M-Audio Oxygen");

    // Save fails: the routes go again and nothing is recorded.
    ProfileRig failing;
    failing.saveOk = false;
    failing.profiles->applyControllerProfile({ "usb-1", "Studiologic SL88" });
    EXPECT_TRUE(failing.state.ccParameterMap.empty());
    EXPECT_EQ(failing.count("MIDI_PROFILE: Studiologic aplicado a Studiologic SL88 (nao foi possivel salvar)"), 1);
    // Leaving the name unrecorded lets a later scan offer the profile again.
    EXPECT_TRUE(failing.settings->getValue("midiProfilesOffered").isEmpty());
    EXPECT_EQ(failing.refreshes, 1);

    // Suspended maps: logged on every scan, nothing changes.
    ProfileRig suspended;
    suspended.suspended = true;
    suspended.profiles->applyControllerProfile({ "usb-1", "Komplete Kontrol" });
    suspended.profiles->applyControllerProfile({ "usb-1", "Komplete Kontrol" });
    // Two scans give two lines, so a suspended attempt does not mark the name as offered.
    EXPECT_EQ(suspended.count("perfil automatico suspenso para preservar mapa existente"), 2);
    EXPECT_TRUE(suspended.state.ccParameterMap.empty());

    // A Launchkey DAW port never gets a profile.
    ProfileRig daw;
    // The name also contains a known brand, so it is the port filter that rejects it, and the
    // empty log shows that this happens silently.
    daw.profiles->applyControllerProfile({ "usb-1", "Arturia Launchkey DAW" });
    EXPECT_TRUE(daw.log.isEmpty());
}
