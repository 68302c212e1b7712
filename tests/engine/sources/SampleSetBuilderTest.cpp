// The sample-set builder: naming rules, range assignment, lead-in trim, level, head
// and streamed length, layer tilt, bad files and the parallel build. Files are
// generated here in WAV, AIFF, FLAC and Ogg Vorbis.
#include "engine/sources/SampleSetBuilder.h"
#include "support/TestEnv.h"

#include "SampleFiles.h"

#include <gtest/gtest.h>

using tavreltest::sineBuffer;
using tavreltest::writeSampleFile;

namespace
{
// Passed as both stop arguments of buildZones and never set in these tests, so a build through
// buildFrom runs to its end.
std::atomic<bool> noStop { false };

SampleSetBuilder::ZoneList buildFrom(const std::vector<juce::File>& files)
{
    return SampleSetBuilder::buildZones(files, noStop, noStop);
}

// Zones with roots and velocities only (no audio), for the range passes.
SampleSetBuilder::ZoneList fakeZones(std::initializer_list<std::tuple<int, int, bool>> rootVelocityNamed)
{
    // highVelocity carries the velocity parsed from a name until assignRanges turns it into the
    // top of a range. lowVelocity starts at 0, so a test that skips assignRanges has to set the
    // lower bounds itself.
    SampleSetBuilder::ZoneList zones;
    for (auto [root, velocity, named] : rootVelocityNamed)
    {
        auto z = std::make_unique<SampleSetBuilder::Zone>();
        z->rootKey = root;
        z->highVelocity = velocity;
        z->lowVelocity = 0;
        z->rootFromName = named;
        zones.push_back(std::move(z));
    }
    return zones;
}
} // namespace

TEST(SampleSetBuilder, NamingRules)
{
    struct Case { const char* base; int root, velocity; bool named; };
    // The rows fit (octave + 2) x 12 + pitch class, so C3 is 60 and C#-1 is 12 + 1 = 13. In "C-1"
    // the trailing number is not taken as an octave and the root is 60, while "C-1-2" gives octave
    // -1 and root 12. Leading numbers step by three keys from 24: 01 is 24, 02 is 27, and 40 would
    // be 24 + 39 x 3 = 141, past 127, so that row counts as unnamed.
    const Case cases[] = {
        { "Piano-C3-V80-1", 60, 80, true },  { "Piano-C#-1-V80-2", 13, 80, true }, { "Piano 48 127", 48, 127, true },
        { "Piano_48_0", 48, 0, true },        { "Piano-C3-V0-1", 60, 127, false },   { "C4", 72, 127, true },
        { "A", 69, 127, true },               { "C-1", 60, 127, true },             { "C-1-2", 12, 127, true },
        { "Pad", 60, 127, false },            { "01 Strings", 24, 127, true },      { "02 Strings", 27, 127, true },
        { "40 Strings", 60, 127, false },
    };
    for (auto& c : cases)
    {
        // The seeds double as the expected values of the unmatched rows: "Pad" must leave 60 and
        // 127 untouched and return false.
        int root = 60, velocity = 127;
        EXPECT_EQ(SampleSetBuilder::rootFromFileName(c.base, root, velocity), c.named) << c.base;
        EXPECT_EQ(root, c.root) << c.base;
        // The table holds the velocity as written in the name. A written 0 must come back as 1, as
        // "Piano_48_0" shows, because a note-on with velocity 0 is a note-off in MIDI.
        EXPECT_EQ(juce::jlimit(0, 127, velocity), c.velocity == 0 ? 1 : c.velocity) << c.base;
    }
}

