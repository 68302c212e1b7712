/*
 * Generates piano files whose samples are known to the integer, then checks what the bank loader
 * and the stroke decoder make of them. grandFile is the common base: a test changes a field before
 * bytes() or edits the finished bytes, loads the result and looks at strokes, zones, levels and
 * per-key tables. expectStrokesExact runs the decoder over whole files and compares frame by
 * frame. Offsets written as 32 + n skip the first 32 bytes of the file. The load errors, damaged
 * blocks and a file that shrinks on disk are covered too.
 */
#include "NpnoTestWriter.h"

#include "nord/engine/formats/NpnoBank.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

using namespace tavreldaw::nord;

namespace
{
// A decaying tone with a little noise: the sort of values a stroke holds
// (12 fractional bits), different on each channel.
std::vector<std::int32_t> tone(std::size_t frames, double hz, double amplitude, std::uint32_t seed)
{
    std::vector<std::int32_t> v(frames);
    for (std::size_t i = 0; i < frames; ++i)
    {
        // Unsigned arithmetic wraps, so a given seed yields the same noise on every run. The top
        // four bits minus 8 add a value from -8 to 7.
        seed = seed * 1664525u + 1013904223u;
        const double t = (double) i / 43402.34375;
        v[i] = (std::int32_t) std::lround(amplitude * std::exp(-2.0 * t) * std::sin(2.0 * M_PI * hz * t)) + (std::int32_t) (seed >> 28) - 8;
    }
    return v;
}

// Kind 0 is a strike, 1 an alternate strike, 2 a release, and 3 has lookups of its own. A mono
// stroke leaves the second channel empty.
nordtest::PianoStroke stroke(int key, std::uint8_t kind, std::uint8_t velocity, std::size_t frames, std::uint32_t seed, int channels = 2)
{
    nordtest::PianoStroke s;
    s.sampleKey = key;
    s.kind = kind;
    s.velocity = velocity;
    s.samples[0] = tone(frames, 110.0 + key, 20000.0, seed);
    if (channels == 2)
        s.samples[1] = tone(frames, 111.5 + key, 15000.0, seed + 7);
    // The warm-up values are the history the predictor starts from, with index 3 the latest. The
    // left channel gets -200, -100, 0, 100 and the right one twice that, so swapped channels would
    // not decode correctly.
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < 4; ++i)
            s.warmUp[c][i] = (std::int16_t) (100 * (c + 1) * (i - 2));
    return s;
}

// Two sample keys: 48 plays keys 0..54, 60 plays 55..127; key 60 has three
// strikes, an alternate strike, a looped strike and a release.
nordtest::PianoFile grandFile()
{
    // Other tests address these strokes by index, so their order matters: 0 and 1 belong to key
    // 48, 2 to 4 are the strikes at 20, 60 and 100, 5 is the alternate, 6 the looped one and 7 the
    // release.
    nordtest::PianoFile f;
    f.strokes.push_back(stroke(48, 0, 64, 3000, 1));
    f.strokes.push_back(stroke(48, 2, 64, 500, 2));
    f.strokes.push_back(stroke(60, 0, 20, 2000, 3));
    f.strokes.push_back(stroke(60, 0, 60, 2500, 4));
    f.strokes.push_back(stroke(60, 0, 100, 2200, 5));
    f.strokes.push_back(stroke(60, 1, 80, 1800, 6));
    auto looped = stroke(60, 0, 127, 4000, 7);
    looped.loopStart = 1000;
    looped.loopLength = 1500;
    looped.loopGainRaw = 1u << 22; // 0.5
    f.strokes.push_back(looped);
    f.strokes.push_back(stroke(60, 2, 64, 700, 8));
    for (int k = 0; k < 128; ++k)
        f.keyMap[k] = (std::int8_t) (k <= 54 ? 48 : 60);
    return f;
}

