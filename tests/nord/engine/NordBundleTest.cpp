/*
 * Stages files in a temporary folder, packs them with the system's zip program and opens the
 * result through the archive reader, from disk and from memory, to check the listing, the
 * metadata, the error texts and the summary cache. Other tests hand text or bytes straight to the
 * metadata parser, the name hash, the capped stream reader and the text decoder, so they run
 * without zip. Tests that need an archive ask haveZip first and skip when it says no. Entries are
 * looked up by path, so no test depends on the order in which zip stores them.
 */
#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordNameHash.h"

#include "Stage4TestWriter.h"
#include "support/AllocationProbe.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

namespace
{
// Bundles are made by Info-ZIP zip from a folder of files.
class BundleFolder
{
public:
    // The staged files sit in a subfolder because the archives are written to its parent. An
    // archive inside the zipped folder would end up in the next one.
    juce::File stage() const { return dir / "stage"; }

    // Missing parent folders are made first. Outside Windows a backslash is an ordinary character,
    // so "Piano\\Grand.npno" becomes one file with that name in the top folder.
    void add(const juce::String& path, const std::vector<std::uint8_t>& bytes) const
    {
        const auto f = stage().getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithData(bytes.data(), bytes.size());
    }
    void addText(const juce::String& path, const juce::String& text) const
    {
        const auto f = stage().getChildFile(path);
        f.getParentDirectory().createDirectory();
        f.replaceWithText(text);
    }

    // zip -r -y (symbolic links stored as links) of everything staged.
    juce::File zip(const juce::String& name) const
    {
        const auto out = dir / name;
        // zip updates an archive that already exists, so a leftover file would keep entries that
        // are no longer staged.
        out.deleteFile();
        juce::ChildProcess p;
        // Changing into the stage folder first makes the stored paths relative to it, as in
        // "Programs/A.ns4p". -X leaves out extra file attributes such as owner ids.
        juce::StringArray args { "/bin/sh", "-c", "cd '" + stage().getFullPathName() + "' && zip -q -r -y -X '" + out.getFullPathName() + "' ." };
        // The exit code is asked for only after the process has ended within 30 seconds.
        // ADD_FAILURE records the error without returning, which a function with a return value
        // needs, since the ASSERT macros work only in void functions.
        if (!p.start(args) || !p.waitForProcessToFinish(30000) || p.getExitCode() != 0)
            ADD_FAILURE() << "zip failed: " << p.readAllProcessOutput();
        return out;
    }

    tavreltest::TempDir dir;
};

bool haveZip()
{
    // Looks at one fixed place. A zip installed elsewhere counts as missing, and the tests that
    // need it skip.
    return juce::File("/usr/bin/zip").existsAsFile();
}

// A zero-filled file with just the header fields the listing reads: the magic at 0, a non-zero
// variant byte at 4, the tag at 8, the two words at 12 and 14 and the length at 24. Only the low
// byte of each word is stored, so they must stay below 256. The size must be at least 28, because
// the length ends at byte 27.
std::vector<std::uint8_t> cbinFile(const char* tag, std::uint16_t wordA, std::uint16_t wordB, std::uint32_t length24, std::size_t size = 64)
{
    std::vector<std::uint8_t> b(size, 0);
    std::memcpy(b.data(), "CBIN", 4);
    b[4] = 1;
    std::memcpy(b.data() + 8, tag, 4);
    b[12] = (std::uint8_t) wordA, b[14] = (std::uint8_t) wordB;
    // Little-endian: 0xABCDEF is stored as EF CD AB 00.
    for (int i = 0; i < 4; ++i)
        b[(size_t) (24 + i)] = (std::uint8_t) (length24 >> (8 * i));
    return b;
}

// Returns the first entry with exactly this path, or nullptr. The pointer goes into the caller's
// vector, so it holds only while that vector is left unchanged.
const BundleEntry* findEntry(const std::vector<BundleEntry>& entries, const juce::String& path)
{
    for (const auto& e : entries)
        if (e.path == path)
            return &e;
    return nullptr;
}
} // namespace

