// The maps as the program keeps them on disk: saved as a pair when they
// change, back after a restart, cleared with two clicks, exported and
// imported as one bundle.
#include "PairTestSupport.h"

#include "midi/MidiMapHost.h"
#include "midi/MidiMapPersistence.h"
#include "midi/persist/StrictXml.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

using namespace pairtest;

namespace
{
// Keeps what the persistence reports so that tests can compare it. Toasts are stored as kind and
// text in one string, so kind 3 with "ok" becomes "3:ok". triggerAsyncUpdate does nothing, so no
// update follows from it and tests call saveIfChanged themselves.
struct RecordingHost : public MidiMapHost
{
    juce::StringArray lines, toasts;
    juce::String statusTitle, statusDetail;
    int statusKind = -1;
    bool mappingPanelVisible = true;

    void log(const juce::String& line) override { lines.add(line); }
    void triggerAsyncUpdate() override {}
    bool isMappingPanelVisible() override { return mappingPanelVisible; }
    void showMappingToast(const juce::String& text, int kind) override { toasts.add(juce::String(kind) + ":" + text); }
    void setLearnPanelStatus(int kind, const juce::String& title, const juce::String& detail,
                             const juce::String&) override
    {
        statusKind = kind;
        statusTitle = title;
        statusDetail = detail;
    }
};

// One program's maps on a settings folder, started as the program starts.
struct Program
{
    // state, host and clearButton are declared before persistence because it is built with
    // references to the first two and a callback that writes the third. Being destroyed in reverse
    // order, it goes away before them.
    MidiMapState state;
    RecordingHost host;
    juce::String clearButton;
    MidiMapPersistence persistence;

    // feedback() runs while persistence is still being built, which works because it only captures
    // this. startUp waits for the constructor body, when every member exists.
    explicit Program(const juce::File& folder) : persistence(state, host, folder, feedback()) { persistence.startUp(); }
    MidiMapPersistence::Feedback feedback()
    {
        MidiMapPersistence::Feedback f;
        // The callback holds this, so a Program has to stay at one address for as long as its
        // persistence lives.
        f.setClearButtonText = [this](const juce::String& t) { clearButton = t; };
        return f;
    }
    // A few bindings of every kind, as learning would add them.
    void learnSome()
    {
        {
            // The inner scope releases the map lock before the bumps below. The entries are two
            // notes, one CC parameter and one CC action: four mappings in total, two of them in
            // the CC file.
            const juce::ScopedLock sl(state.mapDataLock);
            state.noteMap[{ "midi:teclado", 1, 36, false, "Teclado" }] = MidiAction::make(MidiAction::scene, 2);
            state.noteMap[{ "midi:teclado", 1, 37, false, "Teclado" }] = MidiAction::make(MidiAction::panic, -1);
            MidiTargetRef master;
            master.slot = -1;
            master.param = 0;
            master.name = "Volume";
            master.id = "masterGain";
            master.pluginId = "internal:v1:master";
            state.ccParameterMap[{ "midi:teclado", 1, 7, false, "Teclado" }] = master;
            CcActionEntry button;
            button.action = MidiAction::make(MidiAction::tapTempo, -1);
            state.ccActionMap[{ "midi:teclado", 2, 64, false, "Teclado" }] = button;
        }
        // Editing the maps is not enough for saveIfChanged; these calls mark them as changed.
        state.bumpNoteMap();
        state.bumpCcMap();
    }
    std::map<MidiRouteKey, MidiAction> notes()
    {
        // Returns a copy made under the lock, so callers can keep and compare it without holding
        // anything.
        const juce::ScopedLock sl(state.mapDataLock);
        return state.noteMap;
    }
};

bool sameNotes(const std::map<MidiRouteKey, MidiAction>& a, const std::map<MidiRouteKey, MidiAction>& b)
{
    // Equal sizes are required first, because the loop tests only i against its end and would
    // otherwise run j past the end of a shorter b. Both maps sort their keys the same way, so
    // equal maps match position by position.
    if (a.size() != b.size())
        return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (!i->first.sameKey(j->first) || i->second != j->second)
            return false;
    return true;
}
} // namespace

