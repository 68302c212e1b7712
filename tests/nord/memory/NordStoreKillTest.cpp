// A real process storing programs and changing the program memory is killed
// with SIGKILL at random moments: every time, each program file is a whole
// program (the old one or a new one, never a mix), the first earlier version
// kept is the original, and the memory's text files read back in their syntax.
#include "MemoryTestSupport.h"

#include "nord/memory/NordProgramMemory.h"
#include "nord/memory/NordWriteLeftovers.h"
#include "support/PipedChild.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
tavreltest::PipedChild startChild(const juce::File& program)
{
    return tavreltest::spawnPiped({ TAVREL_NORD_STORE_CHILD, program.getFullPathName().toStdString() });
}

// The program the store works on, in the stage-keyboard folder of the test's data folder.
juce::File placeProgram(const std::vector<std::uint8_t>& bytes)
{
    const auto file = NordProgramMemory::nordFolder().getChildFile("Bank A/Hino.ns4p");
    file.getParentDirectory().createDirectory();
    file.replaceWithData(bytes.data(), bytes.size());
    return file;
}

// One round: a store process started on the program, let work for a random
// moment and killed. Its wait status (-1 when it never started).
int killedStore(const juce::File& program, std::mt19937& random)
{
    std::uniform_int_distribution<int> delayUs(0, 25000);
    auto child = startChild(program);
    if (child.pid <= 0)
        return -1;
    char ready = 0;
    if (::read(child.out, &ready, 1) != 1)
    {
        tavreltest::reapPiped(child);
        return -1;
    }
    ::usleep((useconds_t) delayUs(random));
    ::kill(child.pid, SIGKILL);
    return tavreltest::reapPiped(child);
}

// A whole stored program: the original's size, its header's place, a CRC-32
// (zlib's, over bytes 44 on) that holds, and a program that parses.
void expectWholeProgram(const juce::File& f, std::size_t size, int bank, int position, int round)
{
    const auto b = memorytest::bytesOf(f);
    ASSERT_EQ(b.size(), size) << f.getFullPathName() << " round " << round;
    EXPECT_EQ(b[12] | (b[13] << 8), bank) << "round " << round;
    EXPECT_EQ(b[14] | (b[15] << 8), position) << "round " << round;
    EXPECT_EQ(memorytest::storedCrc(b), nordtest::ProgramFile::crcOf(b)) << f.getFullPathName() << " round " << round;
    const auto p = memorytest::parse(b, "Hino");
    EXPECT_TRUE(p.ok) << "round " << round;
    EXPECT_GE(p.organ.layers[0].drawbars[0], 0);
    EXPECT_LE(p.organ.layers[0].drawbars[0], 8);
}

// A memory text file, when present: its header line, one entry per line in
// the file's syntax, a final line feed.
void expectTextFile(const juce::File& f, const juce::String& header,
                    const std::function<bool(const juce::String&)>& lineOk, int round)
{
    if (!f.exists())
        return;
    ASSERT_TRUE(f.existsAsFile()) << round;
    const auto text = f.loadFileAsString();
    EXPECT_TRUE(text.endsWithChar('\n')) << f.getFileName() << " round " << round;
    juce::StringArray lines;
    lines.addLines(text.trimEnd());
    ASSERT_GE(lines.size(), 1) << round;
    EXPECT_EQ(lines[0], header) << f.getFileName() << " round " << round;
    for (int i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(lineOk(lines[i])) << f.getFileName() << " line " << lines[i] << " round " << round;
}
} // namespace

TEST(NordStoreKill, AKilledStoreLeavesWholeProgramsAndReadableMemoryFiles)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    const auto nord = NordProgramMemory::nordFolder();
    const auto original = memorytest::organProgram(0, 3);
    const auto file = placeProgram(original);
    const auto moved = nord.getChildFile("Programas gravados/C22/Hino.ns4p");

    std::mt19937 random(20260514);
    int killed = 0;
    for (int round = 0; round < 20 && !::testing::Test::HasFailure(); ++round)
    {
        const int status = killedStore(file, random);
        ASSERT_NE(status, -1) << "the store process did not start";
        killed += WIFSIGNALED(status) ? 1 : 0;

        expectWholeProgram(file, original.size(), 0, 3, round);
        if (moved.exists())
            expectWholeProgram(moved, original.size(), 2, 9, round);
        const auto backup = nord.getChildFile(".store-backup/Bank A/Hino.ns4p");
        if (backup.exists())
        {
            EXPECT_EQ(memorytest::bytesOf(backup), original) << "round " << round;
        }
        const auto movedBackup = nord.getChildFile(".store-backup/Programas gravados/C22/Hino.ns4p");
        if (movedBackup.exists())
            expectWholeProgram(movedBackup, original.size(), 2, 9, round);

        const auto isKey = [](const juce::String& l) { return l.containsChar('|') && l.startsWithChar('/'); };
        expectTextFile(
            nord.getChildFile("nord_memoria_programas.txt"), "# TavrelDAW: backups e programas Nord nos bancos A-H",
            [&](const juce::String& l) { return juce::File(l) == file || juce::File(l) == moved; }, round);
        expectTextFile(nord.getChildFile("nord_memoria_removidos.txt"),
                       "# TavrelDAW: programas tirados dos bancos A-H (o arquivo continua no disco)", isKey, round);

        // Banks A to H read back: only the two programs, never half of one.
        std::vector<NordProgramEntry> banks, live;
        NordProgramMemory::buildProgramList(banks, live);
        for (const auto& e : banks)
        {
            EXPECT_EQ(e.name, "Hino") << e.file.getFullPathName() << " round " << round;
            EXPECT_TRUE(e.label == "A:14" || e.label == "C:22") << e.label << " round " << round;
        }
    }
    EXPECT_GE(killed, 16) << "most rounds should end with the kill, in the middle of the work";
}