TEST(NordBundle, ListsTheKeyboardFilesWithTheirHeaders)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    BundleFolder b;
    const auto program = nordtest::ProgramFile().bytes();
    b.add("Programs/Bank A/Strings.ns4p", program);
    // The stored name contains a backslash. The listing must turn it into a slash, which the
    // lookup of "Piano/Grand.npno" below relies on.
    b.add("Piano\\Grand.npno", cbinFile("npno", 1, 2, 0xABCDEF));
    b.add("Samples/Pad.nsmp3", cbinFile("nsmp", 2, 5, 77));
    b.add("Samples/Odd.npno", cbinFile("nsmp", 3, 4, 99)); // sample bytes, piano name
    b.add("Nested/Inner.ns4pbundle", { 1, 2, 3 });
    b.add("Nested/Inner.zip", { 1, 2, 3 });
    // The header is that of a real sample, so only the path can keep this entry out of the
    // listing.
    b.add("__MACOSX/Samples/._Pad.nsmp3", cbinFile("nsmp", 0, 0, 0));
    b.add("Readme.txt", { 'h', 'i' });
    // Two bytes are too few for a header, so the kind has to come from the name.
    b.add("Tiny.nsmp", { 1, 2 });
    b.stage().getChildFile("Programs/Link.ns4p").createSymbolicLink(b.stage().getChildFile("Programs/Bank A/Strings.ns4p"), true);
    // The path given here differs from the archived one, which has a "Bank A" folder. The metadata
    // is kept as written, and the listing comes from the archive itself.
    b.addText("meta.xml", "<bundle product_id=\"46\" version=\"3\"><file name=\"Programs/Strings.ns4p\" crc=\"0x10\"/></bundle>");
    const auto zip = b.zip("Mine.ns4b");

    NordBundleArchive a;
    juce::String error;
    ASSERT_TRUE(a.open(zip, &error)) << error;
    // The name is the archive's file name without its extension.
    EXPECT_EQ(a.name, "Mine");
    EXPECT_EQ(a.meta.isNordMeta, 1);
    EXPECT_EQ(a.meta.fileVersion, 3);
    ASSERT_EQ(a.meta.entries.size(), 1u);
    // The attribute text "0x10" is read as hexadecimal, giving 16.
    EXPECT_EQ(a.meta.entries[0].crc, 16u);

    // The six are Strings, Grand, Pad, Odd, the nested bundle and Tiny. The text file, the inner
    // .zip, the __MACOSX copy and meta.xml are left out.
    ASSERT_EQ(a.entries.size(), 6u);
    const auto* s = findEntry(a.entries, "Programs/Bank A/Strings.ns4p");
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->kind, NordFileKind::Program);
    EXPECT_EQ(s->name, "Strings");
    EXPECT_EQ(s->size, (std::int64_t) program.size());
    EXPECT_EQ(s->identifier, 0u); // a program's header word is its checksum
    EXPECT_EQ(s->wordA, 0);
    const auto* g = findEntry(a.entries, "Piano/Grand.npno");
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->name, "Grand");
    EXPECT_EQ(g->kind, NordFileKind::Piano);
    EXPECT_EQ(g->identifier, 0xABCDEFu);
    EXPECT_EQ(g->wordB, 2);
    const auto* pad = findEntry(a.entries, "Samples/Pad.nsmp3");
    ASSERT_NE(pad, nullptr);
    EXPECT_EQ(pad->kind, NordFileKind::Sample3);
    // The words 2 and 5 give 205, which fits wordA x 100 + wordB. Odd.npno below has the words 3
    // and 4 but, being listed as a piano, the number 0.
    EXPECT_EQ(pad->number, 205);
    const auto* odd = findEntry(a.entries, "Samples/Odd.npno");
    ASSERT_NE(odd, nullptr);
    // Here the name outranks the header's tag, the reverse of classifyNordFileData, which goes by
    // content first. The header words are still read.
    EXPECT_EQ(odd->kind, NordFileKind::Piano);
    EXPECT_EQ(odd->wordA, 3);
    EXPECT_EQ(odd->number, 0);
    const auto* nested = findEntry(a.entries, "Nested/Inner.ns4pbundle");
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->kind, NordFileKind::Bundle);
    // -1 means that no header was read, unlike the 0 of a program, whose header was found. The
    // three bytes are not opened as an archive.
    EXPECT_EQ(nested->wordA, -1);
    const auto* tiny = findEntry(a.entries, "Tiny.nsmp");
    ASSERT_NE(tiny, nullptr);
    EXPECT_EQ(tiny->wordA, -1);
    EXPECT_EQ(findEntry(a.entries, "Nested/Inner.zip"), nullptr);
    EXPECT_EQ(findEntry(a.entries, "Programs/Link.ns4p"), nullptr);
    EXPECT_EQ(a.entriesOfKind(NordFileKind::Piano).size(), 2u);
    // Pad and Tiny, one of each generation. Odd.npno is not among them although its bytes say
    // sample.
    EXPECT_EQ(a.sampleEntries().size(), 2u);

    juce::MemoryBlock data;
    // Lookup accepts backslashes as separators, just as the listing does.
    ASSERT_TRUE(a.readEntryByPath("Programs\\Bank A\\Strings.ns4p", data));
    EXPECT_EQ(data, juce::MemoryBlock(program.data(), program.size()));
    EXPECT_FALSE(a.readEntry(-1, data));
    // The buffer still held the program from the read above, so a failed read must empty it rather
    // than leave old bytes for the caller.
    EXPECT_EQ(data.getSize(), 0u);
    EXPECT_FALSE(a.readEntry(1000, data));
    EXPECT_FALSE(a.readEntryByPath("programs/bank a/strings.ns4p", data)); // paths compare case-sensitively

    // The same bytes from memory give the same listing, without the cache.
    juce::MemoryBlock whole;
    ASSERT_TRUE(zip.loadFileAsData(whole));
    NordBundleArchive m;
    ASSERT_TRUE(m.openFromMemory(whole.getData(), whole.getSize(), {}, &error)) << error;
    // With no name given, the archive is called "Bundle".
    EXPECT_EQ(m.name, "Bundle");
    EXPECT_EQ(m.entries.size(), a.entries.size());
    // Both archives were opened from the same bytes, so an index from one is valid in the other. s
    // still points into a.entries, so a must not be reopened before this line.
    ASSERT_TRUE(m.readEntry(s->index, data));
    EXPECT_EQ(data.getSize(), program.size());
}

