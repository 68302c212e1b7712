// The backup archive writer and the directory reader, checked with Debian's
// Info-ZIP (zip, unzip -t, zipinfo -v) and Python's zipfile; hostile archives
// (made by Python's zipfile and by hand) are refused whole.
#include "MemoryTestSupport.h"

#include "nord/memory/NordBackupArchive.h"


#include <gtest/gtest.h>

#include <zlib.h>

#include <algorithm>

namespace
{
using memorytest::kPython;
using memorytest::python;
using memorytest::toolsPresent;
// Python source run with the scratch folder as its argument; it fills the folder with the named
// zips (plain, comment, empty, backslash, dotdot and so on) that the tests below open.
const char* const kArchives = memorytest::kHostileArchives;

// One line per entry: name, flags, method, CRC, made-by version and system,
// needed version, extra length, external attributes; then "ok" when every
// entry's data matches its CRC.
const char* const kDescribe = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print('%s|%d|%d|%08x|%d|%d|%d|%d|%d|%d|%d' % (i.filename, i.flag_bits, i.compress_type, i.CRC, i.create_version,
          i.create_system, i.extract_version, len(i.extra), i.external_attr, i.compress_size, i.file_size))
print('ok' if z.testzip() is None else 'bad')
)";

// A temporary folder per test; s / "name" gives a file inside it, so paths in the tests read as
// plain names.
struct Scratch
{
    tavreltest::TempDir dir;
    juce::File operator/(const juce::String& name) const { return dir / name; }
};

// An entry whose bytes sit in memory. The size is the UTF-8 byte count without the terminator, so
// an empty text gives an entry of zero bytes.
NordBackupPlan::Entry memoryEntry(const juce::String& name, const juce::String& text)
{
    NordBackupPlan::Entry e;
    e.archiveName = name;
    e.data = juce::MemoryBlock(text.toRawUTF8(), text.getNumBytesAsUTF8());
    return e;
}

// An entry read from a file on disk when the archive is written; the file must still be there at
// that time.
NordBackupPlan::Entry fileEntry(const juce::String& name, const juce::File& file)
{
    NordBackupPlan::Entry e;
    e.archiveName = name;
    e.sourceFile = file;
    return e;
}

// An entry copied with its compressed bytes from another archive. The info must come from a
// listing of that same archive, as its offset, sizes and CRC steer the copy.
NordBackupPlan::Entry rawEntry(const juce::String& name, const juce::File& archive, const ZipEntryInfo& info)
{
    NordBackupPlan::Entry e;
    e.archiveName = name;
    e.sourceArchive = archive;
    e.sourceEntry = info;
    return e;
}

// Uses EXPECT, since ASSERT needs a function that returns void. After a failed read the test goes
// on with whatever the list holds, so callers check its size before they index it.
std::vector<ZipEntryInfo> listOf(const juce::File& archive)
{
    std::vector<ZipEntryInfo> entries;
    juce::String error;
    EXPECT_TRUE(readZipDirectory(archive, entries, error)) << error;
    return entries;
}

// The stored bytes of an entry (compressed as they are), from its local header on.
juce::MemoryBlock rawData(const juce::File& archive, const ZipEntryInfo& e)
{
    juce::FileInputStream in(archive);
    // Negative when the local header can't be used; the block then stays empty.
    const auto offset = zipEntryDataOffset(in, e);
    juce::MemoryBlock out;
    if (offset >= 0 && in.setPosition(offset))
        in.readIntoMemoryBlock(out, (ssize_t) e.compressedSize);
    return out;
}

// Recursive and sorted, because the order in which a folder is searched is not fixed. Two listings
// taken before and after a call can then be compared to prove that no target or temporary file was
// added.
juce::StringArray folderListing(const juce::File& folder)
{
    juce::StringArray names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
        names.add(f.getRelativePathFrom(folder));
    names.sort(false);
    return names;
}

// Overwrites bytes in place and keeps the file's length, so every other offset in the zip stays
// valid. The caller must keep at plus the number of bytes within the file.
void patch(const juce::File& file, std::int64_t at, const std::vector<std::uint8_t>& bytes)
{
    juce::MemoryBlock data;
    file.loadFileAsData(data);
    auto* p = static_cast<std::uint8_t*>(data.getData());
    for (auto b : bytes)
        p[at++] = b;
    file.replaceWithData(data.getData(), data.getSize());
}

