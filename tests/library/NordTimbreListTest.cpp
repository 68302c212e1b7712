// The stage-keyboard part of the sound list over a library the tests write:
// piano files kept once per name and sorted by model, programs read for their
// bank position and organ sound, bundles' entries with the pianos already
// listed left out, the 6000-entry cap, and damaged files listed as the names
// their files give (or as themselves) without failing the list.
#include "../nord/engine/BundleTestWriter.h"
#include "../nord/engine/NpnoTestWriter.h"
#include "../nord/engine/NsmpTestWriter.h"
#include "../nord/engine/Stage4TestWriter.h"
#include "LibrarySandbox.h"

#include "library/NordTimbreList.h"
#include "library/TimbrePickerModel.h"
#include "nord/engine/formats/NordNestedBundleEntry.h"
#include "library/SoundCategories.h"
#include "nord/memory/NordProgramMemory.h"

#include <gtest/gtest.h>

namespace
{
using Bytes = std::vector<std::uint8_t>;
// The separator between the parts of a subtitle. U+00B7 is two bytes in UTF-8, and juce::String
// takes a plain char literal as ASCII, so text holding it has to go through fromUTF8.
const juce::String dot = juce::String::fromUTF8(" \xc2\xb7 ");

// storedName goes into the file's own header and is independent of the name the file gets on disk.
// The tests below depend on that difference: the listed name comes from the header, the size word
// from the file name, and the file name stands in when the header cannot be read.
Bytes stagePiano(const std::string& storedName, std::uint8_t modelType, std::uint16_t headerVersion = 0,
                 std::uint8_t modelCode2 = 0)
{
    nordtest::PianoFile f;
    f.storedName = storedName;
    f.modelType = modelType;
    f.headerVersion = headerVersion;
    f.modelCode2 = modelCode2;
    return f.bytes(); // no strokes: the list reads the header only
}

using nordtest::writeBundle;
using nordtest::writeFileBytes;

// A program whose organ layer 1 is on in panel A with panel A's organ section on.
Bytes organProgram()
{
    nordtest::ProgramFile f;
    f.set(0, 276, 1, 1);                 // organ section of panel A
    f.set(1, 2, 1, 1).set(1, 6, 7, 100); // organ layer 1 on
    return f.bytes();
}

// Piano layer 1 on in panel A, naming a piano file by identifier; at bank B, position 10.
Bytes pianoProgram(std::uint32_t pianoId)
{
    nordtest::ProgramFile f;
    // Both words count from zero. Bank 1 is B, and position 10 is 1 * 8 + 2, shown as the digits 2
    // and 3, so this program is labelled "B:23". organProgram sets neither word and is labelled
    // "A:11".
    f.wordA = 1;
    f.wordB = 10;
    f.set(0, 277, 1, 1);
    f.set(9, 2, 1, 1).set(9, 6, 7, 100);
    f.set(10, 0, 4, 5).set(10, 20, 32, pianoId);
    return f.bytes();
}

// One library for one test. Members are constructed in declaration order, so box has to stay above
// nord: the sandbox must be in place before nordFolder() is asked where the library lies. On the
// way out the list is destroyed before the sandbox.
struct StageLibrary
{
    librarytest::Sandbox box;
    juce::File nord = NordProgramMemory::nordFolder();
    NordTimbreList list;

    // The same folder is passed for both arguments. A test may call this again after changing the
    // files or the program memory, and the second build replaces the earlier entries instead of
    // adding to them.
    void build() { list.build({ nord }, { nord }); }
    juce::StringArray names(const std::vector<TimbrePickerEntry>& entries) const
    {
        juce::StringArray out;
        for (const auto& e : entries)
            out.add(e.name);
        return out;
    }
    // Looks through the pianos first, then the other entries, and matches the name exactly, case
    // included. The pointer leads into the list's own vectors, so it must be looked up again after
    // every build(). Returns nullptr when no entry has the name.
    const TimbrePickerEntry* entryNamed(const juce::String& name) const
    {
        for (const auto* v : { &list.pianoEntries, &list.otherEntries })
            for (const auto& e : *v)
                if (e.name == name)
                    return &e;
        return nullptr;
    }
};
} // namespace

