// MP3 stems opened by the stems player start and end where the music does:
// reference WAVs with clicks at known samples are encoded by ffmpeg (with the
// LAME encoder), and the clicks of the decoded MP3 must land on the WAV's
// samples, from the first frame to the last, also after a seek back.
#include "main/detail/GaplessMp3Reader.h"
#include "main/StemsPlayer.h"

#include "StemFiles.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
struct Mp3Case
{
    const char* name;
    double rate;
    int channels;
    std::vector<const char*> encoderArgs;
    bool tagged;
};

// The offset of an untagged file: the usual encoder delay plus the decoder's.
constexpr int untaggedOffset = 576 + GaplessMp3Reader::decoderDelay;

class GaplessMp3 : public ::testing::TestWithParam<Mp3Case>
{};
} // namespace

TEST_P(GaplessMp3, ClicksLandOnTheReferenceSamples)
{
    if (!stemfiles::toolExists("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is needed to encode the MP3";
    const auto& tc = GetParam();
    tavreltest::TempDir dir;
    const int length = (int) tc.rate;                          // one second
    const std::vector<int> clicks { 300, 5000, length - 900 }; // inside the first and last frames too
    const auto wav = dir / "reference.wav", mp3 = dir / "stem.mp3";
    ASSERT_TRUE(stemfiles::writeClickWav(wav, tc.rate, tc.channels, length, clicks));
    juce::StringArray args { "ffmpeg", "-v", "error", "-y", "-i", wav.getFullPathName(), "-c:a", "libmp3lame" };
    for (auto* a : tc.encoderArgs)
        args.add(a);
    args.add(mp3.getFullPathName());
    ASSERT_TRUE(stemfiles::runTool(args) && mp3.existsAsFile());

    StemsPlayer player;
    auto reader = player.createReader(mp3);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->sampleRate, tc.rate);
    EXPECT_EQ((int) reader->numChannels, tc.channels);
    const int offset = tc.tagged ? 0 : untaggedOffset;
    if (tc.tagged)
    {
        EXPECT_EQ(reader->lengthInSamples, length); // the encoder's padding is cut off
    }

    const int total = (int) reader->lengthInSamples;
    juce::AudioBuffer<float> decoded(tc.channels, total);
    auto checkClicks = [&](const char* pass) {
        for (int c = 0; c < tc.channels; ++c)
            for (int at : clicks)
            {
                if (at + offset >= total)
                    continue;
                const int peak =
                    stemfiles::peakIndex(decoded.getReadPointer(c), total, at + offset - 400, at + offset + 400);
                EXPECT_NEAR(peak, at + offset, 2) << pass << " channel " << c << " click at " << at;
                EXPECT_GT(std::abs(decoded.getSample(c, peak)), 0.3f) << pass << " click at " << at;
            }
    };
    ASSERT_TRUE(reader->read(&decoded, 0, total, 0, true, true));
    checkClicks("first read");
    // A second pass from the start makes the decoder seek back.
    decoded.clear();
    ASSERT_TRUE(reader->read(&decoded, 0, total, 0, true, true));
    checkClicks("after seeking back");
}

INSTANTIATE_TEST_SUITE_P(
    EncodedByFfmpeg, GaplessMp3,
    ::testing::Values(Mp3Case { "Cbr192kMono44k", 44100.0, 1, { "-b:a", "192k" }, true },
                      Mp3Case { "VbrStereo48k", 48000.0, 2, { "-q:a", "2" }, true },
                      Mp3Case { "Cbr128kStereo32k", 32000.0, 2, { "-b:a", "128k" }, true },
                      // No tag: nothing says where the music starts, so the file
                      // plays as decoded.
                      Mp3Case { "NoTagLeftAsDecoded", 44100.0, 2, { "-b:a", "192k", "-write_xing", "0" }, false }),
    [](const ::testing::TestParamInfo<Mp3Case>& info) { return std::string(info.param.name); });

// Tags that cannot be trusted leave the file alone.
TEST(GaplessMp3Tag, RefusesTagsWithoutGaplessValues)
{
    // An MPEG-1 Layer III stereo frame header, 32 bytes of side information,
    // then the tag.
    auto frame = [](const char* tagName, std::uint32_t flags, const char* encoder, int delay, int padding,
                    std::uint8_t frameCount = 40) {
        juce::MemoryBlock m;
        const std::uint8_t header[] = { 0xff, 0xfb, 0x90, 0x00 };
        m.append(header, 4);
        std::vector<std::uint8_t> side(32, 0);
        m.append(side.data(), side.size());
        m.append(tagName, 4);
        const std::uint8_t f[] = { (std::uint8_t)(flags >> 24), (std::uint8_t)(flags >> 16), (std::uint8_t)(flags >> 8),
                                   (std::uint8_t) flags };
        m.append(f, 4);
        const std::uint8_t frames[] = { 0, 0, 0, frameCount };
        if ((flags & 1) != 0)
            m.append(frames, 4);
        std::vector<std::uint8_t> ext(36, 0);
        std::memcpy(ext.data(), encoder, std::strlen(encoder));
        ext[21] = (std::uint8_t)(delay >> 4);
        ext[22] = (std::uint8_t)((delay & 15) << 4 | padding >> 8);
        ext[23] = (std::uint8_t)(padding & 255);
        m.append(ext.data(), ext.size());
        return m;
    };
    auto trimOf = [](const juce::MemoryBlock& m) {
        juce::MemoryInputStream in(m, false);
        return GaplessMp3Reader::readEncoderTrim(in);
    };
    const auto good = trimOf(frame("Info", 1, "LAME3.100", 576, 1404));
    ASSERT_TRUE(good.has_value());
    EXPECT_EQ(good->delay, 576);
    EXPECT_EQ(good->padding, 1404);
    EXPECT_EQ(good->frames, 40);
    EXPECT_FALSE(trimOf(frame("Nope", 1, "LAME3.100", 576, 1404)).has_value());
    EXPECT_FALSE(trimOf(frame("Xing", 0, "LAME3.100", 576, 1404)).has_value()); // no frame count
    EXPECT_FALSE(trimOf(frame("Info", 1, "unknown", 576, 1404)).has_value());
    EXPECT_FALSE(trimOf(frame("Info", 1, "LAME3.100", 3000, 3000, 5)).has_value()); // more than 5 frames hold
    EXPECT_FALSE(trimOf(juce::MemoryBlock()).has_value());
}