TEST(NordBundle, MetaOnlyBundleAndFailures)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    BundleFolder b;
    // The metadata file is found whatever the case of its name, and so is the root element. With
    // no product number given, 46 is used.
    b.addText("META.XML", "<Backup/>");
    const auto zip = b.zip("Backup.ns4b");
    NordBundleArchive a;
    juce::String error;
    ASSERT_TRUE(a.open(zip, &error)) << error;
    // Recognised metadata is enough for the archive to open, even with no file to list.
    EXPECT_TRUE(a.entries.empty());
    EXPECT_EQ(a.meta.isNordMeta, 1);
    EXPECT_EQ(a.meta.productId, 46);

    const auto missing = b.dir / "None.ns4b";
    // The same object is used again after a successful open, so each failure must also replace the
    // earlier state. The last check, on ok, relies on that.
    EXPECT_FALSE(a.open(missing, &error));
    EXPECT_EQ(error, "Bundle file does not exist: " + missing.getFullPathName());
    const auto junk = b.dir / "Junk.ns4b";
    junk.replaceWithText("not an archive at all");
    EXPECT_FALSE(a.open(junk, &error));
    EXPECT_EQ(error, "Invalid or empty .ns4b PKZIP archive: " + junk.getFullPathName());

    // Three bytes are under the smallest size and are reported as an empty buffer. Four bytes
    // holding the zip signature pass that check and fail as an archive, with a different text.
    const std::uint8_t three[] = { 'P', 'K', 3 }, four[] = { 'P', 'K', 3, 4 };
    EXPECT_FALSE(a.openFromMemory(three, 3, "x.ns4b", &error));
    EXPECT_EQ(error, "Empty bundle memory buffer");
    EXPECT_FALSE(a.openFromMemory(four, 4, "x.ns4b", &error));
    EXPECT_EQ(error, "Invalid PKZIP archive in memory");
    EXPECT_FALSE(a.ok);

    // An archive of nothing the keyboard knows lists nothing, with no text.
    BundleFolder other;
    other.addText("notes.txt", "x");
    // error still holds the text of the last failure and must be emptied, or the check for no text
    // below would fail.
    error.clear();
    EXPECT_EQ(getBundleSummary(other.zip("Other.zip"), &error), nullptr);
    EXPECT_EQ(error, "");
}

