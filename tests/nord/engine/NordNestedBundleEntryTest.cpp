// Entries of bundles kept inside a bundle, named from the outer file: the
// nested bundle's path, "/", then the path inside it, two levels deep; an
// entry the outer bundle itself stores under such a path is its own.
#include "nord/engine/formats/NordNestedBundleEntry.h"

#include "BundleTestWriter.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using namespace tavreldaw::nord;

namespace
{
using Bytes = std::vector<std::uint8_t>;

Bytes filled(std::uint8_t value, std::size_t size = 96)
{
    return Bytes(size, value);
}

Bytes bundleBytes(const juce::File& scratch, const std::vector<std::pair<juce::String, Bytes>>& entries)
{
    EXPECT_TRUE(nordtest::writeBundle(scratch, entries));
    juce::MemoryBlock m;
    scratch.loadFileAsData(m);
    const auto* b = static_cast<const std::uint8_t*>(m.getData());
    return Bytes(b, b + m.getSize());
}
} // namespace

TEST(NordNestedBundleEntry, PathsRunThroughNestedBundlesAndTheOuterEntriesComeFirst)
{
    tavreltest::TempDir dir;
    const auto inner = bundleBytes(dir / "inner.ns4b", { { "C.ns4p", filled(3) } });
    const auto middle = bundleBytes(dir / "middle.ns4b", { { "B.ns4p", filled(2) }, { "In\\Inner.ns4b", inner } });
    const auto outerFile = dir / "Outer.ns4b";
    ASSERT_TRUE(nordtest::writeBundle(
        outerFile, { { "A.ns4p", filled(1) }, { "Deep\\Mid.ns4b", middle }, { "Deep/Mid.ns4b/X.ns4p", filled(9) } }));
    NordBundleArchive outer;
    ASSERT_TRUE(outer.open(outerFile));

    struct Case
    {
        const char* path;
        int value;          // the byte the entry is filled with; 0: not found
        std::size_t nested; // nested bundles opened on the way
    };
    const Case cases[] = {
        { "A.ns4p", 1, 0 },
        { "Deep/Mid.ns4b/B.ns4p", 2, 1 },
        { "Deep\\Mid.ns4b\\In/Inner.ns4b/C.ns4p", 3, 2 },
        { "Deep/Mid.ns4b/X.ns4p", 9, 0 },
        { "Deep/Mid.ns4b/Gone.ns4p", 0, 0 },
        { "Deep/Mid.ns4b/", 0, 0 },
        { "Deep/Mid.ns4bB.ns4p", 0, 0 },
        { "Other.ns4b/B.ns4p", 0, 0 },
        { "Deep/Mid.ns4b/In/Inner.ns4b/In/Inner.ns4b/C.ns4p", 0, 0 },
    };
    for (const auto& c : cases)
    {
        juce::MemoryBlock data;
        BundleEntry entry;
        std::vector<std::shared_ptr<NordBundleArchive>> nested;
        const bool found = readBundleEntryByPath(outer, c.path, data, entry, &nested);
        EXPECT_EQ(found, c.value != 0) << c.path;
        if (!found)
            continue;
        EXPECT_EQ(data.getSize(), 96u) << c.path;
        EXPECT_EQ(static_cast<const std::uint8_t*>(data.getData())[0], c.value) << c.path;
        EXPECT_EQ(nested.size(), c.nested) << c.path;
    }
    EXPECT_EQ(joinNestedEntryPath("Deep\\Mid.ns4b", "In\\C.ns4p"), "Deep/Mid.ns4b/In/C.ns4p");
}