// Returns the bank so that a test can check loaded in the same expression. The outcome of
// loadFromMemory is not asserted here; that is up to the caller.
NpnoBank& load(NpnoBank& bank, const std::vector<std::uint8_t>& bytes, juce::String* error = nullptr)
{
    bank.loadFromMemory(bytes.data(), bytes.size(), "Test Grand.npno", error);
    return bank;
}

juce::String loadError(const std::vector<std::uint8_t>& bytes)
{
    NpnoBank bank;
    juce::String error;
    EXPECT_FALSE(bank.loadFromMemory(bytes.data(), bytes.size(), "x.npno", &error));
    EXPECT_FALSE(bank.loaded);
    return error;
}

// Every stroke decodes to exactly its source integers and then ends.
void expectStrokesExact(const NpnoBank& bank, const nordtest::PianoFile& source)
{
    ASSERT_EQ(bank.strokes.size(), source.strokes.size());
    for (std::size_t i = 0; i < source.strokes.size(); ++i)
    {
        const auto& src = source.strokes[i];
        NpnoStrokeDecoder d;
        // The last argument turns looping off. With it on, the looped stroke would never reach its
        // end and the checks after the frame loop would fail.
        ASSERT_TRUE(d.start(bank, bank.strokes[i], false)) << i;
        std::int32_t l = 0, r = 0;
        for (std::size_t f = 0; f < src.samples[0].size(); ++f)
        {
            ASSERT_TRUE(d.nextFrame(l, r)) << "stroke " << i << " frame " << f;
            ASSERT_EQ(l, src.samples[0][f]) << "stroke " << i << " frame " << f;
            // A mono bank delivers its one channel on both outputs.
            ASSERT_EQ(r, source.channels == 2 ? src.samples[1][f] : src.samples[0][f]) << "stroke " << i << " frame " << f;
        }
        // Asked twice because the end must last: a further call may not run on into the next
        // stroke's data.
        EXPECT_FALSE(d.nextFrame(l, r)) << i;
        EXPECT_FALSE(d.nextFrame(l, r)) << i;
    }
}
} // namespace

TEST(NpnoBank, StereoStrokesDecodeExactlyFromMemoryAndFile)
{
    const auto source = grandFile();
    const auto bytes = source.bytes();
    NpnoBank fromMemory;
    juce::String error;
    ASSERT_TRUE(load(fromMemory, bytes, &error).loaded) << error;
    expectStrokesExact(fromMemory, source);

    tavreltest::TempDir dir;
    const auto file = dir.file().getChildFile("Test Grand.npno");
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    NpnoBank fromFile;
    ASSERT_TRUE(fromFile.loadFile(file, &error)) << error;
    EXPECT_EQ(fromFile.fileName, "Test Grand.npno");
    expectStrokesExact(fromFile, source);

    EXPECT_EQ(fromFile.channels, 2);
    EXPECT_EQ(fromFile.blockWords, 1022);
    EXPECT_EQ(fromFile.name, "Test Grand");
    // This stored length is far larger than the few strokes in the file, and loading succeeds all
    // the same.
    EXPECT_EQ(fromFile.header.payloadLength, 0x1234567u);
    EXPECT_TRUE(fromFile.info.valid);
    EXPECT_TRUE(fromFile.hasAltStrikes);
    EXPECT_FALSE(fromFile.hasKind3Strokes);
}

