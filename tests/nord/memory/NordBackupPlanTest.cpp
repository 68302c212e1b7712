// What a backup holds: one program per position, the base backup's sounds, the
// pianos and samples the programs use, and meta.xml; plus the header stamp
// that moves a program to another bank.
#include "MemoryTestSupport.h"

#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordBackupPlan.h"
#include "nord/memory/NordProgramLocation.h"
#include "nord/memory/NordProgramMemory.h"

#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/Stage4Container.h"

#include <gtest/gtest.h>

using memorytest::PackageEntry;

namespace
{
// A program as the memory lists it. An empty inner path means a loose file; otherwise it is the
// entry's path inside the backup. Bank and position count from 0 and say where the program is to
// go, which may differ from what its header or folder says.
NordProgramEntry entry(const juce::File& file, const juce::String& inner, const juce::String& name, int bank,
                       int position)
{
    NordProgramEntry e;
    e.file = file;
    e.entryPath = inner;
    e.name = name;
    e.bank = bank;
    e.position = position;
    e.label = NordProgramMemory::positionLabel(bank, position);
    return e;
}

// The archive names in plan order, since the tests check the order of entries as well as their
// presence.
juce::StringArray names(const NordBackupPlan& plan)
{
    juce::StringArray out;
    for (const auto& e : plan.entries)
        out.add(e.archiveName);
    return out;
}

// A program whose piano A plays the piano with that identifier.
std::vector<std::uint8_t> pianoProgram(std::uint32_t pianoId, int type, int bank = 0, int position = 0)
{
    nordtest::ProgramFile f;
    f.wordA = (std::uint16_t) bank;
    f.wordB = (std::uint16_t) position;
    // The type and the identifier go into separate fields. A test below parses such a program
    // back, to be sure that these fields are the ones read for the first piano layer.
    f.set(9, 2, 1, 1).set(10, 10, 3, (std::uint64_t) type).set(10, 20, 32, pianoId);
    return f.bytes();
}

std::vector<std::uint8_t> sampleProgram(std::uint32_t sampleId)
{
    return nordtest::sampleSynthProgram(sampleId).bytes();
}

// A resolver filled by the test, standing for the user's sound library. The identifiers are
// computed by the resolver, so a program can only be built after its sound has been added.
struct Library
{
    tavreldaw::nord::NordLibraryResolver resolver;

    // A library entry of a sound file; gives the identifier programs use for it.
    std::uint32_t add(const juce::String& name, tavreldaw::nord::NordFileKind kind, const juce::File& file,
                      const juce::File& bundle = {}, const juce::String& path = {}, int category = -1)
    {
        tavreldaw::nord::NordLibraryEntry e;
        e.kind = kind;
        e.name = name;
        e.file = file;
        e.bundleFile = bundle;
        e.path = path;
        e.category = category;
        resolver.addEntries({ e }, name);
        // The new entry is found again by its name to learn its hash, so names must be unique
        // within a kind. 0 means that it was not listed.
        const auto listed =
            kind == tavreldaw::nord::NordFileKind::Piano ? resolver.listPianoEntries(-1) : resolver.listSampleEntries();
        for (const auto& l : listed)
            if (l.name == name)
                return l.hash;
        return 0;
    }
};

// Holds what a build reads and what it gives back. The plan and message stay from one build to the
// next within a test, so a second build must replace both.
struct PlanFixture : ::testing::Test
{
    memorytest::DataFolder data;
    Library library;
    NordBackupPlan plan;
    juce::String message;

    bool build(const std::vector<NordProgramEntry>& programs, const juce::Array<juce::File>& packages = {})
    {
        return buildNordBackupPlan(programs, packages, library.resolver, plan, message);
    }
    juce::File loose(const juce::String& path, const std::vector<std::uint8_t>& bytes)
    {
        return memorytest::writeFile(data.outside(path), bytes);
    }
};
} // namespace

