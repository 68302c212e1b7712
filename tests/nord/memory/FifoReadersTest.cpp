// The stage-keyboard readers, each given a FIFO where its file belongs: a
// player's folder may hold one (made by mistake or on purpose), and a plain
// open of it waits for a writer for ever. Each reader must come back at once
// and refuse it; the watchdog fails the row (and opens the other end so the
// test ends) when one waits.
#include "MemoryTestSupport.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/NordFileKind.h"
#include "nord/engine/formats/NordLibraryResolver.h"
#include "nord/engine/formats/NpnoBank.h"
#include "nord/engine/formats/NpnoInfo.h"
#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordImport.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordSectionPresets.h"
#include "support/FifoReader.h"

#include <gtest/gtest.h>

#include <functional>

using memorytest::DataFolder;
using namespace tavreldaw::nord;

namespace
{
struct NordReader
{
    const char* name;
    const char* fifoName; // inside the stage-keyboard folder
    // True when the reader took something from the file.
    std::function<bool(const juce::File& fifo)> read;
};

const NordReader nordReaders[] = {
    { "BundleOpen", "x.ns4b", [](const juce::File& f) { return NordBundleArchive().open(f); } },
    { "BundleEntries", "x.ns4b", [](const juce::File& f) { return !listBundleEntries(f).empty(); } },
    { "FileKind", "x.nsmp4", [](const juce::File& f) { return detectNordFileKind(f) != NordFileKind::Unknown; } },
    { "SampleBank", "x.nsmp4", [](const juce::File& f) { return NsmpBank().loadFile(f); } },
    { "SampleBankInPackage", "x.ns4b", [](const juce::File& f) { return NsmpBank().loadFile(f); } },
    { "PianoBank", "x.npno", [](const juce::File& f) { return NpnoBank().loadFile(f); } },
    { "PianoInfo", "x.npno", [](const juce::File& f) { return readNpnoInfoFromFile(f).valid; } },
    { "Program", "x.ns4p", [](const juce::File& f) { return readStage4ProgramFile(f).ok; } },
    { "LibraryScan", "x.nsmp4",
      [](const juce::File& f) {
          NordLibraryResolver resolver;
          scanNordLibraryFiles(resolver, f);
          return !resolver.listSampleEntries().empty();
      } },
    { "BackupDirectory", "x.ns4b",
      [](const juce::File& f) {
          std::vector<ZipEntryInfo> entries;
          return checkZipDirectory(f, entries).kind == ZipDirectoryCheck::Kind::none;
      } },
    { "ImportCheck", "x.ns4b", [](const juce::File& f) { return NordImport::refusalReason(f).isEmpty(); } },
    { "SectionPresets", "x.ns4o",
      [](const juce::File& f) { return !listSectionPresets({ f.getParentDirectory() }, 0).empty(); } },
    { "RemovedList", NordProgramMemory::removedListName,
      [](const juce::File&) {
          NordProgramMemory m;
          NordProgramMemory::load(m);
          return !m.removed.empty();
      } },
    { "ProgramList", NordProgramMemory::programListName,
      [](const juce::File&) {
          NordProgramMemory m;
          NordProgramMemory::load(m);
          return false;
      } },
    { "BanksOfTheFolderScan", "x.ns4p",
      [](const juce::File&) {
          std::vector<NordProgramEntry> banks, live;
          NordProgramMemory::buildProgramList(banks, live);
          return !banks.empty() || !live.empty();
      } },
};

class NordFifo : public ::testing::TestWithParam<NordReader>
{};

TEST_P(NordFifo, AFifoIsRefusedAtOnce)
{
    const auto& reader = GetParam();
    DataFolder d;
    const auto fifo = d.nord().getChildFile(reader.fifoName);
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    bool gave = true;
    EXPECT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] { gave = reader.read(fifo); }))
        << reader.name << " waited on the FIFO";
    EXPECT_FALSE(gave) << reader.name << " took something from a FIFO";
}

INSTANTIATE_TEST_SUITE_P(Readers, NordFifo, ::testing::ValuesIn(nordReaders),
                         [](const ::testing::TestParamInfo<NordReader>& info) { return std::string(info.param.name); });

// The player is told why, in the program's words: the import's refusal and the
// backup reader's both name what the file is.
TEST(NordFifo, TheRefusalSaysItIsNoFile)
{
    DataFolder d;
    const auto fifo = d.outside("escolhido.ns4b");
    ASSERT_TRUE(tavreltest::makeFifo(fifo));
    juce::String reason, error;
    std::vector<ZipEntryInfo> entries;
    bool read = true;
    ASSERT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { fifo }, [&] {
        reason = NordImport::refusalReason(fifo);
        read = readZipDirectory(fifo, entries, error);
    }));
    EXPECT_EQ(reason, juce::String::fromUTF8("não é um arquivo comum (é um pipe, um dispositivo ou um socket)"));
    EXPECT_FALSE(read);
    EXPECT_EQ(error,
              juce::String::fromUTF8("escolhido.ns4b não é um arquivo comum (é um pipe, um dispositivo ou um socket)"));
}

// The folder scan lists the program file beside the FIFO and skips the FIFO.
TEST(NordFifo, TheFolderScanSkipsWhatIsNoFile)
{
    DataFolder d;
    const auto program = memorytest::writeProgram(d.nord().getChildFile("bom.ns4p"), 1, 1);
    ASSERT_TRUE(tavreltest::makeFifo(d.nord().getChildFile("fifo.ns4p")));
    juce::StringArray found;
    ASSERT_TRUE(tavreltest::returnsWithin(std::chrono::milliseconds(3000), { d.nord().getChildFile("fifo.ns4p") }, [&] {
        NordProgramMemory::scanFolderTree(d.nord(), 2, "*.ns4p", 100, found);
    }));
    EXPECT_EQ(found, juce::StringArray(program.getFullPathName()));
}
} // namespace
