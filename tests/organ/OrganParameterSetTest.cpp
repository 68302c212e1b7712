/*
 * Checks the organ's parameter table and the set that holds current values. The table test reads
 * rows through descriptor(), while the others write through set() or setNormalized() and compare
 * the stored value and how far the change counter moved. A set starts at the defaults with its
 * counter at 1, which the expected counts build on. The last test shares one set between two
 * threads and reads the counter after both have ended.
 */
#include "organ/engine/TavrelOrganParameterSet.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

using namespace tavreldaw::organ;

TEST(OrganParameterSet, TableIsInIndexOrderWithDefaultsInRange)
{
    for (std::uint16_t i = 0; i < kNumOrganParameters; ++i)
    {
        const auto& d = descriptor(i);
        EXPECT_EQ(d.index, i);
        EXPECT_EQ(std::string(d.id).rfind("organ.", 0), 0u) << d.id;
        EXPECT_LT(d.minimum, d.maximum) << d.id;
        EXPECT_GE(d.defaultValue, d.minimum) << d.id;
        EXPECT_LE(d.defaultValue, d.maximum) << d.id;
        // Stepped kinds must not glide, so their glide time has to be exactly 0.
        if (d.kind != OrganParameterDescriptor::continuous)
        {
            EXPECT_EQ(d.glideMs, 0.0f) << d.id;
        }
    }
    EXPECT_STREQ(descriptor(0).id, "organ.family");
    EXPECT_STREQ(descriptor(65).id, "organ.performance.release");
    // Index 66 is one past the last row and yields row 0.
    EXPECT_STREQ(descriptor(66).id, "organ.family");
    EXPECT_STREQ(descriptor(44).label, "ROTARY");
}

TEST(OrganParameterSet, WritesAreClampedAndRounded)
{
    // NaN and infinity both store the default -6 in parameter 2; infinity is not clamped to the
    // upper end.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Row
    {
        std::uint16_t index;
        float written, stored;
    } rows[] = {
        { 0, 2.6f, 3 },      { 0, 7, 3 },          { 26, 0.4f, 0 },     { 26, 0.5f, 1 },
        { 4, 3.7f, 3.7f },   { 25, 60.4f, 60.4f }, { 2, nan, -6 },      { 48, 100, 420 },
        { 2, std::numeric_limits<float>::infinity(), -6 }, { 30, 1.5f, 2 }, { 31, -3, 0 },
        { 42, 3.49f, 3 },
    };
    for (const auto& r : rows)
    {
        TavrelOrganParameterSet set;
        set.set(r.index, r.written);
        EXPECT_EQ(set.get(r.index), r.stored) << r.index << " <- " << r.written;
    }
}

TEST(OrganParameterSet, ChangeCounterMovesOnlyOnRealChanges)
{
    TavrelOrganParameterSet set;
    EXPECT_EQ(set.getChangeCounter(), 1u);
    set.set(6, 8); // already 8
    EXPECT_EQ(set.getChangeCounter(), 1u);
    set.set(6, 7);
    EXPECT_EQ(set.getChangeCounter(), 2u);
    // Indices past 65 are ignored on writing and read as 0, unlike descriptor(), which answers
    // with row 0.
    set.set(66, 1);
    set.set(300, 1);
    EXPECT_EQ(set.getChangeCounter(), 2u);
    EXPECT_EQ(set.get(66), 0.0f);
    set.set(0, 0.4f); // rounds to the value already held
    EXPECT_EQ(set.getChangeCounter(), 2u);
    // Only parameter 6 is off its default here, so the reset moves the counter by one.
    set.resetToDefaults();
    EXPECT_EQ(set.getChangeCounter(), 3u);
    EXPECT_EQ(set.get(6), 8.0f);
}

TEST(OrganParameterSet, NormalizedAccess)
{
    TavrelOrganParameterSet set;
    EXPECT_EQ(set.setNormalized(61, 0.5f), 2010.0f);
    EXPECT_EQ(set.get(61), 2010.0f);
    EXPECT_FLOAT_EQ(set.getNormalized(2), 0.6f);
    EXPECT_EQ(normalize(3, std::numeric_limits<float>::quiet_NaN()), 1.0f); // NaN takes the default 1
    EXPECT_EQ(denormalize(3, std::numeric_limits<float>::quiet_NaN()), 0.0f);
    EXPECT_EQ(set.setNormalized(0, 0.5f), 2.0f); // 1.5 rounds half away from zero
    const auto before = set.getChangeCounter();
    EXPECT_EQ(set.setNormalized(70, 1.0f), 3.0f); // computed on row 0, nothing stored
    EXPECT_EQ(set.getChangeCounter(), before);
}

TEST(OrganParameterSet, ConcurrentWritersEachCountTheirChanges)
{
    TavrelOrganParameterSet set;
    constexpr int writes = 20000;
    // Even steps write 0 and odd ones 1, so no write repeats the held value. A lost increment
    // would leave the total below 40001.
    auto writer = [&](std::uint16_t index) {
        for (int i = 0; i < writes; ++i)
            set.set(index, (i % 2) ? 1.0f : 0.0f);
    };
    std::thread a(writer, 3), b(writer, 32);
    a.join();
    b.join();
    // Parameter 3 starts at 1, so its first write changes it; 32 starts at 0.5.
    EXPECT_EQ(set.getChangeCounter(), 1u + writes + writes);
}
