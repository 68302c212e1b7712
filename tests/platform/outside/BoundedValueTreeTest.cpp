// Value trees saved by the framework's own writer, of every kind of value,
// are proved well formed and read back equal; every cut of them, counts the
// bytes cannot hold, text that is not UTF-8 and nesting past the bound are
// refused before the framework's reader trusts them.
#include "platform/BoundedValueTree.h"
#include "support/ReadCost.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

namespace
{
juce::var randomValue(std::mt19937& r, int depth)
{
    switch (r() % 9)
    {
        case 0: return (int) r();
        case 1: return (juce::int64) r() << 20;
        case 2: return (r() & 1) != 0;
        case 3: return (double) r() / 7.0;
        case 4:
            return juce::String(juce::CharPointer_UTF8("Ora\xc3\xa7\xc3\xa3o \xf0\x9f\x8e\xb9 "))
                   + juce::String((int) r());
        case 5:
        {
            juce::MemoryBlock b((size_t) (r() % 40));
            for (size_t i = 0; i < b.getSize(); ++i)
                b[i] = (char) r();
            return b;
        }
        case 6:
        {
            juce::Array<juce::var> items;
            for (int i = 0, n = depth < 3 ? (int) (r() % 4) : 0; i < n; ++i)
                items.add(randomValue(r, depth + 1));
            return items;
        }
        case 7: return juce::var();
        default: return juce::String();
    }
}

juce::ValueTree randomTree(std::mt19937& r, int depth)
{
    juce::ValueTree t("N" + juce::String(depth) + juce::String::fromUTF8("\xc3\xa9"));
    for (int i = 0, n = (int) (r() % 5); i < n; ++i)
        t.setProperty("p" + juce::String(i), randomValue(r, 0), nullptr);
    for (int i = 0, n = depth < 4 ? (int) (r() % 3) : 0; i < n; ++i)
        t.appendChild(randomTree(r, depth + 1), nullptr);
    return t;
}

juce::MemoryBlock bytesOf(const juce::ValueTree& t)
{
    juce::MemoryBlock b;
    juce::MemoryOutputStream out(b, false);
    t.writeToStream(out);
    out.flush();
    return b;
}

juce::MemoryBlock raw(std::initializer_list<int> bytes)
{
    juce::MemoryBlock b;
    for (int v : bytes)
        b.append(&v, 1);
    return b;
}
} // namespace

TEST(BoundedValueTree, WhatTheFrameworkWritesReadsBackEqual)
{
    std::mt19937 r(12);
    for (int i = 0; i < 200; ++i)
    {
        const auto tree = randomTree(r, 0);
        const auto bytes = bytesOf(tree);
        ASSERT_TRUE(tavrel::valuetree::isWellFormed(bytes.getData(), bytes.getSize())) << i;
        const auto back = tavrel::valuetree::read(bytes.getData(), bytes.getSize());
        EXPECT_TRUE(back.isEquivalentTo(tree)) << i;
        // No cut of it is a tree.
        for (size_t cut = 0; cut < bytes.getSize(); ++cut)
            EXPECT_FALSE(tavrel::valuetree::isWellFormed(bytes.getData(), cut)) << i << " cut at " << cut;
    }
}

TEST(BoundedValueTree, HostileCountsTextAndNestingAreRefused)
{
    const auto peakBefore = tavreltest::peakResidentBytes();
    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    const Case cases[] = {
        // "T", no properties, 0x7FFFFFFF children (the framework would reserve them all).
        { "children", raw({ 'T', 0, 0, 4, 0xFF, 0xFF, 0xFF, 0x7F }) },
        // One property "p": an array said to hold 0x7FFFFFFF values.
        { "array", raw({ 'T', 0, 1, 1, 'p', 0, 1, 9, 7, 4, 0xFF, 0xFF, 0xFF, 0x7F, 0 }) },
        // A binary value of two gigabytes in an eleven-byte file.
        { "binary", raw({ 'T', 0, 1, 1, 'p', 0, 4, 0xFF, 0xFF, 0xFF, 0x7F, 8, 0 }) },
        // Text that is not UTF-8: the type, a name, a string value.
        { "type", raw({ 'a', 0xA9, 0xAF, 0xBE, 0, 0, 0 }) },
        { "name", raw({ 'T', 0, 1, 1, 0xFD, 0, 1, 1, 2, 0 }) },
        { "string", raw({ 'T', 0, 1, 1, 'p', 0, 1, 4, 5, 'a', 0xFD, 0, 0 }) },
        // A string value not ended by its zero.
        { "unended", raw({ 'T', 0, 1, 1, 'p', 0, 1, 3, 5, 'a', 'b', 0 }) },
        // A compressed count of five bytes.
        { "count", raw({ 'T', 0, 5, 1, 1, 1, 1, 1 }) },
    };
    for (const auto& c : cases)
    {
        EXPECT_FALSE(tavrel::valuetree::isWellFormed(c.bytes.getData(), c.bytes.getSize())) << c.what;
        EXPECT_FALSE(tavrel::valuetree::read(c.bytes.getData(), c.bytes.getSize()).isValid()) << c.what;
    }
    EXPECT_LT(tavreltest::peakResidentBytes() - peakBefore, 64LL << 20);

    // Nesting: 32 levels pass, 33 do not; 100000 levels are refused at once.
    juce::ValueTree t("L");
    auto leaf = t;
    for (int i = 1; i < 32; ++i)
    {
        juce::ValueTree child("L");
        leaf.appendChild(child, nullptr);
        leaf = child;
    }
    auto bytes = bytesOf(t);
    EXPECT_TRUE(tavrel::valuetree::isWellFormed(bytes.getData(), bytes.getSize()));
    leaf.appendChild(juce::ValueTree("L"), nullptr);
    bytes = bytesOf(t);
    EXPECT_FALSE(tavrel::valuetree::isWellFormed(bytes.getData(), bytes.getSize()));
    // Built whole first: a block grown five bytes at a time copies itself each
    // time, which the sanitizers' allocators make slow.
    std::string levels;
    levels.reserve(100000 * 5);
    for (int i = 0; i < 100000; ++i)
        levels.append("L\0\0\1\1", 5); // type "L", no properties, one child
    juce::MemoryBlock deep(levels.data(), levels.size());
    EXPECT_FALSE(tavrel::valuetree::isWellFormed(deep.getData(), deep.getSize()));
}