TEST(MapPersistence, ChangedMapsAreSavedAsAPairAndComeBackAfterARestart)
{
    tavreltest::TempDir dir;
    std::map<MidiRouteKey, MidiAction> learned;
    {
        Program p(dir.file());
        EXPECT_FALSE(p.persistence.getFlags().pairRecoveryBlocked);
        EXPECT_FALSE(ccFile(dir.file()).exists()); // nothing changed, nothing written
        p.learnSome();
        p.persistence.saveIfChanged();
        learned = p.notes();
        // Both maps, both copies and a committed journal, one transaction id.
        for (const auto& f : MidiMapQuartetSnapshot::quartet(ccFile(dir.file()), noteFile(dir.file())))
            EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
        auto cc = juce::parseXML(ccFile(dir.file()));
        auto note = juce::parseXML(noteFile(dir.file()));
        ASSERT_NE(cc, nullptr);
        ASSERT_NE(note, nullptr);
        // One shared id shows that both files came from the same transaction rather than from two
        // separate saves.
        EXPECT_EQ(cc->getStringAttribute("transactionId"), note->getStringAttribute("transactionId"));
        EXPECT_EQ(cc->getIntAttribute("entryCount"), 2);
        PairJournal j;
        ASSERT_TRUE(readPairJournalFile(pairTransactionJournalFile(ccFile(dir.file())), j));
        EXPECT_EQ(j.state, "committed");
        EXPECT_EQ(read(lastGood(noteFile(dir.file()))), read(noteFile(dir.file())));
        // Saved once: nothing more to do until the maps change again.
        const auto before = read(noteFile(dir.file()));
        // A second write would carry a new transaction id, so an unchanged text shows that nothing
        // was written, not merely that the mappings are equal.
        p.persistence.saveIfChanged();
        EXPECT_EQ(read(noteFile(dir.file())), before);
    }
    Program again(dir.file());
    EXPECT_TRUE(sameNotes(again.notes(), learned));
    // sameNotes sees only the note map; the total of four also covers the two CC entries.
    EXPECT_EQ(again.state.countMidiMappings(), 4);
}

TEST(MapPersistence, ClearNeedsASecondClickWithinFourSeconds)
{
    tavreltest::TempDir dir;
    Program p(dir.file());
    p.learnSome();
    // Saved up front so that the texts below are real files, and a first click that touched the
    // disk would show.
    ASSERT_TRUE(p.persistence.saveMidiMapPair());
    const auto before = quartetTexts(dir.file());

    p.persistence.clearAllMidiMaps();
    EXPECT_TRUE(p.persistence.isClearArmed());
    EXPECT_EQ(p.clearButton, "Confirmar");
    EXPECT_EQ(p.host.statusTitle, "CONFIRMAR");
    EXPECT_EQ(p.host.statusDetail, "Apagar todos os mapeamentos MIDI?");
    EXPECT_EQ(p.state.countMidiMappings(), 4);
    EXPECT_EQ(quartetTexts(dir.file()), before);

    // Left alone, the confirmation runs out and a later click only arms again.
    tavreltest::pumpFor(4300);
    EXPECT_FALSE(p.persistence.isClearArmed());
    EXPECT_TRUE(p.clearButton.isEmpty());
    EXPECT_EQ(p.host.statusTitle, "PASSO 1");
    // The earlier click has expired, so this one counts as a first click again and the four
    // mappings stay. The next call follows at once, falls inside the window and clears them.
    p.persistence.clearAllMidiMaps();
    EXPECT_EQ(p.state.countMidiMappings(), 4);

    p.persistence.clearAllMidiMaps();
    EXPECT_FALSE(p.persistence.isClearArmed());
    EXPECT_EQ(p.state.countMidiMappings(), 0);
    EXPECT_TRUE(p.host.toasts.contains("3:Todos os mapeamentos MIDI foram apagados e salvos"));
    EXPECT_TRUE(p.host.lines.contains("MIDI MAP: todos os mapeamentos foram apagados"));
    auto cc = juce::parseXML(ccFile(dir.file()));
    ASSERT_NE(cc, nullptr);
    // The default of -1 tells a missing entryCount from a written zero. explicitEmpty records that
    // the map was emptied on purpose.
    EXPECT_EQ(cc->getIntAttribute("entryCount", -1), 0);
    EXPECT_EQ(cc->getIntAttribute("explicitEmpty"), 1);
    Program again(dir.file());
    EXPECT_EQ(again.state.countMidiMappings(), 0);
}

TEST(MapPersistence, ClearWithNoMappingsStillWritesTheEmptyPair)
{
    tavreltest::TempDir dir;
    Program p(dir.file());
    // The first call arms and the second confirms. Nothing was learned or saved before, so the
    // four files can only come from the clear itself.
    p.persistence.clearAllMidiMaps();
    p.persistence.clearAllMidiMaps();
    for (const auto& f : MidiMapQuartetSnapshot::quartet(ccFile(dir.file()), noteFile(dir.file())))
        EXPECT_TRUE(f.existsAsFile()) << f.getFileName();
    PairJournal j;
    ASSERT_TRUE(readPairJournalFile(pairTransactionJournalFile(ccFile(dir.file())), j));
    EXPECT_EQ(j.state, "committed");
}

