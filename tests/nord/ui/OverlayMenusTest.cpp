// The overlay's program side on a real engine and a real stage-keyboard folder
// written by the tests: the programs menu and the "Mais ▾" menu read as tables
// (ids, texts, enabled, ticked), the catalogue built from small piano, sample
// and bundle files, where program stepping lands, the panel command dispatch,
// STORE AS, and the memory panel opened, fed, edited and closed from the overlay.
#include "nord/ui/NordStageEditorOverlay.h"
#include "platform/Utf8Text.h"

#include "engine/TimbresProcessor.h"
#include "nord/engine/BundleTestWriter.h"
#include "nord/engine/NpnoTestWriter.h"
#include "nord/memory/MemoryTestSupport.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordProgramStepping.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <mutex>

namespace overlaymenustest
{
using tavreldaw::nord::buildNordCatalogue;
using tavreldaw::nord::NordCatalogueEntry;
using tavreldaw::nord::PanelCmd;
using tavreldaw::nord::TopBarOverflow;
namespace programstepping = tavreldaw::nord::programstepping;

using tavrel::text::utf8;

// One row per menu line, sub-menus indented by two spaces:
// "id text [off] [x]", "# header", "--", "> sub-menu text [off]".
void flatten(const juce::PopupMenu& menu, juce::StringArray& rows, const juce::String& indent = {})
{
    // The iterator starts before the first item, so next() has to run ahead of getItem(). It is
    // left non-recursive, its default: the sub-menus are walked by the call below, which knows
    // their indent.
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        juce::String row = indent;
        // The kinds are tested before the plain case because a separator, heading or sub-menu row
        // shows no id. A menu that is off still gives its row, so a test sees the difference
        // between an item that is missing and one that is disabled.
        if (item.isSeparator)
            row << "--";
        else if (item.isSectionHeader)
            row << "# " << item.text;
        else if (item.subMenu != nullptr)
            row << "> " << item.text << (item.isEnabled ? "" : " [off]");
        else
            row << item.itemID << " " << item.text << (item.isEnabled ? "" : " [off]") << (item.isTicked ? " [x]" : "");
        rows.add(row);
        // The parent row is added first, then its children with two more spaces. A program two
        // menus deep therefore reads "    1 A:11   Hino", with four spaces. A disabled sub-menu is
        // walked too, so any items left in it would show up as extra rows.
        if (item.subMenu != nullptr)
            flatten(*item.subMenu, rows, indent + "  ");
    }
}

// Starts each reading from an empty list, since flatten only appends. Whole lists are compared in
// most menu tests, so an extra, missing or reordered row fails them.
juce::StringArray rowsOf(const juce::PopupMenu& menu)
{
    juce::StringArray rows;
    flatten(menu, rows);
    return rows;
}

// Builds a small piano file in memory with one stroke whose two sample arrays hold ten zeros each.
// The stored name carries the size after "#": "Bright Grand # XL" is listed as Bright Grand with
// detail XL. Model type 5 ends up under GRAND and 2 under EPIANO.
std::vector<std::uint8_t> pianoBytes(const char* storedName, std::uint16_t version = 0, std::uint8_t modelType = 5)
{
    nordtest::PianoFile f;
    f.storedName = storedName;
    f.headerVersion = version;
    f.modelType = modelType;
    f.strokes.push_back(nordtest::PianoStroke {});
    f.strokes.back().samples[0].assign(10, 0);
    f.strokes.back().samples[1].assign(10, 0);
    return f.bytes();
}

// Does its work in a constructor so that it can be a fixture member: SetUp would be too late,
// because the engine member is already built by then.
struct MenusDisplayFirst
{
    MenusDisplayFirst() { tavreltest::ensureDisplay(); }
};

