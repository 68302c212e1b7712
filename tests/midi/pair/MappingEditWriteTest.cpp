// Saving an edited mapping and deleting one from the mapping panel, against
// real map files: each is one checkpointed pair write, so after the call the
// maps in memory and the pair on disk agree (the new pair, or the previous
// one put back), and every failure says which of the two happened.
#include "PairTestSupport.h"

#include "midi/LearnTargetResolver.h"
#include "midi/MappingEditor.h"
#include "midi/MidiLearn.h"
#include "midi/MidiLearnView.h"
#include "midi/MidiMapEngine.h"
#include "midi/MidiMapHost.h"

#include <gtest/gtest.h>

#include <functional>

using namespace pairtest;

namespace
{
juce::String u(const char* s)
{
    return juce::String::fromUTF8(s);
}

struct Host : MidiMapHost
{
    juce::StringArray lines;
    // Runs on each log line (a stand-in for another program touching the files meanwhile).
    std::function<void(const juce::String&)> onLog;
    void log(const juce::String& line) override
    {
        lines.add(line);
        if (onLog)
            onLog(line);
    }
    void triggerAsyncUpdate() override {}
};

struct View : MidiLearnView
{
    juce::StringArray toasts;
    juce::Array<int> kinds;
    void showToast(const juce::String& text, int kind) override
    {
        toasts.add(text);
        kinds.add(kind);
    }
    bool isMappingPanelVisible() override { return true; }
    juce::StringArray prompts, overlay;
    void showMoveControlStep(const juce::String& target) override { prompts.add(target); }
    void flashOverlay(const juce::String& text, bool) override { overlay.add(text); }
};

// The running program's map engine on a settings folder, with a scene bound
// to a note and tap tempo to a CC, saved as the current pair.
struct Rig
{
    explicit Rig(const juce::File& folder) : engine(host, alive, nullptr), resolver(engine.getState(), source),
                                             learn(engine, resolver, source, alive)
    {
        engine.openPersistence(folder);
        learn.setView(&view);
        MappingEditor::Hooks hooks;
        hooks.devices = [] { return std::vector<MidiInputDeviceEntry> { { "keys-1", "Keys" } }; };
        learn.getEditor().setHooks(hooks);
        {
            const juce::ScopedLock sl(state().mapDataLock);
            state().midiInputDevices = { { "keys-1", "Keys" } };
            state().noteMap[key(48)] = MidiAction::make(MidiAction::scene, 2);
            CcActionEntry tap;
            tap.action = MidiAction::make(MidiAction::tapTempo, -1);
            state().ccActionMap[key(20)] = tap;
        }
        state().bumpNoteMap();
        state().bumpCcMap();
        saved = engine.saveMidiMapPair();
    }
    ~Rig() { learn.setView(nullptr); }

    MidiMapState& state() { return engine.getState(); }
    MidiMapFileFlags& flags() { return engine.getPersistence()->getFlags(); }
    MidiRouteKey key(int number) const
    {
        return { MidiSource::fromDevice("keys-1", "Keys").sourceId, 1, number, false, "Keys" };
    }
    std::size_t notes()
    {
        const juce::ScopedLock sl(state().mapDataLock);
        return state().noteMap.size();
    }
    std::size_t buttons()
    {
        const juce::ScopedLock sl(state().mapDataLock);
        return state().ccActionMap.size();
    }
    static MappingCommand command(int type, int argument, const char* label)
    {
        MappingCommand c;
        c.label = label;
        c.kind = type;
        c.argument = argument;
        c.deviceText = "Keys";
        c.typeText = "CC";
        c.midiChannel = 1;
        return c;
    }
    bool deleteScene() { return learn.getEditor().deleteMapping(command(10, 2, "Cena 3")); }
    bool saveSustainOnCc(int number)
    {
        auto c = command(13, -1, "Alternar sustain");
        c.number = number;
        return learn.getEditor().saveEditedMapping(c);
    }
    juce::String lastToast() const { return view.toasts.isEmpty() ? juce::String() : view.toasts[view.toasts.size() - 1]; }

