#pragma once

#include <juce_core/juce_core.h>

#include <ostream>

// The bounded run of one libFuzzer target of the fuzzers' own build (fuzz/,
// built with clang by scripts/test.sh after the main build). The run starts
// from the corpus kept in the source tree (where a long run ended, merged and
// minimised) plus any seeds the test makes with its own writers, and fails the
// test on a crash, a hang, a leak, a sanitizer report or a line of the
// harness's own checks. The test is skipped when the fuzzer is not built.
// With TAVREL_FUZZ_SEEDS_OUT set to a folder, the run's seeds are also copied
// to <that folder>/<fuzzer name>, where a long run can start from them.
//
// Call it from a test body; it uses GoogleTest's assertions.
namespace tavreltest
{
struct BoundedFuzzRun
{
    juce::String fuzzer;       // path below the fuzzers' build, e.g. "library/policy_envelope_fuzzer"
    juce::String keptCorpus;   // folder below the source tree, e.g. "fuzz/library/corpus/policy-envelope"
    juce::String failureMark;  // what the harness prints before it aborts, e.g. "policy envelope fuzzer:"
    juce::String dictionary;   // file below the source tree; empty: none
    int seconds = 20;
    int maxLen = 8192;
    int timeoutSeconds = 10;   // one input
    juce::StringArray options; // more libFuzzer options

    // Runs it; the seeds folder, when given, adds the files the test made.
    void run(const juce::File& seeds = {}) const;
};

// Names a run by its fuzzer in the tests' output.
inline void PrintTo(const BoundedFuzzRun& run, std::ostream* out)
{
    *out << run.fuzzer;
}
} // namespace tavreltest