// The order of the members matters. The display comes first, the data folder exists before the two
// variables that point into it, and both variables are set before the engine is constructed.
// Destruction runs the other way, so the overlay never outlives the engine, nor the engine its
// folder.
struct MenusFixture : ::testing::Test
{
    MenusDisplayFirst display;
    memorytest::DataFolder data;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR",
                                     data.dir.file().getChildFile("settings").getFullPathName() };
    tavreltest::ScopedEnv home { "HOME", data.dir.file().getChildFile("home").getFullPathName() };
    TimbresProcessor engine;
    std::unique_ptr<NordStageEditorOverlay> overlay;
    int closes = 0, memoryChanges = 0;

    void SetUp() override { data.dir.file().getChildFile("home").createDirectory(); }
    // Opens the overlay for channel 0 without putting it on the desktop; tests that need it
    // showing do that themselves. The callbacks just count, so the overlay still exists after it
    // asks to be closed and the test can go on reading it. A second call would replace the first
    // overlay.
    NordStageEditorOverlay& open()
    {
        overlay = std::make_unique<NordStageEditorOverlay>(engine, 0);
        overlay->setBounds(0, 0, 1280, 760);
        overlay->onClose = [this] { ++closes; };
        overlay->onMemoryChanged = [this] { ++memoryChanges; };
        return *overlay;
    }
    void TearDown() override
    {
        // The pointer is null when a test never called open(). The overlay is stopped and taken
        // off the desktop while it is still whole, and is destroyed here rather than with the
        // members, when the engine is certainly still alive.
        if (overlay != nullptr)
        {
            overlay->stopForClose();
            overlay->removeFromDesktop();
        }
        overlay.reset();
    }
    // Three programs: A:11 and A:12 single files, C:11 in its own folder.
    void writeMemory()
    {
        // The last two arguments are the bank and the position, both counted from 0: (0, 1) reads
        // A:12 and (2, 0) reads C:11.
        const auto nord = data.nord();
        memorytest::writeProgram(nord.getChildFile("Bank A/Hino.ns4p"), 0, 0);
        memorytest::writeProgram(nord.getChildFile("Bank A/Gloria.ns4p"), 0, 1);
        memorytest::writeProgram(nord.getChildFile("Bank C/Paz.ns4p"), 2, 0);
    }
    // The engine's session plays `file` (a single program file).
    void playProgram(const juce::File& file, const juce::String& name)
    {
        // Writes the session record directly instead of loading through the engine, so no load has
        // to be waited for. The path matters as much as the name: it is what tells two programs of
        // the same name apart.
        auto& session = engine.stageSession().record();
        session.active = true;
        session.program = memorytest::parse(memorytest::bytesOf(file), name);
        session.containerPath = file.getFullPathName();
        session.channelMask = 1;
    }
    void setChannelSource(const juce::String& path, const juce::String& inner)
    {
        // Both strings are written under one hold of the lock, so a reader that takes the same
        // lock cannot see the new file paired with the old inner path.
        std::lock_guard<std::mutex> held(engine.channelSources().soundLock());
        engine.channelSources()[0].nordPath = path;
        engine.channelSources()[0].nordSubpath = inner;
    }
};

// ---- The programs menu ----

TEST_F(MenusFixture, EmptyMemoryMenuOffersOnlyWhatCanWork)
{
    auto& o = open();
    // With no programs and no saved list the two sub-menus stay visible but off, and the memory
    // panel item is off as well. The items for importing, emptying and automatic mode are left out
    // altogether.
    const juce::StringArray expected { "# PROGRAMAS",
                                       utf8("> Bancos A\xe2\x80\x93H  (mem\xc3\xb3ria vazia) [off]"),
                                       utf8("> Cat\xc3\xa1logo Nord [off]"),
                                       "--",
                                       utf8("# MEM\xc3\x93RIA"),
                                       utf8("900004 Programas da mem\xc3\xb3ria e backup\xe2\x80\xa6 [off]") };
    EXPECT_EQ(rowsOf(o.buildProgramMenu()), expected);

    // An explicit, empty memory list: the panel item is enabled and automatic mode is offered.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({}));
    // The import item depends on this callback: it is missing from the menus of tests that do not
    // set it, and appears below as 900001.
    o.onImportRequest = [](int) {};
    const juce::StringArray explicitEmpty { "# PROGRAMAS",
                                            utf8("> Bancos A\xe2\x80\x93H  (mem\xc3\xb3ria vazia) [off]"),
                                            utf8("> Cat\xc3\xa1logo Nord [off]"),
                                            "--",
                                            utf8("# MEM\xc3\x93RIA"),
                                            utf8("900004 Programas da mem\xc3\xb3ria e backup\xe2\x80\xa6"),
                                            utf8("900001 Importar backup\xe2\x80\xa6"),
                                            "900003 Mostrar todos os programas das pastas" };
    EXPECT_EQ(rowsOf(o.buildProgramMenu()), explicitEmpty);
}