TEST(NordBundle, SummaryCacheFollowsSizeAndTime)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    BundleFolder b;
    b.add("A.ns4p", nordtest::ProgramFile().bytes());
    const auto zip = b.zip("Cache.ns4b");
    const auto first = getBundleSummary(zip);
    ASSERT_NE(first, nullptr);
    // Comparing the pointers, not the contents, tells a cached summary from one built again.
    EXPECT_EQ(getBundleSummary(zip), first); // unchanged: one lookup

    // Rewritten in place with a new size: walked again.
    b.add("B.ns4y", nordtest::ProgramFile().bytes());
    b.zip("Cache.ns4b");
    const auto second = getBundleSummary(zip);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(second->entries.size(), 2u);
    EXPECT_EQ(listBundleEntries(zip).size(), 2u);

    // Same size, new time: walked again.
    ASSERT_TRUE(zip.setLastModificationTime(zip.getLastModificationTime() + juce::RelativeTime::seconds(5)));
    EXPECT_NE(getBundleSummary(zip), second);

    // A full cache is emptied before the next summary goes in.
    const auto kept = getBundleSummary(zip);
    // Each archive has its own path and so takes its own place in the cache. As many as the cache
    // holds, on top of the one for zip, force it to be emptied at least once.
    for (int i = 0; i < kBundleSummaryCacheSize; ++i)
        ASSERT_NE(getBundleSummary(b.zip("Other" + juce::String(i) + ".ns4b")), nullptr);
    EXPECT_NE(getBundleSummary(zip), kept);
}

TEST(NordBundle, OversizedMetaIsIgnored)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    BundleFolder b;
    // The spaces alone reach the limit and the two tags add 17 bytes. The document is well formed,
    // so only its size can get it refused.
    b.addText("meta.xml", "<bundle>" + juce::String::repeatedString(" ", (int) kNordBundleMetaMax) + "</bundle>");
    b.add("A.ns4p", nordtest::ProgramFile().bytes());
    NordBundleArchive a;
    ASSERT_TRUE(a.open(b.zip("Big.ns4b")));
    // The refused metadata does not fail the bundle, which opens with its program listed.
    EXPECT_EQ(a.meta.isNordMeta, 0);
    EXPECT_EQ(a.entries.size(), 1u);
}

// A meta.xml of 30,000 nested elements (90 KB, well inside the size cap): the
// bundle opens with its files listed and the document refused, instead of the
// parser's recursion overflowing the stack of the scan.
TEST(NordBundle, DeeplyNestedMetaIsIgnored)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    BundleFolder b;
    b.addText("meta.xml", "<bundle product_id=\"46\">" + juce::String::repeatedString("<a>", 30000));
    b.add("A.ns4p", nordtest::ProgramFile().bytes());
    NordBundleArchive a;
    juce::String error;
    ASSERT_TRUE(a.open(b.zip("Deep.ns4b"), &error)) << error;
    EXPECT_EQ(a.meta.isNordMeta, 0);
    EXPECT_EQ(a.entries.size(), 1u);
}

// The expected values are written out as numbers because the metadata tests below compute theirs
// with the same function and would not notice a change in the hash.
TEST(NordNameHash, Vectors)
{
    EXPECT_EQ(hashNordLibraryName(""), 0u);
    // Three bytes take only the tail path: the usual MurmurHash2 of "abc", seed 0.
    EXPECT_EQ(hashNordLibraryName("abc"), 0x13577c9bu);
    // Four or more bytes read each group big-endian (the usual form gives 0x5f83574e).
    EXPECT_EQ(hashNordLibraryName("White Grand"), 0x6ee21bfbu);
    // Five bytes make one group of four and a tail of one, so both paths are used.
    EXPECT_EQ(hashNordLibraryName("Royal"), 0x9112b2f3u);
}

