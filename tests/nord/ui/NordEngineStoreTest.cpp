// STORE on the engine's session: where the program is written, the first
// earlier version kept, the session and channels pointed at the written file,
// and every refusal leaving the files as they were.
#include "StoreTestSupport.h"

#include "nord/memory/MemoryTestSupport.h"

#include "nord/memory/NordProgramMemory.h"
#include "nord/ui/NordEngineStore.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <zlib.h>

using storetest::bytesOf;

namespace
{
struct EngineStore : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
    TimbresProcessor engine;
    juce::String message;

    juce::File nord() const { return dir.file().getChildFile("Nord"); }

    juce::File writeProgram(const juce::File& f, const std::vector<std::uint8_t>& bytes)
    {
        f.getParentDirectory().createDirectory();
        f.replaceWithData(bytes.data(), bytes.size());
        return f;
    }

    // A single program file at `path` under the Nord folder, its session started
    // and its 16' drawbar pushed in to `drawbar`.
    juce::File sessionOnFile(const juce::File& f, int bank, int position, int drawbar = 3, const char* tag = "ns4p")
    {
        const auto bytes = storetest::organProgram(bank, position, tag);
        writeProgram(f, bytes);
        auto program = storetest::parse(bytes, f.getFileNameWithoutExtension());
        EXPECT_TRUE(program.ok);
        program.organ.layers[0].drawbars[0] = drawbar;
        storetest::startSession(engine, f, {}, program);
        return f;
    }

    juce::File store(int bank = -1, int position = -1) { return storeProgram(engine, message, bank, position); }
};

// What a stored file must be: a whole program (zlib's CRC-32 over bytes 44 on),
// at its bank and position, with the edit in it.
void expectStored(const juce::File& f, int bank, int position, int drawbar)
{
    ASSERT_TRUE(f.existsAsFile()) << f.getFullPathName();
    const auto b = bytesOf(f);
    EXPECT_EQ(b[12] | (b[13] << 8), bank);
    EXPECT_EQ(b[14] | (b[15] << 8), position);
    EXPECT_EQ(storetest::storedCrc(b), nordtest::ProgramFile::crcOf(b));
    const auto p = storetest::parse(b, "x");
    ASSERT_TRUE(p.ok);
    EXPECT_EQ(p.organ.layers[0].drawbars[0], drawbar);
}
} // namespace

TEST_F(EngineStore, AFileInTheNordFolderIsOverwrittenAndItsFirstVersionKept)
{
    const auto file = sessionOnFile(nord().getChildFile("Bank C/Hino.ns4p"), 0, 3, 2);
    const auto original = bytesOf(file);
    EXPECT_EQ(store(), file);
    EXPECT_EQ(message, "STORE: Hino gravado em C:14");
    expectStored(file, 2, 3, 2); // the bank folder names its bank
    const auto backup = nord().getChildFile(".store-backup/Bank C/Hino.ns4p");
    EXPECT_EQ(bytesOf(backup), original);

    // A second STORE keeps the first backup.
    engine.stageSession().record().program.organ.layers[0].drawbars[0] = 5;
    EXPECT_EQ(store(), file);
    expectStored(file, 2, 3, 5);
    EXPECT_EQ(bytesOf(backup), original);

    // The session now comes from the written file, which carries its new header.
    EXPECT_EQ(engine.stageSession().record().containerPath, file.getFullPathName());
    EXPECT_EQ(engine.stageSession().record().program.header.wordA, 2);
    EXPECT_FALSE(engine.nordLibrary().isInitialised());
    // Automatic mode: no memory list appears.
    EXPECT_FALSE(nord().getChildFile("nord_memoria_programas.txt").exists());
}

TEST_F(EngineStore, AProgramFromAPackageIsWrittenAsANewFileAndTheChannelsFollowIt)
{
    const auto bytes = storetest::organProgram(0, 3);
    juce::ZipFile::Builder zip;
    zip.addEntry(new juce::MemoryInputStream(bytes.data(), bytes.size(), true), 9, "Program/Bank B/Hino.ns4p",
                 juce::Time());
    const auto package = nord().getChildFile("Backups/culto.ns4b");
    package.getParentDirectory().createDirectory();
    {
        juce::FileOutputStream out(package);
        zip.writeToStream(out, nullptr);
    }
    const auto packageBytes = bytesOf(package);
    auto program = storetest::parse(bytes, "Hino");
    program.organ.layers[0].drawbars[0] = 1;
    storetest::startSession(engine, package, "Program/Bank B/Hino.ns4p", program);
    ASSERT_TRUE(NordProgramMemory::saveProgramList({ package })); // a memory list in force

    const auto written = store();
    const auto expected = nord().getChildFile("Programas gravados/B14/Hino.ns4p");
    EXPECT_EQ(written, expected);
    EXPECT_EQ(message, "STORE: Hino gravado em B:14");
    expectStored(expected, 1, 3, 1);
    EXPECT_EQ(bytesOf(package), packageBytes);
    EXPECT_FALSE(nord().getChildFile(".store-backup").exists());

    const auto& session = engine.stageSession().record();
    EXPECT_EQ(session.containerPath, expected.getFullPathName());
    EXPECT_TRUE(session.baseSubpath.isEmpty());
    const auto& sources = engine.channelSources();
    EXPECT_EQ(sources[0].nordPath, expected.getFullPathName()); // named a layer: follows the new file
    EXPECT_EQ(sources[0].nordSubpath, "#SYNTH=0");
    EXPECT_EQ(sources[1].nordPath, package.getFullPathName()); // the whole entry: left alone
    // The new file joined the memory list.
    NordProgramMemory memory;
    NordProgramMemory::load(memory);
    EXPECT_EQ(memory.paths, (juce::Array<juce::File> { package, expected }));
}

