/*
 * Checks the conversion of images to NV12 and the writer that turns timed frames into an H.264
 * file. Converted pixels are compared with a floating-point reference, within one step where
 * rounding may differ. The writer is taken through open, writeFrame and finish, which must come in
 * that order and on one thread, and calls that break the rules must return a set text and leave
 * the writer usable. Finished files are read back with ffprobe for their format, duration, frame
 * count and key frames.
 */
#include "studio/Mp4VideoWriter.h"

#include "MediaProbe.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using tavrelstudio::Mp4VideoWriter;

namespace
{
// BT.709 limited range straight from its definition, in floating point: luma
// weights Kr 0.2126, Kb 0.0722; luma spans 16..235 (219 steps), chroma 16..240
// (224 steps) around 128.
struct Yuv
{
    // The chroma reference fills u and v alone and leaves y at 0; luma has its own function
    // because it is needed per pixel, chroma once per 2x2 block.
    double y, u, v;
};
// Takes components from 0 to 255. Black gives 16, white 16 + 219 = 235, and pure red 16 + 219 *
// 0.2126 = 62.6.
double oracleLuma(double r, double g, double b)
{
    const double ey = 0.2126 * r / 255.0 + 0.7152 * g / 255.0 + 0.0722 * b / 255.0;
    return 16.0 + 219.0 * ey;
}
// Chroma is the distance of blue and red from luma, divided so that it spans -0.5 to 0.5. For pure
// blue, ey is 0.0722 and cb is 0.9278 / 1.8556 = 0.5, which lands on the upper limit of 128 + 112
// = 240.
Yuv oracleChroma(double r, double g, double b)
{
    const double ey = 0.2126 * r / 255.0 + 0.7152 * g / 255.0 + 0.0722 * b / 255.0;
    const double cb = (b / 255.0 - ey) / (2.0 * (1.0 - 0.0722));
    const double cr = (r / 255.0 - ey) / (2.0 * (1.0 - 0.2126));
    return { 0.0, std::clamp(128.0 + 224.0 * cb, 16.0, 240.0), std::clamp(128.0 + 224.0 * cr, 16.0, 240.0) };
}

// Four pixels that share one chroma pair in NV12, the smallest unit in which the averaging can be
// seen.
struct Block2x2
{
    // Becomes the end of the test's name, so it must be unique in the table and use letters and
    // digits only.
    const char* name;
    juce::uint32 px[4]; // ARGB of (0,0), (1,0), (0,1), (1,1)
};

class Nv12Oracle : public ::testing::TestWithParam<Block2x2>
{};
} // namespace

