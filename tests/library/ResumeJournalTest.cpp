// The pack resume journal: its one-line file read back strictly, and the
// reconciliation of journal, staging folder and part files before an install:
// a matching journal and staging are taken over, anything else is discarded
// whole so that a resume never mixes versions or half-expanded parts.
#include "PackFixtures.h"

#include "library/services/PackDownload.h"
#include "library/services/ResumeJournal.h"

#include <gtest/gtest.h>

using namespace TavrelDAWServices;

namespace resumejournaltest
{
struct JournalRun
{
    servicetest::Sandbox sandbox;
    juce::File libs = packtest::libraries();
    LibraryPack pack = packtest::pack("coral", 3, 1000, 4);
    JournalRun() { libs.createDirectory(); }

    juce::Result resume(LibraryResumeJournal& j, juce::File& staging)
    {
        return resumeFromJournal(libs, pack, pack.downloadParts(), j, staging, [] { return false; });
    }
    juce::File journalFile() const { return libs.getChildFile(".install-resume-coral.json"); }
};

LibraryResumeJournal sampleJournal(const LibraryPack& pack)
{
    juce::File unused;
    auto j = packtest::freshJournal(pack, unused);
    unused.deleteRecursively();
    j.parts[0].extracted = true;
    j.parts[0].entry_count = 3;
    j.parts[0].file_count = 2;
    j.parts[0].expanded_bytes = 400;
    return j;
}
} // namespace resumejournaltest

using namespace resumejournaltest;

TEST(ResumeJournal, RoundTripOfTheOneLineFile)
{
    JournalRun run;
    const auto j = sampleJournal(run.pack);
    ASSERT_TRUE(writeResumeJournal(run.libs, j));
    const auto text = run.journalFile().loadFileAsString();
    EXPECT_FALSE(text.trim().containsChar('\n'));
    EXPECT_TRUE(text.startsWith("{\"schema_version\": 2, \"id\": \"coral\", \"install_folder\": \"coral\", "
                                "\"target_version\": 4, \"installed_bytes\": 1000, \"staging_name\""))
        << text;
    LibraryResumeJournal back;
    ASSERT_TRUE(readResumeJournal(run.journalFile(), back));
    EXPECT_EQ(back.id, j.id);
    EXPECT_EQ(back.staging_name, j.staging_name);
    EXPECT_EQ(back.target_version, 4);
    ASSERT_EQ(back.parts.size(), 3u);
    EXPECT_TRUE(back.parts[0].extracted);
    EXPECT_EQ(back.parts[0].entry_count, 3);
    EXPECT_EQ(back.parts[0].file_count, 2);
    EXPECT_EQ(back.parts[0].expanded_bytes, 400);
    EXPECT_FALSE(back.parts[1].extracted);
    EXPECT_EQ(back.parts[2].download_url, j.parts[2].download_url);

    auto bad = j;
    bad.parts[1].entry_count = 1; // not extracted, yet counted
    EXPECT_FALSE(writeResumeJournal(run.libs, bad));
}

