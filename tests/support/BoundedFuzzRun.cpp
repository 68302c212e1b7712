#include "support/BoundedFuzzRun.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#ifndef TAVREL_FUZZ_BUILD_DIR
#define TAVREL_FUZZ_BUILD_DIR ""
#endif

namespace tavreltest
{
void BoundedFuzzRun::run(const juce::File& seeds) const
{
    const auto fuzzerFile = juce::File(TAVREL_FUZZ_BUILD_DIR).getChildFile(fuzzer);
    if (juce::String(TAVREL_FUZZ_BUILD_DIR).isEmpty() || !fuzzerFile.existsAsFile())
        GTEST_SKIP() << "the fuzzer is not built (scripts/test.sh builds fuzz/): " << fuzzerFile.getFullPathName();

    // The fuzzer adds what it finds to its first corpus folder: it gets a copy.
    TempDir work;
    const auto corpus = work / "corpus";
    ASSERT_TRUE(corpus.createDirectory());
    const auto kept = sourceRoot().getChildFile(keptCorpus);
    ASSERT_TRUE(kept.isDirectory()) << "no kept corpus at " << kept.getFullPathName();
    int copied = 0;
    for (const auto& folder : { kept, seeds })
        if (folder.isDirectory())
        {
            for (const auto& f : folder.findChildFiles(juce::File::findFiles, false))
                ASSERT_TRUE(f.copyFileTo(corpus.getChildFile(juce::String(copied++) + "-" + f.getFileName())));
        }
    ASSERT_GT(copied, 0) << "a bounded run needs seeds";
    // A long run (scripts/fuzz-corpus.sh) starts from the same seeds: asked
    // for, they are left in a folder named after the fuzzer.
    if (const auto out = juce::SystemStats::getEnvironmentVariable("TAVREL_FUZZ_SEEDS_OUT", {}); out.isNotEmpty())
    {
        const auto target = juce::File(out).getChildFile(juce::File(fuzzer).getFileName());
        ASSERT_TRUE(target.createDirectory());
        for (const auto& f : corpus.findChildFiles(juce::File::findFiles, false))
            ASSERT_TRUE(f.copyFileTo(target.getChildFile(f.getFileName())));
    }

    // The run's temporary folder is its own and must be left empty; its output
    // goes to a file, so a run that stops answering ends the test at the
    // deadline instead of blocking a read of its output.
    const auto temporary = work / "tmp";
    ASSERT_TRUE(temporary.createDirectory());
    const ScopedEnv tmpdir("TMPDIR", temporary.getFullPathName());
    const auto log = work / "run.log";
    juce::StringArray args { "/bin/sh",
                             "-c",
                             "exec \"$0\" \"$@\" > '" + log.getFullPathName() + "' 2>&1",
                             fuzzerFile.getFullPathName(),
                             "-max_total_time=" + juce::String(seconds),
                             "-timeout=" + juce::String(timeoutSeconds),
                             "-rss_limit_mb=2048",
                             "-max_len=" + juce::String(maxLen),
                             "-seed=1",
                             "-print_final_stats=1",
                             // What it finds goes to the run's own folder, never
                             // to the folder the test runs in.
                             "-artifact_prefix=" + work.file().getFullPathName() + "/" };
    if (dictionary.isNotEmpty())
        args.add("-dict=" + sourceRoot().getChildFile(dictionary).getFullPathName());
    args.addArray(options);
    args.add(corpus.getFullPathName());

    juce::ChildProcess p;
    ASSERT_TRUE(p.start(args, 0));
    const bool finished = p.waitForProcessToFinish((seconds + 120) * 1000);
    if (!finished)
        p.kill();
    // Each input the run kept as a finding, whole, so that it can be added to
    // the kept corpus once its fault is mended.
    juce::String found;
    for (const auto& f : work.file().findChildFiles(juce::File::findFiles, false))
        for (const char* kind : { "crash-", "leak-", "timeout-", "oom-" })
            if (f.getFileName().startsWith(kind))
            {
                juce::MemoryBlock bytes;
                f.loadFileAsData(bytes);
                found << "\nthe input (" << f.getFileName() << ", " << (int) bytes.getSize()
                      << " bytes) in Base64: " << juce::Base64::toBase64(bytes.getData(), bytes.getSize());
            }
    const auto out = log.loadFileAsString().getLastCharacters(6000) + found;
    ASSERT_TRUE(finished) << out;
    EXPECT_EQ(p.getExitCode(), 0u) << out;
    EXPECT_FALSE(out.contains("ERROR: AddressSanitizer") || out.contains("ERROR: LeakSanitizer")) << out;
    EXPECT_FALSE(out.contains("runtime error:")) << out;
    EXPECT_FALSE(failureMark.isNotEmpty() && out.contains(failureMark)) << out;
    EXPECT_TRUE(found.isEmpty()) << out;
    EXPECT_TRUE(out.contains("stat::number_of_executed_units")) << out;
    juce::StringArray left;
    for (const auto& f : temporary.findChildFiles(juce::File::findFilesAndDirectories, false))
        left.add(f.getFileName());
    EXPECT_TRUE(left.isEmpty()) << "left in the run's temporary folder: " << left.joinIntoString(", ");
    ::testing::Test::RecordProperty(
        "fuzz_summary",
        out.fromLastOccurrenceOf("stat::number_of_executed_units:", true, false)
            .upToFirstOccurrenceOf("\n", false, false)
            .toStdString());
}
} // namespace tavreltest
