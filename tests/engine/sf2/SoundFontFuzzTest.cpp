// Runs the libFuzzer target of the bank reader (fuzz/sf2, built with clang in
// the fuzzers' own build) for a bounded time: seeds it with the corpus its last
// long run kept and small banks built here, and fails on any crash, hang, leak
// or out-of-bounds access AddressSanitizer or UndefinedBehaviorSanitizer
// reports.
#include "Sf2Builder.h"
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

using namespace sf2test;

namespace
{
void writeSeed(const juce::File& dir, const char* name, const Bank& b)
{
    const auto bytes = b.build();
    dir.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}
} // namespace

TEST(SoundFontFuzz, BankReaderSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    writeSeed(corpus.file(), "sine", sineBank());
    writeSeed(corpus.file(), "release", sineBank(440, 44000, 60, { amount(38, 1200), amount(57, 1), amount(8, 3000) }, 3));
    auto layered = sineBank(330, 22050, 64, { range(43, 40, 90), amount(5, 100), amount(22, 200), amount(13, 50) });
    layered.instruments[0].zones.push_back(Zone { { range(44, 0, 63), amount(52, 30), amount(53, 0) } });
    layered.presets.push_back({ "Drums", 0, 128, { Zone { { range(43, 30, 50), amount(41, 0) } } } });
    layered.withSm24 = true;
    writeSeed(corpus.file(), "layered", layered);

    tavreltest::BoundedFuzzRun run;
    run.fuzzer = "sf2/sf2_bank_fuzzer";
    run.keptCorpus = "fuzz/sf2/corpus";
    run.seconds = 40;
    run.maxLen = 16384;
    run.options = { "-runs=5000000" };
    run.run(corpus.file());
}
