// The swap's retries, driven in this process so that its pauses are counted
// instead of waited for (30 tries take 15 s in the program).
#include "installer/Installer.h"
#include "installer/SetupFixture.h"
#include "platform/SetupSystem.h"

#include <gtest/gtest.h>

namespace
{
using namespace tavreldaw::installer;
using namespace tavreltest::setup;

// Texts shown and questions asked land in one list in the order they came, so a test compares the
// whole conversation with a single StringArray; the icon is dropped.
struct RecordedMessages : InstallerMessages
{
    juce::StringArray shown;
    void show(const juce::String& text, MessageIcon) override { shown.add(text); }
    bool askYesNo(const juce::String& text) override
    {
        // A question counts as answered yes, so no flow stops to wait for a user.
        shown.add(text);
        return true;
    }
};

// Installs inside the test process against a SetupUser's folders. The user is declared first: its
// environment is in place before the other members exist and is put back after they are gone.
struct SwapRun
{
    SetupUser user;
    RecordedMessages messages;
    // One entry for each pause the installer asked for, in milliseconds; the replaced hook records
    // and returns without sleeping.
    std::vector<int> pauses;
    std::unique_ptr<InstallerPayload> payload;

    // Returns installApplication's code: 0 once installed, 1 when it gave up. atPause runs after
    // the pause is recorded, so a test can change the state of the files between two tries.
    int install(const std::map<juce::String, juce::MemoryBlock>& entries, std::function<void()> atPause = {})
    {
        const auto setup = user.makeInstaller(entries, "swap/TavrelDAW-Setup");
        payload = std::make_unique<InstallerPayload>(setup);
        // Asked for after the user has redirected HOME and the XDG folders.
        auto paths = currentInstallerPaths();
        paths.ownFile = setup; // not this test program
        Installer installer(paths, *payload, {}, messages);
        installer.pause = [this, atPause](int ms) {
            pauses.push_back(ms);
            if (atPause)
                atPause();
        };
        return installer.installApplication();
    }
};

TEST(InstallerSwap, AHeldApplicationIsTriedThirtyTimesHalfASecondApartThenLeftAsItWas)
{
    SwapRun run;
    ASSERT_EQ(run.user.run(run.user.makeInstaller(fullPayload("1")), { "/SILENT" }).exitCode, 0);
    // The hold is a variable of this process, so it is set once the first install has ended and
    // applies to the one made in-process below.
    run.user.hold({ run.user.application() });

    EXPECT_EQ(run.install(fullPayload("2")), 1);
    EXPECT_EQ(run.pauses, std::vector<int>(30, 500));
    EXPECT_EQ(run.messages.shown, juce::StringArray { "O TavrelDAW parece estar aberto. Feche-o e tente de novo." });
    // Compares whole contents: the two versions of the application have the same length and differ
    // in the version digit of their second line.
    EXPECT_EQ(fileBytes(run.user.application()), fullPayload("1").at("TavrelDAW"));
    EXPECT_FALSE(juce::File(run.user.application().getFullPathName() + ".new").exists());
    EXPECT_FALSE(juce::File(run.user.application().getFullPathName() + ".old").exists());
}

TEST(InstallerSwap, AnApplicationLetGoDuringTheTriesIsReplaced)
{
    SwapRun run;
    ASSERT_EQ(run.user.run(run.user.makeInstaller(fullPayload("1")), { "/SILENT" }).exitCode, 0);
    run.user.hold({ run.user.application() });
    // Counts pauses. The third one lets the file go and no fourth follows, hence three entries of
    // 500 below.
    int tries = 0;
    EXPECT_EQ(run.install(fullPayload("2"),
                          [&] {
                              if (++tries == 3)
                                  run.user.hold({});
                          }),
              0);
    EXPECT_EQ(run.pauses, std::vector<int>(3, 500));
    EXPECT_EQ(run.messages.shown, juce::StringArray { "TavrelDAW instalado." });
    EXPECT_EQ(fileBytes(run.user.application()), fullPayload("2").at("TavrelDAW"));
}

TEST(InstallerSwap, AHeldOldCopyStaysAndTheNewFileStillTakesItsPlace)
{
    SwapRun run;
    const auto target = run.user.root / "swap-target";
    const auto staged = run.user.root / "swap-target.new";
    const auto backup = run.user.root / "swap-target.old";
    target.replaceWithText("old");
    staged.replaceWithText("new");
    // The swap is called directly with its own two files, so no archive is needed.
    InstallerPayload none(juce::File {});
    Installer installer(currentInstallerPaths(), none, {}, run.messages);

    // With nothing held, the target moves to ".old", the staged file takes its place and the
    // backup is removed.
    EXPECT_TRUE(installer.replaceFileWithBackup(target, staged));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_FALSE(backup.exists());

    // A previous copy that is held blocks the move of the target onto it.
    backup.replaceWithText("older");
    // The first swap used up the staged file, so it is written again.
    staged.replaceWithText("newer");
    run.user.hold({ backup });
    EXPECT_FALSE(installer.replaceFileWithBackup(target, staged));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_EQ(staged.loadFileAsString(), "newer") << "the staged file stays for the next try";
    EXPECT_EQ(backup.loadFileAsString(), "older");

    // A staged file that cannot move: the target comes back from its backup.
    run.user.hold({ staged });
    // The later hold replaces the earlier one, so the backup is free again: the target moves over
    // "older", the staged file refuses to move, and the target moves back. That is why "older" is
    // gone and no backup remains.
    EXPECT_FALSE(installer.replaceFileWithBackup(target, staged));
    EXPECT_EQ(target.loadFileAsString(), "new");
    EXPECT_FALSE(backup.exists());
}

TEST(InstallerPayloadArchive, ReadsAnArchiveMadeByTheZipProgram)
{
    SetupUser user;
    // The archive made by Info-ZIP's zip, not by the framework's writer.
    const auto folder = user.root / "zipped";
    folder.createDirectory();
    folder.getChildFile("TavrelDAW").replaceWithText("application from zip");
    folder.getChildFile("moduleinfo.json").replaceWithText("{}");
    juce::ChildProcess zip;
    // The folder arrives as $0 and not as part of the script, so its path needs no shell escaping;
    // && keeps zip from running in the wrong folder.
    ASSERT_TRUE(zip.start(juce::StringArray {
        "sh", "-c", "cd \"$0\" && zip -q -9 ../payload.zip TavrelDAW moduleinfo.json", folder.getFullPathName() }));
    zip.waitForProcessToFinish(30000);
    ASSERT_EQ(zip.getExitCode(), 0u);
    const auto setup = user.makeInstaller({}, "zipped-setup");
    {
        // The stream opens at the end of the existing file, which keeps the program's bytes in
        // front of the archive. The inner scope closes it, and so flushes it, before the payload
        // is read.
        juce::FileOutputStream out(setup);
        juce::FileInputStream in(user.root / "payload.zip");
        out.writeFromInputStream(in, -1);
    }
    InstallerPayload payload(setup);
    EXPECT_TRUE(payload.has(PayloadItem::application));
    EXPECT_TRUE(payload.has(PayloadItem::moduleDescription));
    EXPECT_FALSE(payload.has(PayloadItem::module));
    const auto out = user.root / "extracted";
    ASSERT_TRUE(payload.extractTo(PayloadItem::application, out));
    EXPECT_EQ(out.loadFileAsString(), "application from zip");
    // An entry the archive lacks gives false and leaves no empty file behind.
    EXPECT_FALSE(payload.extractTo(PayloadItem::module, user.root / "none"));
    EXPECT_FALSE((user.root / "none").exists());

    // The bare program carries no archive.
    InstallerPayload bare(user.makeInstaller({}, "bare-setup"));
    EXPECT_FALSE(bare.has(PayloadItem::application));
}
} // namespace