TEST(NordTimbreList, PianoCopiesOfOneNameListOnceAsTheLargestNewest)
{
    StageLibrary lib;
    // Same name in any case (the size word comes from the file name): XL wins
    // over Med, whichever comes first on disk.
    ASSERT_TRUE(
        writeFileBytes(lib.nord.getChildFile("Pianos/a/White Grand Med.npno"), stagePiano("White Grand", 5, 3)));
    // This copy has version 1 against the Med copy's 3 and still wins, so size is compared before
    // version. The entry also takes the winner's spelling, which is why capitals are expected
    // below.
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Pianos/b/WHITE GRAND XL.npno"), stagePiano("WHITE GRAND", 5, 1)));
    // Same size: the higher version wins, and 0xFFFF counts as 0.
    ASSERT_TRUE(
        writeFileBytes(lib.nord.getChildFile("Pianos/a/Royal Grand Lrg.npno"), stagePiano("Royal Grand", 5, 0xFFFF)));
    // Version 2 beats 0xFFFF only because the latter counts as 0. Compared as the plain number
    // 65535, the copy in Pianos/a would win and the file check below would fail.
    ASSERT_TRUE(
        writeFileBytes(lib.nord.getChildFile("Pianos/b/Royal Grand Lrg.npno"), stagePiano("Royal Grand", 5, 2)));
    lib.build();

    ASSERT_EQ(lib.list.pianoEntries.size(), 2u);
    EXPECT_TRUE(lib.list.pianoFilesPresent);
    EXPECT_EQ(lib.names(lib.list.pianoEntries).joinIntoString("|"), "WHITE GRAND|Royal Grand");
    // files runs parallel to the entries: the piano at place 0 is loaded from files[0]. Sorting
    // the entries without their files would make a picked name load another sound.
    EXPECT_EQ(lib.list.files[0].file, lib.nord.getChildFile("Pianos/b/WHITE GRAND XL.npno"));
    EXPECT_EQ(lib.list.files[1].file, lib.nord.getChildFile("Pianos/b/Royal Grand Lrg.npno"));
    // An id is 460000 plus the index in files, given after sorting. White Grand comes first
    // because its model rank, 1, is below Royal Grand's 2.
    EXPECT_EQ(lib.list.pianoEntries[0].id, 460000);
    EXPECT_EQ(lib.list.pianoEntries[1].id, 460001);
    EXPECT_TRUE(lib.list.pianoEntries[0].subtitle.contains("XL")) << lib.list.pianoEntries[0].subtitle;
    // The import command closes the stage-keyboard entries.
    ASSERT_FALSE(lib.list.otherEntries.empty());
    const auto& import = lib.list.otherEntries.back();
    // This id lies outside the range the files can take. With at most 6000 files the last file id
    // is 465999, so 469999 can never be mistaken for a file.
    EXPECT_EQ(import.id, 469999);
    EXPECT_TRUE(import.importAction);
    EXPECT_EQ(import.name, "Importar arquivo Nord (.npno/.nsmp/.ns4p/.ns4b)...");
    EXPECT_EQ(import.source, "NORD STAGE / LIBRARY");
}