// Counts matches that don't overlap, since each search starts after the end of the last match.
// Used to check that zipinfo printed a field once for each entry.
int occurrences(const juce::String& text, const juce::String& what)
{
    int n = 0;
    for (int at = text.indexOf(what); at >= 0; at = text.indexOf(at + what.length(), what))
        ++n;
    return n;
}
} // namespace

// Tests that need the command line tools or the Python script. The tests that build all their
// input in C++ use plain TEST and run without them.
class NordBackupArchiveTools : public ::testing::Test
{
protected:
    // GTEST_SKIP in SetUp also keeps the test body from running, so a machine without the tools
    // reports a skip and not a failure.
    void SetUp() override
    {
        if (!toolsPresent())
            GTEST_SKIP() << "zip, unzip, zipinfo or /usr/bin/python3 missing (scripts/common.sh installs them)";
    }
    Scratch s;
};

TEST_F(NordBackupArchiveTools, TheArchivePassesUnzipZipinfoAndPython)
{
    // A source archive made by Info-ZIP: one deflated and one stored entry.
    juce::String text;
    // Repetitive ASCII text, 48890 bytes in all: deflate is sure to shrink it, and its length in
    // characters equals its length in bytes, which the size checks below rely on.
    for (int i = 0; i < 2000; ++i)
        text << "Santo, santo, santo " << i << "\n";
    (s / "src").createDirectory();
    (s / "src/letra.txt").replaceWithData(text.toRawUTF8(), text.getNumBytesAsUTF8());
    (s / "src/piano.npno").replaceWithText("dados do piano");
    // -j drops the folder from the name and -9 deflates. The second run, with -0, adds a stored
    // entry to the same archive, so the order is letra.txt, then piano.npno.
    memorytest::run({ "/usr/bin/zip", "-q", "-j", "-9", (s / "fonte.zip").getFullPathName(),
                      (s / "src/letra.txt").getFullPathName() });
    memorytest::run({ "/usr/bin/zip", "-q", "-j", "-0", (s / "fonte.zip").getFullPathName(),
                      (s / "src/piano.npno").getFullPathName() });
    const auto source = listOf(s / "fonte.zip");
    ASSERT_EQ(source.size(), 2u);
    // The raw copy is only tested for both methods if zip really deflated the first entry and
    // stored the second.
    ASSERT_EQ(source[0].method, 8);
    ASSERT_EQ(source[1].method, 0);

    // A file of no bytes, an edge case for a writer that copies in chunks and reports progress.
    const auto empty = s / "vazio.bin";
    empty.create();
    // Covers each kind of source: raw copies (deflated and stored), files on disk (one empty), and
    // memory. The fifth name has non-ASCII letters and so needs the UTF-8 flag. letra.txt goes in
    // twice, once as deflated bytes and once from disk, to show that a file from disk is stored.
    std::vector<NordBackupPlan::Entry> entries { rawEntry("Samp Lib/User/letra.txt", s / "fonte.zip", source[0]),
                                                 rawEntry("Piano/Grand/piano.npno", s / "fonte.zip", source[1]),
                                                 fileEntry("Piano/Misc/vazio.bin", empty),
                                                 fileEntry("Program/Bank A/letra.ns4p", s / "src/letra.txt"),
                                                 memoryEntry(juce::String::fromUTF8("Program/Bank B/Oração.ns4p"),
                                                             "programa"),
                                                 memoryEntry("meta.xml", defaultNordBackupMeta()) };
    const auto target = s / "Culto.ns4b";
    juce::String error;
    std::vector<double> fractions;
    ASSERT_TRUE(writeNordBackupArchive(
        entries, target,
        [&](double f) {
            // Each fraction is kept so that its order and range can be checked; returning true
            // lets the writer go on.
            fractions.push_back(f);
            return true;
        },
        error))
        << error;
    EXPECT_TRUE(error.isEmpty());
    ASSERT_FALSE(fractions.empty());
    // Progress must never go back. The first value is above 0 because it already counts written
    // data.
    EXPECT_TRUE(std::is_sorted(fractions.begin(), fractions.end()));
    EXPECT_GT(fractions.front(), 0.0);
    EXPECT_LT(fractions.back(), 1.0); // the memory entries written last count, without a call of their own

    // Starts at -1 so that an exit code which was never filled in can't pass for the 0 of success.
    int code = -1;
    const auto tested = memorytest::run({ "/usr/bin/unzip", "-t", target.getFullPathName() }, &code);
    EXPECT_EQ(code, 0) << tested;
    EXPECT_TRUE(tested.contains("No errors detected")) << tested;

    const auto described = python(s.dir.file(), kDescribe, { target.getFullPathName() });
    juce::StringArray lines;
    lines.addLines(described.trim());
    // Six entries and the closing "ok" line.
    ASSERT_EQ(lines.size(), 7) << described;
    EXPECT_EQ(lines[6], "ok");
    // Padded to eight digits to match Python's %08x; toHexString leaves out leading zeros.
    // Widening to 64 bits keeps a CRC with its top bit set from turning negative.
    const auto crcOfSource = [&](int i) {
        return juce::String::toHexString((juce::int64) source[(size_t) i].crc32).paddedLeft('0', 8);
    };
    // name | flags | method | CRC | made by | system | needed | extra | attributes | sizes
    EXPECT_EQ(lines[0], "Samp Lib/User/letra.txt|0|8|" + crcOfSource(0) + "|32|0|20|0|0|"
                            + juce::String(source[0].compressedSize) + "|" + juce::String(text.length()));
    // 32 and 20 are versions 3.2 and 2.0, the same that zipinfo prints below. The extra length is
    // 0, so extra fields that Info-ZIP put into the source are not carried over. "dados do piano"
    // is 14 bytes, the same in both sizes as it is stored.
    EXPECT_EQ(lines[1], "Piano/Grand/piano.npno|0|0|" + crcOfSource(1) + "|32|0|20|0|0|14|14");
    // The CRC-32 of no data is 0.
    EXPECT_EQ(lines[2], "Piano/Misc/vazio.bin|0|0|00000000|32|0|20|0|0|0|0");
    const auto textCrc =
        (juce::uint32) crc32(0, reinterpret_cast<const Bytef*>(text.toRawUTF8()), (uInt) text.length());
    // The same text as in the first line, but taken from disk: method 0 and both sizes equal to
    // the text's length, where the raw copy kept the smaller deflated size.
    EXPECT_EQ(lines[3], "Program/Bank A/letra.ns4p|0|0|"
                            + juce::String::toHexString((juce::int64) textCrc).paddedLeft('0', 8) + "|32|0|20|0|0|"
                            + juce::String(text.length()) + "|" + juce::String(text.length()));
    // 2048 is 0x0800, bit 11 of the flags, which says that the name is UTF-8. The entries with
    // pure ASCII names keep 0.
    EXPECT_TRUE(lines[4].startsWith(juce::String::fromUTF8("Program/Bank B/Oração.ns4p|2048|0|"))) << lines[4];
    EXPECT_TRUE(lines[5].startsWith("meta.xml|0|0|")) << lines[5];

    // zipinfo reads the same fields from both headers.
    const auto info = memorytest::run({ "/usr/bin/zipinfo", "-v", target.getFullPathName() });
    EXPECT_EQ(occurrences(info, "file system or operating system of origin:      MS-DOS, OS/2 or NT FAT"), 6);
    EXPECT_EQ(occurrences(info, "version of encoding software:                   3.2"), 6);
    EXPECT_EQ(occurrences(info, "minimum software version required to extract:   2.0"), 6);
    // Only the raw copy of letra.txt is deflated; the other five entries are stored.
    EXPECT_EQ(occurrences(info, "compression method:                             deflated"), 1);
    EXPECT_EQ(occurrences(info, "compression method:                             none (stored)"), 5);
    // No data descriptor after the data: sizes and CRC are in the local header itself, so they
    // must be known or filled in before the archive is finished.
    EXPECT_EQ(occurrences(info, "extended local header:                          no"), 6);
    EXPECT_EQ(occurrences(info, "length of extra field:                          0 bytes"), 6);
    EXPECT_TRUE(info.contains("32-bit CRC value (hex):                         " + crcOfSource(0)));
    EXPECT_FALSE(info.containsIgnoreCase("warning")) << info;

    // The raw copy moved the compressed bytes as they were; the UTF-8 flag is
    // in the local header too.
    const auto written = listOf(target);
    // Stops here if the listing failed, since the entries are indexed next.
    ASSERT_EQ(written.size(), 6u);
    EXPECT_EQ(rawData(target, written[0]), rawData(s / "fonte.zip", source[0]));
    juce::MemoryBlock bytes;
    target.loadFileAsData(bytes);
    const auto* b = static_cast<const std::uint8_t*>(bytes.getData());
    // In a local header the flags follow the 4-byte signature and the 2-byte version, so they are
    // bytes 6 and 7, low byte first: 0x00 and 0x08 make 0x0800.
    EXPECT_EQ(b[written[4].localHeaderOffset + 6] | (b[written[4].localHeaderOffset + 7] << 8), 0x0800);
    EXPECT_EQ(written[5].name, "meta.xml");
}

