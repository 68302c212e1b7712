// The kept sample sets: bounded by bytes with the oldest let go first, one set per
// sound, keyed by the files as they are on disk. Sets built in code; sizes counted
// from their buffers (frames x channels x 4 bytes).
#include "engine/sources/SampleSetCache.h"

#include <gtest/gtest.h>

namespace
{
using Zone = tavrel::voice::Zone;
using ZoneList = tavrel::voice::ZoneList;

// One zone of `frames` stereo frames filled with `value`: 8 x frames bytes.
ZoneList setOf(int frames, float value)
{
    ZoneList zones;
    auto z = std::make_unique<Zone>();
    z->buffer.setSize(2, frames);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill(z->buffer.getWritePointer(c), value, frames);
    zones.push_back(std::move(z));
    return zones;
}

float valueOf(const ZoneList& zones)
{
    return zones.empty() ? -1.0f : zones.front()->buffer.getSample(0, 0);
}

TEST(SampleSetCache, TheOldestSetsGoFirstWhenTheCapIsReached)
{
    SampleSetCache cache(8 * 1000 * 3); // room for three sets of 1000 frames
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(cache.keep(setOf(1000, (float) i), "sound " + juce::String(i)).empty());
    EXPECT_EQ(cache.bytesKept(), 24000);

    auto out = cache.keep(setOf(2000, 3.0f), "sound 3");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(valueOf(out[0]), 0.0f);
    EXPECT_EQ(valueOf(out[1]), 1.0f);
    EXPECT_EQ(cache.setCount(), 2);
    EXPECT_EQ(cache.bytesKept(), 24000);

    EXPECT_TRUE(cache.take("sound 0").empty());
    EXPECT_EQ(valueOf(cache.take("sound 2")), 2.0f);
    EXPECT_TRUE(cache.take("sound 2").empty()) << "a taken set leaves the cache";
    EXPECT_EQ(cache.bytesKept(), 16000);
}

TEST(SampleSetCache, ASetItCannotKeepIsHandedBack)
{
    SampleSetCache cache(8 * 1000);
    struct Case { int frames; const char* key; size_t handedBack; };
    for (const auto& c : { Case { 1001, "big", 1 }, Case { 10, "", 1 }, Case { 10, "small", 0 } })
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(cache.keep(setOf(c.frames, 1.0f), c.key).size(), c.handedBack);
    }
    EXPECT_EQ(cache.setCount(), 1);
    // Nothing kept at all with a cap of zero.
    SampleSetCache none(0);
    EXPECT_EQ(none.keep(setOf(1, 1.0f), "x").size(), 1u);
}

TEST(SampleSetCache, ANewerSetOfTheSameSoundReplacesTheOlder)
{
    SampleSetCache cache;
    EXPECT_TRUE(cache.keep(setOf(10, 1.0f), "piano").empty());
    auto out = cache.keep(setOf(10, 2.0f), "piano");
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(valueOf(out[0]), 1.0f);
    EXPECT_EQ(valueOf(cache.take("piano")), 2.0f);
}

TEST(SampleSetCache, AnInstalledSetIsKnownByItsKeyUntilItLeaves)
{
    SampleSetCache cache;
    auto zones = setOf(10, 1.0f);
    cache.noteInstalled(zones, "strings");
    EXPECT_EQ(cache.keyOf(zones), "strings");
    auto copy = SampleSetCache::copyOf(zones);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_NE(copy.front().get(), zones.front().get());
    EXPECT_EQ(valueOf(copy), 1.0f);
    EXPECT_TRUE(cache.keyOf(copy).isEmpty());
    EXPECT_EQ(cache.takeKeyOf(zones), "strings");
    EXPECT_TRUE(cache.keyOf(zones).isEmpty());
}

TEST(SampleSetCache, TheKeyFollowsTheFilesOnDisk)
{
    juce::TemporaryFile tmp;
    const auto file = tmp.getFile();
    ASSERT_TRUE(file.replaceWithText("abc"));
    const juce::StringArray files { file.getFullPathName() };
    const auto first = SampleSetCache::keyFor("Piano", "/lib", files);
    EXPECT_EQ(first, SampleSetCache::keyFor("Piano", "/lib", files));
    EXPECT_NE(first, SampleSetCache::keyFor("Piano", "/other", files));
    EXPECT_NE(first, SampleSetCache::keyFor("Piano 2", "/lib", files));
    ASSERT_TRUE(file.replaceWithText("abcd"));
    EXPECT_NE(first, SampleSetCache::keyFor("Piano", "/lib", files)) << "size";
    const auto sized = SampleSetCache::keyFor("Piano", "/lib", files);
    ASSERT_TRUE(file.setLastModificationTime(file.getLastModificationTime() + juce::RelativeTime::seconds(5.0)));
    EXPECT_NE(sized, SampleSetCache::keyFor("Piano", "/lib", files)) << "modification time";
}

TEST(SampleSetCache, TheCapComesFromTheSettings)
{
    // The test's settings folder holds no value: the default.
    EXPECT_EQ(SampleSetCache::capFromSettings(), SampleSetCache::defaultCapBytes);
}
} // namespace