TEST(NpnoBank, MonoStrokesAndEveryPredictorOrder)
{
    nordtest::PianoFile f;
    f.channels = 1;
    for (int order = 0; order <= 4; ++order)
    {
        auto s = stroke(60, 0, (std::uint8_t) (20 + 20 * order), 2500, (std::uint32_t) order, 1);
        s.order = order;
        f.strokes.push_back(s);
    }
    NpnoBank bank;
    juce::String error;
    ASSERT_TRUE(load(bank, f.bytes(), &error).loaded) << error;
    EXPECT_EQ(bank.channels, 1);
    // A block has 511 words per channel, so stereo files show 1022 and mono files 511.
    EXPECT_EQ(bank.blockWords, 511);
    expectStrokesExact(bank, f);

    // decodeStroke gives the same frames scaled by 1/4096, both channels alike.
    std::vector<float> l, r;
    // The request is far longer than the stroke; the output stops at its 2500 frames and is not
    // padded.
    bank.decodeStroke(bank.strokes[2], 100000, l, r, false);
    ASSERT_EQ(l.size(), 2500u);
    EXPECT_EQ(l, r);
    EXPECT_FLOAT_EQ(l[1234], (float) f.strokes[2].samples[0][1234] / 4096.0f);
}

TEST(NpnoBank, PredictorWrapsInsteadOfOverflowing)
{
    // Order 1 with the largest positive 31-bit residual each frame: the sum
    // passes the 32-bit range within three frames and must wrap.
    nordtest::PianoFile f;
    auto s = stroke(60, 0, 64, 300, 1);
    s.order = 1;
    for (int c = 0; c < 2; ++c)
    {
        // An order 1 predictor adds the residual to the previous value, so the sum starts from the
        // latest warm-up value. On the left that is 100: the first frame is 1073741923, and the
        // second reaches 2147483746, which wraps to -2147483550. The sum is kept unsigned because
        // signed overflow is undefined in C++.
        std::uint32_t x = (std::uint32_t) (std::int32_t) s.warmUp[c][3];
        for (auto& v : s.samples[c])
            v = (std::int32_t) (x += (1u << 30) - 1u);
    }
    f.strokes.push_back(s);
    NpnoBank bank;
    juce::String error;
    ASSERT_TRUE(load(bank, f.bytes(), &error).loaded) << error;
    expectStrokesExact(bank, f);
}

TEST(NpnoBank, LoopedStrokeRepeatsFromTheLoopStartExactly)
{
    const auto source = grandFile();
    NpnoBank bank;
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    const auto& looped = bank.strokes[6];
    const auto& src = source.strokes[6].samples;
    EXPECT_EQ(looped.loopStart, 1000u);
    EXPECT_EQ(looped.loopLength, 1500u);
    EXPECT_DOUBLE_EQ(looped.loopGain, 0.5);

    NpnoStrokeDecoder d;
    ASSERT_TRUE(d.start(bank, looped, true));
    std::int32_t l = 0, r = 0;
    // The stroke has 4000 frames, so reaching 10000 takes several passes through the loop.
    for (std::size_t f = 0; f < 10000; ++f)
    {
        ASSERT_TRUE(d.nextFrame(l, r)) << f;
        // The loop covers frames 1000 to 2499. Frame 2500 maps to 1000 + 1500 % 1500 = 1000 and
        // frame 4000 to 1000 again. Later passes still match the source integers, so the loop gain
        // of 0.5 is not applied by nextFrame.
        const auto at = f < 2500 ? f : 1000 + (f - 1000) % 1500;
        ASSERT_EQ(l, src[0][at]) << f;
        ASSERT_EQ(r, src[1][at]) << f;
    }
    // Without the loop asked for, the same stroke plays to its end.
    ASSERT_TRUE(d.start(bank, looped, false));
    std::size_t frames = 0;
    while (d.nextFrame(l, r))
        ++frames;
    EXPECT_EQ(frames, 4000u);
}

