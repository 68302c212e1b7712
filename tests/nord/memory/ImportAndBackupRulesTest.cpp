// One set of rules for backups: the archives Python's zipfile writes with a
// hostile entry (a name that leaves the folder, a link, a repeated name, a
// name that is not UTF-8, a wrong CRC, a Zip64 mark) are refused at import
// with a reason the player can read, and "Salvar backup" refuses each of them
// too; whatever the import accepts, a backup copies and Info-ZIP tests whole.
// Huge junk in the memory's folders costs no more than its archive tail, and
// section presets are read within a preset's size.
#include "MemoryTestSupport.h"

#include "nord/engine/formats/NordBundleArchive.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/memory/NordBackupArchive.h"
#include "nord/memory/NordImport.h"
#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordSectionPresets.h"
#include "support/ReadCost.h"

#include <gtest/gtest.h>

#include <map>

namespace importrulestest
{
struct Outcome
{
    juce::String importReason; // empty: the import takes it
    bool backupSaved = false;
    juce::String backupMessage;
};

Outcome importThenBackup(const juce::File& package, const juce::File& target)
{
    Outcome o;
    o.importReason = NordImport::refusalReason(package);
    NordBackupPlan plan;
    o.backupSaved = memorytest::planOneProgram(package, "Program/Bank A/Um.ns4p", plan, o.backupMessage)
                    && writeNordBackupArchive(plan.entries, target, {}, o.backupMessage);
    return o;
}
} // namespace importrulestest

using namespace importrulestest;

TEST(ImportAndBackupRules, TheSameArchivesAreRefusedAtImportAndByTheBackup)
{
    const char* const kUnusable =
        "um nome de arquivo dentro dele tem caracteres de controle, \":\" ou pastas vazias, ou é longo demais";
    if (!memorytest::toolsPresent())
        GTEST_SKIP() << "zip, unzip, zipinfo or /usr/bin/python3 missing (scripts/common.sh installs them)";
    memorytest::DataFolder d;
    const auto folder = d.outside("pacotes");
    folder.createDirectory();
    memorytest::writeBackupKinds(folder, d.dir.file());
    ASSERT_TRUE(folder.getChildFile("bom.ns4b").existsAsFile());

    const struct
    {
        const char* kind;
        const char* reason; // empty for an archive the import takes
    } cases[] = {
        { "bom", "" },
        { "comprimido", "" },
        { "dotdot", "o nome \"Piano/../../fora.npno\" dentro dele sai da pasta do pacote" },
        { "absoluto", "o nome \"/tmp/fora.npno\" dentro dele sai da pasta do pacote" },
        { "unidade", "o nome \"C:/fora.npno\" dentro dele sai da pasta do pacote" },
        { "link", "\"Piano/link.npno\" dentro dele é um link simbólico" },
        { "repetido", "o nome \"Piano/Grand/PIANO.npno\" aparece duas vezes dentro dele" },
        { "nomeruim", "um nome de arquivo dentro dele não é texto UTF-8" },
        { "crc", "o arquivo \"Piano/Grand/Piano.npno\" dentro dele está danificado (os dados não conferem)" },
        { "zip64", "usa Zip64, que o Nord não usa" },
        // The rule a pack's names keep (tests/library's ZipEntryNames table).
        { "controle", kUnusable },
        { "linha", kUnusable },
        { "longo", kUnusable },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        const auto package = folder.getChildFile(juce::String(c.kind) + ".ns4b");
        const auto target = d.outside(juce::String("salvo-") + c.kind + ".ns4b");
        const auto o = importThenBackup(package, target);
        EXPECT_EQ(o.importReason, juce::String::fromUTF8(c.reason));
        // Whatever the import takes, the backup saves; what it refuses, the backup refuses too.
        EXPECT_EQ(o.backupSaved, o.importReason.isEmpty()) << o.backupMessage;
        if (o.backupSaved)
        {
            int code = -1;
            const auto tested = memorytest::run({ "/usr/bin/unzip", "-t", target.getFullPathName() }, &code);
            EXPECT_EQ(code, 0) << tested;
        }
        else
            EXPECT_FALSE(target.exists());
    }
    EXPECT_EQ(NordImport::refusalMessage(folder.getChildFile("link.ns4b"), "x"),
              juce::String::fromUTF8("Não consegui importar link.ns4b: x.\n\nNada mudou: o que já estava na memória "
                                     "continua igual."));
}

// A name of bytes that are not UTF-8 corrupted the heap when the reader made
// a string of it; now the directory is refused as damaged.
TEST(ImportAndBackupRules, ANameThatIsNotUtf8IsADamagedDirectory)
{
    tavreltest::TempDir dir;
    NordBackupPlan::Entry e;
    e.archiveName = "Piano/aXYZ.npno";
    e.data = juce::MemoryBlock("dados", 5);
    const auto file = dir / "Nome.ns4b";
    juce::String error;
    ASSERT_TRUE(writeNordBackupArchive({ e }, file, {}, error)) << error;
    memorytest::replaceAll(file, "aXYZ", "a\xa9\xaf\xbe");
    std::vector<ZipEntryInfo> entries;
    EXPECT_FALSE(readZipDirectory(file, entries, error));
    EXPECT_EQ(error, juce::String::fromUTF8("Nome.ns4b: um nome de arquivo dentro dele não é texto UTF-8"));
    EXPECT_TRUE(entries.empty());
    EXPECT_EQ(checkZipDirectory(file, entries).kind, ZipDirectoryCheck::Kind::nameNotText);

    // The bundle reader takes such a name byte by byte, as the keyboard's
    // older files are written, without a string ever holding broken UTF-8.
    const auto listed = tavreldaw::nord::listBundleEntries(file);
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].path, juce::String(juce::CharPointer_UTF8("Piano/a\xc2\xa9\xc2\xaf\xc2\xbe.npno")));
}

