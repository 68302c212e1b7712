/*
 * Captures the fake engine's state into scenes and checks both results: a page file named by the
 * hash of its bytes, and the slot entry in the scenes file that refers to it. The page is written
 * first, so the tests break each of the two writes in turn and look at what is left in memory and
 * on disk. Slots with equal sound share a page, which is why files are counted as well as looked
 * up. The last test reads pages directly, without the store's own reader.
 */
#include "SceneFakes.h"

#include <gtest/gtest.h>

using namespace scenetest;

namespace
{
// The SHA-256 of a text as the system's own sha256sum prints it.
juce::String sha256sumOf(const juce::File& file)
{
    // An independent program computes the reference, so an error in the application's own hashing
    // cannot confirm itself. An empty result means the program could not be started, and the
    // caller then skips.
    juce::ChildProcess p;
    if (!p.start(juce::StringArray { "sha256sum", file.getFullPathName() }))
        return {};
    // The output line is the hash, then spaces and the file name, so the text before the first
    // space is the hash.
    return p.readAllProcessOutput().upToFirstOccurrenceOf(" ", false, false).trim();
}
} // namespace

TEST(SceneCapture, WritesAPageNamedByItsSha256ThenTheScenesFile)
{
    StoreRig rig;
    rig.host.engineFake.ch[3].sound = true;
    rig.host.engineFake.ch[3].timbre = "Grand Piano";
    rig.host.masterFake.db = -3.0f;
    rig.host.padFake.key = 5;
    ASSERT_EQ(rig.capture(2, "state-of-the-engine"), SceneResult::Ok);

    const auto& slot = rig.store->getSlots()[2];
    ASSERT_TRUE(slot.filled);
    const auto page = rig.store->pages().fileFor(slot.engineSha256);
    ASSERT_TRUE(page.existsAsFile());
    const auto reference = sha256sumOf(page);
    if (reference.isEmpty())
        GTEST_SKIP() << "sha256sum not available";
    EXPECT_EQ(slot.engineSha256, reference);
    EXPECT_EQ(page.loadFileAsString(), "state-of-the-engine");

    const auto xml = juce::parseXML(rig.scenesFile());
    ASSERT_NE(xml, nullptr);
    EXPECT_EQ(xml->getIntAttribute("schema"), 3);
    EXPECT_EQ(xml->getIntAttribute("active"), 2);
    // Child 2 belongs to slot 2 although slots 0 and 1 are empty, so empty slots are written too
    // and an element's place is its index.
    EXPECT_EQ(xml->getChildElement(2)->getChildByName("ENGINE")->getStringAttribute("sha256"), reference);
    EXPECT_EQ(slot.channels[3].timbre, "Grand Piano");
    EXPECT_FLOAT_EQ(slot.masterDb, -3.0f);
    EXPECT_EQ(slot.padKey, 5);
    EXPECT_TRUE(slot.hasLive && slot.hasMaster && slot.hasAutoEq && slot.hasPunch);
    EXPECT_EQ(rig.store->getActiveScene(), 2);
    // Log messages count scenes from one, so slot 2 is "cena 3".
    EXPECT_TRUE(rig.host.logged("LIVE: cena 3 gravada"));
}

TEST(SceneCapture, APageThatCannotBeWrittenLeavesTheScenesFileAlone)
{
    StoreRig rig;
    // A plain file at the folder's path prevents any page from being created inside it.
    rig.pagesFolder().replaceWithText("not a folder");
    EXPECT_EQ(rig.capture(0, "x"), SceneResult::NotSaved);
    EXPECT_FALSE(rig.scenesFile().exists());
    EXPECT_FALSE(rig.store->getSlots()[0].filled);
}

TEST(SceneCapture, AFailedScenesWriteRestoresTheSlotAndDropsOnlyTheNewPage)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(1, "first"), SceneResult::Ok);
    // A copy and not a reference, since the slot itself is what the failed capture might change.
    const auto before = rig.store->getSlots()[1];
    rig.breakScenesFile();
    EXPECT_EQ(rig.capture(1, "second"), SceneResult::NotSaved);
    EXPECT_EQ(rig.store->getSlots()[1].engineSha256, before.engineSha256);
    EXPECT_EQ(rig.store->getSlots()[1].savedAt, before.savedAt);
    // The page for "second" was already on disk when the scenes file failed, and it is taken away
    // again. The page for "first" stays because the restored slot still refers to it.
    EXPECT_EQ(rig.pageCount(), 1);
    EXPECT_TRUE(rig.store->pages().fileFor(before.engineSha256).existsAsFile());
    EXPECT_TRUE(rig.host.logged("LIVE: cena 2 NAO gravada; memoria e cena ativa restauradas"));

    rig.mendScenesFile();
    ASSERT_EQ(rig.capture(1, "second"), SceneResult::Ok);
    EXPECT_EQ(rig.pageCount(), 1); // the re-capture removed the old page
    EXPECT_FALSE(rig.store->pages().fileFor(before.engineSha256).existsAsFile());
}

