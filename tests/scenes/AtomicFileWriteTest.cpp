// The scene files' whole-file writer and reader: a replaced file holds exactly
// the new bytes and nothing is left beside it; a write that cannot finish
// leaves the target as it was; a read takes a file of 1..cap bytes whole and
// refuses the rest.
#include "scenes/AtomicFileWrite.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace
{
std::string bytesOf(const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData(block);
    return std::string(static_cast<const char*>(block.getData()), block.getSize());
}

// The names in a folder, hidden ones too (the writer's temporary sibling is hidden).
std::vector<juce::String> namesIn(const juce::File& folder)
{
    std::vector<juce::String> names;
    for (const auto& f : folder.findChildFiles(juce::File::findFilesAndDirectories, false))
        names.push_back(f.getFileName());
    return names;
}

struct WriteCase
{
    const char* what;
    std::string before; // empty: no file before
    std::string written;
};

std::ostream& operator<<(std::ostream& os, const WriteCase& c) { return os << c.what; }

class AtomicFileReplace : public testing::TestWithParam<WriteCase>
{
};
} // namespace

TEST_P(AtomicFileReplace, TheTargetHoldsExactlyTheNewBytesAndNothingIsLeftBeside)
{
    const auto& c = GetParam();
    tavreltest::TempDir dir;
    const auto target = dir / "cenas.xml";
    if (!c.before.empty())
    {
        ASSERT_TRUE(target.replaceWithData(c.before.data(), c.before.size()));
    }
    ASSERT_TRUE(sceneio::replaceFileAtomically(target, c.written.data(), c.written.size())) << c.what;
    EXPECT_TRUE(target.existsAsFile()) << c.what;
    EXPECT_EQ(target.getSize(), (juce::int64) c.written.size()) << c.what;
    EXPECT_EQ(bytesOf(target), c.written) << c.what;
    EXPECT_EQ(namesIn(dir.file()), std::vector<juce::String> { "cenas.xml" }) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, AtomicFileReplace,
    testing::Values(WriteCase { "new file", "", "<CENAS/>" },
                    WriteCase { "shorter over longer", "<CENAS><CENA n=\"1\"/><CENA n=\"2\"/></CENAS>", "<CENAS/>" },
                    WriteCase { "longer over shorter", "x", std::string(70000, 'a') + "z" },
                    WriteCase { "empty over a file", "<CENAS/>", "" },
                    WriteCase { "one byte over a file", "<CENAS/>", "x" },
                    WriteCase { "bytes with zeros", "", std::string("a\0b\0\xff", 5) }));

TEST(AtomicFileReplace, TextIsWrittenAsItsUtf8Bytes)
{
    tavreltest::TempDir dir;
    const auto target = dir / "culto.txt";
    ASSERT_TRUE(sceneio::replaceFileAtomically(target, juce::String(juce::CharPointer_UTF8("Cena \xc3\xa9 \xe2\x82\xac"))));
    EXPECT_EQ(bytesOf(target), "Cena \xc3\xa9 \xe2\x82\xac");
}

// A write that cannot be finished answers false and leaves what was there:
// a folder that does not exist, and a target that is a folder (the rename
// over it fails after the bytes were written).
TEST(AtomicFileReplace, AWriteThatCannotFinishLeavesTheTargetAsItWas)
{
    tavreltest::TempDir dir;
    const std::string bytes = "<CENAS/>";
    EXPECT_FALSE(sceneio::replaceFileAtomically((dir / "falta").getChildFile("cenas.xml"), bytes.data(), bytes.size()));
    EXPECT_FALSE((dir / "falta").exists());

    const auto folder = dir / "pasta";
    ASSERT_TRUE(folder.createDirectory());
    ASSERT_TRUE(folder.getChildFile("dentro.txt").replaceWithText("fica"));
    EXPECT_FALSE(sceneio::replaceFileAtomically(folder, bytes.data(), bytes.size()));
    EXPECT_TRUE(folder.isDirectory());
    EXPECT_EQ(folder.getChildFile("dentro.txt").loadFileAsString(), "fica");
    EXPECT_EQ(namesIn(dir.file()), std::vector<juce::String> { "pasta" });
}

namespace
{
struct ReadCase
{
    const char* what;
    int size; // -1: no file
    juce::int64 cap;
    bool read;
};

std::ostream& operator<<(std::ostream& os, const ReadCase& c) { return os << c.what; }

class WholeFileRead : public testing::TestWithParam<ReadCase>
{
};
} // namespace

TEST_P(WholeFileRead, TakesOneToCapBytesWholeAndRefusesTheRest)
{
    const auto& c = GetParam();
    tavreltest::TempDir dir;
    const auto file = dir / "cenas.xml";
    std::string bytes;
    for (int i = 0; i < c.size; ++i)
        bytes.push_back((char) ('a' + i % 26));
    if (c.size >= 0)
    {
        ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    }
    juce::MemoryBlock out;
    out.append("old", 3);
    EXPECT_EQ(sceneio::readWholeFile(file, out, c.cap), c.read) << c.what;
    if (c.read)
    {
        EXPECT_EQ(std::string(static_cast<const char*>(out.getData()), out.getSize()), bytes) << c.what;
    }
    else
    {
        EXPECT_EQ(out.getSize(), 0u) << c.what << ": nothing of a refused read is kept";
    }
}

INSTANTIATE_TEST_SUITE_P(Table, WholeFileRead,
                         testing::Values(ReadCase { "missing", -1, 100, false }, ReadCase { "empty", 0, 100, false },
                                         ReadCase { "one byte", 1, 100, true }, ReadCase { "at the cap", 100, 100, true },
                                         ReadCase { "one over the cap", 101, 100, false },
                                         ReadCase { "well under the cap", 5000, 1 << 20, true }));

TEST(WholeFileRead, AFolderIsNotRead)
{
    tavreltest::TempDir dir;
    juce::MemoryBlock out;
    EXPECT_FALSE(sceneio::readWholeFile(dir.file(), out, 1 << 20));
}