TEST(MapPersistence, ExportThenImportRoundTrips)
{
    tavreltest::TempDir dir, elsewhere;
    Program p(dir.file());
    p.learnSome();
    const auto learned = p.notes();
    const auto text = p.persistence.prepareMidiMapBundle();
    // An empty text means that the bundle could not be prepared; the toasts are printed to show
    // why.
    ASSERT_TRUE(text.isNotEmpty()) << p.host.toasts.joinIntoString("\n");
    const auto bundleFile = elsewhere / "TavrelDAW-MIDI.tavreldaw-midi.xml";
    ASSERT_TRUE(p.persistence.writeMidiMapBundle(bundleFile, text));
    EXPECT_TRUE(p.host.toasts.contains("3:Mapeamentos MIDI exportados"));
    auto bundle = juce::parseXML(bundleFile);
    ASSERT_NE(bundle, nullptr);
    EXPECT_EQ(bundle->getTagName(), "TAVRELDAW_MIDI_MAP_BUNDLE");
    // The bundle is written with CRLF line ends, on every platform the test runs on.
    EXPECT_TRUE(bundleFile.loadFileAsString().contains("\r\n"));

    // Cleared in memory and on disk, so the mappings found after the import can come only from the
    // bundle.
    p.persistence.clearAllMidiMaps();
    p.persistence.clearAllMidiMaps();
    ASSERT_EQ(p.state.countMidiMappings(), 0);
    ASSERT_TRUE(p.persistence.importMidiMapBundle(bundleFile)) << p.host.lines.joinIntoString("\n");
    EXPECT_TRUE(p.host.toasts.contains(juce::String::fromUTF8("3:Mapeamentos MIDI importados, verificados e salvos")));
    EXPECT_TRUE(sameNotes(p.notes(), learned));
    EXPECT_EQ(p.state.countMidiMappings(), 4);
    // And on disk: a new program reads the imported pair.
    Program again(dir.file());
    EXPECT_TRUE(sameNotes(again.notes(), learned));
    EXPECT_EQ(again.state.countMidiMappings(), 4);
}

TEST(MapPersistence, InvalidBundlesChangeNothing)
{
    tavreltest::TempDir dir, elsewhere;
    Program p(dir.file());
    p.learnSome();
    const auto text = p.persistence.prepareMidiMapBundle();
    ASSERT_TRUE(text.isNotEmpty());
    auto good = juce::parseXML(text);
    // Read after the bundle was prepared, so anything that call may write is already part of the
    // comparison.
    const auto before = quartetTexts(dir.file());
    auto variant = [&](const std::function<void(juce::XmlElement&)>& change) {
        // A deep copy keeps good intact, so each case differs from a valid bundle by its own
        // change only.
        juce::XmlElement copy(*good);
        change(copy);
        return copy.toString();
    };
    const juce::String cases[] = {
        variant([](auto& r) { r.addChildElement(new juce::XmlElement(*r.getChildByName("CC_MAP"))); }),
        variant([](auto& r) { r.createNewChildElement("EXTRA"); }),
        variant([](auto& r) { r.setAttribute("version", 2); }),
        variant([](auto& r) { r.removeChildElement(r.getChildByName("NOTE_MAP"), true); }),
        // One note both a note mapping and a note-triggered route.
        variant([](auto& r) {
            // CC_MAP carries the CC map as XML text, not as child elements. It has to be parsed,
            // changed and put back as text.
            auto* ccMap = r.getChildByName("CC_MAP");
            auto cc = juce::parseXML(ccMap->getAllSubText());
            auto* route = cc->createNewChildElement("MAP");
            route->setAttribute("source", "midi:teclado");
            route->setAttribute("channel", 1);
            // With isNote set, this attribute holds a note number. Note 36 on channel 1 of
            // midi:teclado already selects a scene in the note map, so the two maps now claim the
            // same key.
            route->setAttribute("cc", 36);
            route->setAttribute("isNote", 1);
            route->setAttribute("slot", -1);
            route->setAttribute("param", 0);
            route->setAttribute("name", "Volume");
            // The count is brought in line with the extra route, from two entries to three.
            // Otherwise a wrong count could be what gets the bundle refused, and the clash would
            // go untested.
            cc->setAttribute("entryCount", cc->getNumChildElements());
            ccMap->deleteAllChildElements();
            ccMap->addTextElement(cc->toString(juce::XmlElement::TextFormat().singleLine()));
        }),
    };
    for (const auto& c : cases)
    {
        const auto f = elsewhere / "bundle.xml";
        write(f, c);
        // Every case expects the same toast, so one left over from the previous case would satisfy
        // the check.
        p.host.toasts.clear();
        EXPECT_FALSE(p.persistence.importMidiMapBundle(f));
        EXPECT_TRUE(
            p.host.toasts.contains(juce::String::fromUTF8("5:Arquivo inválido ou criado por uma versão mais nova")))
            << p.host.toasts.joinIntoString("\n");
        EXPECT_EQ(quartetTexts(dir.file()), before);
        EXPECT_EQ(p.state.countMidiMappings(), 4);
    }
}