TEST(ResumeJournal, DamagedOrForeignFilesAreRefused)
{
    JournalRun run;
    ASSERT_TRUE(writeResumeJournal(run.libs, sampleJournal(run.pack)));
    const auto good = run.journalFile().loadFileAsString();
    const struct
    {
        const char* label;
        juce::String text;
    } cases[] = {
        { "schema 1", good.replace("\"schema_version\": 2", "\"schema_version\": 1") },
        { "index out of order", good.replace("\"index\": 1", "\"index\": 2") },
        { "extracted as a number", good.replace("\"extracted\": false", "\"extracted\": 0") },
        { "fractional version", good.replace("\"target_version\": 4", "\"target_version\": 4.5") },
        { "version as text", good.replace("\"target_version\": 4", "\"target_version\": \"4\"") },
        { "negative bytes", good.replace("\"expanded_bytes\": 400", "\"expanded_bytes\": -400") },
        { "more files than entries", good.replace("\"file_count\": 2", "\"file_count\": 4") },
        { "expanded beyond the pack", good.replace("\"expanded_bytes\": 400", "\"expanded_bytes\": 1001") },
        { "truncated", good.dropLastCharacters(10) },
        { "staging of another pack", good.replace(".installing-coral-", ".installing-other-") },
        { "oversized", good.trimEnd() + juce::String::repeatedString(" ", 524288) },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE(run.journalFile().replaceWithText(c.text));
        LibraryResumeJournal j;
        EXPECT_FALSE(readResumeJournal(run.journalFile(), j)) << c.label;
    }
    // A journal copied under another pack's name: its id does not match the name.
    const auto copied = run.libs.getChildFile(".install-resume-other.json");
    ASSERT_TRUE(copied.replaceWithText(good));
    LibraryResumeJournal j;
    EXPECT_FALSE(readResumeJournal(copied, j));
    ASSERT_TRUE(run.journalFile().replaceWithText(good));
    EXPECT_TRUE(readResumeJournal(run.journalFile(), j));
}

TEST(ResumeJournal, ANewInstallStartsAJournalAndAStagingFolder)
{
    JournalRun run;
    // Leftovers of an earlier attempt without a journal are cleared first.
    ASSERT_TRUE(run.libs.getChildFile(".installing-coral-99").createDirectory().wasOk());
    ASSERT_TRUE(run.libs.getChildFile(".coral.part-2.download.part").replaceWithText("x"));
    ASSERT_TRUE(run.libs.getChildFile("coral").createDirectory().wasOk()); // not temporary: kept
    LibraryResumeJournal j;
    juce::File staging;
    ASSERT_TRUE(run.resume(j, staging).wasOk());
    EXPECT_TRUE(staging.isDirectory());
    EXPECT_TRUE(staging.getFileName().startsWith(".installing-coral-"));
    EXPECT_TRUE(juce::String("0123456789abcdef").containsChar(staging.getFileName().getLastCharacter()));
    EXPECT_FALSE(run.libs.getChildFile(".installing-coral-99").exists());
    EXPECT_FALSE(run.libs.getChildFile(".coral.part-2.download.part").exists());
    EXPECT_TRUE(run.libs.getChildFile("coral").isDirectory());
    LibraryResumeJournal back;
    ASSERT_TRUE(readResumeJournal(run.journalFile(), back));
    EXPECT_EQ(back.staging_name, staging.getFileName());
}

TEST(ResumeJournal, AMatchingJournalIsTakenOverAndItsLeftoversCleared)
{
    JournalRun run;
    auto j = sampleJournal(run.pack);
    const auto staging = run.libs.getChildFile(j.staging_name);
    ASSERT_TRUE(staging.getChildFile("a/x.wav").create().wasOk());
    ASSERT_TRUE(staging.getChildFile("a/x.wav").replaceWithText(juce::String::repeatedString("x", 150)));
    ASSERT_TRUE(staging.getChildFile("y.wav").replaceWithText(juce::String::repeatedString("y", 250)));
    ASSERT_TRUE(writeResumeJournal(run.libs, j));
    const auto other = run.libs.getChildFile(".installing-coral-77");
    ASSERT_TRUE(other.createDirectory().wasOk());
    const auto extractedPart = partDownloadFile(run.libs, run.pack, 0, 3);
    const auto partial = partDownloadFile(run.libs, run.pack, 1, 3);
    const auto stale = run.libs.getChildFile(".coral.download.part"); // the name of a one-part layout
    for (const auto& f : { extractedPart, partial, stale })
        ASSERT_TRUE(f.replaceWithText("zz"));
    // A digest published in capitals matches the journal's lower case.
    run.pack.parts[1].sha256 = run.pack.parts[1].sha256.toUpperCase();

    LibraryResumeJournal taken;
    juce::File s;
    const auto r = run.resume(taken, s);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();
    EXPECT_EQ(s, staging);
    EXPECT_TRUE(taken.parts[0].extracted);
    EXPECT_FALSE(other.exists());
    EXPECT_FALSE(extractedPart.exists());
    EXPECT_TRUE(partial.existsAsFile()); // resumed with a range request later
    EXPECT_FALSE(stale.exists());
}

