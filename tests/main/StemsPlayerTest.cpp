// Stems made at test time by sox and ffmpeg (WAV, FLAC, Ogg Vorbis, MP3),
// played through the device callback path the way a device would call it,
// and measured at the output: each stem is a tone of its own that starts
// 0.5 s into its file, so the start of each tone in the mix shows whether the
// four play in sync.
#include "main/DeviceCallbackPath.h"

#include "FakeAudioDevice.h"
#include "StemFiles.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iostream>
#include <thread>
#include <vector>

namespace
{
struct SilentGraph : juce::AudioIODeviceCallback
{
    void audioDeviceIOCallbackWithContext(const float* const*, int, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        for (int c = 0; c < numOut; ++c)
            juce::FloatVectorOperations::clear(out[c], n);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override {}
    void audioDeviceStopped() override {}
};

// First sample at which the tone reaches half its steady level (10 ms windows, 1 ms hop).
double toneOnsetSeconds(const std::vector<float>& x, double hz, double rate)
{
    const size_t window = (size_t) (rate * 0.01), hop = (size_t) (rate * 0.001);
    std::vector<double> levels;
    for (size_t at = 0; at + window < x.size(); at += hop)
        levels.push_back(tavreltest::toneAmplitude(x, at, at + window, hz, rate));
    const double steady = *std::max_element(levels.begin(), levels.end());
    for (size_t i = 0; i < levels.size(); ++i)
        if (levels[i] >= 0.5 * steady)
            return (double) (i * hop + window / 2) / rate;
    return -1.0;
}

// Loads the files as stems and plays them through the device callback path of
// a 48 kHz stereo device, paced like a device so that the read-ahead thread
// keeps ahead of the reads; the outputs are appended to left and right.
void playThroughDeviceCallback(const juce::Array<juce::File>& files, double seconds, std::vector<float>& left,
                               std::vector<float>& right)
{
    SilentGraph graph;
    DeviceCallbackPath path(graph, nullptr);
    maintest::FakeAudioDevice device(48000.0, 256, 2);
    path.deviceAboutToStart(&device);
    auto& stems = path.getStems();
    ASSERT_EQ(stems.loadFiles(files), files.size());
    for (int i = 0; i < files.size(); ++i)
        EXPECT_TRUE(stems.isLoaded(i)) << i;
    EXPECT_TRUE(stems.isPlaying());

    const int block = 256, blocks = (int) (48000.0 * seconds) / block;
    std::vector<float> l((size_t) block), r((size_t) block);
    float* outs[] = { l.data(), r.data() };
    const juce::AudioIODeviceCallbackContext context {};
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    for (int b = 0; b < blocks; ++b)
    {
        path.process(nullptr, 0, outs, 2, block, context);
        left.insert(left.end(), l.begin(), l.end());
        right.insert(right.end(), r.begin(), r.end());
        std::this_thread::sleep_for(std::chrono::microseconds(5333));
    }
    path.deviceStopped();
}

struct Stem
{
    const char* file;
    double hz;
};
const Stem kStems[] = { { "a.wav", 300.0 }, { "b.flac", 700.0 }, { "c.ogg", 1100.0 }, { "d.mp3", 1700.0 } };
} // namespace

TEST(StemsPlayer, FourStemsInFourFormatsPlayInSyncThroughTheDeviceCallback)
{
    if (!stemfiles::toolExists("sox") || !stemfiles::toolExists("ffmpeg"))
        GTEST_SKIP() << "sox and ffmpeg are needed to make the stems";
    tavreltest::TempDir dir;
    juce::Array<juce::File> files;
    for (const auto& s : kStems)
    {
        const auto f = dir.file().getChildFile(s.file);
        const juce::String hz(s.hz, 0);
        // 44.1 kHz stems on a 48 kHz device: the transport resamples.
        const bool ok =
            f.hasFileExtension("mp3")
                ? stemfiles::runTool({ "ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i",
                                       "sine=frequency=" + hz + ":sample_rate=44100:duration=1.5", "-af",
                                       "adelay=500:all=1,volume=0.5", "-ac", "2", "-b:a", "192k", f.getFullPathName() })
                : stemfiles::runTool({ "sox", "-n", "-r", "44100", "-c", s.hz == 300.0 ? "1" : "2", f.getFullPathName(),
                                       "synth", "1.0", "sine", hz, "vol", "0.25", "pad", "0.5" });
        ASSERT_TRUE(ok && f.existsAsFile()) << s.file;
        files.add(f);
    }

    std::vector<float> left, right;
    playThroughDeviceCallback(files, 1.8, left, right);

    std::vector<double> onsets;
    for (const auto& s : kStems)
    {
        const double onset = toneOnsetSeconds(left, s.hz, 48000.0);
        onsets.push_back(onset);
        // Each tone is present on both outputs (the mono WAV stem too) at its own pitch.
        EXPECT_GT(tavreltest::toneAmplitude(right, 48000, 72000, s.hz, 48000.0), 0.02) << s.file;
        EXPECT_GT(tavreltest::toneAmplitude(left, 48000, 72000, s.hz, 48000.0), 0.02) << s.file;
    }
    // All four start together, 0.5 s in plus the output limiter's 3 ms
    // lookahead: the MP3 too, whose encoder and decoder delays (25 ms) are
    // skipped. Onsets are found in 1 ms steps, and the MP3 coder's pre-echo
    // can lift a window one step early; the click test below checks to the
    // sample.
    for (size_t i = 0; i < onsets.size(); ++i)
    {
        EXPECT_NEAR(onsets[i], 0.503, 0.003) << kStems[i].file;
        EXPECT_NEAR(onsets[i], onsets[0], 0.003) << kStems[i].file;
    }
    std::cout << "onsets (s): wav " << onsets[0] << " flac " << onsets[1] << " ogg " << onsets[2] << " mp3 "
              << onsets[3] << std::endl;
}

// Sample accuracy: each stem holds one click, 100 ms after the previous
// stem's; WAV, FLAC, Ogg Vorbis and MP3 at the device's rate (no resampling),
// made from reference WAVs by ffmpeg. Played together, the clicks keep their
// spacing to within two samples.
TEST(StemsPlayer, StemClicksKeepTheirSpacingToTheSampleAcrossFormats)
{
    if (!stemfiles::toolExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed to make the stems";
    tavreltest::TempDir dir;
    const char* names[] = { "a.wav", "b.flac", "c.ogg", "d.mp3" };
    const char* codecs[] = { "", "flac", "libvorbis", "libmp3lame" };
    const int first = 12000, spacing = 4800, length = 48000;
    juce::Array<juce::File> files;
    for (int i = 0; i < 4; ++i)
    {
        const auto reference = dir / ("reference" + juce::String(i) + ".wav"), stem = dir / names[i];
        ASSERT_TRUE(stemfiles::writeClickWav(i == 0 ? stem : reference, 48000.0, 2, length, { first + i * spacing }));
        if (i > 0)
        {
            ASSERT_TRUE(stemfiles::runTool({ "ffmpeg", "-v", "error", "-y", "-i", reference.getFullPathName(), "-c:a",
                                             codecs[i], stem.getFullPathName() }))
                << names[i];
        }
        files.add(stem);
    }

    std::vector<float> left, right;
    playThroughDeviceCallback(files, 1.0, left, right);

    const int size = (int) left.size();
    const int wavClick = stemfiles::peakIndex(left.data(), size, first - 100, first + spacing / 2);
    for (int i = 1; i < 4; ++i)
    {
        const int expected = wavClick + i * spacing;
        for (const auto* out : { &left, &right })
            EXPECT_NEAR(stemfiles::peakIndex(out->data(), size, expected - spacing / 2, expected + spacing / 2),
                        expected, 2)
                << names[i];
    }
}

TEST(StemsPlayer, SixFilesLoadTheFirstFourAndMissingFilesKeepTheirSlot)
{
    if (!stemfiles::toolExists("sox"))
        GTEST_SKIP() << "sox is needed to make the stems";
    tavreltest::TempDir dir;
    juce::Array<juce::File> files;
    for (int i = 0; i < 6; ++i)
    {
        auto f = dir.file().getChildFile("s" + juce::String(i) + ".wav");
        ASSERT_TRUE(stemfiles::runTool(
            { "sox", "-n", "-r", "48000", "-c", "1", f.getFullPathName(), "synth", "0.2", "sine", "440" }));
        files.add(f);
    }
    StemsPlayer player;
    player.prepare(48000.0, 512);
    EXPECT_EQ(player.loadFiles(files), 4);
    EXPECT_EQ(player.getFile(3), files[3]);

    // Two files later, the first missing: slot 1 keeps its stem, slot 2 is replaced.
    juce::Array<juce::File> again { dir.file().getChildFile("missing.wav"), files[5] };
    EXPECT_EQ(player.loadFiles(again), 1);
    EXPECT_EQ(player.getFile(0), files[0]);
    EXPECT_EQ(player.getFile(1), files[5]);
    EXPECT_EQ(player.getFile(2), files[2]);
}

// The click: 48 samples per beat, the first of every four louder.
TEST(StemsPlayer, ClickAccentsTheFirstOfFourBeatsAndLasts48Samples)
{
    tavreltest::TempDir dir;
    auto f = dir.file().getChildFile("silence.wav");
    {
        // A short silent stem written with the framework's WAV writer, so playing is on.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatWriter> w(
            wav.createWriterFor(new juce::FileOutputStream(f), 48000.0, 1, 16, {}, 0));
        juce::AudioBuffer<float> b(1, 4800);
        b.clear();
        w->writeFromAudioSampleBuffer(b, 0, b.getNumSamples());
    }
    StemsPlayer player;
    player.prepare(48000.0, 512);
    ASSERT_EQ(player.loadFiles({ f }), 1);
    player.setClickOn(true); // 120 BPM: a beat every 24000 samples
    std::vector<float> out(24000 * 5, 0.0f);
    for (size_t at = 0; at < out.size(); at += 4000)
    {
        float* o[] = { out.data() + at };
        player.mixInto(o, 1, 4000);
    }
    for (int beat = 0; beat < 5; ++beat)
    {
        const size_t n = (size_t) beat * 24000;
        EXPECT_FLOAT_EQ(out[n], beat % 4 == 0 ? 0.055f : 0.035f) << beat;
        EXPECT_GT(out[n + 47], 0.0f);
        EXPECT_FLOAT_EQ(out[n + 48], 0.0f);
    }
}
