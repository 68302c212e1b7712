// Runs the libFuzzer target of the journal reader (fuzz/mappair, built with
// clang in the fuzzers' own build) for a bounded time from its seed journals,
// and fails on any crash, hang, leak, sanitizer report or broken check.
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST(MapPairJournalFuzz, ReaderSurvivesABoundedFuzzRun)
{
    const juce::File fuzzer(TAVREL_MAP_PAIR_FUZZER);
    if (!fuzzer.existsAsFile())
        GTEST_SKIP() << "the journal fuzzer is not built (scripts/test.sh builds fuzz/): " << fuzzer.getFullPathName();
    const juce::File source(TAVREL_MAP_PAIR_FUZZ_SOURCE);
    tavreltest::TempDir corpus;
    for (const auto& seed : source.getChildFile("corpus").findChildFiles(juce::File::findFiles, false))
        seed.copyFileTo(corpus.file().getChildFile(seed.getFileName()));
    // A journal of 30,000 nested elements (about 90 KB): the run's size limit keeps it whole.
    corpus.file()
        .getChildFile("deep.xml")
        .replaceWithText("0<TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION version=\"3\">"
                         + juce::String::repeatedString("<a>", 30000));

    juce::ChildProcess p;
    ASSERT_TRUE(p.start(juce::StringArray { fuzzer.getFullPathName(), "-max_total_time=40", "-timeout=10",
                                            "-rss_limit_mb=2048", "-max_len=131072", "-seed=1", "-print_final_stats=1",
                                            "-dict=" + source.getChildFile("journal.dict").getFullPathName(),
                                            corpus.file().getFullPathName() }));
    const auto out = p.readAllProcessOutput();
    ASSERT_TRUE(p.waitForProcessToFinish(180000));
    EXPECT_EQ(p.getExitCode(), 0u) << out.getLastCharacters(6000);
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer") || out.contains("runtime error:")
                 || out.contains("journal fuzzer:"))
        << out.getLastCharacters(6000);
    RecordProperty("fuzz_summary", out.fromLastOccurrenceOf("stat::number_of_executed_units:", true, false)
                                       .upToFirstOccurrenceOf("\n", false, false)
                                       .toStdString());
}