TEST_F(NordBackupArchiveTools, TheReaderTakesCommentsEmptyArchivesAndBackslashes)
{
    python(s.dir.file(), kArchives, { s.dir.file().getFullPathName() });
    // A comment follows the end record, which is then no longer exactly 22 bytes before the end of
    // the file, so the reader has to look for it.
    EXPECT_EQ(listOf(s / "comment.zip").size(), 1u);

    // 22 bytes is an end record and nothing else, the smallest valid zip. The reader must succeed
    // with an empty list, not refuse it.
    ASSERT_EQ((s / "empty.zip").getSize(), 22);
    EXPECT_TRUE(listOf(s / "empty.zip").empty());

    const auto entries = listOf(s / "backslash.zip");
    ASSERT_EQ(entries.size(), 2u);
    // The name comes out with forward slashes, the form that the rest of the code compares and
    // writes.
    EXPECT_EQ(entries[1].name, "Program/Bank A/hino.ns4p");
}

TEST_F(NordBackupArchiveTools, HostileArchivesAreRefusedWholeAndNothingIsWrittenOutside)
{
    python(s.dir.file(), kArchives, { s.dir.file().getFullPathName() });
    // Each refusal names its cause, in the words of the import.
    const std::pair<juce::String, const char*> kinds[] = {
        { "dotdot", ": o nome \"Piano/../../fora.npno\" dentro dele sai da pasta do pacote" },
        { "absolute", ": o nome \"/etc/fora.npno\" dentro dele sai da pasta do pacote" },
        { "drive", ": o nome \"C:/fora.npno\" dentro dele sai da pasta do pacote" },
        { "symlink", ": \"Piano/link.npno\" dentro dele é um link simbólico" },
        { "twice", ": o nome \"Piano/Grand/BOM.npno\" aparece duas vezes dentro dele" },
    };
    // Each kind is also the name of the zip that the script made, and the expected message is the
    // file's name followed by the cause.
    for (const auto& [kind, cause] : kinds)
    {
        const auto hostile = s / (kind + ".zip");
        ASSERT_TRUE(hostile.existsAsFile()) << kind;
        std::vector<ZipEntryInfo> entries;
        juce::String error;
        EXPECT_FALSE(readZipDirectory(hostile, entries, error)) << kind;
        EXPECT_EQ(error, kind + ".zip" + juce::String::fromUTF8(cause)) << kind;
        // One bad entry refuses the archive as a whole: no entry, not even a harmless one before
        // it, is handed to the caller.
        EXPECT_TRUE(entries.empty()) << kind;

        // A backup plan that would carry the archive's sounds is refused with it.
        const auto backup = s / (kind + ".ns4b");
        // The same bytes under the .ns4b name. The plan must stop with the reader's own message,
        // now with the new file name, which also proves that error was set again and not left from
        // the check above.
        hostile.copyFileTo(backup);
        NordBackupPlan plan;
        EXPECT_FALSE(memorytest::planOneProgram(backup, "Program/Bank A/x.ns4p", plan, error)) << kind;
        EXPECT_EQ(error, kind + ".ns4b" + juce::String::fromUTF8(cause)) << kind;
    }
    // The control: an ordinary archive from the same script is accepted, so the refusals come from
    // what the others hold and not from how they were made.
    EXPECT_EQ(listOf(s / "plain.zip").size(), 1u);
}

