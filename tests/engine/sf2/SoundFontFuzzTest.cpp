// Runs the libFuzzer target of the bank reader (fuzz/sf2) for a bounded time:
// builds it with clang when needed, seeds it with small banks built here, and
// fails on any crash, hang, leak or out-of-bounds access AddressSanitizer or
// UndefinedBehaviorSanitizer reports.
#include "Sf2Builder.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace sf2test;

namespace
{
juce::File findClang()
{
    for (auto name : { "/usr/bin/clang++-14", "/usr/bin/clang++" })
        if (juce::File(name).existsAsFile())
            return juce::File(name);
    return {};
}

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
    const auto clang = findClang();
    if (clang == juce::File())
        GTEST_SKIP() << "clang++ not installed: the libFuzzer run of the SoundFont reader is skipped";

    auto source = juce::File(TAVREL_SF2_FUZZ_SOURCE);
    if (!source.isDirectory())
        source = tavreltest::sourceRoot().getChildFile("fuzz/sf2");
    ASSERT_TRUE(source.getChildFile("CMakeLists.txt").existsAsFile()) << source.getFullPathName();
    const auto buildDir =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile("sf2-fuzz-build");
    juce::String out;
    ASSERT_TRUE(run({ "cmake", "-S", source.getFullPathName(), "-B", buildDir.getFullPathName(),
                      "-DCMAKE_CXX_COMPILER=" + clang.getFullPathName(), "-DCMAKE_BUILD_TYPE=RelWithDebInfo" },
                    out, 120000))
        << out;
    ASSERT_TRUE(run({ "cmake", "--build", buildDir.getFullPathName(), "-j2" }, out, 300000)) << out;
    const auto fuzzer = buildDir.getChildFile("sf2_bank_fuzzer");
    ASSERT_TRUE(fuzzer.existsAsFile());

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
    const bool ok = run(args, out, 180000);
    EXPECT_TRUE(ok) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer")) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("runtime error:")) << out.getLastCharacters(6000);
    RecordProperty("fuzz_summary", out.fromLastOccurrenceOf("stat::number_of_executed_units:", true, false)
                                       .upToFirstOccurrenceOf("\n", false, false).toStdString());
}