TEST(NordTimbreList, PianosSortByGroupThenModelThenNaturalName)
{
    StageLibrary lib;
    // The rows are deliberately out of order, and the short file names carry no model word, so the
    // expected order can only come from the stored name and the type byte. Types 5, 6 and 1 give
    // the grand, upright and electric groups, while 4, 7 and 16 share the last one.
    const struct
    {
        const char* file;
        const char* stored;
        std::uint8_t type;
    } pianos[] = {
        { "m.npno", "Marimba", 16 },     { "c.npno", "Clavinet D6", 4 }, { "e.npno", "EP5 Bright Tines", 1 },
        { "u.npno", "Felt Upright", 6 }, { "p10.npno", "Piano 10", 5 },  { "p9.npno", "Piano 9", 5 },
        { "r.npno", "Royal Grand", 5 },  { "w.npno", "White Grand", 5 }, { "h.npno", "Harpsichord", 7 },
    };
    for (const auto& p : pianos)
        ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile(p.file), stagePiano(p.stored, p.type)));
    lib.build();

    juce::StringArray got;
    for (const auto& e : lib.list.pianoEntries)
        got.add(e.name + "/" + e.source + "/" + e.categoryKey + "/" + juce::String(e.kind));
    // Piano 9 stands before Piano 10 because digits are compared as numbers; plain text order
    // would reverse them. Category and artwork kind do not simply follow the group: Marimba shares
    // source and category with Clavinet D6 but has kind 7 instead of 1.
    const juce::StringArray expected {
        juce::String::fromUTF8("White Grand/NORD PIANO \xc2\xb7 GRAND/PIANOS/9"),
        juce::String::fromUTF8("Royal Grand/NORD PIANO \xc2\xb7 GRAND/PIANOS/9"),
        juce::String::fromUTF8("Piano 9/NORD PIANO \xc2\xb7 GRAND/PIANOS/9"),
        juce::String::fromUTF8("Piano 10/NORD PIANO \xc2\xb7 GRAND/PIANOS/9"),
        juce::String::fromUTF8("Felt Upright/NORD PIANO \xc2\xb7 UPRIGHT/PIANOS/9"),
        juce::String::fromUTF8("EP5 Bright Tines/NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL/PIANOS/1"),
        juce::String::fromUTF8("Clavinet D6/NORD PIANO \xc2\xb7 CLAV & HARPSI/EP & TECLAS/1"),
        juce::String::fromUTF8("Harpsichord/NORD PIANO \xc2\xb7 CLAV & HARPSI/EP & TECLAS/1"),
        juce::String::fromUTF8("Marimba/NORD PIANO \xc2\xb7 CLAV & HARPSI/EP & TECLAS/7"),
    };
    // Comparing one joined text makes a failure print the whole order, not just the first entry
    // out of place.
    EXPECT_EQ(got.joinIntoString("\n"), expected.joinIntoString("\n"));
}

TEST(NordTimbreList, BundlesOfferWhatIsNotListedAlready)
{
    StageLibrary lib;
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Pianos/White Grand XL.npno"), stagePiano("White Grand", 5)));
    nordtest::SineSampleSpec pad;
    // Its one entry repeats the loose White Grand file, so nothing inside is left to offer. Such a
    // bundle still gets a row for itself, otherwise it would vanish from the list. Entry names are
    // written with backslashes here and come back with forward slashes.
    ASSERT_TRUE(writeBundle(lib.nord.getChildFile("Backup/Only Piano.ns4b"),
                            { { "Piano\\White Grand XL.npno", stagePiano("White Grand", 5) } }));
    ASSERT_TRUE(writeBundle(lib.nord.getChildFile("Backup/Set.ns4b"),
                            { { "Program\\Bank A\\Song.ns4p", pianoProgram(0x1234) },
                              { "Samp Lib\\Warm Pad.nsmp4", nordtest::sineSampleFile(pad) },
                              { "Piano\\Bright Upright.npno", stagePiano("Bright Upright", 6) },
                              { "readme.txt", Bytes { 'h', 'i' } } }));
    lib.build();

    // The bundle holding only a piano that is already a loose file lists as itself.
    const auto* only = lib.entryNamed("Only Piano");
    ASSERT_NE(only, nullptr);
    EXPECT_EQ(only->subtitle, "Nord Bundle" + dot + "NS4B");
    // indexOf turns an id into a place in files and gives -1 for an unknown one, so the result is
    // checked before it is used as an index. An empty entryPath means the row stands for the file
    // itself, not for something inside it.
    const int onlyIndex = lib.list.indexOf(only->id);
    ASSERT_GE(onlyIndex, 0);
    EXPECT_TRUE(lib.list.files[(size_t) onlyIndex].entryPath.isEmpty());
    EXPECT_EQ(lib.entryNamed("White Grand"), &lib.list.pianoEntries[0]) << "listed once, as the loose file";

    // Set.ns4b: pass 1 (sounds) in bundle order, then pass 2 (programs); never the text file.
    juce::StringArray set;
    // Sounds from bundles, pianos included, go to otherEntries; pianoEntries is not searched here.
    // The bundle's name is the last part of the subtitle, which is what picks out the rows of
    // Set.ns4b.
    for (const auto& e : lib.list.otherEntries)
        if (e.subtitle.endsWith(dot + "Set"))
            set.add(e.name + " = " + lib.list.files[(size_t) lib.list.indexOf(e.id)].entryPath + " = " + e.subtitle);
    // Song is first in the bundle but last here, since programs wait for the second pass. Its
    // subtitle has only the model and the bundle, without the "B:23" that the same kind of program
    // shows as a loose file.
    EXPECT_EQ(set.joinIntoString("\n"), "Warm Pad = Samp Lib/Warm Pad.nsmp4 = Nord Sample/Pad" + dot + "NSMP4" + dot
                                            + "Set\n" + "Bright Upright = Piano/Bright Upright.npno = Nord Piano" + dot
                                            + "NPNO" + dot + "Set\n" + "Song = Program/Bank A/Song.ns4p = Nord Stage 4"
                                            + dot + "Set");

    // Once the program memory lists other files, the bundle's program is no
    // longer offered, nor the piano-only bundle itself.
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ lib.nord.getChildFile("Elsewhere.ns4p") }));
    lib.build();
    EXPECT_EQ(lib.entryNamed("Song"), nullptr);
    EXPECT_EQ(lib.entryNamed("Only Piano"), nullptr);
    EXPECT_NE(lib.entryNamed("Warm Pad"), nullptr);
}