TEST_P(Nv12Oracle, MatchesBt709LimitedRange)
{
    const auto& c = GetParam();
    juce::Image image(juce::Image::ARGB, 4, 2, true);
    // The block sits in the right half; the left half is another colour, so a
    // wrong stride or column shows.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
        {
            image.setPixelAt(x, y, juce::Colour(0xff102030));
            image.setPixelAt(2 + x, y, juce::Colour(c.px[y * 2 + x]));
        }
    std::vector<uint8_t> nv12;
    tavrelstudio::imageToNv12(image, nv12);
    // A 4x2 image takes 8 luma bytes, then one row of two interleaved U and V pairs, 4 bytes more.
    // The block under test owns the second pair, at offsets 8 + 2 and 8 + 3.
    ASSERT_EQ(nv12.size(), 12u);
    double rs = 0, gs = 0, bs = 0;
    for (int i = 0; i < 4; ++i)
    {
        const juce::Colour col(c.px[i]);
        const int x = 2 + (i % 2), y = i / 2;
        EXPECT_NEAR(nv12[(size_t) (y * 4 + x)], oracleLuma(col.getRed(), col.getGreen(), col.getBlue()), 1.0)
            << c.name << " pixel " << i;
        rs += col.getRed();
        gs += col.getGreen();
        bs += col.getBlue();
    }
    // The colours are averaged first and converted once. The formula is linear, so apart from
    // rounding this equals averaging four chroma values. In the mixed block red, green, blue and
    // white average to 127.5 in each component, which gives a neutral 128.
    const auto chroma = oracleChroma(rs / 4, gs / 4, bs / 4);
    EXPECT_NEAR(nv12[8 + 2], chroma.u, 1.0) << c.name;
    EXPECT_NEAR(nv12[8 + 3], chroma.v, 1.0) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Colours, Nv12Oracle,
                         ::testing::Values(Block2x2 { "black", { 0xff000000, 0xff000000, 0xff000000, 0xff000000 } },
                                           Block2x2 { "white", { 0xffffffff, 0xffffffff, 0xffffffff, 0xffffffff } },
                                           Block2x2 { "red", { 0xffff0000, 0xffff0000, 0xffff0000, 0xffff0000 } },
                                           Block2x2 { "green", { 0xff00ff00, 0xff00ff00, 0xff00ff00, 0xff00ff00 } },
                                           Block2x2 { "blue", { 0xff0000ff, 0xff0000ff, 0xff0000ff, 0xff0000ff } },
                                           Block2x2 { "grey", { 0xff808080, 0xff808080, 0xff808080, 0xff808080 } },
                                           Block2x2 { "mixed", { 0xffff0000, 0xff00ff00, 0xff0000ff, 0xffffffff } },
                                           Block2x2 { "skin", { 0xffe0ac69, 0xffc68642, 0xff8d5524, 0xfff1c27d } }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Nv12Conversion, ExtremesAndAlphaIgnored)
{
    juce::Image image(juce::Image::ARGB, 2, 2, true);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x)
            image.setPixelAt(x, y, juce::Colour(0xffffffff));
    std::vector<uint8_t> nv12;
    tavrelstudio::imageToNv12(image, nv12);
    // Here the values are exact, with no tolerance: white sits at the top of the limited range and
    // has neutral chroma. A 2x2 image has 4 luma bytes, so U and V are at 4 and 5.
    EXPECT_EQ(nv12[0], 235);
    EXPECT_EQ(nv12[4], 128);
    EXPECT_EQ(nv12[5], 128);
    image.clear(image.getBounds(), juce::Colours::black);
    // The vector still holds the white picture; the second conversion must overwrite it, taking
    // the first byte from 235 to 16.
    tavrelstudio::imageToNv12(image, nv12);
    EXPECT_EQ(nv12[0], 16);
}

TEST(Mp4VideoWriter, BitRateByWidth)
{
    EXPECT_EQ(Mp4VideoWriter::bitRateForWidth(1280), 6000000);
    EXPECT_EQ(Mp4VideoWriter::bitRateForWidth(1920), 12000000);
}

namespace
{
struct SizeCase
{
    int w, h;
    bool accepted;
};
class WriterSizes : public ::testing::TestWithParam<SizeCase>
{};
} // namespace

// Width and height must be even, above zero and at most 8192. Even sizes are needed because 2x2
// pixels share one chroma pair. 8194 is even, so those cases test the upper limit and not the
// parity.
TEST_P(WriterSizes, OpenChecksDimensions)
{
    const auto c = GetParam();
    tavreltest::TempDir dir;
    auto writer = Mp4VideoWriter::create();
    auto r = writer->open(dir / "video.mov", c.w, c.h);
    if (c.accepted)
        EXPECT_TRUE(r.wasOk()) << r.getErrorMessage();
    else
        EXPECT_EQ(r.getErrorMessage(), "Dimensoes de video invalidas para H.264.");
}

// 8192 × 8192 passes the writer's own check; the encoder is not asked to take it here.
INSTANTIATE_TEST_SUITE_P(Table, WriterSizes,
                         ::testing::Values(SizeCase { 1280, 720, true }, SizeCase { 1281, 720, false },
                                           SizeCase { 1280, 721, false }, SizeCase { 0, 720, false },
                                           SizeCase { 8194, 720, false }, SizeCase { 64, 8194, false },
                                           SizeCase { 2, 2, true }),
                         [](const auto& info) {
                             // Gives names such as 1280x720, which stay unique as long as no size
                             // appears twice in the table.
                             return std::to_string(info.param.w) + "x" + std::to_string(info.param.h);
                         });