TEST(SampleSetBuilder, LayerNumberRanges)
{
    // Velocities 1, 2 and 3 act here as layer numbers, not as real velocities, so each root shares
    // 0..127 out in thirds instead of getting layers one step wide.
    auto zones = fakeZones({ { 60, 1, true }, { 60, 2, true }, { 60, 3, true }, { 64, 1, true }, { 64, 2, true }, { 64, 3, true } });
    SampleSetBuilder::assignRanges(zones);
    const int expected[3][2] = { { 0, 42 }, { 43, 85 }, { 86, 127 } };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(zones[(size_t) i]->lowVelocity, expected[i % 3][0]);
        EXPECT_EQ(zones[(size_t) i]->highVelocity, expected[i % 3][1]);
        // Neighbouring roots split at (60 + 64 + 1) / 2 = 62, which is the first key of the upper
        // zone. The outermost zones stretch to 0 and 127.
        EXPECT_EQ(zones[(size_t) i]->lowKey, i < 3 ? 0 : 62);
        EXPECT_EQ(zones[(size_t) i]->highKey, i < 3 ? 61 : 127);
    }
}

TEST(SampleSetBuilder, VelocityRangesAndNarrowing)
{
    // These are real velocities: each one is the top of its layer, and the next layer starts one
    // above it, so no velocity is left without a zone.
    auto zones = fakeZones({ { 60, 40, true }, { 60, 80, true }, { 60, 127, true } });
    SampleSetBuilder::assignRanges(zones);
    EXPECT_EQ(zones[0]->lowVelocity, 0);
    EXPECT_EQ(zones[0]->highVelocity, 40);
    EXPECT_EQ(zones[1]->lowVelocity, 41);
    EXPECT_EQ(zones[1]->highVelocity, 80);
    EXPECT_EQ(zones[2]->lowVelocity, 81);
    EXPECT_EQ(zones[2]->highVelocity, 127);

    // The higher root comes first on purpose. Ranges follow the roots, while the zones keep their
    // places in the list.
    auto two = fakeZones({ { 64, 127, true }, { 60, 127, true } });
    SampleSetBuilder::assignRanges(two);
    EXPECT_EQ(two[1]->lowKey, 0);
    EXPECT_EQ(two[1]->highKey, 61);
    EXPECT_EQ(two[0]->lowKey, 62);
    EXPECT_EQ(two[0]->highKey, 127);

    // A root that did not come from the name is only a default, so the zone keeps to six keys on
    // either side of 60 instead of filling the keyboard.
    auto pad = fakeZones({ { 60, 127, false } });
    SampleSetBuilder::assignRanges(pad);
    EXPECT_EQ(pad[0]->lowKey, 54);
    EXPECT_EQ(pad[0]->highKey, 66);

    // Two zones with equal root and velocity still get separate keys: (60 + 60 + 1) / 2 = 60
    // starts the second one, and the first ends at 59.
    auto same = fakeZones({ { 60, 127, true }, { 60, 127, true } });
    SampleSetBuilder::assignRanges(same);
    EXPECT_EQ(same[0]->highKey, 59);
    EXPECT_EQ(same[1]->lowKey, 60);
}

TEST(SampleSetBuilder, LayerTiltWorkedExample)
{
    // Root 60, layers 0..63 at -20 dB and 64..127 at -8 dB: centres 31.5 and 95.5.
    auto zones = fakeZones({ { 60, 63, true }, { 60, 127, true } });
    // assignRanges is not called here, so the lower bounds are set by hand. The upper bounds, 63
    // and 127, come from fakeZones.
    zones[0]->lowVelocity = 0;
    zones[1]->lowVelocity = 64;
    zones[0]->levelDb = -20.0f;
    zones[1]->levelDb = -8.0f;
    SampleSetBuilder::computeLayerTilt(zones);
    EXPECT_FLOAT_EQ(zones[0]->velocityCentre, 31.5f);
    EXPECT_FLOAT_EQ(zones[1]->velocityCentre, 95.5f);
    // high edge of the soft layer: (63 - 31.5) x 12 / 64 = 5.906 dB
    EXPECT_NEAR(zones[0]->highEdgeGainDb, 31.5 * 12.0 / 64.0, 1e-4);
    // The outer edges have no neighbouring layer to lean towards, so their gain stays 0. At the
    // inner edges the levels become -20 + 5.906 = -14.094 dB and -8 - 5.906 = -13.906 dB, which
    // differ by a single velocity step of 12 / 64 = 0.1875 dB.
    EXPECT_FLOAT_EQ(zones[0]->lowEdgeGainDb, 0.0f);
    // low edge of the loud layer: (95.5 - 64) x -12 / 64 = -5.906 dB
    EXPECT_NEAR(zones[1]->lowEdgeGainDb, -31.5 * 12.0 / 64.0, 1e-4);
    EXPECT_FLOAT_EQ(zones[1]->highEdgeGainDb, 0.0f);
}

