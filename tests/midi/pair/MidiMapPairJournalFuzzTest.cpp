// Runs the libFuzzer target of the journal reader (fuzz/mappair, built with
// clang in the fuzzers' own build) for a bounded time from the corpus its last
// long run kept and a deeply nested journal, and fails on any crash, hang, leak, sanitizer report or broken check.
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

TEST(MapPairJournalFuzz, ReaderSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir seeds;
    // A journal of 30,000 nested elements (about 90 KB): the run's size limit keeps it whole.
    seeds.file()
        .getChildFile("deep.xml")
        .replaceWithText("0<TAVRELDAW_MIDI_MAP_PAIR_TRANSACTION version=\"3\">"
                         + juce::String::repeatedString("<a>", 30000));

    tavreltest::BoundedFuzzRun run;
    run.fuzzer = "mappair/map_pair_journal_fuzzer";
    run.keptCorpus = "fuzz/mappair/corpus";
    run.dictionary = "fuzz/mappair/journal.dict";
    run.failureMark = "journal fuzzer:";
    run.seconds = 40;
    run.maxLen = 131072;
    run.run(seeds.file());
}
