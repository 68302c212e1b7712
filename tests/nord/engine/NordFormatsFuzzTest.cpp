// Runs the libFuzzer targets of the stage-keyboard readers (fuzz/nord, built
// with clang, AddressSanitizer and UndefinedBehaviorSanitizer in the fuzzers'
// own build) for a bounded time, starting from the corpus each one's last long
// run kept and files made by the tests' own writer; fails on any crash, leak,
// sanitizer report or broken check.
#include "NpnoTestWriter.h"
#include "NsmpTestWriter.h"
#include "Stage4TestWriter.h"
#include "nord/engine/formats/NsmpBank.h"
#include "support/BoundedFuzzRun.h"
#include "support/TestEnv.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace
{
void save(const juce::File& dir, const juce::String& name, const std::vector<std::uint8_t>& bytes)
{
    dir.getChildFile(name).replaceWithData(bytes.data(), bytes.size());
}

// The corpus its last long run kept, then the seeds made here.
void runFuzzer(const char* name, const char* corpus, const juce::File& seeds, int maxLen = 8192)
{
    tavreltest::BoundedFuzzRun run;
    run.fuzzer = juce::String("nord/") + name;
    run.keptCorpus = juce::String("fuzz/nord/corpus/") + corpus;
    // The text that marks a failure in the fuzzer's output is built from its name:
    // "nord_container_fuzzer" becomes "nord container fuzzer:".
    run.failureMark = juce::String(name).replace("_", " ").replace(" fuzzer", " fuzzer:");
    run.maxLen = maxLen;
    run.run(seeds);
}

// Programs and presets as the tests' writer makes them.
void seedPrograms(const juce::File& dir, const std::vector<std::uint8_t>& prefix)
{
    // Takes the bytes by value, so putting the prefix in front changes a copy. An empty prefix
    // leaves the file as it is.
    auto with = [&](std::vector<std::uint8_t> b) {
        b.insert(b.begin(), prefix.begin(), prefix.end());
        return b;
    };
    nordtest::ProgramFile program;
    program.noise(5);
    save(dir, "program", with(program.bytes()));
    // The same program object, noise included, is written again under another format version, so
    // the fuzzer has both versions to start from.
    program.formatVersion = 307;
    save(dir, "program307", with(program.bytes()));
    // The numbers are the sizes of the blocks, one for each block, and the tag says which kind of
    // file it is. The three presets thus start the fuzzer from block layouts a program does not
    // have.
    save(dir, "organ",
         with(nordtest::ProgramFile::withBlocks({ 17, 2, 22, 1, 2, 22, 1, 52 }, "ns4o").noise(6).bytes()));
    save(dir, "piano", with(nordtest::ProgramFile::withBlocks({ 9, 9, 9, 52, 52 }, "ns4n").noise(7).bytes()));
    save(dir, "synth",
         with(nordtest::ProgramFile::withBlocks({ 26, 47, 47, 47, 44, 44, 44, 52, 52, 52 }, "ns4y").noise(8).bytes()));
}
} // namespace

TEST(NordFormatsFuzz, ContainerSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    seedPrograms(corpus.file(), {});
    runFuzzer("nord_container_fuzzer", "container", corpus.file());
}

TEST(NordFormatsFuzz, ProgramRecordSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    // Each seed has four bytes ahead of the file itself. Without them these would be the container
    // fuzzer's seeds.
    seedPrograms(corpus.file(), { 1, 2, 3, 4 });
    runFuzzer("nord_program_record_fuzzer", "program-record", corpus.file());
}

TEST(NordFormatsFuzz, BundleIndexSurvivesABoundedFuzzRun)
{
    if (!juce::File("/usr/bin/zip").existsAsFile())
        GTEST_SKIP() << "zip (Info-ZIP) is not installed";
    // The archive is written to a folder other than the staged one, so it cannot pack itself.
    tavreltest::TempDir corpus, stage;
    stage.file().getChildFile("Programs").createDirectory();
    save(stage.file().getChildFile("Programs"), "A.ns4p", nordtest::ProgramFile().bytes());
    // Just the 28 bytes of a header: the tag nsmp, the words 1 and 2, and the version 400 as 90 01
    // at byte 20.
    save(stage.file(), "Pad.nsmp4",
         { 'C', 'B', 'I', 'N', 1, 0, 0, 0, 'n', 's', 'm', 'p', 1, 0, 2, 0, 0, 0, 0, 0, 0x90, 1, 0, 0, 0, 0, 0, 0 });
    // The metadata gives a checksum and one dependency by name, so the fuzzer starts with these
    // branches already reached. The piano it names is not in the bundle.
    stage.file()
        .getChildFile("meta.xml")
        .replaceWithText(
            "<backup product_id=\"46\"><file name=\"Programs/A.ns4p\" crc=\"0x1\" depCnt=\"1\" dep0=\"Grand.npno\"/></backup>");
    juce::ChildProcess zip;
    ASSERT_TRUE(
        zip.start(juce::StringArray { "/bin/sh", "-c",
                                      "cd '" + stage.file().getFullPathName() + "' && zip -q -r -X '"
                                          + corpus.file().getChildFile("bundle.ns4b").getFullPathName() + "' ." }));
    // The archive must be complete before the fuzzer reads the folder.
    ASSERT_TRUE(zip.waitForProcessToFinish(30000));
    // A meta.xml of 30,000 nested elements (about 90 KB), kept whole by the run's size limit.
    corpus.file()
        .getChildFile("deep-meta.xml")
        .replaceWithText("<backup product_id=\"46\">" + juce::String::repeatedString("<a>", 30000));
    // The nested document is 90,024 bytes long. The usual limit of 8192 would not hold it, 131072
    // does.
    runFuzzer("nord_bundle_index_fuzzer", "bundle-index", corpus.file(), 131072);
}

