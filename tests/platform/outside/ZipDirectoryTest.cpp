// The bounded reading of a ZIP archive's directory: archives written by
// Python's zipfile are listed as Python lists them, and the framework's reader
// behind CheckedZipFile sees the very same directory and gives the same data;
// a sparse file of three gigabytes with no end record, or a directory said to
// start gigabytes before its end record, is refused after reading no more
// than the archive's tail.
#include "platform/ZipDirectory.h"
#include "support/ReadCost.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
const char* const kPython = "/usr/bin/python3";

juce::String runPython(const tavreltest::TempDir& dir, const juce::String& program)
{
    (dir / "prog.py").replaceWithText(program);
    juce::ChildProcess child;
    if (!child.start(juce::StringArray { kPython, (dir / "prog.py").getFullPathName(), dir.file().getFullPathName() }))
        return {};
    return child.readAllProcessOutput();
}

std::vector<std::uint8_t> bytesOf(const juce::File& f)
{
    juce::MemoryBlock b;
    f.loadFileAsData(b);
    const auto* p = static_cast<const std::uint8_t*>(b.getData());
    return { p, p + b.getSize() };
}

void append(const juce::File& f, const std::vector<std::uint8_t>& bytes)
{
    juce::FileOutputStream out(f);
    out.write(bytes.data(), bytes.size());
}
} // namespace

class ZipDirectory : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!juce::File(kPython).existsAsFile())
            GTEST_SKIP() << "/usr/bin/python3 missing";
    }
    tavreltest::TempDir dir;
};

TEST_F(ZipDirectory, ListsWhatPythonWroteAndReadsTheSameEntries)
{
    // Name | size | CRC, as Python's own reader lists them.
    const auto listed = runPython(dir, R"(
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], 'a.zip'), 'w') as z:
    z.writestr(zipfile.ZipInfo('Piano/Grand/Bom.npno'), b'dados do piano' * 50)
    z.writestr('Program/Bank A/Hino.ns4p', b'programa' * 999, compress_type=zipfile.ZIP_DEFLATED)
    z.writestr('Samp Lib/User/Ora\u00e7\u00e3o.nsmp4', b'')
    z.comment = b'comentario'
for i in zipfile.ZipFile(os.path.join(sys.argv[1], 'a.zip')).infolist():
    print('%s|%d|%08x|%d' % (i.filename, i.file_size, i.CRC, i.compress_type))
)");
    const auto lines = juce::StringArray::fromLines(listed.trim());
    ASSERT_EQ(lines.size(), 3) << listed;

    juce::FileInputStream in(dir / "a.zip");
    const auto d = tavrel::zip::readDirectory(in);
    ASSERT_TRUE(d.ok());
    ASSERT_EQ(d.records.size(), 3u);
    for (size_t i = 0; i < 3; ++i)
    {
        const auto& r = d.records[i];
        const auto line =
            juce::String(juce::CharPointer_UTF8(r.rawName.c_str())) + "|" + juce::String(r.uncompressedSize) + "|"
            + juce::String::toHexString((juce::int64) r.crc32).paddedLeft('0', 8) + "|" + juce::String(r.method);
        EXPECT_EQ(line, lines[(int) i]);
    }
    EXPECT_EQ(d.endRecordOffset, (dir / "a.zip").getSize() - 22 - 10);

    const tavrel::zip::CheckedZipFile checked(dir / "a.zip");
    ASSERT_TRUE(checked.isOpen());
    std::unique_ptr<juce::InputStream> entry(checked.createStreamForEntry(1));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->readEntireStreamAsString(), juce::String::repeatedString("programa", 999));

    // From memory as from a file.
    const auto bytes = bytesOf(dir / "a.zip");
    const tavrel::zip::CheckedZipFile fromMemory(bytes.data(), bytes.size());
    ASSERT_TRUE(fromMemory.isOpen());
    entry = fromMemory.createStreamForEntry(1);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->readEntireStreamAsString(), juce::String::repeatedString("programa", 999));
    EXPECT_EQ(fromMemory.createStreamForEntry(3), nullptr);
    EXPECT_EQ(fromMemory.directory().records.size(), 3u);
}

// An end-record mark inside the comment's last bytes is where the framework's
// own search looks first; the entries are read from the real end record.
TEST_F(ZipDirectory, EntriesAreReadFromTheEndRecordThatWasChecked)
{
    runPython(dir, R"(
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], 'c.zip'), 'w') as z:
    z.writestr('meta.xml', b'<backup/>')
    z.comment = b'xx' + b'PK\x05\x06' + bytes(15)
)");
    const auto file = dir / "c.zip";
    juce::ZipFile unchecked(file);
    EXPECT_EQ(unchecked.getNumEntries(), 0) << "the framework alone takes the mark in the comment";

    const tavrel::zip::CheckedZipFile checked(file);
    ASSERT_TRUE(checked.isOpen());
    ASSERT_EQ(checked.directory().records.size(), 1u);
    std::unique_ptr<juce::InputStream> entry(checked.createStreamForEntry(0));
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->readEntireStreamAsString(), "<backup/>");
}