namespace
{
// The hidden temporary files of interrupted writes below a folder (the names
// the framework's temporary-file class gives beside a target).
juce::Array<juce::File> leftoversBelow(const juce::File& folder)
{
    juce::Array<juce::File> found;
    for (const auto& entry : juce::RangedDirectoryIterator(folder, true, "*", juce::File::findFiles))
    {
        const auto name = entry.getFile().getFileName();
        if (name.startsWithChar('.') && name.contains("_temp"))
            found.add(entry.getFile());
    }
    return found;
}

// A later start of the program: a process of its own that reads the memory.
void startAgain()
{
    auto child = tavreltest::spawnPiped({ TAVREL_NORD_STORE_CHILD, "load" });
    ASSERT_GT(child.pid, 0);
    const int status = tavreltest::reapPiped(child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
}

void restedFiveMinutes(const juce::Array<juce::File>& files)
{
    for (const auto& f : files)
        ASSERT_TRUE(f.setLastModificationTime(juce::Time::getCurrentTime() - juce::RelativeTime::minutes(5)));
}
} // namespace

// What killed STOREs left below the stage-keyboard folder (hidden temporary
// files of programs, earlier versions and the memory's text files) goes at
// the next start; a temporary file written a moment ago (another process at
// work beside this one) and the programs themselves stay.
TEST(NordStoreKill, WhatKilledStoresLeftGoesAtTheNextStart)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName());
    const auto nord = NordProgramMemory::nordFolder();
    const auto original = memorytest::organProgram(0, 3);
    const auto file = placeProgram(original);

    // Each store process starts as the program does, alone in the folder, so it
    // removes what the one before it left: the rounds end at the first kill
    // that lands inside a write.
    std::mt19937 random(20260601);
    for (int round = 0; round < 150 && leftoversBelow(nord).isEmpty(); ++round)
        ASSERT_NE(killedStore(file, random), -1) << "the store process did not start";
    const auto left = leftoversBelow(nord);
    ASSERT_GE(left.size(), 1) << "no kill landed inside a write";
    restedFiveMinutes(left);
    // This process is the writer at work beside the next start: it claims the
    // folder first, as every writer of the memory does.
    ASSERT_TRUE(NordWriteLeftovers::claimFolder(nord)) << "no writer of the folder should be alive";
    const auto writing = juce::TemporaryFile(file, juce::TemporaryFile::useHiddenFile).getFile();
    ASSERT_TRUE(writing.replaceWithData(original.data(), original.size()));
    const auto programs = juce::Array<juce::File> { file, nord.getChildFile("Programas gravados/C22/Hino.ns4p") };

    startAgain();
    EXPECT_EQ(leftoversBelow(nord), juce::Array<juce::File> { writing });
    for (const auto& f : left)
        EXPECT_FALSE(f.exists()) << f.getFullPathName();
    for (const auto& p : programs)
        if (p.exists())
        {
            EXPECT_EQ(memorytest::bytesOf(p).size(), original.size()) << p.getFullPathName();
        }
}