TEST(NordFormatsFuzz, PianoFileSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    // Small mono and stereo pianos (short blocks keep them under the run's size
    // limit), one with a loop and a release.
    for (const std::uint16_t channels : { 1, 2 })
    {
        nordtest::PianoFile f;
        f.channels = channels;
        // The block size grows with the channels, which leaves 100 words for each channel in both
        // files.
        f.blockWords = 100 * channels;
        for (int i = 0; i < 3; ++i)
        {
            // The three strokes differ in key (50, 60, 70), kind (0, 1, 2) and velocity (30, 70,
            // 110).
            nordtest::PianoStroke s;
            s.sampleKey = 50 + 10 * i;
            s.kind = (std::uint8_t) i;
            s.velocity = (std::uint8_t)(30 + 40 * i);
            // 120 samples for each channel, between -100 and 99. The offset of 11 makes the two
            // channels differ.
            for (int c = 0; c < channels; ++c)
                for (int n = 0; n < 120; ++n)
                    s.samples[c].push_back((n * 37 + c * 11 + i) % 200 - 100);
            // The loop runs from sample 20 to 80 and so stays inside the 120 samples.
            if (i == 1)
                s.loopStart = 20, s.loopLength = 60, s.loopGainRaw = 1u << 22;
            f.strokes.push_back(s);
        }
        const auto bytes = f.bytes();
        save(corpus.file(), "piano" + juce::String(channels), bytes);
    }
    runFuzzer("nord_piano_file_fuzzer", "piano-file", corpus.file());
}

namespace
{
// Short streams in each header mode and the sample files that carry them.
void seedSamples(const juce::File& dir, bool streamsOnly)
{
    std::vector<std::int32_t> left, right;
    // 160 samples a side, the left between -200 and 199 and the right between -150 and 149. The
    // patterns are fixed, so each run makes the same seeds.
    for (int i = 0; i < 160; ++i)
        left.push_back((i * 53) % 400 - 200), right.push_back((i * 31) % 300 - 150);
    for (const int mode : { 0, 1, 2 })
    {
        // The blocks hold 100 + 120 + 100 = 320 values, which is the 160 samples of both channels.
        // The two blocks flagged true supply the two marks used below.
        const auto stream = nordtest::encodeStream(mode, { left, right },
                                                   { { 100, 2, 12 }, { 120, 3, 12, true }, { 100, 1, 12, true } });
        nordtest::StkChunk chunk;
        chunk.hint = 2;
        chunk.streamOffset = mode == 0 ? 60 : 96;
        // Positions in the chunk count from 1, so 1 is added to each mark, and the first position
        // is 1 itself.
        chunk.m1 = 1, chunk.m2 = 1 + stream.marks[0].first, chunk.m3 = 1 + stream.marks[1].first,
        chunk.m4 = 0xFFFFFF00u;
        const auto stk = chunk.data(stream.bytes);
        if (streamsOnly)
        {
            // The stream by itself and the same stream inside its chunk are both kept, so the
            // fuzzer starts from either form.
            save(dir, "stream" + juce::String(mode), stream.bytes);
            save(dir, "stk" + juce::String(mode), stk);
            continue;
        }
        nordtest::SampleFile f;
        // Each mode goes with a generation and a version to match: 250, 350 and 400 lie on
        // different sides of the borders at 300 and 400 that the file kinds use.
        f.generation = mode == 0   ? nordtest::SampleFile::Old
                       : mode == 1 ? nordtest::SampleFile::Gen3
                                   : nordtest::SampleFile::Gen4;
        f.version = mode == 0 ? 250 : mode == 1 ? 350 : 400;
        f.add("hdr", 1, { 0, 'P', 'a', 'd' });
        // The oldest generation has its own layout for the key map. The other two share the newest
        // one.
        if (mode == 0)
            f.add("map", 10, nordtest::oldMap({ { 7, 60 }, { 7, 127 } }));
        else
            f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 7 } }, 0x100000, 0x1000));
        f.add("stk", 11, stk);
        const auto bytes = f.bytes();
        // Each file must load before it is saved. A seed the reader turned away early would give
        // the fuzzer nothing of the deeper code to start from. EXPECT lets the remaining modes go
        // on after a failure.
        tavreldaw::nord::NsmpBank check;
        juce::String error;
        EXPECT_TRUE(check.loadFromMemory(bytes.data(), bytes.size(), "seed.nsmp", &error)) << mode << ": " << error;
        save(dir, "sample" + juce::String(mode), bytes);
    }
}
} // namespace

TEST(NordFormatsFuzz, SampleFileSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    seedSamples(corpus.file(), false);
    runFuzzer("nord_sample_file_fuzzer", "sample-file", corpus.file());
}

// The same streams as above without the file around them, so changed bytes go straight to the
// decoder and are not lost on the file's outer structure.
TEST(NordFormatsFuzz, SampleStreamSurvivesABoundedFuzzRun)
{
    tavreltest::TempDir corpus;
    seedSamples(corpus.file(), true);
    runFuzzer("nord_sample_stream_fuzzer", "sample-stream", corpus.file());
}