TEST_F(MenusFixture, ProgramMenuListsBanksCatalogueAndTicksTheActiveProgram)
{
    writeMemory();
    const auto nord = data.nord();
    // Two pianos in the data folders make the catalogue.
    nordtest::writeFileBytes(nord.getChildFile("Piano/Bright Grand.npno"), pianoBytes("Bright Grand # XL"));
    // Model type 2 instead of the default 5 puts this piano under a second heading, so the test
    // also covers the change of group inside the catalogue.
    nordtest::writeFileBytes(nord.getChildFile("Piano/Soft Tines.npno"), pianoBytes("Soft Tines # Sml", 0, 2));
    auto& o = open();
    // The session starts playing after the overlay was opened, so the tick expected below cannot
    // come from something read at construction.
    playProgram(nord.getChildFile("Bank A/Gloria.ns4p"), "Gloria");
    const auto dot = utf8(" \xc2\xb7 ");
    // Program ids run on across the banks: C:11 is 3, not 1 again. Catalogue ids have their own
    // range, starting at 700001, so a result tells which list it belongs to. Banks without
    // programs get no row. Automatic mode is not offered because no list was saved, while emptying
    // is, because there are programs.
    const juce::StringArray expected { "# PROGRAMAS",
                                       utf8("> Bancos A\xe2\x80\x93H"),
                                       "  > Banco A  (2)",
                                       "    1 A:11   Hino",
                                       "    2 A:12   Gloria [x]",
                                       "  > Banco C  (1)",
                                       "    3 C:11   Paz",
                                       utf8("> Cat\xc3\xa1logo Nord"),
                                       "  # GRAND",
                                       "  700001 Bright Grand  (Grand" + dot + "XL)",
                                       "  # EPIANO",
                                       "  700002 Soft Tines  (EPiano" + dot + "Sml)",
                                       "--",
                                       utf8("# MEM\xc3\x93RIA"),
                                       utf8("900004 Programas da mem\xc3\xb3ria e backup\xe2\x80\xa6"),
                                       utf8("900002 Esvaziar mem\xc3\xb3ria\xe2\x80\xa6") };
    EXPECT_EQ(rowsOf(o.buildProgramMenu()), expected);
}

TEST_F(MenusFixture, ProgramMenuResultsOpenThePanelAskForImportAndIgnoreStaleIds)
{
    writeMemory();
    auto& o = open();
    // Starts at -1 because 0 is a real answer, the overlay's channel; a 0 here would hide a
    // callback that never came.
    int imports = -1;
    o.onImportRequest = [&imports](int channel) { imports = channel; };
    // The returned menu is dropped: the call is made for the list behind it, which the results
    // below are looked up in.
    o.buildProgramMenu();
    // 0 is what a popup menu gives when it is dismissed without a choice, so it must have no
    // effect, like the negative and unknown ids after it.
    o.handleProgramMenuResult(0);
    o.handleProgramMenuResult(-3);
    o.handleProgramMenuResult(650000); // no such memory entry
    EXPECT_EQ(o.memoryPanel, nullptr);
    EXPECT_EQ(imports, -1);
    o.handleProgramMenuResult(NordStageEditorOverlay::importBackupItem);
    EXPECT_EQ(imports, 0);
    o.handleProgramMenuResult(NordStageEditorOverlay::memoryPanelItem);
    ASSERT_NE(o.memoryPanel, nullptr);
    EXPECT_TRUE(o.memoryPanel->isVisible());
    EXPECT_EQ(o.memoryPanel->getBounds(), o.getLocalBounds());
    EXPECT_EQ(o.memoryPanel->getPrograms().size(), 3u);
}

TEST_F(MenusFixture, AutomaticModeItemForgetsTheListAndTheRemovals)
{
    writeMemory();
    // A saved list takes precedence over the folders: three program files exist, yet the menu's
    // list holds the one named here.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ data.nord().getChildFile("Bank C/Paz.ns4p") }));
    auto& o = open();
    o.buildProgramMenu();
    ASSERT_EQ(o.programList.size(), 1u);
    o.handleProgramMenuResult(NordStageEditorOverlay::automaticModeItem);
    // Automatic mode is the absence of the list file, so the item has to delete it rather than
    // write a full list. The programs are then read from the folders again, 3 instead of 1, and
    // the owner is told once.
    EXPECT_FALSE(data.nord().getChildFile(NordProgramMemory::programListName).exists());
    EXPECT_EQ(o.programList.size(), 3u);
    EXPECT_FALSE(o.memoryPresent);
    EXPECT_EQ(memoryChanges, 1);
}

// ---- The "Mais ▾" menu ----

