// The bounded fuzz runs of the library services' readers of outside
// documents and archives (fuzz/library, fuzz/archives), each from the corpus
// its last long run left in the tree.
#include "support/BoundedFuzzRun.h"

#include <gtest/gtest.h>

namespace
{
// The fixture holds no state; each run is described wholly by its parameter.
class LibraryFuzz : public ::testing::TestWithParam<tavreltest::BoundedFuzzRun>
{
};

TEST_P(LibraryFuzz, ReaderSurvivesABoundedFuzzRun)
{
    GetParam().run();
}

// Takes fuzzer and corpus names separately because they are spelled differently:
// "policy_envelope_fuzzer" becomes "library/policy_envelope_fuzzer", while its corpus
// "policy-envelope" becomes "fuzz/library/corpus/policy-envelope".
tavreltest::BoundedFuzzRun libraryRun(const char* fuzzer, const char* corpus, const char* mark, int maxLen)
{
    tavreltest::BoundedFuzzRun r;
    r.fuzzer = juce::String("library/") + fuzzer;
    r.keptCorpus = juce::String("fuzz/library/corpus/") + corpus;
    r.failureMark = mark;
    r.maxLen = maxLen;
    return r;
}

// Built apart from libraryRun() since both prefixes differ and this corpus has no subfolder of its
// own.
tavreltest::BoundedFuzzRun archiveRun()
{
    tavreltest::BoundedFuzzRun r;
    r.fuzzer = "archives/zip_archive_fuzzer";
    r.keptCorpus = "fuzz/archives/corpus";
    r.failureMark = "zip archive fuzzer:";
    r.maxLen = 65536;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Readers, LibraryFuzz,
    ::testing::Values(libraryRun("policy_envelope_fuzzer", "policy-envelope", "policy envelope fuzzer:", 16384),
                      libraryRun("published_manifest_fuzzer", "published-manifest", "published manifest fuzzer:", 16384),
                      libraryRun("timbre_catalog_fuzzer", "timbre-catalog", "timbre catalog fuzzer:", 16384),
                      libraryRun("resume_journal_fuzzer", "resume-journal", "resume journal fuzzer:", 8192),
                      libraryRun("zip_entry_name_fuzzer", "zip-entry-name", "zip entry name fuzzer:", 4200),
                      archiveRun()),
    [](const ::testing::TestParamInfo<tavreltest::BoundedFuzzRun>& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter's test name, and
        // the names must be unique. Cutting at the last slash turns
        // "library/zip_entry_name_fuzzer" into "zip_entry_name_fuzzer"; a new fuzzer must not
        // reuse a name from the other folder.
        return info.param.fuzzer.fromLastOccurrenceOf("/", false, false).toStdString();
    });
} // namespace