TEST(NordProgramLocation, StampsBankPositionAndTheCrc16Trailer)
{
    // The trailer's CRC is checked with Python's binascii.crc_hqx (CRC-16, polynomial 0x1021).
    nordtest::ProgramFile f;
    // This variant ends in a two-byte CRC-16, for which the two zeros added below make room.
    f.variant = 0;
    auto bytes = f.bytes();
    bytes.push_back(0);
    bytes.push_back(0);
    ASSERT_TRUE(stampProgramLocation(bytes.data(), bytes.size(), 5, 42));
    // Bank and position are 16-bit words at bytes 12 and 14, low byte first.
    EXPECT_EQ(bytes[12], 5);
    EXPECT_EQ(bytes[13], 0);
    EXPECT_EQ(bytes[14], 42);
    EXPECT_EQ(bytes[15], 0);
    tavreltest::TempDir dir;
    const auto file = memorytest::writeFile(dir / "p.bin", bytes);
    const auto crc =
        memorytest::run({ "/usr/bin/python3", "-c",
                          "import binascii,sys;d=open(sys.argv[1],'rb').read();print(binascii.crc_hqx(d[:-2],0xffff))",
                          file.getFullPathName() })
            .trim()
            .getIntValue();
    // The trailer covers all bytes but its own two, starts from 0xFFFF and is stored low byte
    // first. It covers the bank and position too, so it has to be computed after they are written.
    EXPECT_EQ(bytes[bytes.size() - 2] | (bytes[bytes.size() - 1] << 8), crc);

    // A program with a CRC-32 header variant: only the words change, its CRC still holds.
    nordtest::ProgramFile g;
    auto crc32Program = g.bytes();
    const auto before = crc32Program;
    // 7 and 63 are the highest bank and position; 8 and 64 are refused below.
    ASSERT_TRUE(stampProgramLocation(crc32Program.data(), crc32Program.size(), 7, 63));
    EXPECT_EQ(crc32Program[12], 7);
    EXPECT_EQ(crc32Program[14], 63);
    // Everything from byte 16 on is unchanged, the checksum at bytes 24 to 27 included. It can
    // stay because it doesn't cover the two words at 12 to 15.
    EXPECT_TRUE(std::equal(before.begin() + 16, before.end(), crc32Program.begin() + 16));
    EXPECT_EQ(nordtest::ProgramFile::crcOf(crc32Program),
              (std::uint32_t)(crc32Program[24] | (crc32Program[25] << 8) | (crc32Program[26] << 16)
                              | ((std::uint32_t) crc32Program[27] << 24)));

    // Refusals leave the image alone.
    auto copy = crc32Program;
    // Bank, position and length are each refused in turn, before any byte is written.
    EXPECT_FALSE(stampProgramLocation(copy.data(), copy.size(), 8, 0));
    EXPECT_FALSE(stampProgramLocation(copy.data(), copy.size(), 0, 64));
    EXPECT_FALSE(stampProgramLocation(copy.data(), 23, 0, 0));
    EXPECT_EQ(copy, crc32Program);
    // With the CRC-16 variant even 27 bytes are too few. Bank and position are valid here, so only
    // the length can be the cause.
    std::vector<std::uint8_t> shortCrcImage(bytes.begin(), bytes.begin() + 27);
    const auto shortBefore = shortCrcImage;
    EXPECT_FALSE(stampProgramLocation(shortCrcImage.data(), shortCrcImage.size(), 0, 0));
    EXPECT_EQ(shortCrcImage, shortBefore);
}

TEST_F(PlanFixture, PositionsWithTwoProgramsAreListedUpToSix)
{
    // One file serves all the entries: a clash is a matter of position, whatever files the
    // programs come from.
    const auto f = loose("a.ns4p", memorytest::programBytes(0, 0));
    // Position 19 of bank 1 is labelled B:34: the digits are 19 / 8 + 1 = 3 and 19 % 8 + 1 = 4. So
    // stands alone in its position and must not be listed.
    EXPECT_FALSE(build({ entry(f, {}, "Hino", 0, 0), entry(f, {}, "Gloria", 0, 0), entry(f, {}, "Um", 1, 19),
                         entry(f, {}, "Dois", 1, 19), entry(f, {}, "So", 2, 0) }));
    EXPECT_EQ(message, juce::String::fromUTF8("Estas posições têm mais de um programa (backups somados):\n\n"
                                              "A:11  Hino / Gloria\nB:34  Um / Dois\n\n"
                                              "No Nord cada posição guarda um programa só. Remova um de cada posição "
                                              "(marcadas em amarelo) e salve de novo."));
    // Seven positions with two programs each, one position more than the message lists.
    std::vector<NordProgramEntry> seven;
    for (int p = 0; p < 7; ++p)
        for (const auto* n : { "x", "y" })
            seven.push_back(entry(f, {}, n, 0, p));
    EXPECT_FALSE(build(seven));
    // Position 5 is A:16, the sixth and last one listed; position 6, A:17, is left out.
    EXPECT_TRUE(message.contains("A:16  x / y"));
    EXPECT_FALSE(message.contains("A:17"));
}

