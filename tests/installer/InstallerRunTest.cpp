// The installer program run as the user runs it, in a home of the test's own.
#include "installer/SetupFixture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>

namespace
{
using namespace tavreltest::setup;

// True when owner, group and others may all execute the file: mode 0755 passes, 0744 does not. A
// failing stat, as for an absent file, gives false.
bool isRunnable(const juce::File& f)
{
    struct ::stat st
    {};
    return ::stat(f.getFullPathName().toRawUTF8(), &st) == 0 && (st.st_mode & 0111) == 0111;
}

juce::StringArray lines(const juce::String& text)
{
    // Trailing space and empty lines are dropped, so the tests compare the texts and not the line
    // ends around them. Output with no text gives an empty list.
    auto l = juce::StringArray::fromLines(text.trimEnd());
    l.removeEmptyStrings();
    return l;
}

// desktop-file-validate (desktop-file-utils) judges the entries; empty when it finds nothing.
juce::String validateDesktopEntry(const juce::File& entry)
{
    juce::ChildProcess validator;
    if (!validator.start(juce::StringArray { "desktop-file-validate", entry.getFullPathName() }))
        return "desktop-file-validate did not start";
    // The output is read to its end before the exit code is asked for, since the validator has
    // finished by then. Remarks printed with exit code 0 are returned too, so a caller that
    // expects an empty string fails on a mere warning as well.
    const auto text = validator.readAllProcessOutput();
    return validator.getExitCode() == 0 ? text.trim() : "exit " + juce::String(validator.getExitCode()) + ": " + text;
}

TEST(InstallerRun, FreshInstallPutsEveryFileInPlaceAndSaysSo)
{
    SetupUser user;
    const auto payload = fullPayload("1");
    const auto setup = user.makeInstaller(payload);

    const auto r = user.run(setup, {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." });

    EXPECT_EQ(fileBytes(user.application()), payload.at("TavrelDAW"));
    EXPECT_TRUE(isRunnable(user.application()));
    // A finished install leaves neither the staged ".new" file nor the previous ".old" copy next
    // to the program.
    EXPECT_FALSE(user.application().withFileExtension(".new").exists());
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".new").exists());
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".old").exists());
    // The uninstaller is the installer itself, archive included.
    EXPECT_EQ(fileBytes(user.uninstaller()), fileBytes(setup));
    EXPECT_TRUE(isRunnable(user.uninstaller()));

    EXPECT_EQ(fileBytes(user.module()), payload.at("TavrelDAW.so"));
    EXPECT_EQ(fileBytes(user.moduleDescription()), payload.at("moduleinfo.json"));
    EXPECT_FALSE(juce::File(user.module().getFullPathName() + ".new").exists());

    for (const auto& entry : { user.menuEntry(), user.desktopEntry() })
    {
        ASSERT_TRUE(entry.existsAsFile()) << entry.getFullPathName();
        EXPECT_EQ(validateDesktopEntry(entry), "") << entry.getFullPathName();
        const auto text = entry.loadFileAsString();
        // The line breaks around each text tie it to a whole line, so a key that merely ends in
        // Exec or a longer value does not match. The quotes keep a program path with spaces in one
        // piece.
        EXPECT_TRUE(text.contains("\nExec=\"" + user.application().getFullPathName() + "\"\n")) << text;
        EXPECT_TRUE(text.contains("\nPath=" + user.installFolder().getFullPathName() + "\n")) << text;
        EXPECT_TRUE(text.contains("\nName=TavrelDAW\n")) << text;
    }

    // The uninstall entry, value by value in its order; the size in KiB rounded down.
    const auto size = payload.at("TavrelDAW").getSize();
    const juce::StringArray expected { "[TavrelDAW]",
                                       "DisplayName=TavrelDAW",
                                       "DisplayVersion=1.6.68",
                                       "Publisher=Tavrel",
                                       "InstallLocation=" + user.installFolder().getFullPathName(),
                                       "DisplayIcon=" + user.application().getFullPathName(),
                                       "UninstallString=\"" + user.uninstaller().getFullPathName() + "\" /UNINSTALL",
                                       "NoModify=1",
                                       "NoRepair=1",
                                       "EstimatedSize=" + juce::String((int) (size / 1024)) };
    // The program in the payload must be 4096 to 5119 bytes long, which makes the expected line
    // EstimatedSize=4. A change to the fixture's size shows up here first.
    ASSERT_EQ(size / 1024, 4u);
    // The lists are compared whole, so a missing, extra or reordered line fails.
    EXPECT_EQ(lines(user.uninstallKey().loadFileAsString()), expected);
}