    Host host;
    std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    MidiMapEngine engine;
    LearnTargetSource source;
    LearnTargetResolver resolver;
    MidiLearn learn;
    View view;
    bool saved = false;
};

// The maps a fresh start reads back from the folder.
std::pair<std::size_t, std::size_t> onDisk(const juce::File& folder)
{
    Host host;
    MidiMapEngine engine(host, std::make_shared<std::atomic<bool>>(true), nullptr);
    engine.openPersistence(folder);
    auto& s = engine.getState();
    const juce::ScopedLock sl(s.mapDataLock);
    return { s.noteMap.size(), s.ccActionMap.size() };
}
} // namespace

TEST(MappingEditWrite, DeletionAndSaveReachTheDisk)
{
    tavreltest::TempDir dir;
    {
        Rig r(dir.file());
        ASSERT_TRUE(r.saved);
        EXPECT_TRUE(r.deleteScene());
        EXPECT_EQ(r.lastToast(), "Mapeamento removido");
        EXPECT_EQ(r.view.kinds.getLast(), 3);
        EXPECT_TRUE(r.saveSustainOnCc(21)) << r.lastToast();
        PairJournal j;
        ASSERT_TRUE(readPairJournalFile(pairTransactionJournalFile(ccFile(dir.file())), j));
        EXPECT_EQ(j.state, "committed");
    }
    EXPECT_EQ(onDisk(dir.file()), std::make_pair(std::size_t(0), std::size_t(2)));
}