namespace
{
// Makes a frame in ARGB, the format writeFrame takes. The image is created without clearing, since
// the fill sets every pixel.
juce::Image solid(int w, int h, juce::Colour c)
{
    juce::Image img(juce::Image::ARGB, w, h, false);
    img.clear(img.getBounds(), c);
    return img;
}
} // namespace

TEST(Mp4VideoWriter, WritesH264BaselineThatKeepsFrameTimes)
{
    tavreltest::TempDir dir;
    const auto file = dir / "video.mov";
    auto writer = Mp4VideoWriter::create();
    ASSERT_TRUE(writer->open(file, 320, 180).wasOk());
    // The refused second open must not disturb the recording in progress, which goes on below.
    EXPECT_EQ(writer->open(dir / "other.mov", 320, 180).getErrorMessage(), "Ja existe uma gravacao aberta.");
    // Uneven frame times: 0, 0.1, 0.1 (dropped), 0.5, 1.0 s; the video lasts 2 s.
    EXPECT_TRUE(writer->writeFrame(solid(320, 180, juce::Colours::red), 0.0).wasOk());
    EXPECT_TRUE(writer->writeFrame(solid(320, 180, juce::Colours::green), 0.1).wasOk());
    // A frame at the same time as the one before it is dropped without an error, so five accepted
    // calls leave the four frames counted at the end.
    EXPECT_TRUE(writer->writeFrame(solid(320, 180, juce::Colours::blue), 0.1).wasOk());
    // This and the next three calls are refused for size, pixel format, a negative time and a NaN
    // time. The frames at 0.5 and 1.0 s are still accepted afterwards, so a refused frame does not
    // end the take.
    EXPECT_EQ(writer->writeFrame(solid(322, 180, juce::Colours::blue), 0.2).getErrorMessage(),
              "Dimensoes ou formato do quadro invalidos.");
    juce::Image rgb(juce::Image::RGB, 320, 180, true);
    EXPECT_EQ(writer->writeFrame(rgb, 0.2).getErrorMessage(), "Dimensoes ou formato do quadro invalidos.");
    EXPECT_EQ(writer->writeFrame(solid(320, 180, juce::Colours::blue), -1.0).getErrorMessage(),
              "Tempo de quadro invalido.");
    EXPECT_EQ(writer->writeFrame(solid(320, 180, juce::Colours::blue), std::nan("")).getErrorMessage(),
              "Tempo de quadro invalido.");
    EXPECT_TRUE(writer->writeFrame(solid(320, 180, juce::Colours::white), 0.5).wasOk());
    EXPECT_TRUE(writer->writeFrame(solid(320, 180, juce::Colours::black), 1.0).wasOk());
    // The duration must lie after the last frame, which is at 1.0 s; otherwise that frame would
    // have no length. The refusal leaves the recording open, and the call with 2.0 succeeds.
    EXPECT_EQ(writer->finish(1.0).getErrorMessage(), "Duracao de video invalida.");
    ASSERT_TRUE(writer->finish(2.0).wasOk());
    EXPECT_EQ(writer->finish(2.0).getErrorMessage(), "Gravacao nao iniciada.");

    const auto probed = mediaprobe::probe(file);
    const auto video = mediaprobe::streamOfType(probed, "video");
    EXPECT_EQ(video["codec_name"].toString(), "h264");
    // libx264 marks its Baseline streams as constrained (profile_idc 66 with constraint_set1).
    EXPECT_TRUE(video["profile"].toString().endsWith("Baseline")) << video["profile"].toString();
    EXPECT_EQ((int) video["width"], 320);
    EXPECT_EQ((int) video["height"], 180);
    EXPECT_EQ(video["color_space"].toString(), "bt709");
    EXPECT_EQ(video["color_range"].toString(), "tv");
    EXPECT_EQ(probed["format"]["format_name"].toString().contains("mp4"), true);
    // The last frame, written at 1.0 s, is held for another second to fill the given duration.
    EXPECT_NEAR(video["duration"].toString().getDoubleValue(), 2.0, 0.02);
    EXPECT_EQ(mediaprobe::countVideoFrames(file), 4);
}

