// Exact reads, classification, durable writes and the fault hook, on real
// files in a temporary folder.
#include "PersistTestSupport.h"

#include "midi/persist/DurableFileIo.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace
{
using persisttest::readRaw;
using persisttest::writeRaw;

// Drives the durable file layer against real files in a temporary folder that goes away with each
// test. The read tests pin how each reader treats its output block on failure, and the
// classification tests separate a file that is not there from one that is there but cannot be
// used. The write tests check the bytes on disk and count the files left in the folder, so a stray
// temporary file shows up. The fault tests install a hook that is shared by the whole process, so
// it has to be reset before another test writes.
TEST(ExactRead, FileOfExactlyTheLimitIsReadOneByteMoreIsNot)
{
    tavreltest::TempDir dir;
    const auto f = dir / "midi-cc-map.xml";
    std::string big((size_t) kMapFileByteLimit, 'x');
    writeRaw(f, big);
    juce::MemoryBlock out;
    EXPECT_TRUE(readFileExactly(f, out, kMapFileByteLimit));
    EXPECT_EQ(out.getSize(), (size_t) kMapFileByteLimit);
    EXPECT_EQ(classifyMapFile(f, out), MapFileState::readable);

    big.push_back('y');
    writeRaw(f, big);
    // The limit is inclusive, and a file one byte longer gives no truncated prefix: the bytes left
    // in the block by the earlier successful read are cleared too.
    EXPECT_FALSE(readFileExactly(f, out, kMapFileByteLimit));
    EXPECT_EQ(out.getSize(), 0u);
    EXPECT_EQ(classifyMapFile(f, out), MapFileState::unreadable);
}

TEST(ExactRead, NegativeLimitMissingFileAndFolderFail)
{
    tavreltest::TempDir dir;
    // The block starts with content so that the size check below proves the failed read emptied
    // it, not that it was empty all along.
    juce::MemoryBlock out("keep", 4);
    EXPECT_FALSE(readFileExactly(dir / "none.xml", out, 10));
    EXPECT_EQ(out.getSize(), 0u);
    writeRaw(dir / "a.xml", "<R/>");
    EXPECT_FALSE(readFileExactly(dir / "a.xml", out, -1));
    EXPECT_FALSE(readFileExactly(dir.file(), out, 10));
}

TEST(StableRead, LeavesTheOutputAloneOnFailure)
{
    tavreltest::TempDir dir;
    juce::MemoryBlock out("keep", 4);
    EXPECT_FALSE(readFileStable(dir / "none.xml", out, 10));
    // Unlike readFileExactly, which empties the block on failure, the stable read keeps the
    // caller's earlier bytes, so a caller must look at the result and not at the block.
    EXPECT_EQ(out, juce::MemoryBlock("keep", 4));
    writeRaw(dir / "a.xml", "<R/>");
    EXPECT_TRUE(readFileStable(dir / "a.xml", out, 10));
    EXPECT_EQ(out, juce::MemoryBlock("<R/>", 4));
}

TEST(Classification, MissingFolderIsAbsentLinkAndFolderAreUnreadable)
{
    tavreltest::TempDir dir;
    juce::MemoryBlock out;
    EXPECT_EQ(classifyMapFile(dir / "midi-cc-map.xml", out), MapFileState::absent);
    // A missing parent folder counts the same as a missing file, so a first start without any
    // folder is not taken for a damaged map.
    EXPECT_EQ(classifyMapFile(dir.file().getChildFile("missing/midi-cc-map.xml"), out), MapFileState::absent);

    (dir / "folder.xml").createDirectory();
    EXPECT_EQ(classifyMapFile(dir / "folder.xml", out), MapFileState::unreadable);

    writeRaw(dir / "real.xml", "<R/>");
    // The link points to a valid file, so a refusal can only come from the link itself; the same
    // file read by its own path is accepted below.
    ASSERT_EQ(
        ::symlink((dir / "real.xml").getFullPathName().toRawUTF8(), (dir / "link.xml").getFullPathName().toRawUTF8()),
        0);
    EXPECT_EQ(classifyMapFile(dir / "link.xml", out), MapFileState::unreadable);
    EXPECT_FALSE(readFileExactly(dir / "link.xml", out, 100));
    EXPECT_EQ(classifyMapFile(dir / "real.xml", out), MapFileState::readable);
    EXPECT_EQ(out, juce::MemoryBlock("<R/>", 4));
}

TEST(DurableWrite, ReplacesTheTargetAndLeavesNoTemporaryFile)
{
    tavreltest::TempDir dir;
    const auto f = dir.file().getChildFile("sub/midi-note-map.xml");
    ASSERT_TRUE(writeTextDurably(f, juce::CharPointer_UTF8("<R a=\"Transposi\xc3\xa7\xc3\xa3o\"/>")));
    // The length is in bytes, not characters: the text has 21 characters, but two of them take two
    // bytes each in UTF-8, which gives 23.
    EXPECT_EQ(readRaw(f), juce::MemoryBlock("<R a=\"Transposi\xc3\xa7\xc3\xa3o\"/>", 23));
    ASSERT_TRUE(writeFileDurably(f, juce::MemoryBlock()));
    EXPECT_EQ(f.getSize(), 0);
    // Exactly one entry means that neither write left its temporary file behind. The parent folder
    // "sub" did not exist before the first write, which had to create it.
    EXPECT_EQ(f.getParentDirectory().getNumberOfChildFiles(juce::File::findFilesAndDirectories), 1);
}

TEST(DurableCopy, CopiesBytesAndRefusesAFolderOrMissingSource)
{
    tavreltest::TempDir dir;
    writeRaw(dir / "a.xml", "<R b=\"1\"/>");
    ASSERT_TRUE(copyFileDurably(dir / "a.xml", dir / "b.xml"));
    EXPECT_EQ(readRaw(dir / "b.xml"), readRaw(dir / "a.xml"));
    EXPECT_FALSE(copyFileDurably(dir / "none.xml", dir / "c.xml"));
    EXPECT_FALSE(copyFileDurably(dir.file(), dir / "c.xml"));
    // A refused copy must not leave an empty or partial target, which a later read would find as
    // an existing file.
    EXPECT_FALSE((dir / "c.xml").exists());
}

// A fault after each durable step: the target holds the old bytes or the new
// ones, and a "crash" leaves at most one temporary file beside it.
class FaultAfterStep : public testing::TestWithParam<DurableWriteFaults::Step>
{
protected:
    // Runs even when an assertion fails midway; otherwise the simulated dead state would make the
    // writes of later tests fail.
    void TearDown() override { DurableWriteFaults::reset(); }
};

TEST_P(FaultAfterStep, TargetIsOldOrNewNeverAMix)
{
    tavreltest::TempDir dir;
    const auto f = dir / "midi-cc-map.xml";
    writeRaw(f, "<OLD/>");
    const auto stopAt = GetParam();
    // Returning false from the hook simulates the process dying right after that step; true lets
    // the write go on.
    DurableWriteFaults::setHook([stopAt](DurableWriteFaults::Step s, const juce::File&) { return s != stopAt; });
    EXPECT_FALSE(writeTextDurably(f, "<NEW/>"));
    EXPECT_TRUE(DurableWriteFaults::processDead());
    const auto bytes = readRaw(f).toString();
    const bool replaced =
        stopAt == DurableWriteFaults::Step::targetReplaced || stopAt == DurableWriteFaults::Step::folderFlushed;
    EXPECT_EQ(bytes, replaced ? "<NEW/>" : "<OLD/>");
    // Replacing the target uses up the temporary file, so one file remains. Stopped at
    // temporaryFlushed, for example, the target still reads <OLD/> and the temporary file lies
    // beside it, which makes two.
    EXPECT_EQ(dir.file().getNumberOfChildFiles(juce::File::findFiles), replaced ? 1 : 2);
    // The dead "process" touches nothing more.
    EXPECT_FALSE(writeTextDurably(f, "<LATER/>"));
    EXPECT_EQ(readRaw(f).toString(), bytes);

    // Clears both the hook and the dead state, like a restart. The next write must succeed even
    // where the earlier fault left a temporary file in the folder.
    DurableWriteFaults::reset();
    EXPECT_TRUE(writeTextDurably(f, "<LATER/>"));
    EXPECT_EQ(readRaw(f).toString(), "<LATER/>");
}

INSTANTIATE_TEST_SUITE_P(EachStep, FaultAfterStep,
                         testing::Values(DurableWriteFaults::Step::temporaryWritten,
                                         DurableWriteFaults::Step::temporaryFlushed,
                                         DurableWriteFaults::Step::targetReplaced,
                                         DurableWriteFaults::Step::folderFlushed));

TEST(FaultHook, SeesEveryStepInOrderForTheTarget)
{
    tavreltest::TempDir dir;
    std::vector<DurableWriteFaults::Step> seen;
    DurableWriteFaults::setHook([&](DurableWriteFaults::Step s, const juce::File& target) {
        EXPECT_EQ(target, dir / "x.xml");
        seen.push_back(s);
        return true;
    });
    EXPECT_TRUE(writeTextDurably(dir / "x.xml", "<R/>"));
    // The hook captures locals by reference, so it must be removed before they go out of scope.
    DurableWriteFaults::reset();
    const std::vector<DurableWriteFaults::Step> expected { DurableWriteFaults::Step::temporaryWritten,
                                                           DurableWriteFaults::Step::temporaryFlushed,
                                                           DurableWriteFaults::Step::targetReplaced,
                                                           DurableWriteFaults::Step::folderFlushed };
    EXPECT_EQ(seen, expected);
}
} // namespace