TEST_F(MenusFixture, OverflowMenuHoldsWhatTheTopBarCouldNotPlace)
{
    auto& o = open();
    // With nothing overflowing the menu is wholly empty; the section and layer headings do not
    // appear on their own.
    EXPECT_EQ(rowsOf(o.buildOverflowMenu()), juce::StringArray());

    // The flags are set by position, all seven of them. Row ids are fixed per command, 1 to 6,
    // while sections count from 20 and layers from 30: synth layer 2 is therefore row 32, ticked.
    o.topBarOverflow = TopBarOverflow { true, true, true, true, true, true, true };
    o.activeSection = NordStageEditorOverlay::sectionSynth;
    o.synthLayer = 2;
    const juce::StringArray synth { "1 Trocar para a Scene II",
                                    "2 Vista Console",
                                    "3 Soltar notas",
                                    utf8("4 Cat\xc3\xa1logo Nord\xe2\x80\xa6"),
                                    utf8("5 \xe2\x96\xb6 Ouvir"),
                                    utf8("6 Importar\xe2\x80\xa6"),
                                    utf8("# SE\xc3\x87\xc3\x83O"),
                                    "20 " + o.sectionTabs[0].getButtonText(),
                                    "21 " + o.sectionTabs[1].getButtonText(),
                                    "22 " + o.sectionTabs[2].getButtonText() + " [x]",
                                    "23 " + o.sectionTabs[3].getButtonText(),
                                    "# CAMADA",
                                    "30 Layer A",
                                    "31 Layer B",
                                    "32 Layer C [x]" };
    EXPECT_EQ(rowsOf(o.buildOverflowMenu()), synth);

    // FX & SPLITS has no layers; console mode names the way back.
    o.topBarOverflow = TopBarOverflow {};
    // With just two flags set, row 2 keeps its id although row 1 is gone, so an id means the same
    // command however many items the menu holds.
    o.topBarOverflow.consoleHidden = true;
    o.topBarOverflow.studioRowHidden = true;
    o.consoleMode = true;
    o.activeSection = NordStageEditorOverlay::sectionFxSplits;
    // The literal is cut before "dio" because d is a hex digit: a hex escape takes every hex digit
    // that follows, and \xbad does not fit in a char. Adjacent literals are joined after the
    // escapes are read.
    const juce::StringArray fx { utf8("2 Vista Est\xc3\xba"
                                      "dio"),
                                 utf8("# SE\xc3\x87\xc3\x83O"),
                                 "20 " + o.sectionTabs[0].getButtonText(),
                                 "21 " + o.sectionTabs[1].getButtonText(),
                                 "22 " + o.sectionTabs[2].getButtonText(),
                                 "23 " + o.sectionTabs[3].getButtonText() + " [x]" };
    EXPECT_EQ(rowsOf(o.buildOverflowMenu()), fx);
}

// ---- The catalogue ----

TEST(NordCatalogue, BundleEntriesComeFirstThenLoosePianosKeptOncePerName)
{
    memorytest::DataFolder data;
    const auto root = data.dir.file();
    const auto bundle = root.getChildFile("Som/culto.ns4b");
    // Hino is stored ahead of Aleluia on purpose: the expected order is by name, not by place in
    // the bundle.
    ASSERT_TRUE(nordtest::writeBundle(bundle, { { "Program/Bank A/Hino.ns4p", memorytest::programBytes(0, 0) },
                                                { "Piano/Grand Lrg.npno", pianoBytes("Grand # Lrg") },
                                                { "Program/Bank A/Aleluia.ns4p", memorytest::programBytes(0, 1) } }));
    const auto pianos = root.getChildFile("Pianos");
    // Two of the stored names differ only in case and size, and "Piano 10" sits in a folder before
    // "Piano 9", so neither an exact comparison of names nor the folder order would give the
    // expected list.
    nordtest::writeFileBytes(pianos.getChildFile("a/Grand Med.npno"), pianoBytes("Grand # Med"));
    nordtest::writeFileBytes(pianos.getChildFile("b/Piano 10.npno"), pianoBytes("Piano 10 # Sml"));
    nordtest::writeFileBytes(pianos.getChildFile("c/grand XL.npno"), pianoBytes("grand # XL"));
    nordtest::writeFileBytes(pianos.getChildFile("d/Piano 9.npno"), pianoBytes("Piano 9 # Sml"));

    const auto list = buildNordCatalogue(false, bundle.getFullPathName(), { pianos });
    juce::StringArray rows;
    // Just the first word of the detail is compared, which leaves the size text out; the size is
    // checked through sizeRank instead.
    for (const auto& e : list)
        rows.add(e.group + " | " + e.name + " | " + e.detail.upToFirstOccurrenceOf(" ", false, false) + " | "
                 + e.file.getFileName() + " | " + e.innerPath + " | " + juce::String(e.order) + " | "
                 + juce::String(e.sizeRank));
    // The order value keeps the groups apart: 0 for bundle programs, 1 for bundle pianos, 10 for
    // loose pianos. Numbers inside names sort by value, so 9 precedes 10. The bundle's piano goes
    // by its file name, "Grand Lrg", with rank 0, and is not merged with the loose "grand", whose
    // XL file at rank 4 beat the Med one.
    const juce::StringArray expected {
        "BUNDLE PROGRAMS | Aleluia | NS4P | culto.ns4b | Program/Bank A/Aleluia.ns4p | 0 | 0",
        "BUNDLE PROGRAMS | Hino | NS4P | culto.ns4b | Program/Bank A/Hino.ns4p | 0 | 0",
        "BUNDLE PIANOS | Grand Lrg | NPNO | culto.ns4b | Piano/Grand Lrg.npno | 1 | 0",
        // "Grand" (Med) then "grand" (XL): one entry, the XL file.
        "GRAND | grand | Grand | grand XL.npno |  | 10 | 4",
        "GRAND | Piano 9 | Grand | Piano 9.npno |  | 10 | 1",
        "GRAND | Piano 10 | Grand | Piano 10.npno |  | 10 | 1",
    };
    EXPECT_EQ(rows, expected);
}