TEST(InstallerRun, SecondRunReplacesEverythingWithoutAskingAndLeavesNoOldCopy)
{
    SetupUser user;
    ASSERT_EQ(user.run(user.makeInstaller(fullPayload("1")), { "/SILENT" }).exitCode, 0);
    // Previous copies an earlier update could not delete go with this one.
    juce::File(user.application().getFullPathName() + ".old").replaceWithText("older");
    // These files are planted by hand; the checks at the end expect them gone.
    juce::File(user.module().getFullPathName() + ".old").replaceWithText("older");
    const auto second = fullPayload("2");
    // The second installer gets a path of its own, and the uninstaller is compared with that file
    // below, which shows that an update replaces the uninstaller too.
    const auto r = user.run(user.makeInstaller(second, "download2/TavrelDAW-Setup"), { "/SILENT" });
    EXPECT_EQ(r.exitCode, 0);
    // /SILENT suppresses the final text as well as the questions.
    EXPECT_EQ(r.output, "");
    EXPECT_EQ(fileBytes(user.application()), second.at("TavrelDAW"));
    EXPECT_EQ(fileBytes(user.module()), second.at("TavrelDAW.so"));
    EXPECT_EQ(fileBytes(user.moduleDescription()), second.at("moduleinfo.json"));
    EXPECT_EQ(fileBytes(user.uninstaller()), fileBytes(user.root / "download2/TavrelDAW-Setup"));
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".old").exists());
    EXPECT_FALSE(juce::File(user.module().getFullPathName() + ".old").exists());
}

