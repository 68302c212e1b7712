// The activation transaction of a pack: the staging folder replaces the
// install folder through renames recorded step by step. Stopped at any step
// (as if the program died there) and recovered, the install folder holds
// exactly the old files or exactly the new ones, never a mix, and no staging,
// backup or transaction file is left over.
#include "PackFixtures.h"

#include "library/services/LibraryDetection.h"
#include "library/services/LibraryTransaction.h"
#include "support/PipedChild.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

using namespace TavrelDAWServices;

namespace librarytransactiontest
{
const juce::StringArray oldFiles { ".tavreldaw-library.json", "common.wav", "old.wav" };
const juce::StringArray newFiles { ".tavreldaw-library.json", "common.wav", "deep/new.wav" };

// One pack, "coral", ready to be activated: version 2 waits in the staging folder, and version 1
// is installed if the test asks for it. The sandbox is declared first so that it is set up before
// libraries() is called for the paths.
struct Activation
{
    servicetest::Sandbox sandbox;
    juce::File libs = packtest::libraries();
    LibraryPack pack = packtest::pack("coral", 1, 1000, 2);
    juce::File install = libs.getChildFile("coral");
    juce::File staging = libs.getChildFile(".installing-coral-5a");

    explicit Activation(bool withOldVersion)
    {
        libs.createDirectory();
        if (withOldVersion)
            fill(install, 1, { "common.wav", "old.wav" });
        fill(staging, 2, { "common.wav", "deep/new.wav" });
    }
    // The seam outlives the test that set it, and the tests' lambdas capture locals by reference.
    // Clearing it here also covers a failed ASSERT, which leaves the test early.
    ~Activation() { setActivationStepSeam({}); }

    // Each file's text is its version and its own relative path, such as "v2 deep/new.wav", so
    // installState() can tell which version a file came from.
    static void fill(const juce::File& folder, int version, const juce::StringArray& files)
    {
        for (const auto& f : files)
        {
            // create() also makes missing parent folders, which "deep/new.wav" needs before its
            // text can be written.
            folder.getChildFile(f).create();
            folder.getChildFile(f).replaceWithText("v" + juce::String(version) + " " + f);
        }
        folder.getChildFile(".tavreldaw-library.json")
            .replaceWithText("{\"id\":\"coral\",\"version\":" + juce::String(version) + "}");
    }

    // The install folder's files, and whether each holds its version's bytes.
    juce::String installState() const
    {
        // A missing folder is a state of its own, since an update passes through it between its
        // two renames.
        if (!install.exists())
            return "none";
        const auto files = packtest::filesBelow(install);
        // The marker decides which version the other files are held to: a marker of version 2
        // beside a common.wav that reads "v1 common.wav" gives "mixed".
        const int v = readInstalledLibraryVersion(install, "coral");
        for (const auto& f : files)
            if (f != ".tavreldaw-library.json"
                && install.getChildFile(f).loadFileAsString() != "v" + juce::String(v) + " " + f)
                return "mixed";
        // Matching text is not enough, because a missing or surplus file would pass the loop
        // above; the list of names has to match too.
        if (v == 1 && files == oldFiles)
            return "old";
        if (v == 2 && files == newFiles)
            return "new";
        return "mixed: " + files.joinIntoString(",");
    }

    // Lists whatever lies beside the install folder. Names with a leading dot are included, as the
    // flags do not ask to ignore hidden files; the staging and backup folders would otherwise go
    // unseen.
    juce::StringArray leftovers() const
    {
        juce::StringArray out;
        for (const auto& e : juce::RangedDirectoryIterator(libs, false, "*", juce::File::findFilesAndDirectories))
            if (e.getFile() != install)
                out.add(e.getFile().getFileName());
        return out;
    }
};
} // namespace librarytransactiontest

using namespace librarytransactiontest;

TEST(LibraryTransaction, StepsOfAnUpdateAndOfAFirstInstall)
{
    for (const bool update : { true, false })
    {
        Activation a(update);
        juce::StringArray steps;
        bool backupKeptUntilActivated = true;
        // The seam is called with the name of each step reached; returning false lets the
        // activation go on, and true stops it there.
        setActivationStepSeam([&](const char* step) {
            steps.add(step);
            LibraryTransaction t;
            readLibraryTransaction(libraryTransactionFile(a.libs, "coral"), t);
            // At this step the record on disk must already say "activated" while the backup still
            // exists. Were the backup removed before that was recorded, a stop in between would
            // leave a record that still counts on it.
            if (juce::String(step) == "activated")
                backupKeptUntilActivated =
                    t.phase == "activated" && (!update || a.libs.getChildFile(t.backup_name).isDirectory());
            return false;
        });
        const auto r = activateStaging(a.libs, a.staging, a.pack);
        ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
        const juce::StringArray updateSteps { "prepared",         "moved-to-backup", "backed_up",
                                              "moved-to-install", "activated",       "backup-removed" };
        // With no old folder to move away, the three backup steps do not occur.
        const juce::StringArray firstSteps { "prepared", "moved-to-install", "activated" };
        EXPECT_EQ(steps, update ? updateSteps : firstSteps);
        EXPECT_TRUE(backupKeptUntilActivated);
        EXPECT_EQ(a.installState(), "new");
        EXPECT_TRUE(a.leftovers().isEmpty()) << a.leftovers().joinIntoString(",");
    }
}

