// Runs the libFuzzer target of the organ preset codec (fuzz/organ, built with
// clang in the fuzzers' own build) for a bounded time from the corpus its last
// long run kept and records built here; fails on any crash, leak, sanitizer
// report or broken check.
#include "organ/engine/OrganPresetCodec.h"
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace tavreldaw::organ;

TEST(OrganPresetFuzz, CodecSurvivesABoundedFuzzRun)
{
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

    tavreltest::BoundedFuzzRun run;
    run.fuzzer = "organ/organ_preset_fuzzer";
    run.keptCorpus = "fuzz/organ/corpus";
    run.failureMark = "organ preset fuzzer:";
    run.seconds = 30;
    run.maxLen = 4200;
    run.run(corpus.file());
}
