/*
 * Checks the sample bank from raw bytes to playable zones: decoding, loop and mark positions,
 * names, key ranges, levels, the preview and archives. stereo() encodes known sines, stkData()
 * wraps the stream with its positions, and twoZoneFile() joins two of them with a map, so decoded
 * audio can be compared with the integers it came from. Map zones and audio chunks are tied
 * together by stream id alone, and several tests use that link to make a load fail or to tell
 * which zone was picked.
 */
#include "NsmpTestWriter.h"

#include "nord/engine/formats/NsmpBank.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavreldaw::nord;
using nordtest::SampleFile;

namespace
{
std::vector<std::int32_t> sine(std::size_t frames, double hz, double amplitude)
{
    std::vector<std::int32_t> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
        v[i] = (std::int32_t) std::lround(amplitude * std::sin(2.0 * M_PI * hz * (double) i / 44100.0));
    return v;
}

struct StereoSource
{
    std::vector<std::vector<std::int32_t>> channels;
    nordtest::EncodedStream stream;
};

// Stereo stream with a mark in its second and third blocks (loop mark and start mark).
StereoSource stereo(int mode, double hz, double amplitude)
{
    StereoSource s;
    // The second channel is a little higher and quieter, so swapped channels would not compare
    // equal.
    s.channels = { sine(1500, hz, amplitude), sine(1500, hz * 1.01, amplitude * 0.8) };
    // Each block holds 1000 residuals, which is 500 frames in stereo, so three blocks make the
    // 1500 frames. The marks therefore fall at frames 500 and 1000.
    s.stream = nordtest::encodeStream(mode, s.channels, { { 1000, 2, 16 }, { 1000, 3, 16, true }, { 1000, 1, 16, true } });
    return s;
}

std::vector<std::uint8_t> stkData(const StereoSource& s, std::uint32_t id, std::uint8_t root, bool old)
{
    nordtest::StkChunk c;
    c.streamId = id;
    c.rootKey = root;
    c.hint = 2;
    c.streamOffset = old ? 60 : 96;
    // M4 far away, so positions fall back to M2 - M1 (mark) and M3 - M1 (loop start).
    c.m1 = 10;
    // The first three positions share the base 10, which cancels out in the differences.
    c.m2 = 10 + s.stream.marks[0].first; // mark: 1000 residuals before it, frame 500
    c.m3 = 10 + s.stream.marks[1].first; // loop: 2000 residuals before it, frame 1000
    c.m4 = 0xFFFFFF00u;
    return c.data(s.stream.bytes);
}

struct GenerationCase
{
    SampleFile::Generation generation;
    std::uint16_t version;
    int mode;
    int major;
};

SampleFile twoZoneFile(const GenerationCase& g, const StereoSource& low, const StereoSource& high)
{
    SampleFile f;
    f.generation = g.generation;
    f.version = g.version;
    const bool old = g.generation == SampleFile::Old;
    // The zeros split the chunk into texts, and the bank takes "AB", the first of them, as its
    // name.
    f.add("hdr", 1, { 0, 'A', 'B', 0, 'G', 'r', 'a', 'n', 'd' });
    // Both maps describe the same split at key 60. The old one lists only stream id and top key,
    // so the second zone's low key of 61 has to be derived; the newest one spells out root, key
    // range, velocity range and id.
    if (old)
        f.add("map", 10, nordtest::oldMap({ { 1, 60 }, { 2, 127 } }));
    else
        f.add("map", 21, nordtest::newestMap({ { 48, 0, 60, 0, 127, 1 }, { 72, 61, 127, 0, 127, 2 } }));
    f.add("stk", 11, stkData(low, 1, 48, old));
    f.add("stk", 11, stkData(high, 2, 72, old));
    return f;
}

bool loadBank(NsmpBank& bank, const std::vector<std::uint8_t>& b, juce::String* error = nullptr, const char* name = "Pad.nsmp")
{
    return bank.loadFromMemory(b.data(), b.size(), name, error);
}

juce::String bankLoadError(const std::vector<std::uint8_t>& b)
{
    NsmpBank bank;
    juce::String error;
    EXPECT_FALSE(loadBank(bank, b, &error));
    EXPECT_FALSE(bank.loaded);
    return error;
}
} // namespace