TEST(LibraryTransaction, EveryStopOfTheActivationRecoversToTheOldOrTheNewLibrary)
{
    const char* steps[] = { "prepared",         "moved-to-backup", "backed_up",
                            "moved-to-install", "activated",       "backup-removed" };
    for (const bool update : { true, false })
        for (const auto* step : steps)
        {
            SCOPED_TRACE(juce::String(update ? "update, " : "first install, ") + step);
            Activation a(update);
            bool stopped = false;
            // Once the chosen step is reached, stopped stays true, so any later call would be told
            // to stop as well.
            setActivationStepSeam([&](const char* s) { return stopped = stopped || juce::String(s) == step; });
            const auto r = activateStaging(a.libs, a.staging, a.pack);
            // Cleared before recovery, which has to run without being stopped.
            setActivationStepSeam({});
            if (!stopped)
                continue; // a first install has no backup steps
            // The result is a failure even when the stop comes after the new version is in place,
            // so a failed result does not mean that the old version is still there.
            EXPECT_TRUE(r.failed());
            // In an update, "prepared" leaves the old version, "moved-to-backup" and "backed_up"
            // leave none, and the later steps leave the new one. A first install has none until
            // "moved-to-install".
            const auto before = a.installState();
            // Between the two renames the install folder is briefly absent; it is never a mix.
            EXPECT_TRUE(before == "old" || before == "new" || before == "none") << before;
            // The next start (or scan) settles it; it rolls forward since the staging holds the new version.
            EXPECT_TRUE(recoverLibraryTransactions());
            EXPECT_EQ(a.installState(), "new");
            EXPECT_TRUE(a.leftovers().isEmpty()) << a.leftovers().joinIntoString(",");
        }
}

TEST(LibraryTransaction, RecoveryRollsBackWhenTheStagingWasLost)
{
    Activation a(true);
    // Stopping here puts the old version in the backup and the new one in the staging, with
    // nothing installed. Once the staging is deleted, the backup is the only copy left, so
    // recovery has to rename it back.
    setActivationStepSeam([](const char* s) { return juce::String(s) == "backed_up"; });
    ASSERT_TRUE(activateStaging(a.libs, a.staging, a.pack).failed());
    ASSERT_EQ(a.installState(), "none");
    a.staging.deleteRecursively(); // the user removed it before the next start
    EXPECT_TRUE(recoverLibraryTransactions());
    EXPECT_EQ(a.installState(), "old");
    EXPECT_TRUE(a.leftovers().isEmpty()) << a.leftovers().joinIntoString(",");
}

TEST(LibraryTransaction, ABrokenNewMarkerIsMovedBackAndTheOldVersionStays)
{
    Activation a(true);
    // The marker now carries another id, so the staged folder does not count as version 2 of
    // "coral" although its other files are intact.
    a.staging.getChildFile(".tavreldaw-library.json").replaceWithText("{\"id\":\"other\",\"version\":2}");
    EXPECT_EQ(activateStaging(a.libs, a.staging, a.pack).getErrorMessage(), "Nao foi possivel ativar a biblioteca");
    EXPECT_EQ(a.installState(), "old");
    EXPECT_TRUE(a.staging.isDirectory());
    // The transaction stays for recovery, which sees a staging without the new version and the old one in place.
    EXPECT_TRUE(libraryTransactionFile(a.libs, "coral").existsAsFile());
    EXPECT_TRUE(recoverLibraryTransactions());
    EXPECT_EQ(a.installState(), "old");
}

TEST(LibraryTransaction, UnreadableTransactionsAreLeftAlone)
{
    Activation a(true);
    const auto x = libraryTransactionFile(a.libs, "coral");
    // A complete record that recovery accepts. It is also the base of the damaged ones, so each of
    // them differs from it in a single field.
    const auto good = "{\"schema_version\":1,\"id\":\"coral\",\"install_folder\":\"coral\",\"target_version\":2,"
                      "\"previous_was_valid\":true,\"staging_name\":\".installing-coral-5a\","
                      "\"backup_name\":\".backup-coral-9\",\"phase\":\"prepared\"}";
    // In turn: an unknown phase, another schema version, and a number where a boolean belongs.
    // Recovery must report failure and move neither folder, rather than act on a record it only
    // partly understands.
    for (const auto& text : { juce::String(good).replace("\"prepared\"", "\"done\""),
                              juce::String(good).replace("\"schema_version\":1", "\"schema_version\":2"),
                              juce::String(good).replace("true", "1") })
    {
        ASSERT_TRUE(x.replaceWithText(text));
        EXPECT_FALSE(recoverLibraryTransactions()) << text;
        EXPECT_EQ(a.installState(), "old");
        EXPECT_TRUE(a.staging.isDirectory());
    }
    // The unchanged record goes through, which shows that the refusals came from the changed
    // fields. The backup it names does not exist, and that is no obstacle in phase "prepared".
    ASSERT_TRUE(x.replaceWithText(good));
    EXPECT_TRUE(recoverLibraryTransactions());
    EXPECT_EQ(a.installState(), "new");
}