// Three gigabytes of junk named like a backup, in a folder of the memory: the
// listing at start, the memory's program list and the import refusal read
// its tail and nothing more.
TEST(ImportAndBackupRules, HugeJunkCostsOnlyItsTail)
{
    memorytest::DataFolder d;
    const auto junk = d.nord().getChildFile("Lixo.ns4b");
    ASSERT_TRUE(tavreltest::makeSparseFile(junk, 3LL << 30));
    const auto good =
        memorytest::writePackage(d.nord().getChildFile("Culto.ns4b"),
                                 { { "Program/Bank A/Um.ns4p", memorytest::block(memorytest::organProgram(0, 0)) } });
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ junk, good }));

    const auto readBefore = tavreltest::bytesReadByProcess();
    const auto peakBefore = tavreltest::peakResidentBytes();
    EXPECT_TRUE(tavreldaw::nord::listBundleEntries(junk).empty());
    std::vector<NordProgramEntry> banks, live;
    NordProgramMemory::buildProgramList(banks, live);
    EXPECT_EQ(banks.size(), 1u) << "the good package still lists";
    EXPECT_EQ(NordImport::refusalReason(junk),
              juce::String::fromUTF8("não é um pacote do Nord legível (arquivo cortado ou de outro tipo)"));
    EXPECT_LT(tavreltest::bytesReadByProcess() - readBefore, 8 << 20);
    EXPECT_LT(tavreltest::peakResidentBytes() - peakBefore, 128LL << 20);
}

// A preset is a few kilobytes: a preset file or entry far larger is not read.
TEST(ImportAndBackupRules, SectionPresetsAreReadWithinAPresetsSize)
{
    memorytest::DataFolder d;
    const auto folder = d.outside("presets");
    const auto preset = memorytest::organProgram(0, 3, "ns4y");
    memorytest::writeFile(folder.getChildFile("Bom.ns4y"), preset);
    ASSERT_TRUE(tavreltest::makeSparseFile(folder.getChildFile("Enorme.ns4y"), 3LL << 30));
    std::vector<std::uint8_t> large(tavreldaw::nord::kStage4MaxFileBytes + 1, 7);
    std::copy(preset.begin(), preset.end(), large.begin());
    memorytest::writePackage(folder.getChildFile("Pacote.ns4b"),
                             { { "Synth/Grande.ns4y", memorytest::block(large), 9 },
                               { "Synth/Pequeno.ns4y", memorytest::block(preset), 9 } });

    const auto readBefore = tavreltest::bytesReadByProcess();
    std::map<juce::String, size_t> sizes;
    for (const auto& e : tavreldaw::nord::listSectionPresets({ folder }, 2))
        sizes[e.entryPath.isNotEmpty() ? e.entryPath : e.file.getFileName()] =
            tavreldaw::nord::readSectionPresetBytes(e).getSize();
    EXPECT_EQ(sizes["Bom.ns4y"], preset.size());
    EXPECT_EQ(sizes["Synth/Pequeno.ns4y"], preset.size());
    EXPECT_EQ(sizes.count("Enorme.ns4y"), 1u);
    EXPECT_EQ(sizes["Enorme.ns4y"], 0u);
    EXPECT_EQ(sizes.count("Synth/Grande.ns4y"), 1u);
    EXPECT_EQ(sizes["Synth/Grande.ns4y"], 0u);
    EXPECT_LT(tavreltest::bytesReadByProcess() - readBefore, 8 << 20);
}

// A folder the player added holds packages the backup reader refuses beside
// sound ones: the memory's scan leaves the refused ones out, so they never
// reach the banks and never block a later "Salvar backup...".
TEST(ImportAndBackupRules, TheMemorysFolderScanLeavesOutWhatTheBackupReaderRefuses)
{
    if (!memorytest::toolsPresent())
        GTEST_SKIP() << "zip, unzip, zipinfo or /usr/bin/python3 missing (scripts/common.sh installs them)";
    memorytest::DataFolder d;
    const auto folder = d.outside("pacotes");
    memorytest::writeBackupKinds(folder, d.dir.file());
    ASSERT_TRUE(NordProgramMemory::saveUserFolders(folder));

    juce::Array<juce::File> programs, packages;
    NordProgramMemory::listMemoryFiles(programs, packages, NordProgramMemory::programScanLimit,
                                       NordProgramMemory::packageScanLimit);
    juce::StringArray names;
    for (const auto& p : packages)
        names.add(p.getFileName());
    names.sort(false);
    // "crc" passes the directory's rules; its damaged data is found when it is read.
    EXPECT_EQ(names.joinIntoString(" "), "bom.ns4b comprimido.ns4b crc.ns4b");
}
