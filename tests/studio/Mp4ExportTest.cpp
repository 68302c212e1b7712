/*
 * Checks the export that joins a recorded video with its audio tracks into one MP4. The mix
 * arithmetic is tested directly on numbers. The other tests build a short video and sine-wave WAV
 * files in a temporary folder, run the export on them, and read the result back with ffprobe and
 * ffmpeg, so the studio's own code does not judge its output. Stream counts, durations, frame
 * counts and the level of the decoded sound are then compared with values worked out from the
 * inputs.
 */
#include "studio/Mp4Export.h"
#include "studio/Mp4VideoWriter.h"

#include "MediaProbe.h"
#include "support/TestEnv.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cmath>

namespace mix = tavrelstudio::mp4mix;
using tavrelstudio::RecordedTrack;

TEST(Mp4Mix, QuantisesWithHeadroom)
{
    struct Case
    {
        float in;
        int out;
    };
    // Samples are held to a ceiling of 0.98 before scaling: 0.98 * 32767 = 32111.66, which rounds
    // to 32112, so 1.0 and 5.0 give the same result. 0.5 * 32767 = 16383.5 rounds to 16384.
    // Infinity becomes 0 like NaN and is not held to the ceiling.
    const Case cases[] = { { 1.0f, 32112 }, { -1.0f, -32112 }, { 0.98f, 32112 },     { 0.5f, 16384 },
                           { 0.0f, 0 },     { 5.0f, 32112 },   { std::nanf(""), 0 }, { INFINITY, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(mix::toPcm16(c.in), c.out) << c.in;
}

TEST(Mp4Mix, HeadroomScaleAndAudioTime)
{
    // The scale is 0.98 divided by the summed peak, 0.98 / 1.96 = 0.5. Sums at or below 0.98 keep
    // a scale of 1, so quiet mixes are not raised and a sum of zero causes no division.
    EXPECT_FLOAT_EQ(mix::headroomScale(1.96f), 0.5f);
    EXPECT_FLOAT_EQ(mix::headroomScale(0.98f), 1.0f);
    EXPECT_FLOAT_EQ(mix::headroomScale(0.0f), 1.0f);
    EXPECT_EQ(mix::audioTime(0), 0);
    // Audio times count units of 100 ns, so the 48000 frames of one second make 10000000.
    EXPECT_EQ(mix::audioTime(48000), 10000000);
    EXPECT_EQ(mix::audioTime(72000), 15000000);
    // One frame is 10000000 / 48000 = 208.33 units, of which the whole part remains.
    EXPECT_EQ(mix::audioTime(1), 208);
    // Ten hours in: the split keeps the product inside 64 bits and exact.
    EXPECT_EQ(mix::audioTime(int64_t(48000) * 36000 + 24000), int64_t(36000) * 10000000 + 5000000);
}

namespace
{
// Writes a video at 30 frames a second whose hue changes from frame to frame. For 3 seconds that
// is 90 frames, the last at 2.967 s, and finish is given the full 3 s so that this frame is held
// to the end.
juce::File makeVideo(const juce::File& file, double seconds)
{
    auto writer = tavrelstudio::Mp4VideoWriter::create();
    // EXPECT is used here because the ASSERT macros return without a value and so do not compile
    // in a function that returns one.
    EXPECT_TRUE(writer->open(file, 320, 180).wasOk());
    juce::Image img(juce::Image::ARGB, 320, 180, false);
    const int frames = (int) std::lround(seconds * 30.0);
    for (int i = 0; i < frames; ++i)
    {
        img.clear(img.getBounds(), juce::Colour::fromHSV((float) i / (float) frames, 0.8f, 0.8f, 1.0f));
        EXPECT_TRUE(writer->writeFrame(img, i / 30.0).wasOk());
    }
    EXPECT_TRUE(writer->finish(seconds).wasOk());
    return file;
}

// A stereo 24-bit WAV with a sine of the given amplitude.
juce::File makeTone(const juce::File& file, double rate, double seconds, float amplitude, double hz)
{
    const int n = (int) std::lround(rate * seconds);
    juce::AudioBuffer<float> buffer(2, n);
    for (int i = 0; i < n; ++i)
    {
        const float v = amplitude * (float) std::sin(2.0 * juce::MathConstants<double>::pi * hz * i / rate);
        buffer.setSample(0, i, v);
        buffer.setSample(1, i, v);
    }
    juce::WavAudioFormat wav;
    // The writer takes over the stream. Its destructor completes the WAV header and closes the
    // file when the function returns, before a caller hands the file to the export.
    std::unique_ptr<juce::AudioFormatWriter> w(
        wav.createWriterFor(new juce::FileOutputStream(file), rate, 2, 24, {}, 0));
    w->writeFromAudioSampleBuffer(buffer, 0, n);
    return file;
}

// Root mean square over a time range of interleaved 48 kHz stereo, both channels together.
// Doubling after the cast to whole frames keeps the start on a left sample. The end is clipped to
// the data, and an empty range gives 0.
double rms(const std::vector<float>& stereo, double fromSec, double toSec)
{
    const size_t a = (size_t) (fromSec * 48000) * 2, b = std::min(stereo.size(), (size_t) (toSec * 48000) * 2);
    double sum = 0;
    for (size_t i = a; i < b; ++i)
        sum += stereo[i] * stereo[i];
    return b > a ? std::sqrt(sum / (double) (b - a)) : 0.0;
}
} // namespace

// Two tracks whose peaks sum to 1.96 are both mixed at half gain; the second
// starts 1.5 s into the video and is silent before.
TEST(Mp4Export, H264BaselinePlusAacWithOffsetAndHeadroom)
{
    tavreltest::TempDir dir;
    const auto video = makeVideo(dir / "video.mov", 3.0);
    const auto daw = makeTone(dir / "daw.wav", 48000.0, 1.0, 0.98f, 440.0);
    // The microphone at 44.1 kHz: resampled to 48 kHz by the export.
    const auto mic = makeTone(dir / "microfone.wav", 44100.0, 1.0, 0.98f, 1000.0);
    const auto out = dir / "final.mp4";
    // The scale comes from the sum of the tracks' peaks, 0.98 + 0.98, although these two do not
    // overlap in time: one sounds from 0 to 1 s, the other from 1.5 to 2.5 s.
    std::vector<RecordedTrack> tracks { { daw, 0.0, 1.0f, 0.98f }, { mic, 1.5, 1.0f, 0.98f } };
    auto r = tavrelstudio::exportMp4WithAudio(video, tracks, out, 3.0);
    ASSERT_TRUE(r.wasOk()) << r.getErrorMessage();

    const auto probed = mediaprobe::probe(out);
    ASSERT_EQ(mediaprobe::countStreams(probed), 2);
    const auto v = mediaprobe::streamOfType(probed, "video");
    const auto a = mediaprobe::streamOfType(probed, "audio");
    EXPECT_EQ(v["codec_name"].toString(), "h264");
    EXPECT_TRUE(v["profile"].toString().endsWith("Baseline"));
    EXPECT_EQ(a["codec_name"].toString(), "aac");
    EXPECT_EQ(a["profile"].toString(), "LC");
    EXPECT_EQ(a["sample_rate"].toString(), "48000");
    EXPECT_EQ((int) a["channels"], 2);
    EXPECT_NEAR(probed["format"]["duration"].toString().getDoubleValue(), 3.0, 0.05);
    EXPECT_EQ(mediaprobe::countVideoFrames(out), 90);

    const auto pcm = mediaprobe::decodeAudio(out, dir / "decoded.f32");
    // The range checks below need nearly the full length. On an empty decode rms would return 0
    // and the silence check would pass for the wrong reason.
    ASSERT_GT(pcm.size(), (size_t) (2.9 * 48000 * 2));
    // A sine of amplitude 0.98 mixed at m = 0.5 has an RMS of 0.49 / sqrt(2).
    const double expected = 0.49 / std::sqrt(2.0);
    // The windows stay 0.1 s inside each tone, away from its edges, and the 5 percent leaves room
    // for the lossy coding.
    EXPECT_NEAR(rms(pcm, 0.1, 0.9), expected, expected * 0.05);
    EXPECT_NEAR(rms(pcm, 1.6, 2.4), expected, expected * 0.05);
    // Between the tracks, and before the second one starts: silence.
    EXPECT_LT(rms(pcm, 1.1, 1.49), 0.003);
    // Where the second track begins: the first sample clearly above the
    // coder's noise sits at 1.5 s (72000 frames).
    size_t onset = 0;
    // Counts in frames and looks at the left sample of each. The search begins at 1.2 s, after the
    // first tone has ended, so that tone cannot be taken for the onset. If nothing is found the
    // onset stays 0 and the check fails.
    for (size_t i = (size_t) (1.2 * 48000); i < pcm.size() / 2; ++i)
        if (std::abs(pcm[2 * i]) > 0.05f)
        {
            onset = i;
            break;
        }
    // 48 frames are one millisecond at 48 kHz.
    EXPECT_NEAR((double) onset, 72000.0, 48.0);
    // Headroom: the decoded peak stays below the mix's ceiling.
    float peak = 0;
    for (float s : pcm)
        peak = std::max(peak, std::abs(s));
    // The mixed tones peak near 0.98 * 0.5 = 0.49. The lower bound shows that the scale was not
    // applied twice, the upper one that it was applied at all.
    EXPECT_LT(peak, 0.6f);
    EXPECT_GT(peak, 0.4f);
}

TEST(Mp4Export, NoTracksGivesVideoOnlyAndTracksBeyondEndAreSkipped)
{
    tavreltest::TempDir dir;
    const auto video = makeVideo(dir / "video.mov", 1.0);
    const auto tone = makeTone(dir / "daw.wav", 48000.0, 0.5, 0.5f, 440.0);
    // The first track starts exactly where the video ends and the second has a gain of 0. Neither
    // can be heard, so the file gets no audio stream instead of a silent one.
    std::vector<RecordedTrack> tracks { { tone, 1.0, 1.0f, 0.5f }, { tone, 0.0, 0.0f, 0.5f } };
    ASSERT_TRUE(tavrelstudio::exportMp4WithAudio(video, tracks, dir / "final.mp4", 1.0).wasOk());
    const auto probed = mediaprobe::probe(dir / "final.mp4");
    EXPECT_EQ(mediaprobe::countStreams(probed), 1);
    EXPECT_EQ(mediaprobe::streamOfType(probed, "video")["codec_name"].toString(), "h264");
}

TEST(Mp4Export, CutsVideoAtTheDuration)
{
    tavreltest::TempDir dir;
    const auto video = makeVideo(dir / "video.mov", 2.0);
    ASSERT_TRUE(tavrelstudio::exportMp4WithAudio(video, {}, dir / "final.mp4", 1.0).wasOk());
    // Of the 60 frames written, those at 0 to 29/30 s remain; the frame at exactly 1.0 s is
    // already outside.
    EXPECT_EQ(mediaprobe::countVideoFrames(dir / "final.mp4"), 30);
}

TEST(Mp4Export, FailureTexts)
{
    tavreltest::TempDir dir;
    const auto video = makeVideo(dir / "video.mov", 0.5);
    const auto tone = makeTone(dir / "daw.wav", 48000.0, 0.5, 0.5f, 440.0);
    (dir / "taken.mp4").replaceWithText("x");
    (dir / "bad.wav").replaceWithText("not audio");
    struct Case
    {
        juce::File video;
        std::vector<RecordedTrack> tracks;
        juce::File out;
        double duration;
        juce::String text;
    };
    // Each case spoils one thing. Apart from the two that aim at an existing file on purpose, each
    // has its own output name, so a file left by another case cannot bring up the text about an
    // existing destination.
    const Case cases[] = {
        { dir / "missing.mov", {}, dir / "a.mp4", 0.5, "O arquivo de video nao foi encontrado." },
        { video, {}, dir / "taken.mp4", 0.5, "O arquivo de destino ja existe." },
        { video, {}, video, 0.5, "O arquivo de destino ja existe." },
        { video, {}, dir / "b.mp4", 0.0, "Duracao de exportacao invalida." },
        { video, {}, dir / "c.mp4", std::nan(""), "Duracao de exportacao invalida." },
        { video, { { tone, 0.0, std::nanf(""), 0.5f } }, dir / "d.mp4", 0.5, "Parametros de audio invalidos." },
        { video,
          { { dir / "none.wav", 0.0, 1.0f, 0.5f } },
          dir / "e.mp4",
          0.5,
          "Faixa de audio nao encontrada: none.wav" },
        { video, { { dir / "bad.wav", 0.0, 1.0f, 0.5f } }, dir / "f.mp4", 0.5, "Faixa de audio invalida: bad.wav" },
        { tone, {}, dir / "g.mp4", 0.5, "" }, // not a video: the preparation fails with the library's text
    };
    for (const auto& c : cases)
    {
        auto r = tavrelstudio::exportMp4WithAudio(c.video, c.tracks, c.out, c.duration);
        ASSERT_TRUE(r.failed()) << c.text;
        if (c.text.isNotEmpty())
            EXPECT_EQ(r.getErrorMessage(), c.text);
        else
            EXPECT_TRUE(r.getErrorMessage().startsWith("Nao foi possivel preparar a exportacao MP4 (FFmpeg "))
                << r.getErrorMessage();
    }
}

// A take whose frames came unevenly (a busy machine: the last frame lands
// some time before the stop): the export ends the sound where the picture
// ends, whatever the last frame's length.
class Mp4ExportEnds : public ::testing::TestWithParam<double>
{
};

TEST_P(Mp4ExportEnds, TheSoundEndsWhereThePictureEnds)
{
    tavreltest::TempDir dir;
    const double lastFrameHeldFor = GetParam();
    const auto video = dir / "video.mov";
    double seconds = 0.0;
    {
        auto writer = tavrelstudio::Mp4VideoWriter::create();
        ASSERT_TRUE(writer->open(video, 320, 180).wasOk());
        juce::Image img(juce::Image::ARGB, 320, 180, false);
        // Thirty frames, their gaps 30 to 40 ms, then the last one held.
        double t = 0.0, last = 0.0;
        // The step is computed before i is raised, so the gaps after the first frames are 30, 37,
        // 33 and 40 ms.
        for (int i = 0; i < 30; t += 0.030 + 0.001 * (double) ((i * 7) % 11), ++i)
        {
            img.clear(img.getBounds(), juce::Colour::fromHSV((float) i / 30.0f, 0.8f, 0.8f, 1.0f));
            ASSERT_TRUE(writer->writeFrame(img, t).wasOk());
            // Kept apart because t has already moved to the next frame's time when the loop ends.
            last = t;
        }
        seconds = last + lastFrameHeldFor;
        ASSERT_TRUE(writer->finish(seconds).wasOk());
    }
    // The tone outlasts the picture by a second, so the end of the sound is decided by the export
    // and not by the track running out.
    const auto tone = makeTone(dir / "daw.wav", 48000.0, seconds + 1.0, 0.5f, 440.0);
    const auto out = dir / "final.mp4";
    ASSERT_TRUE(tavrelstudio::exportMp4WithAudio(video, { { tone, 0.0, 1.0f, 0.5f } }, out, seconds).wasOk());
    const auto probed = mediaprobe::probe(out);
    const auto v = mediaprobe::streamOfType(probed, "video");
    const auto a = mediaprobe::streamOfType(probed, "audio");
    const double videoEnd = v["start_time"].toString().getDoubleValue() + v["duration"].toString().getDoubleValue();
    const double audioEnd = a["start_time"].toString().getDoubleValue() + a["duration"].toString().getDoubleValue();
    EXPECT_NEAR(videoEnd, seconds, 0.001) << "the picture ends where the take does";
    // The sound may pass the picture by 2 ms at most but may stop up to 25 ms early. An AAC frame
    // of 1024 samples lasts 21.3 ms at 48 kHz, so the end cannot be met more closely with whole
    // frames.
    EXPECT_LE(audioEnd, videoEnd + 0.002);
    EXPECT_GE(audioEnd, videoEnd - 0.025);
}

INSTANTIATE_TEST_SUITE_P(LastFrameHeld, Mp4ExportEnds, ::testing::Values(1.0 / 30.0, 0.038, 0.050, 0.100, 0.250));