TEST(NordCatalogue, SampleModeListsLooseSamplesButNeverBundles)
{
    memorytest::DataFolder data;
    const auto folder = data.dir.file().getChildFile("Samples");
    // Four arbitrary bytes are enough, which shows that samples are picked by extension and not by
    // content. Case is ignored: "Cordas.NSMP" is listed, while the bundle and the piano are left
    // out.
    for (auto* name : { "Pad Quente.nsmp4", "Cordas.NSMP", "backup.ns4b", "Grand.npno", "Ambiente.ns4y" })
        nordtest::writeFileBytes(folder.getChildFile(name), { 1, 2, 3, 4 });
    const auto list = buildNordCatalogue(true, {}, { folder });
    juce::StringArray rows;
    for (const auto& e : list)
        rows.add(e.group + " | " + e.name + " | " + e.detail + " | " + juce::String(e.order));
    const juce::StringArray expected { "NORD SAMPLES / PADS | Ambiente | NS4Y | 20",
                                       "NORD SAMPLES / PADS | Cordas | NSMP | 20",
                                       "NORD SAMPLES / PADS | Pad Quente | NSMP4 | 20" };
    EXPECT_EQ(rows, expected);
}

TEST_F(MenusFixture, CatalogueMenuHeadingsAndTheLoadedEntryTicked)
{
    auto& o = open();
    const auto f = data.dir.file();
    // The fields are file, inner path, name, detail, group, order and size rank. Group A comes
    // back after B to show that a heading is written whenever the group changes from the entry
    // before, not once per group; the entry without a group gets none.
    o.catalogue = { { f.getChildFile("x.npno"), {}, "Sem grupo", {}, {}, 0, 0 },
                    { f.getChildFile("a1.npno"), {}, "Um", "NSMP", "A", 1, 0 },
                    { f.getChildFile("a2.npno"), {}, "Dois", {}, "A", 1, 0 },
                    { f.getChildFile("b.npno"), {}, "Tres", {}, "B", 1, 0 },
                    { f.getChildFile("a3.npno"), {}, "Quatro", {}, "A", 1, 0 } };
    setChannelSource(f.getChildFile("a2.npno").getFullPathName(), {});
    const juce::StringArray expected { "1 Sem grupo", "# A",    "2 Um  (NSMP)", "3 Dois [x]",
                                       "# B",         "4 Tres", "# A",          "5 Quatro" };
    EXPECT_EQ(rowsOf(o.buildCatalogueMenu()), expected);

    // A bundle entry matches by file and inner path (before any "#"), ignoring case.
    o.catalogue[3].innerPath = "Piano/Tres.npno";
    // The source differs from the entry in case and carries a "#PIANO=1" tail, and must still
    // match. The index found is 3, counted from 0, where the menu row of the same entry has id 4.
    setChannelSource(f.getChildFile("b.npno").getFullPathName(), "piano/tres.NPNO#PIANO=1");
    EXPECT_EQ(o.currentCatalogueIndex(), 3);
    // A loaded name alone matches a loose entry of that name.
    setChannelSource(f.getChildFile("elsewhere.npno").getFullPathName(), {});
    o.lastModel.programName = "quatro";
    EXPECT_EQ(o.currentCatalogueIndex(), 4);
    o.lastModel.programName = "Cinco";
    EXPECT_EQ(o.currentCatalogueIndex(), -1);
}

// A program played from a bundle: the catalogue lists the bundle's entries and
// ticks the one playing, although the program's channel has no source of its
// own (a restored session, an organ that plays from the program).
TEST_F(MenusFixture, CatalogueOfAProgramPlayedFromABundle)
{
    const auto bundle = data.dir.file().getChildFile("Som/culto.ns4b");
    ASSERT_TRUE(nordtest::writeBundle(bundle, { { "Program/Bank A/Hino.ns4p", memorytest::programBytes(0, 0) },
                                                { "Program/Bank A/Aleluia.ns4p", memorytest::programBytes(0, 1) } }));
    // The session as a restart restores it: the program's file and entry, the
    // channel without a source of its own.
    auto& session = engine.stageSession().record();
    session.active = true;
    session.program = memorytest::parse(memorytest::programBytes(0, 0), "Hino");
    session.containerPath = bundle.getFullPathName();
    session.baseSubpath = "Program/Bank A/Hino.ns4p";
    session.carrierChannel = 0;
    session.channelMask = 1;
    // Clearing the channel's own source leaves the session as the one place that names the bundle
    // and the entry playing.
    setChannelSource({}, {});
    auto& o = open();
    o.rebuildCatalogue();
    juce::StringArray rows;
    for (const auto& e : o.catalogue)
        rows.add(e.group + " | " + e.name + " | " + e.file.getFileName() + " | " + e.innerPath);
    const juce::StringArray expected { "BUNDLE PROGRAMS | Aleluia | culto.ns4b | Program/Bank A/Aleluia.ns4p",
                                       "BUNDLE PROGRAMS | Hino | culto.ns4b | Program/Bank A/Hino.ns4p" };
    EXPECT_EQ(rows, expected);
    // Aleluia sorts ahead of Hino, so the playing entry is at index 1 and its menu row has id 2.
    EXPECT_EQ(o.currentCatalogueIndex(), 1);
    EXPECT_TRUE(rowsOf(o.buildCatalogueMenu()).contains("2 Hino  (NS4P) [x]"))
        << rowsOf(o.buildCatalogueMenu()).joinIntoString("\n");
}