TEST(NpnoBank, LoopsThatDoNotFitAreDropped)
{
    struct Case { std::uint32_t start, length, gain; bool kept; };
    // The stroke has 1000 frames. 100 + 901 ends one frame past it, and 0xFFFFFFF0 + 0x20 wraps to
    // 0x10 in 32 bits, which would look as if it fitted. The gain 1 << 23 stands for 1.0 and is
    // the highest accepted; one step more drops the loop.
    for (const auto& c : { Case { 100, 200, 1u << 23, true }, Case { 100, 901, 1u << 22, false },
                           Case { 0xFFFFFFF0u, 0x20u, 1u << 22, false }, Case { 0, 1000, (1u << 23) + 1, false } })
    {
        nordtest::PianoFile f;
        auto s = stroke(60, 0, 64, 1000, 1);
        s.loopStart = c.start;
        s.loopLength = c.length;
        s.loopGainRaw = c.gain;
        f.strokes.push_back(s);
        NpnoBank bank;
        // A loop that does not fit is no load error: the stroke stays and loses its loop length
        // and gain together.
        ASSERT_TRUE(load(bank, f.bytes()).loaded);
        EXPECT_EQ(bank.strokes[0].loopLength != 0, c.kept) << c.start << "+" << c.length;
        EXPECT_EQ(bank.strokes[0].loopGain != 0.0, c.kept);
    }
}

TEST(NpnoBank, ZonesAndStrokeLookups)
{
    auto source = grandFile();
    source.keyMap[10] = 0;            // no sound: nearest zone
    // Inserting at the front moves the strokes of grandFile up by one, so strokes[5] below is the
    // strike at 100 on key 60.
    source.strokes.insert(source.strokes.begin(), stroke(30, 0, 64, 300, 9)); // nothing maps to key 30
    source.strokes.push_back(stroke(60, 3, 40, 300, 10));
    source.strokes.push_back(stroke(60, 3, 90, 300, 11));
    NpnoBank bank;
    juce::String error;
    ASSERT_TRUE(load(bank, source.bytes(), &error).loaded) << error;

    ASSERT_EQ(bank.zones.size(), 2u);
    EXPECT_EQ(bank.zones[0].rootKey, 48);
    EXPECT_EQ(bank.zones[0].minKey, 0);
    EXPECT_EQ(bank.zones[0].maxKey, 54);
    EXPECT_EQ(bank.zones[1].minKey, 55);
    EXPECT_EQ(bank.zones[1].maxKey, 127);
    EXPECT_TRUE(bank.zones[1].hasAltStrikes);
    EXPECT_TRUE(bank.zones[1].hasReleases);
    EXPECT_FALSE(bank.zones[0].hasAltStrikes);
    EXPECT_EQ(bank.strokes[0].rootKey, 30); // a stroke of a sample key without a zone still gets its key
    EXPECT_EQ(bank.strokes[5].rootKey, 60);
    EXPECT_TRUE(bank.hasKind3Strokes);

    // keyZone keeps the gap at key 10, while findKeyZone fills it from the nearest zone and also
    // accepts keys outside 0 to 127. The gap does not split zone 0, which still runs from 0 to 54.
    EXPECT_EQ(bank.keyZone[10], -1);
    EXPECT_EQ(bank.findKeyZone(10), 0);
    EXPECT_EQ(bank.findKeyZone(-5), 0);
    EXPECT_EQ(bank.findKeyZone(200), 1);

    // Strikes at 20, 60, 100 (format 1124: velocity scale 1) switch at the midpoints.
    struct Case { int velocity, expected; };
    // The midpoint of 20 and 60 is 40 and already belongs to the louder strike; likewise 80 goes
    // to 100.
    for (const auto& c : { Case { 0, 20 }, Case { 39, 20 }, Case { 40, 60 }, Case { 79, 60 }, Case { 80, 100 }, Case { 127, 127 } })
    {
        const auto* s = bank.findStroke(1, c.velocity, false);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->velocity, c.expected) << c.velocity;
    }
    EXPECT_EQ(bank.findStroke(1, 10, true)->kind, NpnoStroke::AltStrike);
    // Zone 0 has no alternate strike, so asking for one falls back to the ordinary strike instead
    // of returning null. An unknown zone does return null.
    EXPECT_EQ(bank.findStroke(0, 10, true)->kind, NpnoStroke::Strike);
    EXPECT_EQ(bank.findStroke(2, 10, false), nullptr);
    EXPECT_EQ(bank.findReleaseStroke(1, 64)->kind, NpnoStroke::Release);
    EXPECT_EQ(bank.findReleaseStroke(-1, 64), nullptr);
    // Velocity 60 is 20 away from the stroke at 40 and 30 away from the one at 90; at 70 the
    // distances are reversed.
    EXPECT_EQ(bank.findNearestKind3Stroke(60)->velocity, 40);
    EXPECT_EQ(bank.findNearestKind3Stroke(70)->velocity, 90);
    EXPECT_EQ(bank.findCounterpartStroke(1, 64, 0)->velocity, 60);
}