TEST_F(NordBackupArchiveTools, LyingSizesAndCrcsFailTheCopyAndLeaveTheFolderAsItWas)
{
    // A stored entry whose data does not match its CRC, and one whose sizes lie.
    python(s.dir.file(), kArchives, { s.dir.file().getFullPathName() });
    (s / "plain.zip").copyFileTo(s / "crc.zip");
    (s / "plain.zip").copyFileTo(s / "tamanho.zip");
    (s / "plain.zip").copyFileTo(s / "longo.zip");
    auto entries = listOf(s / "crc.zip");
    ASSERT_EQ(entries.size(), 1u);
    // The data starts after the 30 fixed bytes of the local header and the name, with no extra
    // field in between: for "Piano/Grand/bom.npno" (20 characters) that is the header's offset
    // plus 50.
    const auto dataAt = (std::int64_t) entries[0].localHeaderOffset + 30 + entries[0].name.length();
    patch(s / "crc.zip", dataAt, { 'D' }); // "dados" becomes "Dados": the CRC no longer holds
    // The listing still succeeds after the patch, because it reads the directory and doesn't check
    // the data. The wrong CRC has to be caught by whoever copies or reads the entry.
    entries = listOf(s / "crc.zip");
    ASSERT_EQ(entries.size(), 1u);

    const auto out = s / "saida";
    // Created before the listing is taken, so the folder itself doesn't count as a change.
    out.createDirectory();
    const auto before = folderListing(s.dir.file());
    juce::String error;
    EXPECT_FALSE(writeNordBackupArchive({ rawEntry("Piano/Grand/bom.npno", s / "crc.zip", entries[0]) },
                                        out.getChildFile("Culto.ns4b"), {}, error));
    EXPECT_EQ(error, "Falha ao copiar Piano/Grand/bom.npno");
    // Neither the target nor a temporary file may stay behind, in the output folder or next to the
    // source.
    EXPECT_EQ(folderListing(s.dir.file()), before);

    juce::MemoryBlock read;
    EXPECT_FALSE(readStoredZipEntry(s / "crc.zip", entries[0], read));
    // Data that fails its CRC is not handed out, not even in part.
    EXPECT_EQ(read.getSize(), 0u);

    // The directory's compressed size of a stored entry differs from its size.
    const auto directoryAt = (std::int64_t)(s / "tamanho.zip").getSize() - 22 - 46 - 20;
    // A directory record has 46 fixed bytes, then the name (20 here), and the 22-byte end record
    // follows it. Byte 20 of the record is the low byte of the compressed size; the size at byte
    // 24 is left as it was, so the two no longer agree, which a stored entry can't have.
    patch(s / "tamanho.zip", directoryAt + 20, { 9 });
    std::vector<ZipEntryInfo> refused;
    EXPECT_FALSE(readZipDirectory(s / "tamanho.zip", refused, error));
    EXPECT_EQ(error, juce::String::fromUTF8(
                         "tamanho.zip: o arquivo \"Piano/Grand/bom.npno\" dentro dele declara um tamanho impossível"));

    // Data said to run past the end of the file.
    patch(s / "longo.zip", directoryAt + 20, { 0, 0, 1, 0 });
    // Bytes 0, 0, 1, 0 are 65536, low byte first. Both sizes get the same value so that they agree
    // with each other, and only a check against the file's length can refuse the entry. The offset
    // worked out for tamanho.zip fits, as both are copies of plain.zip.
    patch(s / "longo.zip", directoryAt + 24, { 0, 0, 1, 0 });
    EXPECT_FALSE(readZipDirectory(s / "longo.zip", refused, error));
}