TEST_F(PlanFixture, TheBaseBackupCarriesItsSoundsAndMetaAndAMovedProgramIsRestamped)
{
    const juce::String meta = "<?xml version=\"1.0\"?>\n<backup product_id=\"46\" nosso=\"sim\"/>";
    // The headers place Hino at bank 0, position 3, and Fica at bank 0, position 4. Only Hino is
    // moved below. Fica is packed with 9 and so deflated, which shows later that it is copied raw.
    const auto backup =
        memorytest::writePackage(data.outside("culto.ns4b"),
                                 { { "Program/Bank A/Hino.ns4p", memorytest::block(memorytest::programBytes(0, 3)) },
                                   { "Program/Bank A/Fica.ns4p", memorytest::block(memorytest::programBytes(0, 4)), 9 },
                                   { "Piano/Grand/Grand XL.npno", juce::MemoryBlock("piano", 5), 9 },
                                   { "Samp Lib/Strings/Cordas.nsmp3", juce::MemoryBlock("sample", 6) },
                                   { "Extras/leia.txt", juce::MemoryBlock("leia", 4) },
                                   { "__MACOSX/._x", juce::MemoryBlock("mac", 3) },
                                   { "meta.xml", juce::MemoryBlock(meta.toRawUTF8(), meta.getNumBytesAsUTF8()) } });
    // Holds no programs or sounds. It comes first in the list of packages below, so the base
    // backup can't simply be the first one.
    const auto other =
        memorytest::writePackage(data.outside("outro.ns4b"), { { "meta.xml", juce::MemoryBlock("<outro/>", 8) } });
    // Kept to prove that neither the build nor the stamp changes the user's backup.
    juce::MemoryBlock packageBefore;
    backup.loadFileAsData(packageBefore);
    const auto single = loose("Solo.ns4p", memorytest::programBytes(1, 0));

    // Hino sits in bank A's folder but the memory places it in bank C.
    ASSERT_TRUE(build({ entry(backup, "Program/Bank A/Hino.ns4p", "Hino", 2, 3),
                        entry(backup, "Program/Bank A/Fica.ns4p", "Fica", 0, 4), entry(single, {}, "Solo", 1, 0) },
                      { other, backup }))
        << message;
    EXPECT_TRUE(message.isEmpty());
    EXPECT_EQ(plan.baseBackup, backup);
    // First the base's sounds and other files, then the programs by bank and position, not in the
    // order they were given, then meta.xml. The __MACOSX entry is dropped. Hino's folder follows
    // its place in the memory, not its old path, and its copy under Bank A is not carried along.
    EXPECT_EQ(names(plan), (juce::StringArray { "Piano/Grand/Grand XL.npno", "Samp Lib/Strings/Cordas.nsmp3",
                                                "Extras/leia.txt", "Program/Bank A/Fica.ns4p",
                                                "Program/Bank B/Solo.ns4p", "Program/Bank C/Hino.ns4p", "meta.xml" }));
    EXPECT_EQ(plan.programCount, 3);
    // The piano and the sample; Extras/leia.txt is carried but is not a sound.
    EXPECT_EQ(plan.soundCount, 2);
    EXPECT_TRUE(plan.sourceFiles.contains(backup.getFullPathName()));
    EXPECT_TRUE(plan.sourceFiles.contains(single.getFullPathName()));

    // The moved program: its bytes in memory with bank C in its header and a valid checksum.
    const auto& moved = plan.entries[5];
    // Stamping changes bytes in place, so the size stays the same.
    ASSERT_EQ(moved.data.getSize(), memorytest::programBytes(0, 3).size());
    const auto* b = static_cast<const std::uint8_t*>(moved.data.getData());
    // The bank goes from 0 to 2 while the position stays 3.
    EXPECT_EQ(b[12], 2);
    EXPECT_EQ(b[14], 3);
    const std::vector<std::uint8_t> movedBytes(b, b + moved.data.getSize());
    EXPECT_EQ(nordtest::ProgramFile::crcOf(movedBytes),
              (std::uint32_t)(b[24] | (b[25] << 8) | (b[26] << 16) | ((std::uint32_t) b[27] << 24)));
    // The kept program is a raw copy of its (deflated) entry; the package is untouched.
    EXPECT_EQ(plan.entries[3].sourceArchive, backup);
    // Fica's header already says where it goes, so there is nothing to stamp. It is copied from
    // the package with its compressed bytes, without being held in memory.
    EXPECT_EQ(plan.entries[3].sourceEntry.method, 8);
    juce::MemoryBlock packageAfter;
    backup.loadFileAsData(packageAfter);
    EXPECT_EQ(packageAfter, packageBefore);
    // The base backup's meta.xml (it is a backup's) is written last.
    EXPECT_EQ(plan.entries.back().data.toString(), meta);

    // And the plan writes an archive that reads back.
    juce::String error;
    ASSERT_TRUE(writeNordBackupArchive(plan.entries, data.outside("novo.ns4b"), {}, error)) << error;
    std::vector<ZipEntryInfo> written;
    ASSERT_TRUE(readZipDirectory(data.outside("novo.ns4b"), written, error));
    EXPECT_EQ(written.size(), plan.entries.size());
}