TEST(ResumeJournal, DisagreementsDiscardTheWholeResumeState)
{
    const char* const otherVersion =
        "A retomada salva nao pertence a esta versao do pack. Ela foi descartada com seguranca; tente novamente.";
    const char* const mismatch =
        "O staging salvo nao corresponde ao journal. A retomada foi descartada; tente novamente.";
    const char* const missing =
        "O staging da retomada estava ausente ou invalido. Ele foi descartado; tente novamente.";
    const struct
    {
        const char* label;
        std::function<void(LibraryPack&, const juce::File& staging)> change;
        const char* message;
    } cases[] = {
        { "new pack version", [](LibraryPack& p, const juce::File&) { p.version = 5; }, otherVersion },
        { "new part digest",
          [](LibraryPack& p, const juce::File&) { p.parts[2].sha256 = juce::String::repeatedString("b", 64); },
          otherVersion },
        { "one file more", [](LibraryPack&, const juce::File& s) { s.getChildFile("extra.wav").replaceWithText("1"); },
          mismatch },
        { "one file less", [](LibraryPack&, const juce::File& s) { s.getChildFile("y.wav").deleteFile(); }, mismatch },
        { "half a part", [](LibraryPack&, const juce::File& s) { s.getChildFile("b/z.wav").create(); }, mismatch },
        { "staging gone", [](LibraryPack&, const juce::File& s) { s.deleteRecursively(); }, missing },
        { "unreadable journal",
          [](LibraryPack&, const juce::File& s) {
              s.getParentDirectory().getChildFile(".install-resume-coral.json").replaceWithText("{");
          },
          otherVersion },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.label);
        JournalRun run;
        const auto j = sampleJournal(run.pack);
        const auto staging = run.libs.getChildFile(j.staging_name);
        staging.getChildFile("a").createDirectory();
        staging.getChildFile("a/x.wav").replaceWithText(juce::String::repeatedString("x", 150));
        staging.getChildFile("y.wav").replaceWithText(juce::String::repeatedString("y", 250));
        ASSERT_TRUE(writeResumeJournal(run.libs, j));
        const auto partial = partDownloadFile(run.libs, run.pack, 1, 3);
        ASSERT_TRUE(partial.replaceWithText("zz"));
        c.change(run.pack, staging);

        LibraryResumeJournal taken;
        juce::File s;
        EXPECT_EQ(run.resume(taken, s).getErrorMessage(), c.message);
        EXPECT_FALSE(staging.exists());
        EXPECT_FALSE(partial.exists());
        EXPECT_FALSE(run.journalFile().exists());
        // The attempt after that starts cleanly.
        EXPECT_TRUE(run.resume(taken, s).wasOk());
        EXPECT_TRUE(packtest::filesBelow(s).isEmpty());
    }
}

TEST(ResumeJournal, SingleNameBackupIsRestoredOrRemoved)
{
    JournalRun run;
    const auto backup = run.libs.getChildFile(".backup-coral");
    const auto install = run.libs.getChildFile("coral");
    const auto fill = [](const juce::File& f, int version) {
        f.createDirectory();
        f.getChildFile("s.wav").replaceWithText("audio");
        f.getChildFile(".tavreldaw-library.json")
            .replaceWithText("{\"id\":\"coral\",\"version\":" + juce::String(version) + "}");
    };
    fill(backup, 3);
    ASSERT_TRUE(cleanupBackups(run.libs, run.pack).wasOk());
    EXPECT_FALSE(backup.exists());
    EXPECT_TRUE(install.getChildFile("s.wav").existsAsFile());

    fill(backup, 3);
    ASSERT_TRUE(cleanupBackups(run.libs, run.pack).wasOk());
    EXPECT_FALSE(backup.exists());
    EXPECT_TRUE(install.isDirectory());
}