TEST_F(MenusFixture, EmptyCatalogueExplainsHowToBringSoundsIn)
{
    auto& o = open();
    // The overlay is put on screen before the catalogue is asked for, as it would be in use.
    o.addToDesktop(0);
    o.setVisible(true);
    o.showCatalogue();
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->getName(), utf8("Cat\xc3\xa1logo Nord"));
    // (The framework keeps the message text to itself; the box is the one asked for by its title and button.)
    ASSERT_EQ(alert->getNumButtons(), 1);
    juce::StringArray buttons;
    for (auto* child : alert->getChildren())
        if (auto* b = dynamic_cast<juce::Button*>(child))
            buttons.add(b->getButtonText());
    EXPECT_EQ(buttons, juce::StringArray { "OK" });
    // The box is dismissed by code, and its closing is finished by the message loop, so messages
    // are pumped before the fixture takes the overlay down.
    alert->exitModalState(0);
    tavreltest::pumpFor(30);
}

// ---- Program stepping ----

struct StepCase
{
    int n, current, steps, expected;
};

TEST(ProgramStepping, WrapStepTable)
{
    // A plain remainder is not enough, as it can be negative in C++: 0 - 1 must give 4, not -1. 2
    // - 7 = -5 and 2 + 13 = 15 both land on 0. With no current entry a step either way gives the
    // first one; wrapping -1 - 1 = -2 would give 3 instead.
    const StepCase cases[] = {
        { 5, 0, -1, 4 },  // back from the first: the last
        { 5, -1, 1, 0 },  // no current entry: the first
        { 5, -1, -1, 0 }, //
        { 5, 4, 1, 0 },   // past the end wraps
        { 5, 2, -7, 0 },  // several turns
        { 5, 2, 13, 0 },  //
        { 1, 0, 1, 0 },   //
        { 0, -1, 1, -1 }, // nothing to step through
    };
    for (const auto& c : cases)
        EXPECT_EQ(programstepping::wrapStep(c.n, c.current, c.steps), c.expected)
            << c.n << " " << c.current << " " << c.steps;
}

// A position covers eight pages of eight slots: page is position / 8 and slot is position % 8,
// both shown from 1. Position 9 is page 1, slot 1, hence A:22, and position 63 is H:88 in bank 7.
NordProgramEntry at(int bank, int position)
{
    NordProgramEntry e;
    e.bank = bank;
    e.position = position;
    e.label = NordProgramMemory::positionLabel(bank, position);
    return e;
}

TEST(ProgramStepping, PageStepTable)
{
    // A:22 (bank 0, position 9) with programs at B:11 and B:12.
    const std::vector<NordProgramEntry> list { at(0, 9), at(1, 0), at(1, 1) };
    // From A:22 the empty pages up to A:8x are skipped. The next page with programs is B:1x, where
    // slot 1 is B:12, at index 2.
    EXPECT_EQ(programstepping::pageStep(list, 0, 1), 2);          // same slot on the next page with programs
    EXPECT_EQ(programstepping::pageStep(list, 2, -1), 0);         // back: page 1 (A:2x), same slot
    EXPECT_EQ(programstepping::pageStep(list, 1, 1), 0);          // forward wraps round to A:22 (no slot 0 there)
    EXPECT_EQ(programstepping::pageStep(list, -1, 1), 0);         // no active entry: the first
    // The page being left does not count as a destination, so a lone program gives -1 instead of
    // itself.
    EXPECT_EQ(programstepping::pageStep({ at(3, 3) }, 0, 1), -1); // nothing on any other page
    EXPECT_EQ(programstepping::pageStep({}, -1, 1), -1);
    // H:88 forward wraps to bank A.
    const std::vector<NordProgramEntry> wrap { at(7, 63), at(0, 7), at(0, 2) };
    EXPECT_EQ(programstepping::pageStep(wrap, 0, 1), 1);
    EXPECT_EQ(programstepping::slotOnPage(wrap, 0, 0, 2), 2);
    EXPECT_EQ(programstepping::slotOnPage(wrap, 0, 0, 9), 1); // slot clamped to 7
    EXPECT_EQ(programstepping::slotOnPage(wrap, 0, 1, 2), -1);
}

// ---- Panel command dispatch ----