TEST(NordBundleMeta, AcceptanceAndRootNumbers)
{
    // The root element's name alone is enough, in any case. Numbers that are not given become 1, 1
    // and 46.
    auto m = readNordBundleMeta("<Bundle/>");
    EXPECT_EQ(m.isNordMeta, 1);
    EXPECT_EQ(m.fileVersion, 1);
    EXPECT_EQ(m.formatVersion, 1);
    EXPECT_EQ(m.productId, 46);
    // Under another root name a product_id of -1 is not enough. An added product attribute, even
    // an empty one, gets the document accepted, and the number stays -1.
    EXPECT_EQ(readNordBundleMeta("<x product_id=\"-1\"/>").isNordMeta, 0);
    m = readNordBundleMeta("<x product_id=\"-1\" product=\"\"/>");
    EXPECT_EQ(m.isNordMeta, 1);
    EXPECT_EQ(m.productId, -1);
    // "12abc" gives its leading digits, 12. "x" holds no number, so format_version is passed over
    // and backup_format_version supplies the 7.
    m = readNordBundleMeta("<x product=\"12abc\" version=\"4\" format_version=\"x\" backup_format_version=\"7\" manager_build=\"-3\"/>");
    EXPECT_EQ(m.productId, 12);
    EXPECT_EQ(m.fileVersion, 4);
    EXPECT_EQ(m.formatVersion, 7);
    EXPECT_EQ(m.managerBuild, -3);
    EXPECT_EQ(readNordBundleMeta("<x/>").isNordMeta, 0);
    EXPECT_EQ(readNordBundleMeta("not xml").isNordMeta, 0);
    // No entity is expanded: a document with a DTD is not read.
    EXPECT_EQ(readNordBundleMeta("<!DOCTYPE b [<!ENTITY a \"aaaa\">]><bundle name=\"&a;\"/>").isNordMeta, 0);
}

TEST(NordBundleMeta, EntriesNumbersAndDependencies)
{
    const auto m = readNordBundleMeta(
        "<bundle>"
        "<file name=\"a\" crc=\"0X1F\"/><file name=\"b\" crc=\"0x\"/><file name=\"c\" crc=\"12a\"/>"
        "<file name=\"d\" crc=\" 42 \"/><file name=\"e\" crc=\"99999999999\"/>"
        "<file path=\"Pianos/White Grand.npno\"/><file file=\"x/ABC__Soft Grand.npno\"/>"
        "<file name=\"deps\" depCnt=\"100\" dep0=\"0x10\" dep1=\"Royal.NPNO\" dep63=\"5\" dep64=\"6\"/>"
        "<file name=\"neg\" depCnt=\"-3\" dep0=\"7\"/>"
        "<group><inner name=\"child\" hash=\"9\"/></group>"
        "</bundle>");
    // Seven plain files, deps, neg and inner make ten. The group element adds none.
    ASSERT_EQ(m.entries.size(), 10u);
    // The hexadecimal prefix may be in either case. A bare "0x" and digits followed by a letter
    // give 0, spaces around the number are ignored, and a number too large for 32 bits becomes the
    // largest one, 4294967295.
    EXPECT_EQ(m.entries[0].crc, 31u);
    EXPECT_EQ(m.entries[1].crc, 0u);
    EXPECT_EQ(m.entries[2].crc, 0u);
    EXPECT_EQ(m.entries[3].crc, 42u);
    EXPECT_EQ(m.entries[4].crc, 4294967295u);
    EXPECT_EQ(m.entries[5].name, "Pianos/White Grand.npno");
    // Without a hash attribute the hash is taken from the file name, less its folder and
    // extension. In the next entry the "ABC__" in front is dropped as well.
    EXPECT_EQ(m.entries[5].hash, hashNordLibraryName("White Grand"));
    EXPECT_EQ(m.entries[6].hash, hashNordLibraryName("Soft Grand"));
    const auto& deps = m.entries[7];
    // depCnt says 100, but reading stops after dep63, so the 6 in dep64 is missing. A dependency
    // is a number or a file name: "0x10" gives 16, while "Royal.NPNO" is hashed without its
    // extension and also kept as text. The empty places between add nothing.
    EXPECT_EQ(deps.depIds, (std::vector<std::uint32_t> { 16u, hashNordLibraryName("Royal"), 5u }));
    EXPECT_EQ(deps.depNames, juce::StringArray { "Royal.NPNO" });
    // A negative count reads no dependency, even though dep0 is there.
    EXPECT_TRUE(m.entries[8].depIds.empty());
    // An element that describes nothing adds no entry; its children still count.
    EXPECT_EQ(m.entries[9].tag, "inner");
    EXPECT_EQ(m.entries[9].hash, 9u);
}