TEST(NsmpBank, ThreeGenerationsDecodeLosslesslyWithLoopAndMark)
{
    for (const auto& g : { GenerationCase { SampleFile::Gen4, 400, 2, 4 }, GenerationCase { SampleFile::Gen3, 350, 1, 3 },
                           GenerationCase { SampleFile::Old, 250, 0, 2 } })
    {
        const auto low = stereo(g.mode, 220.0, 12000.0), high = stereo(g.mode, 440.0, 6000.0);
        NsmpBank bank;
        juce::String error;
        ASSERT_TRUE(loadBank(bank, twoZoneFile(g, low, high).bytes(), &error)) << error << " generation " << g.major;
        EXPECT_EQ(bank.stkMode, g.mode);
        EXPECT_EQ(bank.formatMajor, g.major);
        EXPECT_EQ(bank.oldFormat, g.generation == SampleFile::Old);
        EXPECT_EQ(bank.name, "AB");
        ASSERT_EQ(bank.zones.size(), 2u);
        ASSERT_EQ(bank.samples.size(), 2u);
        const auto* zone = bank.findZone(40, 100);
        ASSERT_NE(zone, nullptr);
        EXPECT_EQ(zone->rootKey, 48);
        EXPECT_EQ(zone->keyHigh, 60);
        const auto* s = bank.getZoneSample(*zone);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->channels, 2);
        EXPECT_EQ(s->frames, 1500);
        // Decoded integers are scaled by the sample's peak, but by no less than 8192, so a quiet
        // sample is not lifted to full scale. The low sample peaks near 12000 and uses its own
        // peak. The comparison is exact: one wrong bit in a decoded value fails it.
        const double scale = 1.0 / std::max(s->peak, 8192);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < 1500; ++i)
                ASSERT_EQ(s->audio.getSample(c, i), (float) (low.channels[(size_t) c][(size_t) i] * scale)) << c << " " << i;
        EXPECT_EQ(s->loopStart, 1000u);
        EXPECT_EQ(s->loopLength, 500u); // to the end of the sample
        EXPECT_EQ(s->markFrame, 500u);
        EXPECT_EQ(bank.getZoneSample(*bank.findZone(100, 10))->rootKey, 72);
    }
}

TEST(NsmpBank, LoadErrors)
{
    const auto low = stereo(2, 220.0, 9000.0);
    EXPECT_EQ(bankLoadError(std::vector<std::uint8_t>(47, 0)), "NSMP buffer too small");
    auto tagged = twoZoneFile({ SampleFile::Gen4, 400, 2, 4 }, low, low);
    // The tag is compared with its case: "nsmp" loads, "NSMP" does not.
    std::memcpy(tagged.tag, "NSMP", 4);
    EXPECT_EQ(bankLoadError(tagged.bytes()), "Invalid CBIN/nsmp header");

    SampleFile noMap;
    noMap.add("hdr", 1, { 'A', 'B' }).add("stk", 11, stkData(low, 1, 48, false));
    EXPECT_EQ(bankLoadError(noMap.bytes()), "NSMP missing map chunk");

    SampleFile noZones;
    // The map chunk is there but all zeros, which is a different error from having no map.
    noZones.add("map", 21, std::vector<std::uint8_t>(1000, 0)).add("stk", 11, stkData(low, 1, 48, false));
    EXPECT_EQ(bankLoadError(noZones.bytes()), "No playable zones parsed in NSMP map");

    SampleFile noStream;
    // The zone asks for stream 9 while the file holds only stream 1, so the map parses but there
    // is no audio for it.
    noStream.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 9 } })).add("stk", 11, stkData(low, 1, 48, false));
    EXPECT_EQ(bankLoadError(noStream.bytes()), "Failed to decode any stk audio streams in NSMP");

    NsmpBank bank;
    juce::String error;
    EXPECT_FALSE(bank.loadFile(juce::File("/nonexistent/p.nsmp"), &error));
    EXPECT_EQ(error, "NSMP file does not exist: /nonexistent/p.nsmp");
}