TEST(SampleSetBuilder, FormatsTrimLevelAndStreaming)
{
    const tavreltest::TempDir t;
    const double rate = 48000.0;
    struct Spec { const char* name; int channels; double seconds; int silent; };
    const Spec specs[] = {
        { "Keys-C3-V64-1.wav", 2, 2.0, 480 },  // 10 ms of silence trimmed
        { "Keys-C3-V127-1.aif", 1, 0.5, 0 },   // short one-shot: all in memory
        { "Keys-G3-V64-1.flac", 2, 1.0, 7200 }, // 150 ms: silence beyond the 0.12 s window stays
        { "Keys-G3-V127-1.ogg", 2, 1.5, 0 },
    };
    std::vector<juce::File> files;
    for (auto& s : specs)
    {
        files.push_back(t.file().getChildFile(s.name));
        ASSERT_TRUE(writeSampleFile(files.back(), sineBuffer(s.channels, (int) (s.seconds * rate), rate, 220.0, 0.5f, s.silent), rate))
            << s.name;
    }
    auto zones = buildFrom(files);
    ASSERT_EQ(zones.size(), 4u);
    // Up to 0.75 s, 36000 frames at this rate, is held in memory. A longer file is marked as
    // streamed.
    const int head = (int) (0.75 * rate);

    auto& a = *zones[0];
    EXPECT_EQ(a.name, "Keys-C3-V64-1.wav");
    EXPECT_EQ(a.rootKey, 60);
    EXPECT_EQ(a.numChannels(), 2);
    EXPECT_EQ(a.source->startOffset, 481); // first frame at or above 0.001 after the silence
    EXPECT_EQ(a.length, (int) (2.0 * rate) - 481);
    EXPECT_EQ(a.frameCount(), head - 481); // the head is read before the trim
    EXPECT_TRUE(a.streamed);
    // A sine of amplitude 0.5: RMS level -9.03 dB.
    EXPECT_NEAR(a.levelDb, 20.0 * std::log10(0.5 / std::sqrt(2.0)), 0.1);
    EXPECT_EQ(a.lowVelocity, 0);
    EXPECT_EQ(a.highVelocity, 64);

    auto& b = *zones[1];
    EXPECT_EQ(b.numChannels(), 1);
    EXPECT_FALSE(b.streamed);
    // The sine starts at exactly zero, so even a file without leading silence loses its first
    // frame: 24000 - 1 = 23999. That is below the 36000 frames of the head, hence not streamed.
    EXPECT_EQ(b.length, (int) (0.5 * rate) - 1);
    EXPECT_EQ(b.lowVelocity, 65);
    EXPECT_EQ(b.highVelocity, 127);

    auto& c = *zones[2];
    EXPECT_EQ(c.rootKey, 67);
    // The search window is 0.12 x 48000 = 5760 frames and the silence lasts 7200, so no frame in
    // the window reaches the threshold and nothing is trimmed.
    EXPECT_EQ(c.source->startOffset, 0);
    EXPECT_NEAR(c.buffer.getMagnitude(0, 0, 7000), 0.0f, 1e-6);

    auto& d = *zones[3];
    EXPECT_EQ(d.sampleRate, rate);
    EXPECT_TRUE(d.streamed);
    EXPECT_NEAR(d.levelDb, -9.03, 0.5); // lossy codec: looser bound
    // Key ranges between roots 60 and 67 in each velocity layer.
    EXPECT_EQ(a.highKey, 63);
    // The split between roots 60 and 67 is (60 + 67 + 1) / 2 = 64, so the odd key in the middle
    // goes to the upper zone.
    EXPECT_EQ(c.lowKey, 64);
}