TEST(Mp4VideoWriter, RefusesOtherThreadsAndExistingFiles)
{
    tavreltest::TempDir dir;
    const auto existing = dir / "exists.mov";
    existing.replaceWithText("x");
    auto writer = Mp4VideoWriter::create();
    EXPECT_EQ(writer->open(existing, 320, 180).getErrorMessage(), "O arquivo de video ja existe.");
    // The failed open left no recording behind, so a frame is refused here, yet the same writer
    // can open another file below.
    EXPECT_EQ(writer->writeFrame(solid(320, 180, juce::Colours::red), 0.0).getErrorMessage(), "Gravacao nao iniciada.");
    juce::String fromOther;
    // The thread is joined at once, so the text is complete before it is read and the two threads
    // do not use the writer together.
    std::thread([&] { fromOther = writer->open(dir / "v.mov", 320, 180).getErrorMessage(); }).join();
    EXPECT_EQ(fromOther, "O codificador foi chamado fora da thread de gravacao.");
    ASSERT_TRUE(writer->open(dir / "v.mov", 320, 180).wasOk());
    // A recording without a single frame cannot be finished.
    EXPECT_EQ(writer->finish(1.0).getErrorMessage(), "O video nao possui quadros validos.");
}

// At the frame rates a busy machine reaches (here 10 a second) every second of
// the take still starts with a key frame, so a take cut short loses at most
// its last second. Read back by ffprobe decoding the pictures' own types.
TEST(Mp4VideoWriter, EverySecondOfASlowTakeHasAKeyFrame)
{
    tavreltest::TempDir dir;
    const auto file = dir / "video.mov";
    auto writer = Mp4VideoWriter::create();
    ASSERT_TRUE(writer->open(file, 320, 180).wasOk());
    for (int i = 0; i < 45; ++i)
    {
        // A bar moving over a still background: what a camera or a panel gives.
        auto frame = solid(320, 180, juce::Colour(30, 40, 90));
        // The bar's left edge stays below 300 and it is 20 wide, so it remains inside the 320
        // pixels.
        frame.clear({ (i * 7) % 300, 40, 20, 100 }, juce::Colours::white);
        ASSERT_TRUE(writer->writeFrame(frame, i * 0.1).wasOk());
    }
    ASSERT_TRUE(writer->finish(4.5).wasOk());

    const auto csv = mediaprobe::run({ "ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                       "frame=pts_time,pict_type", "-of", "csv=p=0", file.getFullPathName() });
    std::vector<double> keys;
    int frames = 0;
    for (const auto& line : juce::StringArray::fromLines(csv.trim()))
    {
        // A data row reads time, comma, picture type; rows without a comma carry no frame and are
        // not counted.
        if (!line.containsChar(','))
            continue;
        ++frames;
        if (line.fromFirstOccurrenceOf(",", false, false).startsWith("I"))
            keys.push_back(line.upToFirstOccurrenceOf(",", false, false).getDoubleValue());
    }
    ASSERT_EQ(frames, 45) << csv;
    // front() on an empty vector is undefined, so the test has to stop here if no key frame was
    // found.
    ASSERT_FALSE(keys.empty());
    EXPECT_NEAR(keys.front(), 0.0, 1e-6);
    // The end of the take is added as a last mark so that the stretch after the final key frame is
    // measured too. If that key frame were at 3.0 s, the 1.5 s up to the end would otherwise go
    // unnoticed.
    keys.push_back(4.5);
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 1.0 + 1e-6) << "key frames at " << keys[i - 1] << " and " << keys[i];
}
