// Runs the libFuzzer targets of the stage-keyboard loaders and the operating-
// system wave reader (fuzz/sources, built with clang and AddressSanitizer in
// the fuzzers' own build) for a bounded time, starting from the corpus each
// one's last long run kept and files made by the tests' own writers; fails on any crash, leak, sanitizer report or broken
// check.
#include "NordOsImages.h"
#include "NordSoundFiles.h"
#include "support/BoundedFuzzRun.h"

#include <gtest/gtest.h>

namespace
{
// The corpus its last long run kept, then the seeds made here.
void runSourcesFuzzer(const char* name, const char* corpus, const char* mark, const juce::File& seeds)
{
    tavreltest::BoundedFuzzRun run;
    run.fuzzer = juce::String("sources/") + name;
    run.keptCorpus = juce::String("fuzz/sources/corpus/") + corpus;
    run.failureMark = mark;
    run.seconds = 15;
    run.maxLen = 65536;
    run.run(seeds);
}

void seed(const juce::File& dir, const juce::String& name, std::uint8_t road, std::uint8_t subpath,
          const nordsound::Bytes& bytes)
{
    nordsound::Bytes b { road, subpath };
    b.insert(b.end(), bytes.begin(), bytes.end());
    ASSERT_TRUE(nordsound::write(dir.getChildFile(name), b));
}
} // namespace

TEST(NordLoaderFuzz, SoundLoaderSurvivesABoundedFuzzRun)
{
    using namespace nordsound;
    tavreltest::TempDir corpus, stage;
    // Small files keep the runs quick: a short piano stroke, a short sample.
    const auto piano = pianoBytes(kGrandId, "Grand", 5, 1500.0, 0.02);
    nordtest::SineSampleSpec spec;
    spec.frames = 600;
    const auto sample = nordtest::sineSampleFile(spec);
    seed(corpus.file(), "program", 0, 0, pianoProgram(kGrandId, kUprightId).bytes());
    seed(corpus.file(), "piano", 2, 0, piano);
    seed(corpus.file(), "sample", 3, 0, sample);
    seed(corpus.file(), "synth", 6, 3, nordtest::sampleSynthProgram(kPadId).bytes());
    const auto bundle = stage / "Set.ns4b";
    ASSERT_TRUE(writeBundle(bundle, { { "Piano\\Grand.npno", piano },
                                      { "Samp Lib\\Pad.nsmp4", sample },
                                      { "Program\\Song.ns4p", pianoProgram(kGrandId).bytes() } }));
    seed(corpus.file(), "bundle", 0x85, 7, readBytes(bundle));
    seed(corpus.file(), "bundle-entry", 5, 6, readBytes(bundle));
    runSourcesFuzzer("nord_sound_loader_fuzzer", "sound-loader", "nord sound loader fuzzer:", corpus.file());
}

TEST(NordLoaderFuzz, OsWaveReaderSurvivesABoundedFuzzRun)
{
    using namespace nordosimage;
    tavreltest::TempDir corpus;
    ASSERT_TRUE(nordsound::write(corpus / "update", updateBytes(waveImage(eightWaves()))));
    ASSERT_TRUE(nordsound::write(corpus / "image", waveImage(eightWaves())));
    const auto image = waveImage(eightWaves());
    auto lzo = lzoCompress(image);
    lzo.insert(lzo.begin(), { (std::uint8_t)((image.size() - 1) >> 8), (std::uint8_t)(image.size() - 1) });
    ASSERT_TRUE(nordsound::write(corpus / "stream", lzo));
    runSourcesFuzzer("nord_os_waves_fuzzer", "os-waves", "nord os waves fuzzer:", corpus.file());
}