TEST(NordTimbreList, ProgramFilesShowTheirPositionModelAndOrganSound)
{
    StageLibrary lib;
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Program/Sunday.ns4p"), pianoProgram(0xBEEF)));
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Program/Hymn.ns4p"), organProgram()));
    // Too long to be read as a program: listed by name alone.
    Bytes big(5000, 0);
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Program/Big.ns4p"), big));
    // A program an import is still copying is passed over.
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Program/Copy (importando).ns4p"), pianoProgram(0xBEEF)));
    // Turns the piano identifier stored in a program into a readable name. It is set before
    // build() because the subtitles are composed there.
    lib.list.pianoDisplayName = [](std::uint32_t id, int) {
        return id == 0xBEEF ? juce::String("Velvet Grand") : juce::String();
    };
    lib.build();

    const auto* sunday = lib.entryNamed("Sunday");
    ASSERT_NE(sunday, nullptr);
    // Position, model and piano name, in that order. Hymn has no piano layer and Big has no
    // readable position either, so their subtitles below simply lack those parts, with no stray
    // separator left behind.
    EXPECT_EQ(sunday->subtitle, "B:23" + dot + "Nord Stage 4" + dot + "Velvet Grand");
    const auto* hymn = lib.entryNamed("Hymn");
    ASSERT_NE(hymn, nullptr);
    EXPECT_EQ(hymn->categoryKey, "ORGAOS");
    // The artwork is chosen from the name with "organ" added, because "Hymn" alone says nothing
    // about the instrument. The organ category likewise comes from the layer switched on inside
    // the program.
    EXPECT_EQ(hymn->kind, timbreArtworkKind("Hymn organ"));
    EXPECT_EQ(hymn->subtitle, "A:11" + dot + "Nord Stage 4");
    const auto* bigEntry = lib.entryNamed("Big");
    ASSERT_NE(bigEntry, nullptr);
    EXPECT_EQ(bigEntry->subtitle, "Nord Stage 4");
    // Both spellings are checked, so the half-copied file must not appear under its full name nor
    // with the marker cut off.
    EXPECT_EQ(lib.entryNamed("Copy (importando)"), nullptr);
    EXPECT_EQ(lib.entryNamed("Copy"), nullptr);

    // A program taken out of the banks is not listed.
    ASSERT_TRUE(NordProgramMemory::setRemoved(
        { NordProgramMemory::entryKey(lib.nord.getChildFile("Program/Sunday.ns4p"), {}) }, true));
    lib.build();
    EXPECT_EQ(lib.entryNamed("Sunday"), nullptr);
    EXPECT_NE(lib.entryNamed("Hymn"), nullptr);
}