TEST(NsmpBank, NamesFromHdrOrFileName)
{
    const auto low = stereo(2, 220.0, 9000.0);
    struct Case { std::vector<std::uint8_t> hdr; const char* file; const char* name; };
    // A text of one character is passed over: "X" gives way to "Grand", or to the file name when
    // nothing else follows. From the file name, the part after the double underscore is used,
    // without the extension.
    for (const auto& c : { Case { { 0, 'A', 'B', 0, 'G', 'r', 'a', 'n', 'd' }, "x.nsmp", "AB" },
                           Case { { 'X', 0, 'G', 'r', 'a', 'n', 'd' }, "x.nsmp", "Grand" },
                           Case { { 'X', 0 }, "Factory__Warm Pad.nsmp", "Warm Pad" },
                           Case { {}, "Factory__Warm Pad.nsmp4", "Warm Pad" } })
    {
        SampleFile f;
        if (!c.hdr.empty())
            f.add("hdr", 1, c.hdr);
        f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 1 } })).add("stk", 11, stkData(low, 1, 60, false));
        NsmpBank bank;
        ASSERT_TRUE(loadBank(bank, f.bytes(), nullptr, c.file));
        EXPECT_EQ(bank.name, c.name);
    }
    // Only the first double underscore splits; later ones stay in the name.
    EXPECT_EQ(nsmpStreamName("  A__B__C "), "B__C");
    EXPECT_EQ(nsmpStreamName(" Plain "), "Plain");
}

TEST(NsmpBank, PairsBecomeZonesAndLookups)
{
    const auto s = stereo(0, 220.0, 9000.0);
    SampleFile f;
    f.generation = SampleFile::Old;
    f.version = 250;
    // Sorted by top key, each range starts one above the top key before it: 0-60, 61-72 and
    // 73-127. Streams 2 and 4 both end at 72, and the later pair wins, so four pairs leave three
    // zones.
    f.add("map", 10, nordtest::oldMap({ { 1, 60 }, { 2, 72 }, { 3, 127 }, { 4, 72 } }));
    for (std::uint32_t id = 1; id <= 4; ++id)
        f.add("stk", 1, stkData(s, id, (std::uint8_t) (40 + id), true));
    NsmpBank bank;
    juce::String error;
    ASSERT_TRUE(loadBank(bank, f.bytes(), &error)) << error;
    ASSERT_EQ(bank.zones.size(), 3u);
    struct Range { int low, high; std::uint32_t id; int root; };
    for (const auto& r : { Range { 73, 127, 3, 43 }, Range { 61, 72, 4, 44 }, Range { 0, 60, 1, 41 } })
    {
        const auto* z = bank.findZone(r.low, 64);
        ASSERT_NE(z, nullptr);
        EXPECT_EQ(z->keyLow, r.low);
        EXPECT_EQ(z->keyHigh, r.high);
        EXPECT_EQ(z->streamId, r.id);
        EXPECT_EQ(z->rootKey, r.root);
    }

    // Nearest zone: key distance x 256 + velocity distance.
    NsmpBank two;
    const auto low = stereo(2, 220.0, 9000.0);
    SampleFile g;
    // Neither lookup below falls inside a zone. Key 64 at velocity 127 is 4 keys and 27 velocity
    // steps from the first zone, 4 x 256 + 27 = 1051, but 0 keys and 64 steps from the second, so
    // the second wins. Key 30 lies within the first zone's keys, and the second is 31 keys away.
    g.add("map", 21, nordtest::newestMap({ { 60, 0, 60, 0, 100, 1 }, { 60, 61, 127, 0, 63, 2 } }));
    g.add("stk", 11, stkData(low, 1, 60, false)).add("stk", 11, stkData(low, 2, 60, false));
    ASSERT_TRUE(loadBank(two, g.bytes()));
    EXPECT_EQ(two.findZone(64, 127)->streamId, 2u);
    EXPECT_EQ(two.findZone(30, 200)->streamId, 1u);
}