TEST(MapPersistence, ImportRefusedWhileANewerMapIsOnDisk)
{
    tavreltest::TempDir dir, elsewhere;
    juce::String text;
    {
        Program p(dir.file());
        p.learnSome();
        text = p.persistence.prepareMidiMapBundle();
        ASSERT_TRUE(text.isNotEmpty());
    }
    juce::XmlElement newer("NOTEMAP");
    newer.setAttribute("schema", 2);
    // Replaced after the first program is gone and before the next one starts, so the new program
    // meets the newer map at start-up.
    write(noteFile(dir.file()), newer.toString());
    Program p(dir.file());
    const auto f = elsewhere / "bundle.xml";
    write(f, text);
    EXPECT_FALSE(p.persistence.importMidiMapBundle(f));
    EXPECT_TRUE(p.host.toasts.contains(
        juce::String::fromUTF8("5:Existe um mapa de uma versão mais nova; importação cancelada para protegê-lo")));
    // The exact text must survive both the start-up and the refused import.
    EXPECT_EQ(read(noteFile(dir.file())), newer.toString());
}

TEST(MapPersistence, SecondInstanceStartingTogetherNeverWritesThePair)
{
    tavreltest::TempDir dir;
    Program first(dir.file());
    // The first keeps the lock (as a long pair save would) while the second starts.
    MidiMapPairLock::Hold hold(first.persistence.getPairStore().getLock(), 0);
    ASSERT_TRUE(hold.isHeld());
    std::unique_ptr<Program> second;
    std::thread starter([&] { second = std::make_unique<Program>(dir.file()); });
    // second is assigned on the other thread and may be used only after this join.
    starter.join();
    EXPECT_TRUE(second->persistence.getFlags().pairRecoveryBlocked);
    EXPECT_TRUE(second->host.lines.contains("MIDI MAP: nao foi possivel obter snapshot exclusivo de inicializacao"));
    EXPECT_TRUE(second->host.lines.contains(
        "MIDI MAP: snapshot/journal do par invalido; gravacao suspensa para proteger os mapas"));
    second->learnSome();
    // Being blocked at start-up also refuses a direct save, even though the maps in memory have
    // changed.
    EXPECT_FALSE(second->persistence.saveMidiMapPair());
    EXPECT_FALSE(ccFile(dir.file()).exists());
}

TEST(MapPersistence, AFailedSaveIsTriedAgainOnlyAfterTheNextChange)
{
    tavreltest::TempDir dir;
    Program p(dir.file());
    p.learnSome();
    {
        // Another thread holds the pair (as another instance would): the save waits 2000 ms and fails.
        std::atomic<bool> held { false }, release { false };
        std::thread other([&] {
            auto lock = makeMidiMapPairLock(ccFile(dir.file()), noteFile(dir.file()));
            MidiMapPairLock::Hold hold(lock.get(), 0);
            // held turns true only once the lock is owned, so the save below cannot start before
            // the pair is taken.
            held = hold.isHeld();
            while (!release)
                juce::Thread::sleep(5);
        });
        while (!held)
            juce::Thread::sleep(1);
        p.persistence.saveIfChanged();
        EXPECT_TRUE(p.host.lines.contains("MIDI MAP: save do par nao fechou com seguranca"));
        // Every later update leaves it alone until a map changes again.
        const auto start = juce::Time::getMillisecondCounterHiRes();
        p.persistence.saveIfChanged();
        // An attempt on the held lock would take about 2000 ms, so returning within 500 ms shows
        // that the lock was not even tried.
        EXPECT_LT(juce::Time::getMillisecondCounterHiRes() - start, 500.0);
        release = true;
        // The thread uses held and release by reference, so it must end before this scope does.
        other.join();
    }
    EXPECT_FALSE(ccFile(dir.file()).exists());
    // No mapping is edited here: the change mark alone brings the save back, and the lock is free
    // by now.
    p.state.bumpNoteMap();
    p.persistence.saveIfChanged();
    EXPECT_TRUE(ccFile(dir.file()).existsAsFile());
}
