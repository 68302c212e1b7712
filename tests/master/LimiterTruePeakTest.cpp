/*
 * Each signal and rate pair gets its own limiter, buffer and WAV file. Samples go from the
 * generator through the limiter in 256-sample blocks, then to disk and to ffmpeg, whose printed
 * reading is compared with the safety ceiling in decibels. The cases share one random generator
 * with a fixed seed, so the noise a case gets depends on the cases before it. A failed write or an
 * absent reading fails the test; without ffmpeg at the fixed path it is skipped.
 */
#include "master/MasterLimiter.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

// The limiter's output measured from outside: hard signals are rendered to
// WAV files and ffmpeg's EBU R128 meter (true peak, 4x over-sampled) reads them.
namespace
{
bool writeWav(const juce::File& file, const juce::AudioBuffer<float>& audio, double rate)
{
    // A JUCE file output stream appends to an existing file, so an old file must go first or the
    // new header would land behind its data.
    file.deleteFile();
    std::unique_ptr<juce::OutputStream> stream(file.createOutputStream().release());
    if (stream == nullptr)
        return false;
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer(
        wav.createWriterFor(stream.get(), rate, (unsigned) audio.getNumChannels(), 32, {}, 0));
    if (writer == nullptr)
        return false;
    // The writer owns the stream from here on. When no writer was made, the unique_ptr still holds
    // the stream and frees it.
    stream.release();
    return writer->writeFromAudioSampleBuffer(audio, 0, audio.getNumSamples());
}

// Returns the true peak in dBFS that ffmpeg reports, or NaN.
double ffmpegTruePeak(const juce::File& file)
{
    juce::ChildProcess ffmpeg;
    const juce::StringArray args{"ffmpeg", "-hide_banner", "-nostats", "-i", file.getFullPathName(),
                                 "-filter_complex", "ebur128=peak=true", "-f", "null", "-"};
    if (!ffmpeg.start(args))
        return std::nan("");
    const auto output = ffmpeg.readAllProcessOutput();
    ffmpeg.waitForProcessToFinish(60000);
    // Takes the text after the last heading, then what stands between "Peak:" and the unit: "Peak:
    // -1.3 dBFS" gives -1.3.
    const auto summary = output.fromLastOccurrenceOf("True peak:", false, false);
    const auto line = summary.fromFirstOccurrenceOf("Peak:", false, false).upToFirstOccurrenceOf("dBFS", false, false).trim();
    if (line.isEmpty())
        return std::nan("");
    return line.getDoubleValue();
}

struct Signal
{
    const char* name;
    // Called for channel 0, then channel 1 of each sample, so the random signals differ between
    // the sides.
    std::function<float(int i, int ch, double rate)> gen;
};
} // namespace

TEST(LimiterTruePeak, FfmpegMeterStaysAtOrBelowTheCeiling)
{
    if (!juce::File("/usr/bin/ffmpeg").existsAsFile())
        GTEST_SKIP() << "ffmpeg not installed";

    juce::Random rng(4242);
    const Signal signals[] = {
        {"quarter-rate sine 45 deg", [](int i, int, double) { return (float) std::sin(tavreltest::kPi / 2 * i + tavreltest::kPi / 4); }},
        {"near-Nyquist sine +6 dB", [](int i, int, double) { return 2.0f * (float) std::sin(0.4993 * 2 * tavreltest::kPi * i); }},
        {"full-scale square", [](int i, int, double r) { return std::fmod(i * 997.0 / r, 1.0) < 0.5 ? 1.0f : -1.0f; }},
        {"loud noise", [&rng](int, int, double) { return rng.nextFloat() * 6.0f - 3.0f; }},
        {"random full-scale signs", [&rng](int, int, double) { return rng.nextBool() ? 1.0f : -1.0f; }},
        {"impulse train", [](int i, int ch, double) { return (i % 1200 == 0) ? (ch ? -8.0f : 8.0f) : 0.0f; }},
        {"clipped sweep +12 dB", [](int i, int, double r) {
             // The phase 50 t + 4000 t² means a frequency of 50 + 8000 t Hz: over 2.5 s it runs
             // from 50 to 20050 Hz, still under half of 44100. The sine of amplitude 8 is cut at
             // 4, about 12 dB above full scale.
             const double t = i / r;
             return (float) juce::jlimit(-4.0, 4.0, 8.0 * std::sin(2 * tavreltest::kPi * (50.0 * t + 4000.0 * t * t)));
         }},
        {"alternating +-100", [](int i, int, double) { return (i & 1) ? 100.0f : -100.0f; }},
    };

    tavreltest::TempDir dir;
    for (double rate : {44100.0, 48000.0, 96000.0})
        for (const auto& s : signals)
        {
            const int n = (int) (rate * 2.5);
            juce::AudioBuffer<float> audio(2, n);
            for (int i = 0; i < n; ++i)
                for (int ch = 0; ch < 2; ++ch)
                    audio.setSample(ch, i, s.gen(i, ch, rate));

            MasterLimiter lim;
            lim.prepare(rate);
            for (int start = 0; start < n; start += 256)
            {
                const int len = std::min(256, n - start);
                // The view shares the buffer's memory, so the limiter works in place and the
                // buffer ends up holding its output.
                juce::AudioBuffer<float> view(audio.getArrayOfWritePointers(), 2, start, len);
                lim.process(view);
            }

            const auto file = dir / (juce::String(s.name).replaceCharacter(' ', '_') + "_" + juce::String((int) rate) + ".wav");
            ASSERT_TRUE(writeWav(file, audio, rate));
            const double tp = ffmpegTruePeak(file);
            ASSERT_FALSE(std::isnan(tp)) << "no reading for " << s.name;
            const double ceilingDb = 20.0 * std::log10((double) MasterLimiter::safetyCeiling);
            EXPECT_LE(tp, ceilingDb + 1e-9) << s.name << " at " << rate << " Hz";
            std::cout << s.name << " @" << rate << ": " << tp << " dBTP\n";
        }
}