TEST(NsmpBank, NewestMapFlagsAndKeyLevels)
{
    const auto low = stereo(2, 220.0, 9000.0);
    // Only byte5 changes between the two runs: fixedPitch follows it, while zoneFlag is 1 both
    // times.
    for (const auto& [byte5, fixed] : { std::pair<std::uint8_t, bool> { 1, true }, { 0, false } })
    {
        SampleFile f;
        nordtest::MapZone z { 60, 0, 127, 0, 127, 1 };
        z.byte5 = byte5, z.byte7 = 0, z.byte13 = 0;
        f.add("map", 21, nordtest::newestMap({ z })).add("stk", 11, stkData(low, 1, 60, false));
        NsmpBank bank;
        ASSERT_TRUE(loadBank(bank, f.bytes()));
        EXPECT_EQ(bank.zones[0].fixedPitch, fixed);
        EXPECT_EQ(bank.zones[0].zoneFlag, 1);
    }

    // Key levels: (K x value) >> 20 to a multiple of 8; a sample with a level mantissa uses them.
    SampleFile f;
    // With K = 2^20 the shift cancels K and leaves 0x1237, which rounds down to 0x1230.
    f.add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 1 } }, 0x100000, 0x1237));
    auto data = stkData(low, 1, 60, false);
    // Bytes 9 to 11 are the mantissa, high byte first, and byte 12 is the exponent. 17 gives the
    // factor 2^(17 - 23) = 2^-6.
    data[9] = 0x40, data[10] = 0, data[11] = 0; // mantissa 0x400000
    data[12] = 17;
    f.add("stk", 11, data);
    NsmpBank bank;
    ASSERT_TRUE(loadBank(bank, f.bytes()));
    EXPECT_TRUE(bank.hasKeyLevels);
    EXPECT_EQ(bank.keyLevel[5], 0x1230);
    const auto& s = bank.samples[0];
    EXPECT_TRUE(s.usesKeyLevel);
    EXPECT_FLOAT_EQ(bank.getSampleLevel(s, 5), (float) (0x1230 / 4096.0)); // (0x1230 x 2^22) >> 22, x 2^-6 / 64
}

// The level exponent is a whole byte, but no key level lifts a sample's peak
// above +24 dB (the most a file's level in dB gives): a damaged or hostile
// exponent gives a bounded, finite level, and the preview stays finite.
TEST(NsmpBank, AKeyLevelNeverLiftsASamplePastTwentyFourDecibels)
{
    struct Case
    {
        int exponent;
        double formula; // the level of key 60 before the ceiling; 0: above it
    };
    // K = 2^20 and a key value of 2^22 give a key level of 2^22; the mantissa
    // 2^22 keeps it: v = 2^22, the level 2^22 x 2^(e - 23) / 64 = 2^(e - 7).
    for (const auto& c : { Case { 0, 1.0 / 128.0 }, Case { 7, 1.0 }, Case { 23, 0.0 }, Case { 119, 0.0 },
                           Case { 150, 0.0 }, Case { 255, 0.0 } })
    {
        // Exponents 0 and 7 stay below the ceiling and must follow the formula. 23 would give
        // 2^16; 119 would give 2^112, which a float can still hold, and 150 would give 2^143,
        // which it cannot. The last two cases thus check that the limit applies before a float
        // overflows.
        SCOPED_TRACE(c.exponent);
        nordtest::SineSampleSpec spec;
        spec.amplitude = 16000.0;
        spec.mantissa = 0x400000;
        spec.keyLevel = 0x400000;
        spec.exponent = (std::uint8_t) c.exponent;
        const auto bytes = nordtest::sineSampleFile(spec);
        NsmpBank bank;
        juce::String error;
        ASSERT_TRUE(loadBank(bank, bytes, &error)) << error;
        const auto& s = bank.samples.at(0);
        ASSERT_TRUE(s.usesKeyLevel);
        EXPECT_NEAR(s.peak, 16000, 1);
        const float level = bank.getSampleLevel(s, 60);
        ASSERT_TRUE(std::isfinite(level));
        // The played peak: decoded values / 8192 x the level.
        EXPECT_LE(level * 16000.0 / 8192.0, NsmpBank::kMaxSampleGain * 1.000001);
        // The ceiling is on the played peak, not on the level itself, so the highest level depends
        // on the sample: the louder its peak, the lower the level may go up to.
        if (c.formula > 0.0)
            EXPECT_FLOAT_EQ(level, (float) c.formula);
        else
            EXPECT_FLOAT_EQ(level, (float) (NsmpBank::kMaxSampleGain * 8192.0 / 16000.0));
        // The preview is brought to a peak of 0.5 whatever the level, so one expectation serves
        // the tiny level and the capped ones.
        juce::AudioBuffer<float> preview;
        ASSERT_TRUE(bank.renderPreview(preview, 48000.0, 1.0, 0));
        EXPECT_NEAR(preview.getMagnitude(0, preview.getNumSamples()), 0.5f, 1e-4f);
    }
}