TEST(SampleSetBuilder, BadFilesAreSkippedAndNonFiniteDataCleared)
{
    const tavreltest::TempDir t;
    const auto good = t.file().getChildFile("Good-C3-V100-1.wav");
    ASSERT_TRUE(writeSampleFile(good, sineBuffer(1, 24000, 48000.0, 440.0, 0.5f), 48000.0));
    const auto empty = t.file().getChildFile("Empty-C3-V100-1.wav");
    empty.replaceWithText("");
    const auto text = t.file().getChildFile("Text-C3-V100-1.wav");
    text.replaceWithText("this is not audio at all, just words in a file named like a sample");
    const auto truncated = t.file().getChildFile("Cut-C4-V100-1.wav");
    {
        juce::MemoryBlock data;
        good.loadFileAsData(data);
        // Only the first 60 bytes are kept. The checks below allow this file to give a zone or
        // none, which is why the size is compared with "at least 2".
        truncated.replaceWithData(data.getData(), 60);
    }
    const auto missing = t.file().getChildFile("Missing-C3-V100-1.wav");
    const auto nan = t.file().getChildFile("Nan-D3-V100-1.wav");
    // With 4800 frames the file is far shorter than the head, so its buffer holds the three bad
    // values and the loop below sees them.
    std::vector<float> samples(4800, 0.25f);
    samples[10] = std::numeric_limits<float>::quiet_NaN();
    samples[20] = std::numeric_limits<float>::infinity();
    samples[30] = -std::numeric_limits<float>::infinity();
    tavreltest::writeFloatWav(nan, samples, 48000);

    auto zones = buildFrom({ empty, text, truncated, missing, good, nan });
    ASSERT_GE(zones.size(), 2u);
    // The good file and this one are last in the input, so the final zone must be this one
    // whatever became of the files before it.
    EXPECT_EQ(zones.back()->name, "Nan-D3-V100-1.wav");
    for (auto& z : zones)
        for (int ch = 0; ch < z->numChannels(); ++ch)
            for (int i = 0; i < z->frameCount(); ++i)
                ASSERT_TRUE(std::isfinite(z->buffer.getSample(ch, i))) << z->name;
    for (auto& z : zones)
        EXPECT_NE(z->name, "Text-C3-V100-1.wav");

    EXPECT_TRUE(buildFrom({ empty, text, missing }).empty());
    EXPECT_TRUE(buildFrom({}).empty());
}

TEST(SampleSetBuilder, StopFlagsGiveAnEmptySet)
{
    const tavreltest::TempDir t;
    const auto f = t.file().getChildFile("A-C3-V100-1.wav");
    ASSERT_TRUE(writeSampleFile(f, sineBuffer(1, 4800, 48000.0, 440.0, 0.5f), 48000.0));
    // Already set before the call. Each flag is tried in its own argument position with the other
    // one clear, so either must be enough to empty the result although the file is valid.
    std::atomic<bool> set { true };
    EXPECT_TRUE(SampleSetBuilder::buildZones({ f }, set, noStop).empty());
    EXPECT_TRUE(SampleSetBuilder::buildZones({ f }, noStop, set).empty());
}

TEST(SampleSetBuilder, LargeSetKeepsFileOrder)
{
    const tavreltest::TempDir t;
    std::vector<juce::File> files;
    const auto audio = sineBuffer(1, 2400, 48000.0, 440.0, 0.5f);
    for (int i = 0; i < 96; ++i)
    {
        // With middle C named C3, note 20 becomes G#-1 and note 115 becomes G7, so the names cover
        // negative octaves and sharps and must parse back to the same number.
        files.push_back(t.file().getChildFile("Set-" + juce::MidiMessage::getMidiNoteName(20 + i, true, true, 3) + "-V100-1.wav"));
        ASSERT_TRUE(writeSampleFile(files.back(), audio, 48000.0));
    }
    auto zones = buildFrom(files);
    ASSERT_EQ(zones.size(), files.size());
    for (size_t i = 0; i < zones.size(); ++i)
    {
        // Files built in parallel can finish in any order. The zones must still line up with the
        // input list, index by index.
        EXPECT_EQ(zones[i]->name, files[i].getFileName());
        EXPECT_EQ(zones[i]->rootKey, 20 + (int) i);
    }
}