TEST(NpnoBank, CounterpartVelocityFromVersionFiveOn)
{
    auto source = grandFile();
    source.strokes[5].counterpart = 100; // the alternate strike points at 100
    // The two versions sit on either side of the switch. From 500 on the stored counterpart
    // velocity decides; at 499 it is ignored and 60, the strike closest to 64, is taken.
    for (const auto& [version, expected] : { std::pair<std::uint16_t, int> { 500, 100 }, { 499, 60 } })
    {
        source.headerVersion = version;
        NpnoBank bank;
        ASSERT_TRUE(load(bank, source.bytes()).loaded);
        EXPECT_EQ(bank.findCounterpartStroke(1, 64, 0)->velocity, expected) << version;
    }
}

TEST(NpnoBank, LevelsVelocityScaleAndKeyBlend)
{
    auto source = grandFile();
    source.strokes[2].level = -1;
    source.strokes[3].level = 100;
    source.strokes[1].level = 50;
    source.strokes[1].counterpart = 60;
    // The stored blend rises with the key and passes 100 above key 60, which brings out the cap:
    // key 127 stores 167 and loads as 100.
    for (int k = 0; k < 128; ++k)
        source.chunkBytes[1181 + k] = (std::uint8_t) (k + 40);
    source.formatVersion = 1123;
    NpnoBank bank;
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    // Format 1123 multiplies velocity bytes by 5, so the strike stored as 20 loads as 100. The
    // same format turns a level of -1 into 32767, while format 1124 further down leaves it at -1.
    EXPECT_EQ(bank.velocityScale, 5);
    EXPECT_EQ(bank.strokes[2].velocity, 100);
    EXPECT_EQ(bank.strokes[2].level, 32767);
    // The scaled velocity is reduced to eight bits before it is subtracted: 5 * 60 = 300 becomes
    // 44, and 1000 - 2 * 44 = 912.
    EXPECT_EQ(bank.strokes[3].level, 10 * 100 - 2 * ((5 * 60) % 256));
    EXPECT_EQ(bank.strokes[1].level, 10 * 50 - 2 * ((5 * 60) % 256)); // a release counts its counterpart byte
    EXPECT_EQ(bank.keyBlend[0], 40);
    EXPECT_EQ(bank.keyBlend[60], 100);
    EXPECT_EQ(bank.keyBlend[127], 100);

    source.modelType = 7; // harpsichord strikes add 15/2 of their velocity byte
    // The same bank object is loaded again, so a new load has to replace the earlier values. The
    // level becomes 912 + 450 = 1362.
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    EXPECT_EQ(bank.strokes[3].level, 10 * 100 - 2 * ((5 * 60) % 256) + (15 * 60) / 2);

    source.formatVersion = 1124;
    // The shift binds tighter than the or, giving 1001. The low bit is set to show that the two
    // lowest bits are not part of the version.
    source.headerVersion = 250 << 2 | 1; // version 2.50 in the upper bits
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    EXPECT_EQ(bank.strokes[2].level, -1);
    EXPECT_EQ(bank.velocityScale, 1);
    // Here the blend comes from fixed steps by key and not from the bytes written above, which
    // would give 94 for key 54. The pairs mark both sides of the steps at 55, 67 and 91.
    for (const auto& [key, blend] : { std::pair<int, int> { 54, 40 }, { 55, 30 }, { 66, 30 }, { 67, 25 }, { 90, 15 }, { 91, 0 } })
        EXPECT_EQ(bank.keyBlend[(size_t) key], blend) << key;
}