TEST_F(EngineStore, StoreAsWritesUnderItsLabelAndLeavesTheFirstFile)
{
    const auto file = sessionOnFile(nord().getChildFile("Hino.ns4p"), 0, 0, 7);
    const auto original = bytesOf(file);
    EXPECT_EQ(store(2, 9), nord().getChildFile("Programas gravados/C22/Hino.ns4p"));
    EXPECT_EQ(message, "STORE: Hino gravado em C:22");
    expectStored(nord().getChildFile("Programas gravados/C22/Hino.ns4p"), 2, 9, 7);
    EXPECT_EQ(bytesOf(file), original);

    // Storing over the file now at that position keeps its first version.
    engine.stageSession().record().program.organ.layers[0].drawbars[0] = 4;
    EXPECT_EQ(store(2, 9), nord().getChildFile("Programas gravados/C22/Hino.ns4p"));
    EXPECT_TRUE(nord().getChildFile(".store-backup/Programas gravados/C22/Hino.ns4p").existsAsFile());
}

TEST_F(EngineStore, LiveProgramsAndNamelessPrograms)
{
    sessionOnFile(dir.file().getChildFile("fora/Ao Vivo.ns4l"), 0, 0, 8, "ns4l");
    ASSERT_EQ(engine.stageSession().record().program.kind, tavreldaw::nord::NordFileKind::LiveProgram);
    EXPECT_EQ(store(0, 4), nord().getChildFile("Programas gravados/Live 5/Ao Vivo.ns4l"));
    EXPECT_EQ(message, "STORE: Ao Vivo gravado em Live 5");

    sessionOnFile(dir.file().getChildFile("fora/Sem nome.ns4p"), 1, 1);
    engine.stageSession().record().program.name.clear();
    EXPECT_EQ(store(), nord().getChildFile("Programas gravados/B12/Programa.ns4p"));
    EXPECT_EQ(message, "STORE: Programa gravado em B:12");
}

TEST_F(EngineStore, RefusalsWriteNothing)
{
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: nenhum programa Nord ativo");

    const auto file = sessionOnFile(nord().getChildFile("Hino.ns4p"), 0, 0);
    engine.stageSession().record().containerPath.clear();
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: este som nao veio de um programa do banco - escolha um programa para gravar");

    engine.stageSession().record().containerPath = nord().getChildFile("Sumiu.ns4p").getFullPathName();
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: nao consegui ler o programa original");

    engine.stageSession().record().containerPath = nord().getChildFile("culto.ns4b").getFullPathName();
    engine.stageSession().record().baseSubpath = "Program/Bank A/Hino.ns4p";
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: programa nao encontrado dentro do bundle");

    // A program of the older header variant (a CRC-16 trailer) has no store writer.
    nordtest::ProgramFile old;
    old.variant = 0;
    const auto oldFile = writeProgram(nord().getChildFile("Antigo.ns4p"), old.bytes());
    engine.stageSession().record().containerPath = oldFile.getFullPathName();
    engine.stageSession().record().baseSubpath.clear();
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: so programas .ns4p do Stage 4 podem ser gravados");

    const auto listing = [this] {
        juce::StringArray names;
        for (const auto& f : nord().findChildFiles(juce::File::findFilesAndDirectories, true, "*"))
            names.add(f.getRelativePathFrom(nord()) + ":" + juce::String(f.getSize()));
        names.sort(false);
        return names;
    };

    // The earlier version cannot be kept: nothing is written.
    engine.stageSession().record().containerPath = file.getFullPathName();
    nord().getChildFile(".store-backup").replaceWithText("um arquivo no caminho");
    auto before = listing();
    EXPECT_EQ(store(), juce::File());
    EXPECT_EQ(message, "STORE: nao consegui guardar a versao anterior; nada foi gravado");
    EXPECT_EQ(listing(), before);

    // The target's folder cannot be made.
    nord().getChildFile("Programas gravados").replaceWithText("um arquivo no caminho");
    before = listing();
    EXPECT_EQ(store(1, 0), juce::File());
    EXPECT_EQ(message, "STORE: NAO GRAVOU Hino.ns4p (falha ao escrever; disco cheio?). Nada foi alterado");
    EXPECT_EQ(listing(), before);
}

