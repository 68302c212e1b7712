// The tonewheel block built for AVX2 is its own object file, compiled with
// -mavx2 throughout (organ/CMakeLists.txt) and entered only where the
// processor has AVX2. Any function with external linkage left in it besides
// the block itself (an inline function from a header that the optimiser did
// not inline, a template) is a copy built for AVX2 that the linker may pick
// for every caller in the program, and a processor without AVX2 would then
// stop at its first instruction. A static initializer would run at start on
// every processor. This reads the object's symbols with Debian's nm and
// allows the block alone.
#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#if defined(TAVREL_TONEWHEEL_AVX2_OBJECT)
TEST(TonewheelAvx2Object, DefinesNoCodeButTheBlockItself)
{
    const juce::File object(TAVREL_TONEWHEEL_AVX2_OBJECT);
    ASSERT_TRUE(object.existsAsFile()) << object.getFullPathName();
    juce::ChildProcess nm;
    ASSERT_TRUE(nm.start(juce::StringArray { "nm", "--defined-only", "--demangle", object.getFullPathName() }));
    const auto listing = nm.readAllProcessOutput();
    ASSERT_TRUE(nm.waitForProcessToFinish(60000));
    ASSERT_EQ(nm.getExitCode(), 0u) << listing;

    juce::StringArray foreign;
    int blocks = 0;
    for (const auto& line : juce::StringArray::fromLines(listing))
    {
        // "<address> <type> <name>"; code is T or t, W or w (weak), i (indirect).
        const auto fields = juce::StringArray::fromTokens(line, " ", "");
        if (fields.size() < 3)
            continue;
        const auto type = fields[1];
        const auto name = line.fromFirstOccurrenceOf(" " + type + " ", false, false);
        const bool code = type == "T" || type == "t" || type == "W" || type == "w" || type == "i";
        const bool external = type == "T" || type == "W" || type == "i";
        if (name.startsWith("tavreldaw::organ::TonewheelOrganEngine::processEightWide("))
            ++blocks;
        else if ((code && external) || name.contains("_GLOBAL__sub_I"))
            foreign.add(line);
    }
    // The plain builds leave the file empty (unoptimised ones, other
    // compilers); an optimised GCC build holds the block.
    EXPECT_LE(blocks, 1);
    EXPECT_TRUE(foreign.isEmpty()) << foreign.joinIntoString("\n");
}
#endif