TEST(NpnoBank, PerKeyTables)
{
    auto source = grandFile();
    // The pointer leads into source itself, so these edits must come before bytes() to reach the
    // file.
    auto* c = source.chunkBytes;
    c[139] = 3;
    // This table is signed: 0xFE counts as -2, and the second table's 10 is added to it, giving 8.
    // The damping table is unsigned, so its 200 stays 200.
    c[268 + 5] = 0xFE;        // -2
    c[908 + 5] = 10;          // + 10
    c[396 + 7] = 0xF6;        // pitch -10
    c[524 + 9] = 200;
    c[652 + 11] = 17;
    c[1036] = 0xFB;           // -5
    c[1040] = 1;
    c[1180] = 2;
    c[1442 + 121] = 99;
    NpnoBank bank;
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    EXPECT_EQ(bank.dampModeAlt, 3);
    EXPECT_EQ(bank.keyGainOffset[5], 8);
    EXPECT_EQ(bank.keyPitch[7], -10);
    EXPECT_EQ(bank.keyDamp[9], 200);
    EXPECT_EQ(bank.releaseLevel[11], 17);
    EXPECT_EQ(bank.gainOffset, -5);
    EXPECT_TRUE(bank.hasAltDamp);
    EXPECT_EQ(bank.dampMode, 2);
    EXPECT_EQ(bank.releaseLevelAlt[121], 99);
}

TEST(NpnoBank, ReleasePowerIsTheLoudestRunOfTheFirst4096Frames)
{
    auto source = grandFile();
    auto& release = source.strokes[1];
    release.samples[0].assign(5000, 0);
    release.samples[1].assign(5000, 0);
    // Frames 350..524 (the third run of 175) at 0.5 and 0.25; later frames,
    // past the 4096 measured, are louder but do not count.
    for (std::size_t i = 350; i < 525; ++i)
        release.samples[0][i] = 2048, release.samples[1][i] = 1024;
    for (std::size_t i = 4100; i < 5000; ++i)
        release.samples[0][i] = 4096;
    auto quiet = stroke(60, 2, 64, 700, 8);
    quiet.samples[0].assign(700, 0);
    quiet.samples[1].assign(700, 0);
    source.strokes[7] = quiet;
    NpnoBank bank;
    ASSERT_TRUE(load(bank, source.bytes()).loaded);
    // 2048 and 1024 are 0.5 and 0.25 at 12 fractional bits. Their squares, averaged over the two
    // channels, give 0.15625.
    EXPECT_FLOAT_EQ(bank.strokes[1].releasePower, (float) ((0.25 + 0.0625) / 2.0));
    // A silent release gets a small floor instead of zero.
    EXPECT_FLOAT_EQ(bank.strokes[7].releasePower, 1e-8f);
    EXPECT_FLOAT_EQ(bank.strokes[0].releasePower, 0.0001f); // strikes keep the default
}