TEST_F(PlanFixture, LooseProgramsOfOneNameAreNumberedAndWithoutBackupsTheDefaultMetaEnds)
{
    // Two folders, because the names differ only in case and some file systems would take them for
    // one file.
    const auto a = loose("x/Hino.ns4p", memorytest::programBytes(0, 0));
    const auto b = loose("y/hino.ns4p", memorytest::programBytes(0, 1));
    ASSERT_TRUE(build({ entry(a, {}, "Hino", 0, 0), entry(b, {}, "hino", 0, 1) })) << message;
    // Names in a bank are compared without case, so the second one gets a number but keeps its own
    // spelling.
    EXPECT_EQ(names(plan),
              (juce::StringArray { "Program/Bank A/Hino.ns4p", "Program/Bank A/hino (2).ns4p", "meta.xml" }));
    // Without packages there is no base, and so no meta.xml to take over.
    EXPECT_EQ(plan.baseBackup, juce::File());
    const auto metaText = plan.entries.back().data;
    EXPECT_EQ(metaText.getSize(), 221u);
    EXPECT_EQ(metaText.toString(), defaultNordBackupMeta());
    EXPECT_TRUE(
        metaText.toString().startsWith("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<backup file_version=\"1\" "));
}

TEST_F(PlanFixture, PianosAndSamplesAreAddedOnceUnderTheirFolders)
{
    using tavreldaw::nord::NordFileKind;
    const auto pianoFile = memorytest::writeFile(data.outside("Pianos/Rhodes Mk1.npno"), { 1, 2, 3 });
    // The part from "Samp Lib" on is what counts: this sample keeps its Strings folder, while the
    // next one, which lies in no such folder, goes to User.
    const auto stringsFile = memorytest::writeFile(data.outside("Lib/Samp Lib/Strings/Cordas.nsmp3"), { 4, 5 });
    const auto choirFile = memorytest::writeFile(data.outside("Outros/Coro.nsmp3"), { 6 });
    // The library gives this piano the category -1, and the programs that use it carry type 2; it
    // ends up under Piano/Electric.
    const auto rhodes = library.add("Rhodes Mk1", NordFileKind::Piano, pianoFile, {}, {}, -1);
    const auto strings = library.add("Cordas", NordFileKind::Sample3, stringsFile);
    const auto choir = library.add("Coro", NordFileKind::Sample3, choirFile);
    // 0 would mean that the sound was not listed, and the checks below would then test nothing.
    ASSERT_NE(rhodes, 0u);
    // A piano in a bundle, and one that the base backup already holds.
    const auto bundle = memorytest::writePackage(data.outside("pianos.ns4b"),
                                                 { { "Piano/Grand/Grand Lady.npno", juce::MemoryBlock("gl", 2), 9 } });
    // This piano has no file of its own, only a bundle and a path in it, so the plan must copy it
    // raw from the bundle.
    const auto lady = library.add("Grand Lady", NordFileKind::Piano, {}, bundle, "Piano/Grand/Grand Lady.npno", 0);
    const auto base = memorytest::writePackage(data.outside("base.ns4b"),
                                               { { "Piano/Upright/Upright.npno", juce::MemoryBlock("up", 2) } });
    // The library knows this piano as a loose file, but the base backup holds one of the same
    // name; the base's copy must serve and the loose one not be added.
    const auto upright = library.add("Upright", NordFileKind::Piano, data.outside("Upright.npno"), {}, {}, 1);
    memorytest::writeFile(data.outside("Upright.npno"), { 9 });

    // Three programs with the same piano, which must still give a single entry.
    const auto p1 = loose("p1.ns4p", pianoProgram(rhodes, 2));
    const auto p2 = loose("p2.ns4p", pianoProgram(rhodes, 2));
    const auto p3 = loose("p3.ns4p", pianoProgram(rhodes, 2));
    const auto p4 = loose("p4.ns4p", sampleProgram(strings));
    const auto p5 = loose("p5.ns4p", sampleProgram(choir));
    const auto p6 = loose("p6.ns4p", pianoProgram(lady, 0));
    const auto p7 = loose("p7.ns4p", pianoProgram(upright, 1));
    // An identifier that the library doesn't know.
    const auto p8 = loose("p8.ns4p", pianoProgram(0x12345678u, 3));
    // Checks the test's own input: if the piano weren't read from the program or weren't on panel
    // A, no sound would be expected in the plan at all.
    const auto parsed = tavreldaw::nord::readStage4ProgramFile(p1);
    ASSERT_TRUE(parsed.ok);
    ASSERT_EQ(parsed.piano.layers[0].pianoId, rhodes);
    ASSERT_TRUE(parsed.piano.layers[0].onPanelA);

    ASSERT_TRUE(build({ entry(p1, {}, "p1", 0, 0), entry(p2, {}, "p2", 0, 1), entry(p3, {}, "p3", 0, 2),
                        entry(p4, {}, "p4", 0, 3), entry(p5, {}, "p5", 0, 4), entry(p6, {}, "p6", 0, 5),
                        entry(p7, {}, "p7", 0, 6), entry(p8, {}, "p8", 0, 7) },
                      { base }))
        << message;
    // The added sounds follow the programs in the order of first use: Rhodes by p1, Cordas by p4,
    // Coro by p5, Grand Lady by p6.
    EXPECT_EQ(names(plan),
              (juce::StringArray { "Piano/Upright/Upright.npno", "Program/Bank A/p1.ns4p", "Program/Bank A/p2.ns4p",
                                   "Program/Bank A/p3.ns4p", "Program/Bank A/p4.ns4p", "Program/Bank A/p5.ns4p",
                                   "Program/Bank A/p6.ns4p", "Program/Bank A/p7.ns4p", "Program/Bank A/p8.ns4p",
                                   "Piano/Electric/Rhodes Mk1.npno", "Samp Lib/Strings/Cordas.nsmp3",
                                   "Samp Lib/User/Coro.nsmp3", "Piano/Grand/Grand Lady.npno", "meta.xml" }));
    // Upright from the base and the four that were added.
    EXPECT_EQ(plan.soundCount, 5);
    // Entry 0 is Upright, 1 to 8 are the programs and 9 to 12 the added sounds, so 12 is Grand
    // Lady.
    EXPECT_EQ(plan.entries[12].sourceArchive, bundle);
    EXPECT_EQ(plan.entries[9].sourceFile, pianoFile);
    // A sound that can't be found doesn't fail the build. It is reported by its display name, and
    // the program that uses it is still in the plan.
    ASSERT_EQ(plan.missingSounds.size(), 1);
    EXPECT_EQ(plan.missingSounds[0], library.resolver.getPianoDisplayName(0x12345678u, 3));
    EXPECT_TRUE(plan.sourceFiles.contains(pianoFile.getFullPathName()));
}