// A backup killed while it writes leaves a temporary file as large as the
// backup beside its target, wherever the player saved it: the next start
// removes it and the note that pointed at it; a finished backup stays.
TEST(NordStoreKill, WhatAKilledBackupLeftGoesAtTheNextStart)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    const auto nord = NordProgramMemory::nordFolder();
    const auto source = dir / "Grand.npno";
    {
        juce::MemoryBlock bytes(24 * 1024 * 1024);
        juce::Random(7).fillBitsRandomly(bytes.getData(), bytes.getSize());
        ASSERT_TRUE(source.replaceWithData(bytes.getData(), bytes.getSize()));
    }
    const auto target = dir / "Pendrive/Culto.ns4b";
    target.getParentDirectory().createDirectory();

    for (int round = 0; round < 3; ++round)
    {
        auto child = tavreltest::spawnPiped({ TAVREL_NORD_STORE_CHILD, "backup", source.getFullPathName().toStdString(),
                                              target.getFullPathName().toStdString() });
        ASSERT_GT(child.pid, 0);
        char said[2] {};
        ASSERT_EQ(::read(child.out, &said[0], 1), 1);
        ASSERT_EQ(::read(child.out, &said[1], 1), 1) << "the backup never got a quarter written";
        ::kill(child.pid, SIGKILL);
        tavreltest::reapPiped(child);
    }
    const auto left = leftoversBelow(target.getParentDirectory());
    ASSERT_EQ(left.size(), 3);
    for (const auto& f : left)
        EXPECT_GE(f.getSize(), 6 * 1024 * 1024) << "a quarter of the backup at least";
    EXPECT_EQ(NordWriteLeftovers::backupNotesFolder(nord).getNumberOfChildFiles(juce::File::findFiles), 3);
    ASSERT_TRUE(target.replaceWithText("the backup the player saved before"));
    restedFiveMinutes(left);

    startAgain();
    EXPECT_TRUE(leftoversBelow(target.getParentDirectory()).isEmpty());
    EXPECT_EQ(target.loadFileAsString(), "the backup the player saved before");
    EXPECT_EQ(NordWriteLeftovers::backupNotesFolder(nord).getNumberOfChildFiles(juce::File::findFiles), 0);
}

// A player relaunches at once after a crash: killed STOREs and a killed backup
// leave their temporary files, seconds old, and the very next start removes
// them all with the backup's note, since no writer of the folder is alive.
TEST(NordStoreKill, AStartRightAfterTheKillRemovesWhatTheDeadWritersLeft)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    const auto nord = NordProgramMemory::nordFolder();
    const auto original = memorytest::organProgram(0, 3);
    const auto file = placeProgram(original);

    std::mt19937 random(20261218);
    for (int round = 0; round < 150 && leftoversBelow(nord).isEmpty(); ++round)
        ASSERT_NE(killedStore(file, random), -1) << "the store process did not start";
    ASSERT_FALSE(leftoversBelow(nord).isEmpty()) << "no kill landed inside a write";

    const auto source = dir / "Grand.npno";
    {
        juce::MemoryBlock bytes(8 * 1024 * 1024);
        juce::Random(11).fillBitsRandomly(bytes.getData(), bytes.getSize());
        ASSERT_TRUE(source.replaceWithData(bytes.getData(), bytes.getSize()));
    }
    const auto target = dir / "Pendrive/Culto.ns4b";
    target.getParentDirectory().createDirectory();
    {
        auto child = tavreltest::spawnPiped({ TAVREL_NORD_STORE_CHILD, "backup", source.getFullPathName().toStdString(),
                                              target.getFullPathName().toStdString() });
        ASSERT_GT(child.pid, 0);
        char said[2] {};
        ASSERT_EQ(::read(child.out, &said[0], 1), 1);
        ASSERT_EQ(::read(child.out, &said[1], 1), 1) << "the backup never got a quarter written";
        ::kill(child.pid, SIGKILL);
        tavreltest::reapPiped(child);
    }
    ASSERT_EQ(leftoversBelow(target.getParentDirectory()).size(), 1);
    ASSERT_EQ(NordWriteLeftovers::backupNotesFolder(nord).getNumberOfChildFiles(juce::File::findFiles), 1);

    startAgain();
    EXPECT_TRUE(leftoversBelow(nord).isEmpty()) << leftoversBelow(nord).getFirst().getFullPathName();
    EXPECT_TRUE(leftoversBelow(target.getParentDirectory()).isEmpty());
    EXPECT_EQ(NordWriteLeftovers::backupNotesFolder(nord).getNumberOfChildFiles(juce::File::findFiles), 0);
    EXPECT_EQ(memorytest::bytesOf(file).size(), original.size());
}

// A backup note is the program's own text: a target written "~/..." in it is
// no file in the home folder, so a file there that looks like a leftover of
// that target is the player's and stays; the note, naming no file, goes.
TEST(NordStoreKill, ANoteNamingATildePathNeverReachesTheHomeFolder)
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv data("TAVRELDAW_QA_DATA_DIR", (dir / "data").getFullPathName());
    tavreltest::ScopedEnv home("HOME", (dir / "home").getFullPathName());
    const auto nord = NordProgramMemory::nordFolder();
    const auto inHome = dir / "home/Pendrive/Culto_temp5a1b2c3d.ns4b";
    inHome.getParentDirectory().createDirectory();
    ASSERT_TRUE(inHome.replaceWithText("a file of the player's"));
    const auto notes = NordWriteLeftovers::backupNotesFolder(nord);
    notes.createDirectory();
    ASSERT_TRUE(notes.getChildFile("culto.txt").replaceWithText("~/Pendrive/Culto.ns4b"));

    EXPECT_EQ(NordWriteLeftovers::removeLeftovers(nord, {}), 0);
    EXPECT_TRUE(inHome.existsAsFile());
    EXPECT_EQ(notes.getNumberOfChildFiles(juce::File::findFiles), 0);
}