TEST(NpnoBank, EveryLoadErrorIsReachable)
{
    const auto good = grandFile();
    // Works on a fresh copy of the good file per call, so one broken field does not carry over
    // into the next case.
    const auto edit = [&good](auto change) {
        auto f = good;
        change(f);
        return f.bytes();
    };
    auto shortFile = good.bytes();
    shortFile.resize(2047);
    EXPECT_EQ(loadError(shortFile), "NPNO buffer too small");
    EXPECT_EQ(loadError(edit([](auto& f) { std::memcpy(f.tag, "NSMP", 4); })), "Invalid CBIN/npno header");
    EXPECT_EQ(loadError(edit([](auto& f) { f.chunkOffset = 130; })), "Missing or truncated CNSP chunk");
    EXPECT_EQ(loadError(edit([](auto& f) { f.channels = 3; f.strokes.clear(); })), "Unsupported NPNO channel/stroke count");
    EXPECT_EQ(loadError(edit([](auto& f) { f.strokes.clear(); })), "Unsupported NPNO channel/stroke count");
    {
        auto b = good.bytes();
        // This is the high byte of the stroke count. With the low byte still 8, the count reads
        // 0x4008, or 16392.
        b[32 + 1568] = 0x40; // 16000-odd strokes announced
        EXPECT_EQ(loadError(b), "Stroke table runs past CNSP end");
    }
    {
        auto b = good.bytes();
        // Table entries are 118 bytes long, so this changes the fourth byte of the second entry's
        // offset. The block size follows from the distance between the first two strokes, which no
        // longer divides evenly.
        b[32 + 1842 + 118 + 3] += 2; // second stroke moved by one word
        EXPECT_EQ(loadError(b), "Inconsistent NPNO LPC block size");
    }
    EXPECT_EQ(loadError(edit([](auto& f) {
                  f.blockWords = 64;
                  f.channels = 1;
                  // Ten zero frames at order 0 need very little room, so the strokes can be
                  // written even with such small blocks.
                  for (auto& s : f.strokes)
                      s.samples[1].clear(), s.order = 0, s.samples[0].assign(10, 0);
              })),
              "NPNO blockWords too small");
    {
        auto b = good.bytes();
        // The tables stay whole; what is cut is the tail of the last stroke's data.
        b.resize(b.size() - 10);
        EXPECT_EQ(loadError(b), "NPNO stroke runs past end of file");
    }
    {
        auto b = good.bytes();
        // The layer table has two bytes per key, high byte first. Key 60 now claims one stroke
        // more than the file holds.
        b[32 + 1570 + 2 * 60 + 1] += 1;
        EXPECT_EQ(loadError(b), "NPNO layer table does not account for every stroke");
    }
    EXPECT_EQ(loadError(edit([](auto& f) {
                  for (auto& m : f.keyMap)
                      m = 0;
              })),
              "Empty NPNO key map");

    NpnoBank bank;
    juce::String error;
    EXPECT_FALSE(bank.loadFile(juce::File("/nonexistent/x.npno"), &error));
    EXPECT_EQ(error, "NPNO file does not exist: /nonexistent/x.npno");
}

TEST(NpnoBank, BlockSizeFromTheFirstTwoStrokes)
{
    // Two blocks of 1022 words each: offsets 4088 bytes apart.
    nordtest::PianoFile f;
    f.strokes.push_back(stroke(60, 0, 64, 800, 1));
    f.strokes.push_back(stroke(60, 0, 90, 300, 2));
    const auto bytes = f.bytes();
    NpnoBank bank;
    ASSERT_TRUE(load(bank, bytes).loaded);
    ASSERT_EQ(bank.strokes[0].blockCount, 2);
    // 800 frames need two blocks, and 4088 bytes are 2044 words of two bytes, so one block is 2044
    // / 2 = 1022 words.
    EXPECT_EQ(bank.strokes[1].dataOffset - bank.strokes[0].dataOffset, 4088u);
    EXPECT_EQ(bank.blockWords, 1022);
}