TEST_F(EngineStore, AFullDiskFailsTheWriteOrOnlyTheMemoryList)
{
    const auto file = sessionOnFile(dir.file().getChildFile("fora/Hino.ns4p"), 0, 0);
    // A memory list long enough that rewriting it needs more than the disk has
    // left, while the program (under 1 kB) still fits.
    juce::Array<juce::File> many;
    for (int i = 0; i < 60; ++i)
        many.add(dir.file().getChildFile("fora/um backup com um nome bem comprido " + juce::String(i) + ".ns4b"));
    ASSERT_TRUE(NordProgramMemory::saveProgramList(many));
    const auto listBefore = nord().getChildFile("nord_memoria_programas.txt").loadFileAsString();
    ASSERT_GT(listBefore.length(), 4096);
    ASSERT_LT(file.getSize(), 1024);
    {
        memorytest::FileSizeLimit disk(4096);
        EXPECT_EQ(store(), nord().getChildFile("Programas gravados/A11/Hino.ns4p"));
    }
    EXPECT_EQ(message, "STORE: Hino gravado em A:11, mas a lista dos bancos NAO foi atualizada (disco cheio?)");
    expectStored(nord().getChildFile("Programas gravados/A11/Hino.ns4p"), 0, 0, 3);
    EXPECT_EQ(nord().getChildFile("nord_memoria_programas.txt").loadFileAsString(), listBefore);

    // Not even the program fits: nothing changes.
    const auto stored = bytesOf(nord().getChildFile("Programas gravados/A11/Hino.ns4p"));
    engine.stageSession().record().program.organ.layers[0].drawbars[0] = 6;
    {
        memorytest::FileSizeLimit disk(256);
        EXPECT_EQ(store(3, 0), juce::File());
    }
    EXPECT_EQ(message, "STORE: NAO GRAVOU Hino.ns4p (falha ao escrever; disco cheio?). Nada foi alterado");
    EXPECT_EQ(bytesOf(nord().getChildFile("Programas gravados/A11/Hino.ns4p")), stored);
    EXPECT_FALSE(nord().getChildFile("Programas gravados/D11/Hino.ns4p").exists());
    for (const auto& f : nord().findChildFiles(juce::File::findFiles, true, "*"))
        EXPECT_FALSE(f.getFileName().contains("_temp")) << f.getFullPathName();
}

// A program whose amp is off keeps its stored EQ through a STORE of another
// edit: the channel plays the neutral EQ while the amp is off, and the editor
// reads the channel's EQ back into the program before it stores (as it does
// for every STORE), yet the file keeps bass 20 and mid frequency 90.
TEST_F(EngineStore, AStoreKeepsTheEqOfAProgramWhoseAmpIsOff)
{
    const auto f = nord().getChildFile("Bank A/Hino.ns4p");
    const auto bytes = storetest::organProgram(0, 3);
    writeProgram(f, bytes);
    auto program = storetest::parse(bytes, "Hino");
    ASSERT_TRUE(program.ok);
    program.organ.fx.ampOn = 0;
    program.organ.fx.eqBass = 20;
    program.organ.fx.eqMidFreq = 90;
    storetest::startSession(engine, f, {}, program);
    auto& session = engine.stageSession();
    // The load's hand-over to the channel: amp off, so the channel's EQ is neutral.
    session.applyNordAmpEqToChannel(0, program.organ.fx);
    ASSERT_NEAR(tavrel::engine::readFloat(engine.channelParameters(0).nAmpBass, 1.0f), 0.0f, 1e-6);

    // One drawbar moved, then what the editor does before STORE.
    session.record().program.organ.layers[0].drawbars[0] = 6;
    session.syncNordAmpEqFromChannel(NordSession::organ, 0, 0);
    EXPECT_EQ(store(), f);

    const auto stored = storetest::parse(bytesOf(f), "Hino");
    ASSERT_TRUE(stored.ok);
    EXPECT_EQ(stored.organ.layers[0].drawbars[0], 6);
    EXPECT_EQ(stored.organ.fx.ampOn, 0);
    EXPECT_EQ(stored.organ.fx.eqBass, 20);
    EXPECT_EQ(stored.organ.fx.eqMidFreq, 90);
}
