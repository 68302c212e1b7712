// Runs the libFuzzer target of the organ preset codec (fuzz/organ, built with
// clang in the fuzzers' own build) for a bounded time from records built
// here; fails on any crash, leak, sanitizer report or broken check.
#include "organ/engine/OrganPresetCodec.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace tavreldaw::organ;

TEST(OrganPresetFuzz, CodecSurvivesABoundedFuzzRun)
{
    const juce::File fuzzer(TAVREL_ORGAN_PRESET_FUZZER);
    if (!fuzzer.existsAsFile())
        GTEST_SKIP() << "the organ preset fuzzer is not built (scripts/test.sh builds fuzz/): " << fuzzer.getFullPathName();

    tavreltest::TempDir corpus;
    auto seed = [&](const char* name, const OrganPreset& p) {
        std::uint8_t bytes[kOrganPresetBytes];
        ASSERT_TRUE(encodePreset(p, bytes, sizeof bytes).success);
        corpus.file().getChildFile(name).replaceWithData(bytes, sizeof bytes);
    };
    seed("default", makeDefaultPreset());
    auto named = makeDefaultPreset();
    setPresetName(named, "Louvor");
    named.parameters[44] = 2;
    named.seed = 42;
    seed("named", named);

    juce::ChildProcess p;
    ASSERT_TRUE(p.start(juce::StringArray { fuzzer.getFullPathName(), "-max_total_time=30", "-timeout=10",
                                            "-rss_limit_mb=2048", "-max_len=4200", "-seed=1", "-print_final_stats=1",
                                            corpus.file().getFullPathName() }));
    const juce::String out = p.readAllProcessOutput();
    ASSERT_TRUE(p.waitForProcessToFinish(120000)) << out.getLastCharacters(6000);
    EXPECT_EQ(p.getExitCode(), 0u) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer")) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("runtime error:")) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("organ preset fuzzer:")) << out.getLastCharacters(6000);
}