TEST_F(MenusFixture, PanelCommandsClickTheStudioButtons)
{
    auto& o = open();
    juce::StringArray clicked;
    // Replaces what the button does, so a command is observed without changing the engine's sound.
    // The name is copied into the callback because the string passed in ends with the call to
    // record.
    auto record = [&clicked](juce::Button& b, const juce::String& name) {
        b.onClick = [&clicked, name] { clicked.add(name); };
    };
    for (int i = 0; i < 6; ++i)
        record(o.filterTypeButtons[(size_t) i], "filter" + juce::String(i));
    for (int i = 0; i < 4; ++i)
        record(o.synthEngineButtons[(size_t) i], "engine" + juce::String(i));
    record(o.waveNextButton, "wave>");
    record(o.wavePrevButton, "<wave");
    record(o.sampleEditorButton, "editor");

    struct Case
    {
        PanelCmd command;
        int argument;
        const char* expected; // empty: nothing clicked
    };
    // The arguments just outside the ranges, 6 and -1 for six filter types and 4 for four engines,
    // must be dropped before they index an array. A waveform step of 0 goes forward and -1 goes
    // back.
    const Case cases[] = {
        { PanelCmd::FilterType, 3, "filter3" },
        { PanelCmd::FilterType, 6, "" },
        { PanelCmd::FilterType, -1, "" },
        { PanelCmd::SynthMode, 2, "engine2" },
        { PanelCmd::SynthMode, 4, "" },
        { PanelCmd::WaveformStep, 0, "wave>" },
        { PanelCmd::WaveformStep, -1, "<wave" },
        { PanelCmd::SampleEditor, 0, "" }, // ignored while the overlay is not showing
        { static_cast<PanelCmd>(24), 0, "" },
    };
    for (const auto& c : cases)
    {
        clicked.clear();
        // The name is read as soon as this returns, with no messages pumped in between, so the
        // dispatch has to run the button's callback directly; a click posted to the message loop
        // would be seen too late.
        o.handleCommand(c.command, c.argument);
        EXPECT_EQ(clicked.joinIntoString(","), juce::String(c.expected))
            << static_cast<int>(c.command) << " " << c.argument;
    }

    // EXIT: ignored while hidden; on screen it closes (or leaves Full Nord first).
    o.handleCommand(PanelCmd::Exit, 0);
    EXPECT_EQ(closes, 0);
    o.addToDesktop(0);
    o.setVisible(true);
    // Being visible is not enough for the commands below: isShowing() also needs a window on the
    // desktop, which is why both calls come first.
    ASSERT_TRUE(o.isShowing());
    o.handleCommand(PanelCmd::SampleEditor, 0);
    EXPECT_EQ(clicked.joinIntoString(","), "editor");
    o.handleCommand(PanelCmd::Exit, 0);
    EXPECT_EQ(closes, 1);
}

// ---- STORE AS and the memory panel ----

TEST_F(MenusFixture, StoreAsWithoutAProgramOnlySaysSo)
{
    auto& o = open();
    o.storeAs();
    EXPECT_EQ(o.canvas.readoutText, "STORE AS: nenhum programa Nord ativo");
    EXPECT_FLOAT_EQ(o.canvas.readoutAlpha, 1.0f);
    EXPECT_EQ(o.memoryPanel, nullptr);
}

TEST_F(MenusFixture, StoreAsOpensThePanelPlacingTheActiveProgramInItsBank)
{
    writeMemory();
    auto& o = open();
    playProgram(data.nord().getChildFile("Bank C/Paz.ns4p"), "Paz");
    o.storeAs();
    ASSERT_NE(o.memoryPanel, nullptr);
    EXPECT_TRUE(o.memoryPanel->isPlacing());
    EXPECT_EQ(o.memoryPanel->getBank(), 2);
    // The panel opens on the program's own bank, 2 for C, but -1 says that no position is chosen
    // yet: the player still has to pick one.
    EXPECT_EQ(o.memoryPanel->getPlacementTarget(), -1);

    // A second opening keeps the panel and its placement.
    auto* first = o.memoryPanel.get();
    o.openMemoryPanel();
    EXPECT_EQ(o.memoryPanel.get(), first);
    EXPECT_TRUE(o.memoryPanel->isPlacing());
    EXPECT_EQ(o.memoryPanel->getBank(), 2);
}