TEST(NpnoBank, BadBlockHeadersEndTheStroke)
{
    nordtest::PianoFile f;
    f.strokes.push_back(stroke(60, 0, 64, 3000, 1));
    const auto bytes = f.bytes();
    NpnoBank good;
    ASSERT_TRUE(load(good, bytes).loaded);
    const auto firstBlockHeader = 32 + good.strokes[0].dataOffset + 1;
    // One block of 1022 words takes 2044 bytes, so this is the same header byte one block later.
    const auto secondBlockHeader = firstBlockHeader + 2044;
    // The top three bits hold the order and the low five the width. 160 gives order 5, one above
    // the highest supported, and 0x40 gives order 2 with width 0.
    for (const std::uint8_t header : { std::uint8_t { 160 }, std::uint8_t { 0x40 }, std::uint8_t { 31 } }) // order 5, width 0, too few slots
    {
        auto b = bytes;
        b[secondBlockHeader] = header;
        NpnoBank bank;
        ASSERT_TRUE(load(bank, b).loaded);
        NpnoStrokeDecoder d;
        ASSERT_TRUE(d.start(bank, bank.strokes[0], false));
        std::int32_t l = 0, r = 0;
        std::size_t frames = 0;
        while (d.nextFrame(l, r))
            ++frames;
        // The first block is intact and still plays. The damaged second one ends the stroke early,
        // and the end lasts.
        EXPECT_GT(frames, 0u);
        EXPECT_LT(frames, 3000u) << (int) header;
        EXPECT_FALSE(d.nextFrame(l, r));
    }
}

TEST(NpnoBank, ClassificationByModelAndFamily)
{
    struct Case { std::uint8_t family, model; const char* name; bool acoustic, electric, digital, ep, clav; };
    // The name counts when family and model are both 0: "Rhodes Mk I" is then electric and "Royal
    // Grand" acoustic. Family 1 makes a "Rhodes" acoustic regardless of its name, and the unknown
    // model 9 belongs to no class. The flags can overlap, as "Layer" shows.
    for (const auto& c : { Case { 0, 5, "Grand", true, false, false, false, false },
                           Case { 2, 6, "Upright", true, false, false, false, false },
                           Case { 2, 0, "Suitcase", false, true, false, true, false },
                           Case { 3, 0, "Clav", false, true, false, false, true },
                           Case { 0, 7, "Harpsi", false, true, false, false, true },
                           Case { 4, 0, "Digi", false, true, true, false, false },
                           Case { 0, 15, "Layer", false, true, true, true, false },
                           Case { 0, 0, "Rhodes Mk I", false, true, false, false, false },
                           Case { 0, 0, "Royal Grand", true, false, false, false, false },
                           Case { 1, 0, "Rhodes", true, false, false, false, false },
                           Case { 0, 9, "Rhodes", false, false, false, false, false } })
    {
        auto f = grandFile();
        f.familyCode = c.family;
        f.modelType = c.model;
        f.storedName = c.name;
        NpnoBank bank;
        ASSERT_TRUE(load(bank, f.bytes()).loaded);
        EXPECT_EQ(bank.isAcousticModel(), c.acoustic) << c.name;
        EXPECT_EQ(bank.isElectricModel(), c.electric) << c.name;
        EXPECT_EQ(bank.isDigitalModel(), c.digital) << c.name;
        EXPECT_EQ(bank.isElectricPianoModel(), c.ep) << c.name;
        EXPECT_EQ(bank.isClavinetModel(), c.clav) << c.name;
    }
}

TEST(NpnoBank, ATruncatedFileOnDiskDoesNotTouchALoadedBank)
{
    // A mapped file that shrinks under a playing voice faults (SIGBUS) on the
    // next access past its new end; the bank owns its bytes instead.
    const auto source = grandFile();
    const auto bytes = source.bytes();
    tavreltest::TempDir dir;
    const auto file = dir.file().getChildFile("Shrinking.npno");
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
    NpnoBank bank;
    juce::String error;
    ASSERT_TRUE(bank.loadFile(file, &error)) << error;
    // truncate shortens the existing file in place, so a mapping of it would lose its pages;
    // replacing the file would not test that.
    ASSERT_EQ(::truncate(file.getFullPathName().toRawUTF8(), 100), 0);
    expectStrokesExact(bank, source);

    // Loading the shrunk file fails cleanly.
    NpnoBank again;
    EXPECT_FALSE(again.loadFile(file, &error));
    EXPECT_EQ(error, "NPNO buffer too small");
}
