// The library services' readers of outside bytes: a state file or an HTTPS
// body that is not UTF-8 text never becomes a string (a manifest ending in a
// cut sequence was read past its end before its digest was checked), and a
// state file of deep JSON nesting is refused instead of overflowing the
// parser's stack.
#include "ServiceSandbox.h"

#include "library/services/HttpsJson.h"
#include "library/services/LibraryDetection.h"
#include "library/services/PublishedManifest.h"
#include "library/services/ResumeJournal.h"
#include "library/services/StateFiles.h"

#include <gtest/gtest.h>

using namespace TavrelDAWServices;

TEST(OutsideTextReaders, StateFilesThatAreNotUtf8ReadAsNothing)
{
    servicetest::Sandbox s;
    s.services().createDirectory();
    const auto cache = s.services().getChildFile("android-manifest-cache.json");
    cache.replaceWithData("{\"a\":1}\xfd", 8);
    EXPECT_TRUE(statefiles::readSmallText(cache, 100).isEmpty());
    juce::MemoryBlock bytes;
    EXPECT_TRUE(statefiles::readSmallFile(cache, 100, bytes)) << "the bytes themselves are there";
    cache.replaceWithData("{\"a\":1}", 7);
    EXPECT_EQ(statefiles::readSmallText(cache, 100), "{\"a\":1}");

    // The cached manifest behind the same door: no text, no manifest.
    cache.replaceWithData("\xef\xbb\xbf{}\xfd", 6);
    juce::String error;
    EXPECT_FALSE(
        parseManifest(statefiles::readSmallText(cache, 2097153), error, juce::String::repeatedString("a", 64)).valid);
    EXPECT_EQ(error, "Manifesto vazio ou grande demais");
}

TEST(OutsideTextReaders, AnHttpsBodyThatIsNotUtf8IsRefusedWithItsStatus)
{
    servicetest::ServiceSandbox s;
    ASSERT_TRUE(s.service.isRunning());
    s.service.serve("/cut.json", juce::MemoryBlock("{\"libraries\":[]}\xfd", 17));
    s.service.serve("/fine.json", juce::MemoryBlock("{\"libraries\":[]}", 16));
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 10000;
    auto r = httpsGetJson(s.service.url("/cut.json"), 2097152, 5000, deadline, nullptr);
    EXPECT_EQ(r.error, kResponseNotText);
    EXPECT_EQ(r.status, 200);
    EXPECT_TRUE(r.body.isEmpty());
    r = httpsGetJson(s.service.url("/fine.json"), 2097152, 5000, deadline, nullptr);
    EXPECT_TRUE(r.error.isEmpty()) << r.error;
    EXPECT_EQ(r.body, "{\"libraries\":[]}");
}

// Half a megabyte of "[" in the resume journal and 64 KiB in a pack's marker:
// the framework's parser would recurse once per bracket.
TEST(OutsideTextReaders, DeepJsonInStateFilesIsRefused)
{
    servicetest::Sandbox s;
    const auto journalFile = s.root.getChildFile("journal.json");
    journalFile.replaceWithText(juce::String::repeatedString("[", 500000));
    LibraryResumeJournal journal;
    EXPECT_FALSE(readResumeJournal(journalFile, journal));

    const auto pack = s.root.getChildFile("pack");
    pack.createDirectory();
    pack.getChildFile("a.wav").replaceWithText("x");
    pack.getChildFile(".tavreldaw-library.json").replaceWithText(juce::String::repeatedString("{\"a\":", 13000));
    EXPECT_EQ(readInstalledLibraryVersion(pack, "coral"), 0);
    pack.getChildFile(".tavreldaw-library.json").replaceWithText("{\"id\":\"coral\",\"version\":3}");
    EXPECT_EQ(readInstalledLibraryVersion(pack, "coral"), 3);
}