TEST_F(PlanFixture, GoneProgramsFailTheBuild)
{
    const auto backup =
        memorytest::writePackage(data.outside("culto.ns4b"),
                                 { { "Program/Bank A/Hino.ns4p", memorytest::block(memorytest::programBytes(0, 0)) } });
    // The backup is there and readable, but has no entry at that path. The message gives the
    // backup's file name, while for a loose program it gives the full path.
    EXPECT_FALSE(build({ entry(backup, "Program/Bank A/Sumiu.ns4p", "Sumiu", 0, 0) }, { backup }));
    EXPECT_EQ(message, juce::String::fromUTF8("O programa Sumiu não está mais em culto.ns4b"));
    const auto gone = data.outside("Foi.ns4p");
    EXPECT_FALSE(build({ entry(gone, {}, "Foi", 0, 0) }));
    EXPECT_EQ(message, juce::String::fromUTF8("O programa Foi não está mais em ") + gone.getFullPathName());
    // Four bytes that are no zip: here the build passes on the directory reader's message, not the
    // one about a program that is gone.
    const auto notZip = memorytest::writeFile(data.outside("quebrado.ns4b"), { 'n', 'a', 'd', 'a' });
    EXPECT_FALSE(build({ entry(notZip, "Program/Bank A/X.ns4p", "X", 0, 0) }, { notZip }));
    EXPECT_EQ(message, juce::String::fromUTF8("quebrado.ns4b não é um backup Nord"));
}