TEST(LibraryTransaction, ALeftoverOfAnInterruptedTransactionWriteDoesNotBlockRecovery)
{
    Activation a(true);
    // What a process killed inside the whole-file replacement leaves behind.
    const auto leftover = a.libs.getChildFile(".transaction-coral_temp5c1d2e3f.json");
    // Cut off in the middle of a value, and under a temporary name. There is no real transaction
    // record, so recovery deletes this file and keeps the old version instead of activating the
    // staging.
    ASSERT_TRUE(leftover.replaceWithText("{\"schema_version\":1,\"id\":\"co"));
    EXPECT_TRUE(recoverLibraryTransactions());
    EXPECT_FALSE(leftover.exists());
    EXPECT_EQ(a.installState(), "old");
}

TEST(LibraryTransaction, AnActivatingProcessKilledAtAnyMomentRecoversToTheOldOrTheNewLibrary)
{
    const juce::File program(TAVREL_PACK_INSTALL_CHILD);
    ASSERT_TRUE(program.existsAsFile());
    // Runs the activation in a process of its own and returns its wait status, or -1 if it could
    // not be started. A negative killAfterUs lets it run to the end.
    const auto runChild = [&](Activation& a, double killAfterUs) {
        const auto packFile = a.sandbox.root.getChildFile("pack.json");
        packFile.replaceWithText("{\"id\":\"coral\",\"name\":\"Coral\",\"install_folder\":\"coral\",\"version\":2}");
        auto child =
            tavreltest::spawnPiped({ program.getFullPathName().toStdString(), "activate",
                                     packFile.getFullPathName().toStdString(), a.staging.getFileName().toStdString() });
        char c = 0;
        // The delay counts from the first byte the child writes, so its start-up does not use up
        // the time before the kill. If the pipe closes without a byte, no kill is sent.
        if (child.pid > 0 && ::read(child.out, &c, 1) == 1 && killAfterUs >= 0)
        {
            std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(killAfterUs));
            ::kill(child.pid, SIGKILL);
        }
        // Reaped whether killed or not, so no child is still at work on the folders when recovery
        // starts.
        return child.pid > 0 ? tavreltest::reapPiped(child) : -1;
    };

    // How long one activation takes here, from "R" to the exit.
    double windowUs = 0;
    for (int i = 0; i < 3; ++i)
    {
        Activation a(true);
        const auto start = juce::Time::getMillisecondCounterHiRes();
        const int status = runChild(a, -1);
        // Keeps the slowest of three runs, in microseconds: 2.5 ms becomes 2500. The clock runs
        // around the whole call, start-up included, so a long delay may fall after the child has
        // finished; that round simply ends as "new".
        windowUs = std::max(windowUs, (juce::Time::getMillisecondCounterHiRes() - start) * 1000.0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        ASSERT_EQ(a.installState(), "new");
    }

    // The fixed seed repeats the same series of draws, but the window is measured anew and
    // scheduling varies, so the moment of each kill still differs between runs.
    std::mt19937 random(20261215);
    std::uniform_real_distribution<double> delay(0.0, windowUs);
    int sawOld = 0, sawNew = 0;
    for (int i = 0; i < 24; ++i)
    {
        // A fresh sandbox for every kill, so no round starts from what an earlier one left.
        Activation a(true);
        runChild(a, delay(random));
        ASSERT_TRUE(recoverLibraryTransactions()) << "kill " << i;
        const auto state = a.installState();
        if (state == "old")
        {
            // Killed before the transaction began: the staging waits for the next install.
            EXPECT_EQ(a.leftovers(), juce::StringArray { a.staging.getFileName() }) << "kill " << i;
            ++sawOld;
        }
        else
        {
            ASSERT_EQ(state, "new") << "kill " << i;
            EXPECT_TRUE(a.leftovers().isEmpty()) << "kill " << i << ": " << a.leftovers().joinIntoString(",");
            ++sawNew;
        }
    }
    // Only the new state is required to occur. Whether a kill lands before the transaction begins
    // depends on timing, so the old count is recorded and not asserted.
    EXPECT_GT(sawNew, 0);
    RecordProperty("old_after_kill", sawOld);
    RecordProperty("new_after_kill", sawNew);
}