TEST(InstallerRun, UpdatesTheApplicationWhileItRuns)
{
    SetupUser user;
    // A real program as the installed application, running from its install place.
    std::map<juce::String, juce::MemoryBlock> first { { "TavrelDAW", fileBytes(juce::File("/bin/sleep")) } };
    // The program has to be a real binary that stays alive, because Linux refuses to write into
    // the file of a running executable. The update therefore has to put a new file under the name
    // instead of writing over the old one.
    ASSERT_EQ(user.run(user.makeInstaller(first), { "/SILENT" }).exitCode, 0);
    juce::ChildProcess running;
    // The 60 seconds outlast the update. The flags of 0 ask for no output pipes, as nothing here
    // reads them.
    ASSERT_TRUE(running.start(juce::StringArray { user.application().getFullPathName(), "60" }, 0));
    // Ended by this test whatever it finds (only while it runs: its id is not
    // this test's once it has been reaped).
    const std::unique_ptr<juce::ChildProcess, void (*)(juce::ChildProcess*)> ending(&running,
                                                                                    [](juce::ChildProcess* p) {
                                                                                        // This deleter ends the process but frees nothing,
                                                                                        // since the pointer refers to a local object. The
                                                                                        // guard is declared after that object, so it acts
                                                                                        // before the object goes, also when an ASSERT leaves
                                                                                        // the test early.
                                                                                        if (p->isRunning())
                                                                                            p->kill();
                                                                                    });
    // Without a live process at this point, the update would prove nothing about replacing a
    // program in use.
    ASSERT_TRUE(running.isRunning());

    const auto second = fullPayload("2");
    const auto r = user.run(user.makeInstaller(second, "download2/TavrelDAW-Setup"), {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." });
    EXPECT_EQ(fileBytes(user.application()), second.at("TavrelDAW"));
    // The process keeps the old file open through its inode although the name now leads to the new
    // one.
    EXPECT_TRUE(running.isRunning()) << "the running copy goes on from its own file";
}

TEST(InstallerRun, WithoutAPluginInstallsTheApplicationAndSaysSo)
{
    SetupUser user;
    const auto payload = fullPayload("1");
    // A payload with no plug-in at all is a normal install with the plain success text. A module
    // without its description is treated differently and counts as a plug-in failure in the cases
    // below.
    const auto r = user.run(user.makeInstaller({ { "TavrelDAW", payload.at("TavrelDAW") } }), {});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." });
    EXPECT_TRUE(user.application().existsAsFile());
    EXPECT_FALSE(user.bundle().exists());
}

// One way for the plug-in part to fail. The flags are independent, and the test applies each one
// that is set.
struct PluginFailure
{
    // Becomes part of the test's name, so it may hold just letters and digits.
    const char* name;
    // When false, moduleinfo.json is taken out of the payload while the module stays in.
    bool withDescription;
    // Puts a plain file where the .vst3 folder belongs, so no folder can be made below it.
    bool vst3FolderIsAFile;
    // Installs version 0 first and then holds its module, so the update meets a module it cannot
    // replace.
    bool holdModule;
};

class InstallerPluginFailure : public ::testing::TestWithParam<PluginFailure>
{};

// A plug-in that cannot be written does not fail the install: the exit code stays 0, the program
// and its entries are in place, and just the final text tells of the problem.
TEST_P(InstallerPluginFailure, KeepsTheApplicationAndNamesThePluginInTheFinalText)
{
    const auto& c = GetParam();
    SetupUser user;
    auto payload = fullPayload("1");
    if (!c.withDescription)
        payload.erase("moduleinfo.json");
    if (c.vst3FolderIsAFile)
        user.home().getChildFile(".vst3").replaceWithText("not a folder");
    if (c.holdModule)
    {
        // The module must exist before it can be held, hence this earlier install. Its version 0
        // differs from the version 1 installed next, so the module's bytes tell which of the two
        // is on disk.
        ASSERT_EQ(user.run(user.makeInstaller(fullPayload("0"), "first/TavrelDAW-Setup"), { "/SILENT" }).exitCode, 0);
        user.hold({ user.module() });
    }
    const auto r = user.run(user.makeInstaller(payload), {});
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado, mas o plugin VST3 nao pode ser gravado." });
    EXPECT_EQ(fileBytes(user.application()), payload.at("TavrelDAW"));
    EXPECT_TRUE(user.menuEntry().existsAsFile());
    EXPECT_TRUE(user.uninstallKey().existsAsFile());
    if (!c.withDescription)
    {
        EXPECT_EQ(fileBytes(user.module()), payload.at("TavrelDAW.so"))
            << "the module is written before the description";
    }
    if (c.holdModule)
    {
        EXPECT_EQ(fileBytes(user.module()), bytes("module 0")) << "a held module keeps its content";
    }
    // The staged module must be gone in each of the cases, also where it could not take its final
    // name.
    EXPECT_FALSE(juce::File(user.module().getFullPathName() + ".new").exists());
}

INSTANTIATE_TEST_SUITE_P(Cases, InstallerPluginFailure,
                         ::testing::Values(PluginFailure { "NoDescription", false, false, false },
                                           PluginFailure { "Vst3FolderIsAFile", true, true, false },
                                           PluginFailure { "ModuleHeld", true, false, true }),
                         [](const auto& info) { return std::string(info.param.name); });

// The name is more than a label here: its beginning selects the situation the test sets up.
struct StopCase
{
    // Matched by prefix, so "FolderSilent" gets the same setup as "Folder" and differs in the
    // switch alone.
    const char* name;
    // Left empty in the silent cases, where the test expects no output and does not read it.
    const char* text;
    // Adds /SILENT, which removes the text but must leave the exit code at 1.
    bool silent;
};

class InstallerStops : public ::testing::TestWithParam<StopCase>
{};

// Each failure that stops the install: its text (none when silent) and exit code 1.
TEST_P(InstallerStops, ShowsItsTextAndExitsWithOne)
{
    const auto& c = GetParam();
    SetupUser user;
    const juce::String name(c.name);
    auto setup = user.makeInstaller(fullPayload("1"));
    if (name.startsWith("Folder"))
    {
        // A data home below a plain file: no folder can be made there, whoever runs it.
        (user.root / "plain").replaceWithText("x");
        // The variable has to be set before the run, because the installer takes it from its
        // environment. It is set back when this block ends.
        tavreltest::ScopedEnv data("XDG_DATA_HOME", (user.root / "plain/data").getFullPathName());
        const auto r = user.run(setup, c.silent ? juce::StringArray { "/SILENT" } : juce::StringArray {});
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(lines(r.output), c.silent ? juce::StringArray {} : juce::StringArray { c.text });
        return;
    }
    // An empty payload gives an installer with nothing to unpack; it replaces the full one made
    // above.
    if (name.startsWith("NoArchive"))
        setup = user.makeInstaller({}, "bare/TavrelDAW-Setup");
    // A folder already has the name under which the new program is staged, so no file can be
    // written there.
    if (name.startsWith("StagedNameTaken"))
        juce::File(user.application().getFullPathName() + ".new").createDirectory();
    const auto r = user.run(setup, c.silent ? juce::StringArray { "/SILENT" } : juce::StringArray {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.output), c.silent ? juce::StringArray {} : juce::StringArray { c.text });
    // A stop at the program file must leave no entry behind that would point to a program which is
    // not there.
    EXPECT_FALSE(user.application().exists());
    EXPECT_FALSE(user.menuEntry().exists());
    EXPECT_FALSE(user.uninstallKey().exists());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallerStops,
    ::testing::Values(StopCase { "Folder", "Nao foi possivel criar a pasta de instalacao.", false },
                      StopCase { "FolderSilent", "", true },
                      StopCase { "NoArchive", "Nao foi possivel gravar os arquivos do TavrelDAW.", false },
                      StopCase { "NoArchiveSilent", "", true },
                      StopCase { "StagedNameTaken", "Nao foi possivel gravar os arquivos do TavrelDAW.", false }),
    [](const auto& info) { return std::string(info.param.name); });

namespace
{
// Flips one byte in the middle of an entry's data as the archive holds it
// (compressed or not), found from the entry's local header.
bool damageEntry(const juce::File& installer, const juce::String& name)
{
    // The whole installer is read into memory to find the place, and then a single byte is written
    // back to the file.
    juce::MemoryBlock bytes;
    if (!installer.loadFileAsData(bytes))
        return false;
    const auto* b = static_cast<const juce::uint8*>(bytes.getData());
    const auto size = bytes.getSize();
    // The archive does not start at the beginning of the installer, so a header is looked for at
    // each byte position. The bound keeps the 30 fixed bytes and the wanted name inside the data,
    // and a file too small for them is not searched at all.
    for (size_t h = 0; h + 30 + (size_t) name.length() < size; ++h)
    {
        if (juce::ByteOrder::littleEndianInt(b + h) != 0x04034b50u)
            continue;
        const auto nameLength = juce::ByteOrder::littleEndianShort(b + h + 26);
        const auto extraLength = juce::ByteOrder::littleEndianShort(b + h + 28);
        // Another entry, or bytes that merely look like a header, fail the name check and the
        // search goes on one byte further.
        if (juce::String::fromUTF8((const char*) b + h + 30, nameLength) != name)
            continue;
        // This is the length of the data as it lies in the archive, so for a compressed entry it
        // is the compressed length. The middle must be taken from that, since the unpacked length
        // could lead past the entry.
        const auto stored = juce::ByteOrder::littleEndianInt(b + h + 18);
        // The data follows the 30 fixed bytes, the name and the extra field. With a header at
        // 1000, the 12 characters of "TavrelDAW.so", no extra field and 40 stored bytes, the place
        // is 1000 + 30 + 12 + 0 + 20 = 1062.
        const auto at = h + 30 + nameLength + extraLength + stored / 2;
        // With a recorded length of 0 there is no middle to hit. The caller asserts on the result,
        // so a false stops the test before it runs an undamaged installer.
        if (stored == 0 || at >= size)
            return false;
        // In place: the file stays the program it was (a replacement would lose its mode).
        juce::FileOutputStream out(installer);
        // The stream opens at the end of an existing file, so the position must be set before
        // writing. The exclusive or flips one bit and thus surely changes the byte: 'm' (0x6d)
        // becomes 'M' (0x4d).
        return out.openedOk() && out.setPosition((juce::int64) at) && out.writeByte((char) (b[at] ^ 0x20));
    }
    return false;
}
} // namespace

class InstallerDamagedPayload : public ::testing::TestWithParam<int>
{};

// One flipped byte in the plug-in the installer carries, stored as it is or
// compressed: the installer says it is damaged, exits with 1 and replaces
// nothing; the version installed before stays whole.
TEST_P(InstallerDamagedPayload, ChangesNothingAndSaysTheInstallerIsDamaged)
{
    SetupUser user;
    const auto first = fullPayload("1");
    ASSERT_EQ(user.run(user.makeInstaller(first), { "/SILENT" }).exitCode, 0);
    auto second = fullPayload("2");
    // The text has 3600 characters, so the entry has a middle well away from its header. Being
    // repetitive, it also shrinks a lot at level 9, which makes the two levels really differ.
    second["TavrelDAW.so"] = bytes(juce::String::repeatedString("modulo 2 ", 400));
    // The parameter is the compression level, and it reaches the archive here.
    const auto setup = user.makeInstaller(second, "download2/TavrelDAW-Setup", GetParam());
    ASSERT_TRUE(damageEntry(setup, "TavrelDAW.so"));

    const auto r = user.run(setup, {});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(lines(r.output),
              juce::StringArray { "O instalador esta danificado: TavrelDAW.so nao confere. Baixe o instalador de novo." });
    // The program itself was not damaged, yet it must stay at version 1: a fault in one entry has
    // to keep the others from being installed too.
    EXPECT_EQ(fileBytes(user.application()), first.at("TavrelDAW"));
    EXPECT_EQ(fileBytes(user.module()), first.at("TavrelDAW.so"));
    EXPECT_EQ(fileBytes(user.moduleDescription()), first.at("moduleinfo.json"));
    // No staged copies may be left either, so the refusal leaves no trace next to the files.
    EXPECT_FALSE(juce::File(user.application().getFullPathName() + ".new").exists());
    EXPECT_FALSE(juce::File(user.module().getFullPathName() + ".new").exists());

    // The same installer undamaged installs.
    const auto good = user.makeInstaller(second, "download3/TavrelDAW-Setup", GetParam());
    // This control run shows that the flipped byte, and not the payload or its level, caused the
    // refusal. It needs a new file because the one made earlier carries the damage.
    EXPECT_EQ(user.run(good, { "/SILENT" }).exitCode, 0);
    EXPECT_EQ(fileBytes(user.module()), second.at("TavrelDAW.so"));
}

INSTANTIATE_TEST_SUITE_P(Levels, InstallerDamagedPayload, ::testing::Values(0, 9),
                         [](const auto& info) { return info.param == 0 ? std::string("Stored") : std::string("Deflated"); });

TEST(InstallerRun, APathThatHoldsASwitchTurnsNoSwitchOn)
{
    SetupUser user;
    // The installer itself lies in folders named like switches, and is given such a path.
    const auto setup = user.makeInstaller(fullPayload("1"), "silent/uninstall/TavrelDAW-Setup");
    // Switches must match a whole argument. The path contains "/silent" and "/uninstall", which
    // would match a search within the text, as lower-case switches are accepted too; "/RELAUNCHED"
    // merely begins like a real switch.
    const auto r = user.run(setup, { (user.root / "silent/uninstall/x").getFullPathName(), "/RELAUNCHED" });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." }) << "neither silent nor an uninstall";
    EXPECT_TRUE(user.application().existsAsFile());
}

TEST(InstallerRun, ADisplayThatDoesNotAnswerLeavesTheTextsOnTheTerminal)
{
    SetupUser user;
    // A display no server holds (as the test runner's own fallback).
    tavreltest::ScopedEnv gone("DISPLAY", ":65000");
    const auto r = user.run(user.makeInstaller(fullPayload("1")), {});
    // A DISPLAY that is set but unreachable counts as no display, not as an error.
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(lines(r.output), juce::StringArray { "TavrelDAW instalado." });
}

TEST(InstallerRun, RelaunchStartsTheInstalledApplicationInItsFolder)
{
    SetupUser user;
    const auto marker = user.root / "started.txt";
    // The script writes the folder to a ".part" file and then renames it, so the marker appears
    // with its content complete. Without that, the wait below could end on a file that is still
    // empty.
    const auto script = "#!/bin/sh\npwd > \"" + marker.getFullPathName() + ".part\"\nmv \"" + marker.getFullPathName()
                        + ".part\" \"" + marker.getFullPathName() + "\"\n";
    // The script takes the program's place in the payload, so a relaunch runs it.
    const auto r = user.run(user.makeInstaller({ { "TavrelDAW", bytes(script) } }), { "/SILENT", "/RELAUNCH" });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
    // The started program runs on its own and may finish after the installer has exited, so the
    // marker is awaited for up to 1000 * 10 ms, about 10 s.
    for (int i = 0; i < 1000 && !marker.existsAsFile(); ++i)
        juce::Thread::sleep(10);
    ASSERT_TRUE(marker.existsAsFile()) << "the application was not started";
    EXPECT_EQ(marker.loadFileAsString().trim(), user.installFolder().getFullPathName());
}

// ---- Uninstall. ----

struct Installed
{
    // The user's home with version 1 installed, plus files around it that an uninstall must tell
    // apart: some belong to the installer, others do not.
    SetupUser user;
    // Both must outlive an uninstall. The other plug-in lies in the same .vst3 folder as the
    // installed bundle, so removing that whole folder would be noticed.
    juce::File settings, otherPlugin;
    Installed()
    {
        // A constructor cannot use ASSERT, which returns from the function, so a failed install is
        // reported here and the test still goes on.
        EXPECT_EQ(user.run(user.makeInstaller(fullPayload("1")), { "/SILENT" }).exitCode, 0);
        // The program's own settings and another plug-in: never the installer's.
        settings = user.configHome().getChildFile("TavrelDAW/TavrelDAW.settings");
        settings.getParentDirectory().createDirectory();
        settings.replaceWithText("<settings/>");
        otherPlugin = user.home().getChildFile(".vst3/Other.vst3/Contents/x86_64-linux/Other.so");
        otherPlugin.getParentDirectory().createDirectory();
        otherPlugin.replaceWithText("other");
        // Previous copies that an update left behind are the installer's too.
        juce::File(user.application().getFullPathName() + ".old").replaceWithText("older");
        juce::File(user.module().getFullPathName() + ".old").replaceWithText("older");
    }
    // The same list serves both outcomes: after a removal none of these may exist, and after a
    // declined one they must all be there. The folder and the bundle stand for what lies inside
    // them.
    juce::Array<juce::File> ours() const
    {
        return { user.application(),  juce::File(user.application().getFullPathName() + ".old"),
                 user.uninstaller(),  user.installFolder(),
                 user.bundle(),       user.menuEntry(),
                 user.desktopEntry(), user.uninstallKey() };
    }
};

TEST(InstallerUninstall, AnsweredYesRemovesWhatWasInstalledAndNothingElse)
{
    Installed installed;
    auto& user = installed.user;
    // The answer reaches the uninstaller through its standard input.
    const auto r = user.run(user.uninstaller(), { "/UNINSTALL" }, "s\n");
    EXPECT_EQ(r.exitCode, 0) << r.output;
    // The question ends without a line break and the piped answer is not echoed, so the question
    // and the final text come out as one line.
    EXPECT_EQ(lines(r.output),
              juce::StringArray({ "Remover o TavrelDAW deste computador? [s/N] TavrelDAW removido." }));
    for (const auto& f : installed.ours())
        EXPECT_FALSE(f.exists()) << f.getFullPathName();
    EXPECT_TRUE(installed.settings.existsAsFile());
    EXPECT_TRUE(installed.otherPlugin.existsAsFile());
    // The folder for menu entries is shared with other programs, so it stays even though the entry
    // in it goes.
    EXPECT_TRUE(user.dataHome().getChildFile("applications").isDirectory());
}

class InstallerUninstallDeclined : public ::testing::TestWithParam<const char*>
{};

TEST_P(InstallerUninstallDeclined, ExitsWithZeroAndChangesNothing)
{
    Installed installed;
    auto& user = installed.user;
    // The switch is in lower case here, which shows that its case does not matter. Declining is a
    // normal end and gives exit code 0.
    const auto r = user.run(user.uninstaller(), { "/uninstall" }, GetParam());
    EXPECT_EQ(r.exitCode, 0);
    // The question appears once and is not repeated after an answer that is not understood. Its
    // trailing space is gone because lines() trims the end.
    EXPECT_EQ(lines(r.output), juce::StringArray { "Remover o TavrelDAW deste computador? [s/N]" });
    for (const auto& f : installed.ours())
        EXPECT_TRUE(f.exists()) << f.getFullPathName();
}

// "n", another word, an empty line, and no answer at all.
INSTANTIATE_TEST_SUITE_P(Answers, InstallerUninstallDeclined, ::testing::Values("n\n", "yes\n", "\n", ""));

TEST(InstallerUninstall, SilentWithRelaunchRemovesEverythingAndStartsNothing)
{
    SetupUser user;
    const auto marker = user.root / "started.txt";
    const auto script = "#!/bin/sh\ntouch \"" + marker.getFullPathName() + "\"\n";
    // This first run has no /RELAUNCH, so the script is installed but not started; the marker's
    // absence at the end covers this run as well.
    ASSERT_EQ(user.run(user.makeInstaller({ { "TavrelDAW", bytes(script) } }), { "/SILENT" }).exitCode, 0);
    // Run from the downloaded installer: its own file is not the uninstaller and stays.
    const auto setup = user.root / "download/TavrelDAW-Setup";
    // With /SILENT there is no question, so no answer is passed in. /RELAUNCH is given along with
    // it and must have no effect, as the program is gone.
    const auto r = user.run(setup, { "/UNINSTALL", "/SILENT", "/RELAUNCH" });
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_FALSE(user.installFolder().exists());
    EXPECT_FALSE(user.menuEntry().exists());
    EXPECT_FALSE(user.uninstallKey().exists());
    EXPECT_TRUE(setup.existsAsFile());
    // A program started by mistake would run on its own and could make its marker late, so the
    // check waits a moment first.
    juce::Thread::sleep(200);
    EXPECT_FALSE(marker.exists());
}

TEST(InstallerUninstall, NamesWhatCouldNotBeRemovedAndExitsWithOne)
{
    Installed installed;
    auto& user = installed.user;
    // The module held by another program, and a file of the user's in the install folder.
    user.hold({ user.module() });
    const auto foreign = user.installFolder().getChildFile("notes.txt");
    // The installer did not put this file there, so it must stay, and with it the folder that
    // holds it.
    foreign.replaceWithText("mine");

    // The full word "sim" confirms like the single "s", while "yes" does not.
    const auto r = user.run(user.uninstaller(), { "/UNINSTALL" }, "sim\n");
    EXPECT_EQ(r.exitCode, 1) << r.output;
    const auto bundleContents = user.bundle().getChildFile("Contents");
    // The items are named from the inside out: the held module, then each folder it keeps from
    // being empty, up to the bundle, and last the install folder. The user's own notes.txt is not
    // named, since its removal was not attempted; just its folder is.
    const juce::StringArray expected { "Remover o TavrelDAW deste computador? [s/N] "
                                       "TavrelDAW removido, mas estes itens nao puderam ser apagados:",
                                       user.module().getFullPathName(),
                                       user.module().getParentDirectory().getFullPathName(),
                                       bundleContents.getFullPathName(),
                                       user.bundle().getFullPathName(),
                                       user.installFolder().getFullPathName() };
    EXPECT_EQ(lines(r.output), expected);
    EXPECT_TRUE(user.module().existsAsFile());
    EXPECT_TRUE(foreign.existsAsFile());
    // One item that cannot be removed does not stop the rest: even the description inside the same
    // bundle is gone.
    for (const auto& f : { user.application(), user.uninstaller(), user.moduleDescription(), user.menuEntry(),
                           user.desktopEntry(), user.uninstallKey() })
        EXPECT_FALSE(f.exists()) << f.getFullPathName();
}
} // namespace