TEST(NordBackupArchive, Zip64AndDamagedDirectoriesAreRefused)
{
    tavreltest::TempDir dir;
    const auto good = dir / "bom.zip";
    juce::String error;
    ASSERT_TRUE(writeNordBackupArchive({ memoryEntry("meta.xml", defaultNordBackupMeta()) }, good, {}, error)) << error;
    juce::MemoryBlock original;
    good.loadFileAsData(original);

    struct Case
    {
        // Offset in the good archive of the first byte to overwrite.
        int at;
        std::vector<std::uint8_t> bytes;
        const char* message;
    };
    // The end record is the last 22 bytes, as there is no archive comment. With the 221 bytes of
    // the default meta.xml: 30 + 8 + 221 = 259 for the entry, 46 + 8 = 54 for its directory
    // record, so the end record starts at 313. Within it, bytes 10, 12 and 16 hold the total of
    // entries, the directory's size and its offset. All bits set in any of them is the Zip64 mark,
    // while 0xFFF0 is just an offset far outside this small file.
    const int end = (int) original.getSize() - 22;
    for (const auto& c :
         { Case { end + 10, { 0xFF, 0xFF }, " usa Zip64, que o Nord não usa" },
           Case { end + 12, { 0xFF, 0xFF, 0xFF, 0xFF }, " usa Zip64, que o Nord não usa" },
           Case { end + 16, { 0xFF, 0xFF, 0xFF, 0xFF }, " usa Zip64, que o Nord não usa" },
           Case {
               end + 16, { 0xF0, 0xFF, 0, 0 }, ": o diretório do zip está danificado" }, // directory outside the file
           Case { end - 54, { 'X' }, ": o diretório do zip está danificado" },           // bad record signature
           Case { end + 10, { 2, 0 }, ": o diretório do zip está danificado" },          // more records than there are
           Case { end, { 'X' }, " não é um backup Nord" } })
    {
        const auto file = dir / "caso.zip";
        // Each case starts from the undamaged bytes, so the damages don't add up.
        file.replaceWithData(original.getData(), original.getSize());
        patch(file, c.at, c.bytes);
        std::vector<ZipEntryInfo> entries;
        EXPECT_FALSE(readZipDirectory(file, entries, error)) << c.at;
        EXPECT_EQ(error, "caso.zip" + juce::String::fromUTF8(c.message)) << c.at;
    }
    (dir / "curto.zip").replaceWithText("PK");
    // Two bytes can't hold an end record, which gives the same message as a file without its
    // signature. A file that doesn't exist gets a different one, about opening it.
    std::vector<ZipEntryInfo> entries;
    EXPECT_FALSE(readZipDirectory(dir / "curto.zip", entries, error));
    EXPECT_EQ(error, juce::String::fromUTF8("curto.zip não é um backup Nord"));
    EXPECT_FALSE(readZipDirectory(dir / "nada.zip", entries, error));
    EXPECT_EQ(error, juce::String::fromUTF8("Não foi possível abrir nada.zip"));
}