TEST(NsmpBank, PreviewIsEightSecondsAtHalfScale)
{
    const auto low = stereo(2, 220.0, 12000.0), high = stereo(2, 440.0, 6000.0);
    NsmpBank bank;
    ASSERT_TRUE(loadBank(bank, twoZoneFile({ SampleFile::Gen4, 400, 2, 4 }, low, high).bytes()));
    juce::AudioBuffer<float> out;
    ASSERT_TRUE(bank.renderPreview(out, 48000.0, 8.0, 60));
    EXPECT_EQ(out.getNumChannels(), 2);
    // 48000 x 8 samples, far more than the 1500 frames each source holds.
    EXPECT_EQ(out.getNumSamples(), 384000);
    EXPECT_NEAR(out.getMagnitude(0, 384000), 0.5f, 1e-6f);
    // The three refusals are a rate just under 8000, a length of half a second and a bank with
    // nothing loaded. One second is long enough, as the level test shows.
    EXPECT_FALSE(bank.renderPreview(out, 7999.0, 8.0, 0));
    EXPECT_FALSE(bank.renderPreview(out, 48000.0, 0.5, 0));
    EXPECT_FALSE(NsmpBank().renderPreview(out, 48000.0, 8.0, 0));
}

TEST(NsmpBank, ZipArchivesTakeTheNewestSampleGeneration)
{
    const auto low = stereo(2, 220.0, 9000.0);
    const auto fileNamed = [&low](const char* name) {
        SampleFile f;
        // The leading zero is followed by the name without a terminator, so the end of the chunk
        // has to end the text.
        std::vector<std::uint8_t> hdr { 0 };
        hdr.insert(hdr.end(), name, name + std::strlen(name));
        f.add("hdr", 1, hdr).add("map", 21, nordtest::newestMap({ { 60, 0, 127, 0, 127, 1 } })).add("stk", 11, stkData(low, 1, 60, false));
        return f.bytes();
    };
    tavreltest::TempDir dir;
    const auto zipOf = [&](const char* zipName, std::initializer_list<const char*> entries) {
        juce::ZipFile::Builder builder;
        for (const auto* e : entries)
        {
            const auto b = fileNamed(juce::File::createLegalFileName(e).toRawUTF8());
            // The builder takes ownership of the stream. The stream must keep its own copy of the
            // bytes (the true argument), because b is gone after this pass of the loop while the
            // archive is written only later.
            builder.addEntry(new juce::MemoryInputStream(b.data(), b.size(), true), 9, e, juce::Time());
        }
        const auto file = dir.file().getChildFile(zipName);
        // The output stream closes when the lambda returns, so the archive is complete on disk
        // before loadFile() opens it.
        juce::FileOutputStream out(file);
        builder.writeToStream(out, nullptr);
        return file;
    };
    NsmpBank bank;
    juce::String error;
    // The __MACOSX entry is ignored although its extension is the newest, so .nsmp3 wins over
    // .nsmp. The next archive adds a real .nsmp4, which wins in turn. The same bank is loaded
    // again each time, so a new load must replace the old file name.
    ASSERT_TRUE(bank.loadFile(zipOf("a.zip", { "__MACOSX/x.nsmp4", "s/a.nsmp", "s/b.nsmp3" }), &error)) << error;
    EXPECT_EQ(bank.fileName, "b.nsmp3");
    ASSERT_TRUE(bank.loadFile(zipOf("b.zip", { "__MACOSX/x.nsmp4", "s/a.nsmp", "s/b.nsmp3", "c.nsmp4" }), &error)) << error;
    EXPECT_EQ(bank.fileName, "c.nsmp4");
    EXPECT_FALSE(bank.loadFile(zipOf("c.zip", { "readme.txt" }), &error));
    EXPECT_EQ(error, "No Nord sample (.nsmp/.nsmp3/.nsmp4) found inside archive: c.zip");

    // A plain sample file loads as itself.
    const auto plain = dir.file().getChildFile("Plain.nsmp4");
    const auto b = fileNamed("Plain");
    ASSERT_TRUE(plain.replaceWithData(b.data(), b.size()));
    ASSERT_TRUE(bank.loadFile(plain, &error)) << error;
    EXPECT_EQ(bank.name, "Plain");
}
