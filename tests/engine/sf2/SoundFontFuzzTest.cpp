// Runs the libFuzzer target of the bank reader (fuzz/sf2, built with clang in
// the fuzzers' own build) for a bounded time: seeds it with small banks built
// here, and fails on any crash, hang, leak or out-of-bounds access AddressSanitizer or
// UndefinedBehaviorSanitizer reports.
#include "Sf2Builder.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace sf2test;

namespace
{
bool run(const juce::StringArray& args, juce::String& output, int timeoutMs)
{
    juce::ChildProcess p;
    if (!p.start(args))
        return false;
    output = p.readAllProcessOutput();
    if (!p.waitForProcessToFinish(timeoutMs))
    {
        p.kill();
        return false;
    }
    return p.getExitCode() == 0;
}

void writeSeed(const juce::File& dir, const char* name, const Bank& b)
{
    const auto bytes = b.build();
    dir.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}
} // namespace

TEST(SoundFontFuzz, BankReaderSurvivesABoundedFuzzRun)
{
    const juce::File fuzzer(TAVREL_SF2_FUZZER);
    if (!fuzzer.existsAsFile())
        GTEST_SKIP() << "the SoundFont fuzzer is not built (scripts/test.sh builds fuzz/): " << fuzzer.getFullPathName();

    tavreltest::TempDir corpus;
    writeSeed(corpus.file(), "sine", sineBank());
    writeSeed(corpus.file(), "release", sineBank(440, 44000, 60, { amount(38, 1200), amount(57, 1), amount(8, 3000) }, 3));
    auto layered = sineBank(330, 22050, 64, { range(43, 40, 90), amount(5, 100), amount(22, 200), amount(13, 50) });
    layered.instruments[0].zones.push_back(Zone { { range(44, 0, 63), amount(52, 30), amount(53, 0) } });
    layered.presets.push_back({ "Drums", 0, 128, { Zone { { range(43, 30, 50), amount(41, 0) } } } });
    layered.withSm24 = true;
    writeSeed(corpus.file(), "layered", layered);

    const juce::StringArray args { fuzzer.getFullPathName(), "-max_total_time=40", "-runs=5000000", "-timeout=10",
                                   "-rss_limit_mb=2048", "-max_len=16384", "-seed=1", "-print_final_stats=1",
                                   corpus.file().getFullPathName() };
    juce::String out;
    const bool ok = run(args, out, 180000);
    EXPECT_TRUE(ok) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer")) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("runtime error:")) << out.getLastCharacters(6000);
    RecordProperty("fuzz_summary", out.fromLastOccurrenceOf("stat::number_of_executed_units:", true, false)
                                       .upToFirstOccurrenceOf("\n", false, false).toStdString());
}