TEST(MappingEditWrite, ABeginThatFailsChangesNothingAndBlocksPairWrites)
{
    struct Case
    {
        const char* name;
        bool unreadable; // a folder at a copy's path instead of a hand-edited map
        bool deletion;
        const char* toast;
    };
    const Case cases[] = {
        { "delete, map edited by hand", false, true, "Não foi possível iniciar a remoção com segurança" },
        { "delete, copy not inspectable", true, true, "Não foi possível iniciar a remoção com segurança" },
        { "save, map edited by hand", false, false, "Falha grave ao restaurar os mapas; gravação suspensa" },
        { "save, copy not inspectable", true, false, "Falha grave ao restaurar os mapas; gravação suspensa" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tavreltest::TempDir dir;
        Rig r(dir.file());
        ASSERT_TRUE(r.saved);
        const auto copy = lastGood(noteFile(dir.file()));
        if (c.unreadable)
        {
            ASSERT_TRUE(copy.deleteFile());
            ASSERT_TRUE(copy.createDirectory());
        }
        else
            write(noteFile(dir.file()), mapText(false, "edited by hand"));
        const auto before = quartetTexts(dir.file());

        EXPECT_FALSE(c.deletion ? r.deleteScene() : r.saveSustainOnCc(21));
        EXPECT_EQ(r.lastToast(), u(c.toast));
        EXPECT_EQ(r.view.kinds.getLast(), 5);
        EXPECT_EQ(r.notes(), 1u);
        EXPECT_EQ(r.buttons(), 1u);
        EXPECT_EQ(quartetTexts(dir.file()), before);
        EXPECT_TRUE(r.flags().pairRecoveryBlocked);
        EXPECT_FALSE(r.state().mapMutationInProgress.load());
        if (c.unreadable)
        {
            EXPECT_TRUE(r.host.lines.contains(
                juce::String("MIDI MAP: quarteto nao inspecionavel em ")
                + (c.deletion ? "checkpoint de remocao MIDI" : "checkpoint de edicao MIDI")
                + "; leitura, reparo e gravacao do par suspensos"));
        }
    }
}

TEST(MappingEditWrite, AWriteThatFailsPutsThePreviousPairBackOnDiskAndInMemory)
{
    struct Case
    {
        const char* name;
        bool foreignWriter; // someone else replaces the CC map before the rollback
        bool deletion;
        const char* toast;
    };
    const Case cases[] = {
        { "delete, rolled back", false, true, "Falha ao remover; o mapeamento anterior foi restaurado" },
        { "delete, rollback impossible", true, true, "Falha grave ao restaurar os mapas" },
        { "save, rolled back", false, false, "Não foi possível salvar; a atribuição anterior foi preservada" },
        { "save, rollback impossible", true, false, "Falha grave ao restaurar os mapas; gravação suspensa" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        tavreltest::TempDir dir;
        Rig r(dir.file());
        ASSERT_TRUE(r.saved);
        // The note map file was unreadable at start-up: an empty note map may
        // not replace it, so the note save fails after the CC map was written.
        // The save case empties the note map first (memory only).
        if (!c.deletion)
        {
            const juce::ScopedLock sl(r.state().mapDataLock);
            r.state().noteMap.clear();
        }
        r.flags().noteMapReadFailed = true;
        const auto foreign = mapText(true, "another program");
        if (c.foreignWriter)
            r.host.onLog = [&](const juce::String& line) {
                if (line.contains("autosave vazio de notas"))
                    write(ccFile(dir.file()), foreign);
            };
        const auto before = quartetTexts(dir.file());
        const auto notesBefore = r.notes();

        EXPECT_FALSE(c.deletion ? r.deleteScene() : r.saveSustainOnCc(21));
        EXPECT_EQ(r.lastToast(), u(c.toast));
        EXPECT_EQ(r.view.kinds.getLast(), 5);
        // Memory holds the previous maps either way.
        EXPECT_EQ(r.notes(), notesBefore);
        EXPECT_EQ(r.buttons(), 1u);
        EXPECT_TRUE(r.flags().noteMapReadFailed);
        EXPECT_FALSE(r.state().mapMutationInProgress.load());
        if (c.foreignWriter)
        {
            // The other program's file is never overwritten; writes stop.
            EXPECT_EQ(read(ccFile(dir.file())), foreign);
            EXPECT_TRUE(r.flags().pairRecoveryBlocked);
        }
        else
        {
            EXPECT_EQ(quartetTexts(dir.file()), before);
            EXPECT_FALSE(r.flags().pairRecoveryBlocked);
        }
    }
}

TEST(MappingEditWrite, DeletingAnUnmappedCommandLeavesTheFilesAlone)
{
    tavreltest::TempDir dir;
    Rig r(dir.file());
    ASSERT_TRUE(r.saved);
    const auto before = quartetTexts(dir.file());
    EXPECT_FALSE(r.learn.getEditor().deleteMapping(Rig::command(10, 5, "Cena 6")));
    EXPECT_EQ(r.lastToast(), u("Este comando ainda não possui mapeamento"));
    EXPECT_EQ(r.view.kinds.getLast(), 0);
    EXPECT_EQ(quartetTexts(dir.file()), before);
    EXPECT_FALSE(r.flags().pairRecoveryBlocked);
}

// A saved edit runs the map update at once: with learn armed, the panel asks
// again for the control of the pending target without waiting for the next
// wake of the update, and a learn result still waiting from before the edit is
// dropped instead of being reported over the new maps. A refused save leaves
// such a result to its report.
TEST(MappingEditWrite, ASavedEditUpdatesAtOnceAndDropsEarlierLearnResults)
{
    tavreltest::TempDir dir;
    Rig rig(dir.file());
    ASSERT_TRUE(rig.saved);
    auto& learn = rig.learn.getState();
    {
        const juce::ScopedLock sl(rig.state().mapDataLock);
        learn.ccActionKey = rig.key(20);
        learn.ccActionAction = MidiAction::make(MidiAction::tapTempo, -1);
        learn.pending.slot = -1; // the master level
        learn.pending.displayName = "Master";
        rig.engine.getNoteMapDispatch().mailboxes.learnedNote = 50;
        rig.engine.getNoteMapDispatch().mailboxes.refusedNote = 51;
    }
    rig.state().learnActive.store(true);
    for (auto* box : { &learn.ccActionLearned, &learn.ccRouteChanged, &learn.controlRefused, &learn.controlUnbound })
        box->store(20);

    ASSERT_TRUE(rig.saveSustainOnCc(21)) << rig.lastToast();
    EXPECT_EQ(rig.view.prompts, juce::StringArray { "Master" });
    EXPECT_TRUE(rig.view.overlay.isEmpty()) << rig.view.overlay.joinIntoString(" | ");
    for (const auto* box : { &learn.ccActionLearned, &learn.ccRouteChanged, &learn.controlRefused, &learn.controlUnbound })
        EXPECT_EQ(box->load(), -1);
    {
        const juce::ScopedLock sl(rig.state().mapDataLock);
        EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.learnedNote, -1);
        EXPECT_EQ(rig.engine.getNoteMapDispatch().mailboxes.refusedNote, -1);
    }

    // Refused (a CC the protocol keeps): nothing changed, the result stays.
    learn.ccActionLearned.store(20);
    EXPECT_FALSE(rig.saveSustainOnCc(121));
    EXPECT_EQ(learn.ccActionLearned.load(), 20);
    EXPECT_EQ(rig.view.prompts.size(), 1);
}