TEST(NordTimbreList, DamagedFilesAreListedByTheirFileNames)
{
    StageLibrary lib;
    Bytes noise(3000);
    // A fixed pattern (11, 48, 85, ...) rather than random bytes, so every run feeds the readers
    // the same damage.
    for (size_t i = 0; i < noise.size(); ++i)
        noise[i] = (std::uint8_t)(i * 37 + 11);
    auto truncatedPiano = stagePiano("Silver Grand", 5);
    // 100 bytes are too few for the header to be read, so the stored name is lost and the row must
    // be called "Half Silver", after the file, not "Silver Grand".
    truncatedPiano.resize(100);
    auto badProgram = pianoProgram(0x1234);
    badProgram.resize(60);
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Pianos/Broken Keys.npno"), noise));
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Pianos/Half Silver.npno"), truncatedPiano));
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Program/Cut.ns4p"), badProgram));
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Samp Lib/Empty Pad.nsmp4"), Bytes(10, 0)));
    ASSERT_TRUE(writeFileBytes(lib.nord.getChildFile("Backup/Not A Zip.ns4b"), noise));
    lib.build();

    for (const char* name : { "Broken Keys", "Half Silver" })
    {
        const auto* e = lib.entryNamed(name);
        ASSERT_NE(e, nullptr) << name;
        // With no readable model type a piano falls into the electric and digital group, yet it
        // keeps artwork kind 9, the one the grands and uprights have.
        EXPECT_EQ(e->source, juce::String::fromUTF8("NORD PIANO \xc2\xb7 ELECTRIC & DIGITAL"));
        EXPECT_EQ(e->categoryKey, "EP & TECLAS");
        EXPECT_EQ(e->kind, 9);
        EXPECT_EQ(e->subtitle, juce::String::fromUTF8("Nord Piano Library \xc2\xb7 NPNO"));
    }
    const auto* cut = lib.entryNamed("Cut");
    ASSERT_NE(cut, nullptr);
    // The program still names its model, which the extension gives, but shows neither position nor
    // piano, although the undamaged bytes would have given "B:23".
    EXPECT_EQ(cut->subtitle, "Nord Stage 4");
    const auto* pad = lib.entryNamed("Empty Pad");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->subtitle, "Nord Sample/Pad" + dot + "NSMP4");
    const auto* bundle = lib.entryNamed("Not A Zip");
    ASSERT_NE(bundle, nullptr);
    // A bundle that cannot be opened is treated like one with nothing to offer: one row for the
    // file itself.
    EXPECT_EQ(bundle->subtitle, "Nord Bundle" + dot + "NS4B");
}

TEST(NordTimbreList, TheSixThousandAndFirstFileGetsNoEntry)
{
    StageLibrary lib;
    const auto folder = lib.nord.getChildFile("Samp Lib");
    folder.createDirectory();
    // Padding to four digits makes name order equal number order, so the file beyond the cap is
    // known to be "Pad 6000". The files are empty, which is enough to be listed by name.
    for (int i = 0; i < 6001; ++i)
        ASSERT_TRUE(folder.getChildFile("Pad " + juce::String(i).paddedLeft('0', 4) + ".nsmp").create());
    lib.build();
    EXPECT_EQ(lib.list.files.size(), 6000u);
    EXPECT_EQ(lib.list.files.back().file, folder.getChildFile("Pad 5999.nsmp"));
    EXPECT_EQ(lib.list.otherEntries.size(), 6001u) << "6000 files and the import command";
    // Place 5999 has id 460000 + 5999 = 465999. The next number, 466000, belongs to no file, so
    // indexOf answers -1 for it.
    EXPECT_EQ(lib.list.otherEntries[5999].id, 465999);
    EXPECT_EQ(lib.list.indexOf(466000), -1);
    EXPECT_FALSE(lib.list.pianoFilesPresent);
}