// A name marked as UTF-8 that is not (the framework's reader would make a
// string of it and read past its end) leaves the entry's data readable from
// the record; data that would run into the directory, or a local header that
// is not one, gives no stream.
TEST_F(ZipDirectory, EntryDataIsReadWithoutTheNamesAndWithinTheArchive)
{
    runPython(dir, R"(
import os, sys, zipfile
path = os.path.join(sys.argv[1], 'n.zip')
with zipfile.ZipFile(path, 'w') as z:
    z.writestr('aXYZ\u00e7.txt', b'dados')
    z.writestr('b.txt', b'mais dados')
data = open(path, 'rb').read().replace(b'aXYZ', b'a\xa9\xaf\xbe')
open(path, 'wb').write(data)
at = data.index(b'PK\x01\x02')
sizes = b'\x05\x00\x00\x00\x05\x00\x00\x00'
open(os.path.join(sys.argv[1], 'longo.zip'), 'wb').write(data[:at] + data[at:].replace(sizes, b'\x50' + sizes[1:], 1))
open(os.path.join(sys.argv[1], 'local.zip'), 'wb').write(b'XX' + data[2:])
)");
    const tavrel::zip::CheckedZipFile checked(dir / "n.zip");
    ASSERT_TRUE(checked.isOpen());
    ASSERT_EQ(checked.directory().records.size(), 2u);
    EXPECT_EQ(checked.directory().records[0].rawName, "a\xa9\xaf\xbe\xc3\xa7.txt");
    EXPECT_NE(checked.directory().records[0].flags & 0x800, 0);
    for (int i = 0; i < 2; ++i)
    {
        std::unique_ptr<juce::InputStream> entry(checked.createStreamForEntry(i));
        ASSERT_NE(entry, nullptr) << i;
        EXPECT_EQ(entry->readEntireStreamAsString(), i == 0 ? "dados" : "mais dados");
    }
    const tavrel::zip::CheckedZipFile longer(dir / "longo.zip");
    ASSERT_TRUE(longer.isOpen());
    EXPECT_EQ(longer.directory().records[0].compressedSize, 0x50u);
    EXPECT_EQ(longer.createStreamForEntry(0), nullptr);
    const tavrel::zip::CheckedZipFile local(dir / "local.zip");
    ASSERT_TRUE(local.isOpen());
    EXPECT_EQ(local.createStreamForEntry(0), nullptr);
    EXPECT_NE(local.createStreamForEntry(1), nullptr);
}

TEST_F(ZipDirectory, HugeJunkAndFarDirectoriesAreRefusedFromTheTail)
{
    const auto junk = dir / "lixo.ns4b";
    ASSERT_TRUE(tavreltest::makeSparseFile(junk, 3LL << 30));
    const auto readBefore = tavreltest::bytesReadByProcess();
    const auto peakBefore = tavreltest::peakResidentBytes();
    {
        juce::FileInputStream in(junk);
        EXPECT_EQ(tavrel::zip::readDirectory(in).problem, tavrel::zip::Problem::notZip);
        const tavrel::zip::CheckedZipFile checked(junk);
        EXPECT_FALSE(checked.isOpen());
    }
    EXPECT_LT(tavreltest::bytesReadByProcess() - readBefore, 1 << 20);
    EXPECT_LT(tavreltest::peakResidentBytes() - peakBefore, 64LL << 20);

    // An empty archive's end record after three gigabytes of holes: its
    // directory (offset 0, size 0) lies gigabytes before the record.
    const auto far = dir / "longe.zip";
    ASSERT_TRUE(tavreltest::makeSparseFile(far, 3LL << 30));
    append(far, { 'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    const auto farBefore = tavreltest::bytesReadByProcess();
    {
        juce::FileInputStream in(far);
        EXPECT_EQ(tavrel::zip::readDirectory(in).problem, tavrel::zip::Problem::damaged);
        EXPECT_FALSE(tavrel::zip::CheckedZipFile(far).isOpen());
    }
    EXPECT_LT(tavreltest::bytesReadByProcess() - farBefore, 1 << 20);

    // The same record alone is a well-formed empty archive.
    const auto empty = dir / "vazio.zip";
    append(empty, { 'P', 'K', 5, 6, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 });
    juce::FileInputStream in(empty);
    const auto d = tavrel::zip::readDirectory(in);
    EXPECT_TRUE(d.ok());
    EXPECT_TRUE(d.records.empty());
}

TEST_F(ZipDirectory, Zip64MarksAndBrokenRecordsAreRefused)
{
    runPython(dir, R"(
import os, sys, zipfile
with zipfile.ZipFile(os.path.join(sys.argv[1], 'b.zip'), 'w') as z:
    z.writestr('a.txt', b'abc')
)");
    const auto good = bytesOf(dir / "b.zip");
    const auto end = good.size() - 22;
    struct Case
    {
        size_t at;
        std::vector<std::uint8_t> bytes;
        tavrel::zip::Problem problem;
    };
    for (const auto& c : { Case { end + 10, { 0xFF, 0xFF }, tavrel::zip::Problem::zip64 },
                           Case { end + 12, { 0xFF, 0xFF, 0xFF, 0xFF }, tavrel::zip::Problem::zip64 },
                           Case { end + 16, { 0xFF, 0xFF, 0xFF, 0xFF }, tavrel::zip::Problem::zip64 },
                           Case { end + 10, { 2, 0 }, tavrel::zip::Problem::damaged },
                           Case { end - 46 - 5, { 'X' }, tavrel::zip::Problem::damaged },
                           Case { end - 46 - 5 + 20, { 0xFF, 0xFF, 0xFF, 0xFF }, tavrel::zip::Problem::damaged },
                           Case { end, { 'X' }, tavrel::zip::Problem::notZip } })
    {
        auto bytes = good;
        std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + (long) c.at);
        juce::MemoryInputStream in(bytes.data(), bytes.size(), false);
        EXPECT_EQ(tavrel::zip::readDirectory(in).problem, c.problem) << c.at;
        EXPECT_FALSE(tavrel::zip::CheckedZipFile(bytes.data(), bytes.size()).isOpen()) << c.at;
    }
}