TEST(SceneCapture, IdenticalSoundsShareOnePageUntilTheLastSlotGoes)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "same"), SceneResult::Ok);
    ASSERT_EQ(rig.capture(4, "same"), SceneResult::Ok);
    EXPECT_EQ(rig.store->getSlots()[0].engineSha256, rig.store->getSlots()[4].engineSha256);
    EXPECT_EQ(rig.pageCount(), 1);
    // Slot 4 still uses the hash, so deleting slot 0 must leave the page in place.
    rig.store->deleteScene(0);
    EXPECT_EQ(rig.pageCount(), 1);
    rig.store->deleteScene(4);
    EXPECT_EQ(rig.pageCount(), 0);
}

TEST(SceneCapture, ChannelsSilencedByASoloAreStoredMutedAndNoneSoloed)
{
    StoreRig rig;
    auto& e = rig.host.engineFake;
    for (int c : { 1, 2, 5 })
        e.ch[(size_t) c].sound = true;
    // With channel 2 soloed, 1 and 5 were inaudible, so they are stored as muted. The scene then
    // sounds the same without any solo flag.
    e.ch[2].solo = 1.0f;
    // A channel that is still loading has its loading label stored as the timbre.
    e.ch[7].loading = "Strings (carregando)";
    ASSERT_EQ(rig.capture(0, "solo"), SceneResult::Ok);
    const auto& s = rig.store->getSlots()[0];
    EXPECT_TRUE(s.channels[1].mute);
    EXPECT_FALSE(s.channels[2].mute);
    EXPECT_TRUE(s.channels[5].mute);
    EXPECT_FALSE(s.channels[6].mute); // holds no sound
    for (const auto& c : s.channels)
        EXPECT_FALSE(c.solo);
    EXPECT_EQ(s.channels[7].timbre, "Strings (carregando)");
}

TEST(SceneCapture, BusyEngineAndIncompletePluginStateChangeNothing)
{
    StoreRig rig;
    // The engine is busy for one call, so the next capture gets past that check and meets the
    // incomplete plugin state.
    rig.host.engineFake.busyCalls = 1;
    EXPECT_EQ(rig.capture(0, "a"), SceneResult::Busy);
    rig.host.engineFake.incomplete = true;
    EXPECT_EQ(rig.capture(0, "a"), SceneResult::NotSaved);
    EXPECT_TRUE(rig.host.logged("LIVE: cena 1 NAO gravada; estado de plugin incompleto"));
    EXPECT_FALSE(rig.scenesFile().exists());
    EXPECT_EQ(rig.pageCount(), 0);
    rig.host.hasEngine = false;
    EXPECT_EQ(rig.capture(0, "a"), SceneResult::Unavailable);
    EXPECT_EQ(rig.store->captureScene(10), SceneResult::Unavailable);
}

TEST(ScenePages, ChangedBytesAreRefusedAndAnEmptyPageSilently)
{
    StoreRig rig;
    ASSERT_EQ(rig.capture(0, "good"), SceneResult::Ok);
    const auto name = rig.store->getSlots()[0].engineSha256;
    const auto file = rig.store->pages().fileFor(name);
    // The replacement is as long as the original, so a size check would not notice it and only the
    // hash can.
    file.replaceWithText("evil");
    juce::MemoryBlock block;
    // A new reader has no earlier read of this page to fall back on, so it has to check the bytes
    // on disk.
    ScenePages fresh(rig.pagesFolder(), [&](const juce::String& s) { rig.host.log(s); });
    EXPECT_FALSE(fresh.read(name, block));
    EXPECT_EQ(block.getSize(), 0u);
    EXPECT_TRUE(rig.host.logged("LIVE: pagina de cena com SHA-256 invalido " + file.getFileName()));

    // An empty page is refused like a changed one but adds no log line, so the count must stay the
    // same.
    const int lines = rig.host.logLines.size();
    file.replaceWithText("");
    EXPECT_FALSE(fresh.read(name, block));
    EXPECT_EQ(rig.host.logLines.size(), lines);
}