TEST(NordBundleMeta, CappedStreamRead)
{
    // limit = 4 x hint + 1 MiB: with hint 0 exactly 1 MiB is read, one byte more is refused.
    const juce::int64 limit = 1048576;
    juce::MemoryBlock source((size_t) limit, true);
    juce::MemoryBlock out;
    {
        // The stream reads the block in place without copying it (false). Each stream is therefore
        // closed by its own scope before setSize can move the block's memory.
        juce::MemoryInputStream in(source, false);
        // An announced length of -1 stands for unknown, so the limit rests on the hint alone.
        EXPECT_TRUE(readStreamToMemoryCapped(in, out, -1, 0, kNordBundleEntryMax));
        EXPECT_EQ((juce::int64) out.getSize(), limit);
    }
    source.setSize((size_t) limit + 1, true);
    {
        juce::MemoryInputStream in(source, false);
        // The announced length is true and still over the limit. The output held 1 MiB from the
        // read before and must come back empty.
        EXPECT_FALSE(readStreamToMemoryCapped(in, out, (juce::int64) source.getSize(), 0, kNordBundleEntryMax));
        EXPECT_EQ(out.getSize(), 0u);
    }
    // A stream shorter than announced is kept as it is.
    juce::MemoryBlock small(10, true);
    juce::MemoryInputStream in(small, false);
    EXPECT_TRUE(readStreamToMemoryCapped(in, out, 100, 10, kNordBundleEntryMax));
    EXPECT_EQ(out.getSize(), 10u);
}

TEST(NordBundle, NamesThatAreNotUtf8)
{
    if (!haveZip())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    // Archives written without UTF-8 keep names in a one-byte code page: the
    // name bytes 0x93 0x91 are not UTF-8 and must neither crash the listing nor
    // drop the entry.
    BundleFolder b;
    // "XX" is a place holder: zip packs a plain name, and the two bytes are replaced in the
    // finished archive. The length stays the same, so no offset in the archive moves.
    b.add("XXta.ns4p", nordtest::ProgramFile().bytes());
    b.addText("meta.xml", "<bundle name=\"XX\"/>");
    juce::MemoryBlock bytes;
    ASSERT_TRUE(b.zip("Raw.ns4b").loadFileAsData(bytes));
    auto* p = static_cast<char*>(bytes.getData());
    // The name is stored twice, ahead of the file's data and in the central directory at the end,
    // so the whole archive is searched.
    for (std::size_t i = 0; i + 1 < bytes.getSize(); ++i)
        if (p[i] == 'X' && p[i + 1] == 'X')
            p[i] = (char) 0x93, p[i + 1] = (char) 0x91;
    NordBundleArchive a;
    juce::String error;
    ASSERT_TRUE(a.openFromMemory(bytes.getData(), bytes.getSize(), "Raw.ns4b", &error)) << error;
    ASSERT_EQ(a.entries.size(), 1u);
    // Each byte that is not UTF-8 becomes the character of the same value.
    EXPECT_EQ(a.entries[0].name, juce::String::charToString(0x93) + juce::String::charToString(0x91) + "ta");
    EXPECT_EQ(a.entries[0].kind, NordFileKind::Program);
    juce::MemoryBlock data;
    EXPECT_TRUE(a.readEntry(a.entries[0].index, data));
}

TEST(NordBundleMeta, TextInAOneByteCodePageIsDecodedInOnePass)
{
    // A meta.xml of 64 KiB that is not UTF-8 (one "\xe9" among plain letters):
    // each byte becomes the character of its value. Built character by
    // character, the text was copied whole at every byte (64 Ki allocations
    // and copies, seconds for a larger meta) while the listing waited.
    std::string bytes(65536, 'a');
    bytes[100] = (char) 0xe9;
    juce::String text;
    long allocations = 0;
    {
        // The probe covers the decoding alone. Its count is copied out before the scope ends, so
        // allocations made by the checks below are not included.
        tavreltest::AllocationProbe probe;
        text = decodeNordText(bytes.data(), bytes.size());
        allocations = probe.count();
    }
    ASSERT_EQ(text.length(), 65536);
    EXPECT_EQ(text[100], (juce::juce_wchar) 0xe9);
    EXPECT_EQ(text.substring(0, 100), juce::String::repeatedString("a", 100));
    // A small fixed bound leaves room for a buffer or two but not for a number that grows with the
    // text.
    EXPECT_LE(allocations, 4);
}