TEST(NordTimbreList, IdsMapBackToFilesAndEntries)
{
    StageLibrary lib;
    ASSERT_TRUE(writeBundle(lib.nord.getChildFile("Set.ns4b"),
                            { { "Samp Lib\\A.nsmp", Bytes(64, 1) }, { "Samp Lib\\B.nsmp", Bytes(64, 2) } }));
    lib.build();
    const auto path = (lib.nord.getChildFile("Set.ns4b")).getFullPathName();
    // B is the second entry of the only file, hence 460000 + 1. Either kind of slash must work,
    // because a caller may hold the path as the bundle spells it or as the list does. 0 means no
    // match, which is free to use since ids start at 460000.
    EXPECT_EQ(lib.list.idFor(path, "Samp Lib/B.nsmp"), 460001);
    EXPECT_EQ(lib.list.idFor(path, "Samp Lib\\B.nsmp"), 460001);
    EXPECT_EQ(lib.list.idFor(path, {}), 460000) << "without an entry the first of the file";
    EXPECT_EQ(lib.list.idFor(path, "Samp Lib/C.nsmp"), 0);
    EXPECT_EQ(lib.list.idFor({}, {}), 0);
}

TEST(NordTimbreList, CategoryByNameFollowsTheFirstRuleThatApplies)
{
    // Each row has a name, a folder path and an extension, and the first rule that applies
    // decides. An organ extension wins over any name, "Warm" gets its category from the Strings
    // folder, and "Soft" is settled by the extension alone: pads for .ns4y, others for .ns4b.
    const struct
    {
        const char* text;
        const char* path;
        const char* x;
        const char* expected;
    } cases[] = {
        { "Anything", "/a", ".ns4o", "ORGAOS" },
        { "Stage Rhodes", "/a", ".npno", "EP & TECLAS" },
        { "Concert Grand", "/a", ".npno", "PIANOS" },
        { "Warm", "/Strings/x", ".nsmp", "STRINGS" },
        { "Glock Light", "/a", ".ns4p", "BELLS" },
        { "Gospel B3", "/a", ".ns4p", "ORGAOS" },
        { "Synth Bass", "/a", ".ns4p", "LEADS & SYNTHS" },
        { "Soft", "/a", ".ns4y", "PADS" },
        { "Soft", "/a", ".ns4b", "OUTROS" },
        { "Worship Shimmer", "/a", ".ns4p", "PADS" },
        { "Ballad ep set", "/a", ".ns4l", "EP & TECLAS" },
        { "Felt Night", "/a", ".ns4p", "PIANOS" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(instrumentKindFromName(c.text, c.path, c.x), c.expected) << c.text << " " << c.x;
}

TEST(NordTimbreList, PianoModelRanks)
{
    // A lower rank sorts earlier. Several names contain words of more than one model and pin down
    // which one counts: "Grand Upright" ranks with the uprights at 23, "Electric Grand" at 60 and
    // not among the grands, "DX7 Tines" at 68 and not with the tines at 42. An unknown name gets
    // 200 and sorts last.
    const std::pair<const char*, int> cases[] = {
        { "White Grand XL", 1 }, { "Royal Grand 3D", 2 },  { "Studio Grand 2", 4 },  { "Concert Grand", 12 },
        { "Felt Upright", 20 },  { "Grand Upright", 23 },  { "EP8 Nefertiti", 40 },  { "Amped Tines", 42 },
        { "EP4", 48 },           { "Wurlitzer 200A", 55 }, { "Electric Grand", 60 }, { "MKS-20 Piano", 66 },
        { "DX7 Tines", 68 },     { "Unknown Piano", 200 },
    };
    for (const auto& [name, rank] : cases)
        EXPECT_EQ(pianoModelRank(name), rank) << name;
    // EP counts only as a separate word, at either end of the name. "Deep Grand" contains the same
    // letters and must stay an acoustic piano.
    EXPECT_TRUE(isElectricPianoName("EP Dyno"));
    EXPECT_TRUE(isElectricPianoName("Ballad EP"));
    EXPECT_TRUE(isElectricPianoName("DX Legend"));
    EXPECT_FALSE(isElectricPianoName("Deep Grand"));
}

// A program inside a bundle kept inside a bundle (two levels deep as well)
// gets a row of its own: the picker's search finds it by the program's own
// name, and by the outer file's name, and its entry path leads the
// nested-bundle lookup the loader uses to the program itself.
TEST(NordTimbreList, ProgramsOfNestedBundlesAreFoundByTheirOwnNames)
{
    StageLibrary lib;
    // The inner bundles are written here only to obtain their bytes. The listed folder receives
    // Culto.ns4b alone, so a hit can come only from looking inside it, twice over for Vigilia.
    const auto scratch = lib.box.root.getChildFile("scratch");
    const auto deepest = scratch.getChildFile("Noite.ns4b");
    ASSERT_TRUE(writeBundle(deepest, { { "Program\\Bank B\\Vigilia.ns4p", pianoProgram(0x1234) } }));
    juce::MemoryBlock deepestBytes;
    ASSERT_TRUE(deepest.loadFileAsData(deepestBytes));
    const auto inner = scratch.getChildFile("Domingo.ns4b");
    ASSERT_TRUE(writeBundle(inner, { { "Program\\Bank A\\Hino da Manha.ns4p", organProgram() },
                                     { "Deeper\\Noite.ns4b",
                                       Bytes((const std::uint8_t*) deepestBytes.getData(),
                                             (const std::uint8_t*) deepestBytes.getData() + deepestBytes.getSize()) } }));
    juce::MemoryBlock innerBytes;
    ASSERT_TRUE(inner.loadFileAsData(innerBytes));
    const auto outer = lib.nord.getChildFile("Backup/Culto.ns4b");
    ASSERT_TRUE(writeBundle(outer, { { "Nested\\Domingo.ns4b",
                                       Bytes((const std::uint8_t*) innerBytes.getData(),
                                             (const std::uint8_t*) innerBytes.getData() + innerBytes.getSize()) } }));
    lib.build();

    std::vector<TimbrePickerEntry> entries = lib.list.pianoEntries;
    entries.insert(entries.end(), lib.list.otherEntries.begin(), lib.list.otherEntries.end());
    TimbrePickerModel picker;
    picker.setEntries(entries);

    const struct
    {
        const char* search;
        const char* title;
        const char* entryPath;
        const char* innerName;
    } cases[] = {
        { "hino da manha", "Hino da Manha", "Nested/Domingo.ns4b/Program/Bank A/Hino da Manha.ns4p", "Hino da Manha" },
        { "Vigilia", "Vigilia", "Nested/Domingo.ns4b/Deeper/Noite.ns4b/Program/Bank B/Vigilia.ns4p", "Vigilia" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.search);
        // The first search is in lower case, so matching has to ignore case. The rows also hold
        // headers and the import command, which the loop below skips so that only sounds are
        // counted.
        picker.rebuildRows(c.search, {});
        juce::StringArray titles;
        const TimbrePickerRow* found = nullptr;
        for (const auto& r : picker.rows)
            if (!r.isHeader && !r.importAction)
            {
                titles.add(r.title);
                if (r.title == c.title)
                    found = &r;
            }
        ASSERT_NE(found, nullptr) << titles.joinIntoString(", ");
        EXPECT_EQ(titles.size(), 1) << titles.joinIntoString(", ");
        // found points into picker.rows and is good only until the next rebuildRows(), so its id
        // is turned into a file index within the same round.
        const int k = lib.list.indexOf(found->id);
        ASSERT_GE(k, 0);
        EXPECT_EQ(lib.list.files[(size_t) k].file, outer);
        EXPECT_EQ(lib.list.files[(size_t) k].entryPath, c.entryPath);

        tavreldaw::nord::NordBundleArchive archive;
        ASSERT_TRUE(archive.open(outer));
        tavreldaw::nord::NestedBundleEntry nested;
        // The entry path chains the bundles: each .ns4b part names a bundle to open, and the rest
        // is looked up inside it. For Vigilia that means Domingo.ns4b, then Noite.ns4b, then the
        // program.
        ASSERT_TRUE(tavreldaw::nord::findNestedBundleEntry(archive, c.entryPath, nested));
        EXPECT_EQ(nested.entry.name, c.innerName);
    }

    // The outer file's name still finds both programs.
    picker.rebuildRows("Culto", {});
    juce::StringArray outerTitles;
    for (const auto& r : picker.rows)
        if (!r.isHeader && !r.importAction)
            outerTitles.add(r.title);
    outerTitles.sort(false);
    EXPECT_EQ(outerTitles.joinIntoString(", "), "Hino da Manha, Vigilia");
}