TEST(NordBackupArchive, AWrongLocalSignatureFailsTheRawCopy)
{
    tavreltest::TempDir dir;
    juce::String error;
    ASSERT_TRUE(writeNordBackupArchive({ memoryEntry("Piano/Grand/a.npno", "piano") }, dir / "fonte.zip", {}, error));
    // Listed before the patch. The patch at 0 hits only the signature of the single local header;
    // the directory stays intact, so the copy itself has to notice the damage.
    const auto entries = listOf(dir / "fonte.zip");
    patch(dir / "fonte.zip", 0, { 'X' });
    EXPECT_FALSE(writeNordBackupArchive({ rawEntry("Piano/Grand/a.npno", dir / "fonte.zip", entries[0]) },
                                        dir / "b.ns4b", {}, error));
    EXPECT_EQ(error, "Falha ao copiar Piano/Grand/a.npno");
    // The target did not exist before and must not appear after a failed copy.
    EXPECT_FALSE((dir / "b.ns4b").exists());
}

TEST(NordBackupArchive, AStoredEntryIsFoundThroughItsOwnLocalHeader)
{
    // A local header whose name is longer than the directory's: the data is
    // found from the local header's lengths.
    tavreltest::TempDir dir;
    // Built by hand because the two names must differ: 26 characters in the local header, 5 in the
    // directory. The data starts at 30 + 26 = 56; counting with the directory's name would give
    // 35, in the middle of the long name.
    juce::MemoryOutputStream zip;
    const juce::String data = "conteudo";
    const auto crc = (juce::uint32) crc32(0, reinterpret_cast<const Bytef*>(data.toRawUTF8()), (uInt) data.length());
    ZipDirectoryRecord local;
    local.name = "um-nome-bem-mais-longo.bin";
    local.crc32 = crc;
    local.compressedSize = local.uncompressedSize = (std::uint32_t) data.length();
    writeZipLocalHeader(zip, local);
    zip << data;
    // The directory starts right after the data, at 56 + 8 = 64.
    const auto directoryAt = (std::uint32_t) zip.getPosition();
    // The first 16 bytes of a directory record: signature, made-by and needed versions, then zeros
    // for flags, method (stored), time and date. With the fields written next it comes to 46 bytes
    // plus the name.
    const std::uint8_t central[] = { 'P', 'K', 1, 2, 32, 0, 20, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    zip.write(central, sizeof(central));
    zip.writeInt((int) crc);
    zip.writeInt(data.length());
    zip.writeInt(data.length());
    zip.writeShort(5);
    for (int i = 0; i < 6; ++i) // extra, comment, disk, internal and external attributes
        zip.writeShort(0);
    zip.writeInt(0); // local header offset
    zip << "x.bin";
    // 46 + 5 = 51 bytes. Taken before the end record is written, which is not part of the
    // directory.
    const auto directorySize = (std::uint32_t) zip.getPosition() - directoryAt;
    // Signature, two disk numbers, and the count of entries twice (on this disk and in total).
    // Size, offset and an empty comment follow, to make the 22 bytes.
    const std::uint8_t end[] = { 'P', 'K', 5, 6, 0, 0, 0, 0, 1, 0, 1, 0 };
    zip.write(end, sizeof(end));
    zip.writeInt((int) directorySize);
    zip.writeInt((int) directoryAt);
    zip.writeShort(0);
    const auto file = dir / "nomes.zip";
    file.replaceWithData(zip.getData(), zip.getDataSize());

    const auto entries = listOf(file);
    ASSERT_EQ(entries.size(), 1u);
    // The listing gives the directory's name; the longer local one only serves to find the data.
    EXPECT_EQ(entries[0].name, "x.bin");
    juce::MemoryBlock out;
    ASSERT_TRUE(readStoredZipEntry(file, entries[0], out));
    EXPECT_EQ(out.toString(), data);
}

// 65535 entries would put 0xFFFF, the Zip64 mark, in the end record, which the
// reader (and the keyboard's software) refuses: 65534 is the most.
TEST(NordBackupArchive, TheEntryAndSizeLimitsAreTestedBeforeAnythingIsWritten)
{
    tavreltest::TempDir dir;
    // Entries with a name and no source at all; the writer takes them as empty, so the test
    // reaches the limit of the count without any data.
    std::vector<NordBackupPlan::Entry> entries(65535);
    for (size_t i = 0; i < entries.size(); ++i)
        entries[i].archiveName = "e/" + juce::String((int) i);
    juce::String error;
    EXPECT_FALSE(writeNordBackupArchive(entries, dir / "grande.ns4b", {}, error));
    // Too many entries give the same message as too many bytes.
    EXPECT_EQ(error,
              juce::String::fromUTF8(
                  "O backup passaria de 4 GB: tire alguns pianos / samples da memória ou salve um backup por vez."));
    // Refused before the target or a temporary file is created.
    EXPECT_TRUE(folderListing(dir.file()).isEmpty());

    entries.pop_back(); // 65534 entries fit
    ASSERT_TRUE(writeNordBackupArchive(entries, dir / "grande.ns4b", {}, error)) << error;
    EXPECT_EQ(listOf(dir / "grande.ns4b").size(), 65534u);
}

TEST(NordBackupArchive, StoppingMidwayLeavesTheTargetAndNoTemporaryFile)
{
    tavreltest::TempDir dir;
    const auto big = dir / "grande.bin";
    {
        juce::FileOutputStream out(big);
        // 1 MiB of zeros, written three times: enough for the writer to report progress more than
        // once and be stopped between two calls. The block around the stream closes the file
        // before it is listed and read.
        juce::MemoryBlock chunk(1 << 20, true);
        for (int i = 0; i < 3; ++i)
            out.write(chunk.getData(), chunk.getSize());
    }
    const auto target = dir / "Culto.ns4b";
    target.replaceWithText("backup anterior");
    const auto before = folderListing(dir.file());
    int calls = 0;
    // Starts non-empty, so the check below proves that the writer cleared it. An empty error with
    // a false result is how a caller tells a stop from a failure.
    juce::String error = "x";
    // The first call returns true (1 < 2) and the second false (2 < 2), so the writer stops with
    // data already written.
    EXPECT_FALSE(writeNordBackupArchive(
        { fileEntry("Piano/Grand/grande.npno", big) }, target, [&](double) { return ++calls < 2; }, error));
    EXPECT_TRUE(error.isEmpty());
    // After a false the writer must not call back again.
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(target.loadFileAsString(), "backup anterior");
    EXPECT_EQ(folderListing(dir.file()), before);
}

TEST(NordBackupArchive, AFullDiskFailsTheBackupAndLeavesTheTarget)
{
    tavreltest::TempDir dir;
    const auto target = dir / "Culto.ns4b";
    target.replaceWithText("backup anterior");
    juce::String error;
    {
        // The 5000 bytes of the entry can't fit under a limit of 2048 for a file, so the write
        // fails partway. The limit object lives only in this block, before the folder is checked.
        memorytest::FileSizeLimit disk(2048);
        EXPECT_FALSE(writeNordBackupArchive(
            { memoryEntry("Piano/Grand/a.npno", juce::String::repeatedString("p", 5000)) }, target, {}, error));
    }
    EXPECT_EQ(error, "Falha ao gravar o backup (disco cheio?)");
    EXPECT_EQ(target.loadFileAsString(), "backup anterior");
    // Just the old backup, with its old content: the unfinished file has been removed.
    EXPECT_EQ(folderListing(dir.file()), juce::StringArray { "Culto.ns4b" });
}

TEST(NordBackupArchive, DosTimeAndDate)
{
    // juce::Time counts months from 0, so 2 is March; the DOS date counts them from 1.
    const juce::Time t(2024, 2, 17, 9, 41, 37); // 17 March 2024, 09:41:37 local
    // Seconds are kept in steps of two: 37 becomes 18. With 41 << 5 = 1312 and 9 << 11 = 18432 the
    // value is 19762.
    EXPECT_EQ(zipDosTime(t), (37 / 2) | (41 << 5) | (9 << 11));
    // The year counts from 1980, so 2024 is 44: 17 + 96 + 22528 = 22641.
    EXPECT_EQ(zipDosDate(t), 17 | (3 << 5) | (44 << 9));
    // The format has no year before 1980; 1975 must give 0 and not a wrapped negative number.
    EXPECT_EQ(zipDosDate(juce::Time(1975, 0, 1, 0, 0)) >> 9, 0);
}

// Entries of no byte, one byte and a few are read and verified whole; the
// same entry read from an archive cut inside its data, or behind a damaged
// local header, is refused with nothing kept.
TEST(NordBackupArchive, SmallEntriesAreReadWholeAndDamagedOnesRefused)
{
    for (const juce::String data : { "", "p", "conteudo" })
    {
        tavreltest::TempDir dir;
        juce::String error;
        const auto file = dir / "curto.zip";
        ASSERT_TRUE(writeNordBackupArchive({ memoryEntry("Piano/Grand/a.npno", data) }, file, {}, error)) << error;
        const auto entries = listOf(file);
        ASSERT_EQ(entries.size(), 1u);
        {
            juce::FileInputStream in(file);
            EXPECT_TRUE(verifyZipEntryData(in, entries[0])) << data.length() << " bytes";
        }
        juce::MemoryBlock out;
        ASSERT_TRUE(readStoredZipEntry(file, entries[0], out)) << data.length() << " bytes";
        EXPECT_EQ(out.toString(), data);

        // An entry without data has no byte to cut off.
        if (data.isNotEmpty())
        {
            // Cut one byte before the entry's data ends.
            juce::MemoryBlock whole;
            ASSERT_TRUE(file.loadFileAsData(whole));
            const auto cut = dir / "cortado.zip";
            // 30 + 18 + the data's length: 49 for "p", so the cut file keeps 48 bytes, a whole
            // header and no data; 56 for "conteudo", which keeps seven of its eight letters.
            const auto dataEnd = 30 + (size_t) juce::String("Piano/Grand/a.npno").length() + (size_t) data.length();
            ASSERT_TRUE(cut.replaceWithData(whole.getData(), dataEnd - 1));
            {
                juce::FileInputStream in(cut);
                // The cut file has lost its directory, so the entry listed from the whole file is
                // used. Its local header is still intact, and only the data is short.
                EXPECT_FALSE(verifyZipEntryData(in, entries[0])) << data.length() << " bytes, cut";
            }
            // Puts something in the block first, so the size of 0 afterwards shows that a failed
            // read empties it.
            out.append("x", 1);
            EXPECT_FALSE(readStoredZipEntry(cut, entries[0], out)) << data.length() << " bytes, cut";
            EXPECT_EQ(out.getSize(), 0u);
        }

        // Only the first byte of the local signature changes. The data and the listed entry are
        // still right, yet the read must refuse.
        patch(file, 0, { 'X' });
        out.append("x", 1);
        EXPECT_FALSE(readStoredZipEntry(file, entries[0], out)) << data.length() << " bytes, damaged header";
        EXPECT_EQ(out.getSize(), 0u);
    }
}