TEST_F(MenusFixture, MemoryPanelRemovesUndoesEmptiesAndClosesFromTheOverlay)
{
    writeMemory();
    auto& o = open();
    o.addToDesktop(0);
    o.setVisible(true);
    o.openMemoryPanel();
    ASSERT_NE(o.memoryPanel, nullptr);
    // This reference is good until the overlay drops the panel at the end of the test; nothing may
    // use it after that last wait.
    auto& panel = *o.memoryPanel;
    ASSERT_EQ(panel.getPrograms().size(), 3u);

    // Nothing to undo, a program index out of range: nothing happens.
    panel.onUndo();
    panel.onListen(7);
    EXPECT_EQ(memoryChanges, 0);
    EXPECT_EQ(panel.backupProgress(), -1.0);
    panel.onCancelBackup();
    EXPECT_TRUE(panel.getStatusText().isEmpty());

    // Taking "Paz" out, then undoing.
    int paz = -1;
    // The callback takes positions in the overlay's list, not names, so the index is looked up
    // now. It is stale once the list changes.
    for (size_t i = 0; i < o.programList.size(); ++i)
        if (o.programList[i].name == "Paz")
            paz = (int) i;
    ASSERT_GE(paz, 0);
    // Removal is recorded as a key in a list file next to the programs. One call makes one undo
    // step, however many indices it is given, and the panel is refreshed along with the overlay's
    // list.
    panel.onRemove({ paz });
    EXPECT_EQ(o.programList.size(), 2u);
    EXPECT_EQ(o.removalUndoStack().size(), 1u);
    EXPECT_EQ(panel.getPrograms().size(), 2u);
    EXPECT_TRUE(data.nord()
                    .getChildFile(NordProgramMemory::removedListName)
                    .loadFileAsString()
                    .contains(NordProgramMemory::entryKey(data.nord().getChildFile("Bank C/Paz.ns4p"), {})));
    panel.onUndo();
    EXPECT_EQ(o.programList.size(), 3u);
    EXPECT_TRUE(o.removalUndoStack().empty());
    EXPECT_EQ(panel.getPrograms().size(), 3u);

    // Emptying asks first; "Esvaziar" empties banks A to H without deleting a file.
    o.handleProgramMenuResult(NordStageEditorOverlay::emptyMemoryItem);
    auto* alert = dynamic_cast<juce::AlertWindow*>(juce::Component::getCurrentlyModalComponent());
    ASSERT_NE(alert, nullptr);
    // 1 is the result of the confirming button. The emptying happens in the box's callback, which
    // the message loop runs later, hence the wait.
    alert->exitModalState(1);
    ASSERT_TRUE(tavreltest::pumpUntil([&o] { return o.programList.empty(); }, 3000));
    // An empty list with memoryPresent true is an explicit choice, unlike automatic mode: the
    // files still in the folders must not bring the programs back.
    EXPECT_TRUE(o.memoryPresent);
    EXPECT_TRUE(panel.getPrograms().empty());
    EXPECT_TRUE(data.nord().getChildFile("Bank C/Paz.ns4p").existsAsFile());

    // Closing hides the panel at once and deletes it on a later pass.
    panel.onClose();
    ASSERT_NE(o.memoryPanel, nullptr);
    EXPECT_FALSE(o.memoryPanel->isVisible());
    ASSERT_TRUE(tavreltest::pumpUntil([&o] { return o.memoryPanel == nullptr; }, 3000));
}
} // namespace overlaymenustest

namespace overlaymenustest
{
TEST_F(MenusFixture, OfTwoProgramsOfOneNameTheOnePlayingIsTicked)
{
    const auto nord = data.nord();
    memorytest::writeProgram(nord.getChildFile("Bank A/Hino.ns4p"), 0, 0);
    memorytest::writeProgram(nord.getChildFile("Bank B/Hino.ns4p"), 1, 0);
    auto& o = open();
    // Both files are called Hino and the session's name fits either, so the tick has to follow the
    // path. The index is 1 while the menu id is 2, as ids start at 1.
    playProgram(nord.getChildFile("Bank B/Hino.ns4p"), "Hino");
    const auto rows = rowsOf(o.buildProgramMenu());
    EXPECT_TRUE(rows.contains("    1 A:11   Hino")) << rows.joinIntoString("\n");
    EXPECT_TRUE(rows.contains("    2 B:11   Hino [x]")) << rows.joinIntoString("\n");
    EXPECT_EQ(o.activeProgramIndex(false), 1);
}

TEST_F(MenusFixture, BackupJobStartsClearsTheFooterAndCancels)
{
    writeMemory();
    auto& o = open();
    o.openMemoryPanel();
    auto& panel = *o.memoryPanel;
    // The text is put there so that its clearing can be seen; an empty footer would pass the check
    // below even if the job left it alone.
    panel.setStatus("antes", true);
    NordBackupPlan plan;
    o.startBackupJob(plan, data.dir.file().getChildFile("saida.ns4b"));
    ASSERT_NE(o.backupJob, nullptr);
    EXPECT_TRUE(panel.getStatusText().isEmpty());
    EXPECT_GE(panel.backupProgress(), 0.0);

    // Cancelling takes effect before the callback returns: the job is gone, the footer says so,
    // and progress is back at -1, the value for no backup running. Nothing is pumped before the
    // checks.
    panel.onCancelBackup();
    EXPECT_EQ(o.backupJob, nullptr);
    EXPECT_EQ(panel.getStatusText(), "Backup cancelado: nada foi salvo");
    EXPECT_EQ(panel.backupProgress(), -1.0);
}
} // namespace overlaymenustest
