/*
 * Checks what the synth's loader makes of banks built in memory. Accepted banks are judged by the
 * names, samples and merged zones they end up with, refused ones by a null synth and an error
 * code. A test typically takes sineBank, changes a few fields, loads it through loadBank and reads
 * a zone through onlyZone. With its default arguments that bank has 5046 samples, a loop from 1000
 * to 3000 and a sample end of 5000. Tests share no state, so their order does not matter.
 */
#include "Sf2Builder.h"
#include "engine/sf2/SoundFontSynth.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace tavrelsf2;
using namespace sf2test;

namespace
{
// Returns null when the bank is refused, with the reason in error if one is given. The built bytes
// are gone on return, so tests that go on to use the synth also rely on it not pointing into them.
std::unique_ptr<SoundFontSynth> loadBank(const Bank& b, SoundFontLoadError* error = nullptr)
{
    const auto bytes = b.build();
    return SoundFontSynth::loadMemory(bytes.data(), bytes.size(), error);
}

// Gives the first zone without checking that it is the only one. The index counts presets in the
// loaded, sorted order, and the reference points into the synth's bank, so the synth must outlive
// it.
const SoundFontZone& onlyZone(const SoundFontSynth& s, int preset = 0)
{
    return s.bank().presets.at(size_t(preset)).zones.at(0);
}
} // namespace

TEST(SoundFontBank, MinimalBankLoadsWithItsSamples)
{
    auto b = sineBank();
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    EXPECT_EQ(synth->presetCount(), 1);
    EXPECT_STREQ(synth->presetName(0), "Sine");
    EXPECT_EQ(synth->presetName(1), nullptr);
    // Every 16-bit sample plus a trailing 0.
    ASSERT_EQ(synth->bank().samples.size(), b.data.size() + 1);
    // Sample 0 of a sine is 0 and would hide a change of scale; sample 1 is 1005.
    EXPECT_EQ(synth->bank().samples[1], b.data[1]); // kept as the file stores it
    EXPECT_EQ(synth->bank().samples.back(), 0);
    EXPECT_EQ(synth->findPresetIndex(0, 0), 0);
    EXPECT_EQ(synth->findPresetIndex(0, 1), -1);
    EXPECT_STREQ(synth->presetNameByNumber(0, 0), "Sine");
}

TEST(SoundFontBank, MissingModulatorTablesRefuseTheBank)
{
    // Pass 0 leaves out pmod and pass 1 imod, so each table is shown to be required by itself.
    for (int which = 0; which < 2; ++which)
    {
        auto b = sineBank();
        (which == 0 ? b.withPmod : b.withImod) = false;
        SoundFontLoadError error {};
        EXPECT_EQ(loadBank(b, &error), nullptr) << which;
        EXPECT_EQ(error, SoundFontLoadError::damaged);
    }
}

TEST(SoundFontBank, PresetsSortByBankThenNumberKeepingFileOrder)
{
    auto b = sineBank();
    const Zone z { { amount(41, 0) } };
    // The fields are name, number, bank, while findPresetIndex takes the bank first.
    b.presets = { { "Drums", 0, 128, { z } }, { "Second 5", 5, 0, { z } }, { "Bank1", 0, 1, { z } },
                  { "First 5", 5, 0, { z } }, { "Zero", 0, 0, { z } } };
    // "Second 5" comes before "First 5" in the file and must stay before it.
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    const char* expected[] = { "Zero", "Second 5", "First 5", "Bank1", "Drums" };
    ASSERT_EQ(synth->presetCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_STREQ(synth->presetName(i), expected[i]);
    // Two presets share bank 0, number 5; the lookup gives the first of them.
    EXPECT_EQ(synth->findPresetIndex(0, 5), 1);
}

TEST(SoundFontBank, TwentyCharacterNameKeepsNineteen)
{
    auto b = sineBank();
    // The builder writes all 20 characters with no terminator, so the loader has to make room for
    // one by dropping the "T".
    b.presets[0].name = "ABCDEFGHIJKLMNOPQRST";
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    EXPECT_STREQ(synth->presetName(0), "ABCDEFGHIJKLMNOPQRS");
}

TEST(SoundFontBank, KeyRangesIntersectAndDisjointZonesDrop)
{
    // The instrument allows keys 60 to 72 and the preset 70 to 80, which leaves 70 to 72. The
    // added zone starts at 90, above 72, so nothing is left of it.
    auto b = sineBank(440, 44000, 69, { range(43, 60, 72) });
    b.presets[0].zones[0].gens.insert(b.presets[0].zones[0].gens.begin(), range(43, 70, 80));
    // A second preset zone that does not overlap the instrument's keys.
    b.presets[0].zones.push_back(Zone { { range(43, 90, 100), amount(41, 0) } });
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(synth->bank().presets[0].zoneCount(), 1);
    EXPECT_EQ(onlyZone(*synth).keyLow, 70);
    EXPECT_EQ(onlyZone(*synth).keyHigh, 72);
}

TEST(SoundFontBank, SampleHeaderPointsAsTheFormatDefines)
{
    auto b = sineBank();
    // Sample 0: loop end L gets L - 1. Sample 1: loop end 0 keeps the generator
    // offset (here 0), and an end at the very end of the data plays to the count.
    b.samples.push_back({ "tail", 10, static_cast<uint32_t>(b.data.size()), 0, 0, 44100, 60, 0, 1 });
    b.instruments.push_back({ "Tail", { Zone { { amount(53, 1) } } } });
    // Number 1 sorts after the sine's number 0, so this preset is index 1 below.
    b.presets.push_back({ "Tail", 1, 0, { Zone { { amount(41, 1) } } } });
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    const auto& z0 = onlyZone(*synth, 0);
    EXPECT_EQ(z0.loopStart, b.samples[0].loopStart);
    // The header gives the first sample after the loop, 3000, while the zone holds the last one
    // inside it, 2999.
    EXPECT_EQ(z0.loopEnd, b.samples[0].loopEnd - 1);
    EXPECT_EQ(z0.end, b.samples[0].end + 1);
    const auto& z1 = onlyZone(*synth, 1);
    EXPECT_EQ(z1.end, synth->bank().sampleCount());
    EXPECT_EQ(z1.rootKey, 60);
}

TEST(SoundFontBank, InfoListExtraChunksAnd24BitExtensionAreIgnored)
{
    auto plain = sineBank();
    auto extra = sineBank();
    // The extension bytes are all 0x7F, not zero, so using them could show up in the comparison of
    // samples.
    extra.withSm24 = true;
    // The unknown chunks sit between ones the loader needs, xtra before inst and junk before sdta,
    // so it must step over them by their size and read on.
    extra.extraPdtaChunk = true;
    extra.extraTopChunk = true;
    auto a = loadBank(plain);
    auto c = loadBank(extra);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(a->bank().samples, c->bank().samples);
    EXPECT_EQ(c->presetCount(), 1);
}

TEST(SoundFontBank, GeneratorsMergeAndLimit)
{
    // Instrument: cutoff 13000, pan 300, attenuation 200 cB, volume release 0 tc.
    // Preset adds cutoff 2000 (limited to 13500), pan 400 (0.7 -> 0.5) and 100 cB.
    auto b = sineBank(440, 44000, 69,
                      { amount(8, 13000), amount(17, 300), amount(48, 200), amount(38, 0), amount(37, 200),
                        amount(51, 2), amount(52, 10) });
    // Inserted at the front because the instrument generator has to stay last in a preset zone.
    b.presets[0].zones[0].gens.insert(b.presets[0].zones[0].gens.begin(),
                                      { amount(8, 2000), amount(17, 400), amount(48, 100), amount(51, 1) });
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    const auto& z = onlyZone(*synth);
    // The sum is 15000, so this shows the limit applied after adding, not to each part.
    EXPECT_EQ(z.filterCutoff, 13500);
    EXPECT_FLOAT_EQ(z.pan, 0.5f);
    EXPECT_FLOAT_EQ(z.attenuation, 12.0f); // 300 cB = 30 dB, scaled by 0.4
    EXPECT_FLOAT_EQ(z.volEnv.release, 1.0f); // 0 timecents = 1 s
    // 200 cB is 20 dB, a level of 0.1. Unlike the attenuation above, it is not scaled by 0.4.
    EXPECT_NEAR(z.volEnv.sustain, std::pow(10.0f, -200.0f / 200.0f), 1e-6);
    EXPECT_FLOAT_EQ(z.volEnv.attack, 0.0f); // default -12000 tc is below -11950
    EXPECT_EQ(z.transpose, 3);
    EXPECT_EQ(z.tune, 10);
    // Set by no generator here, so this is the default; the loop mode below comes from sineBank's
    // default argument.
    EXPECT_EQ(z.keyTracking, 100);
    EXPECT_EQ(z.loopMode, 1);
}

TEST(SoundFontBank, PresetGlobalZoneAppliesToLaterZones)
{
    auto b = sineBank();
    // First preset zone without an instrument: the preset's global zone.
    b.presets[0].zones.insert(b.presets[0].zones.begin(), Zone { { amount(51, 12) } });
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    // Index 0 is the zone that plays: the global zone hands on its 12 semitones without becoming a
    // zone itself.
    EXPECT_EQ(onlyZone(*synth).transpose, 12);
}

TEST(SoundFontBank, DamagedValuesAreClampedNotTrusted)
{
    auto b = sineBank();
    const auto count = static_cast<uint32_t>(b.data.size());
    b.samples[0].rate = 0;           // unknown rate
    b.samples[0].pitch = 255;        // unpitched
    b.samples[0].loopStart = count * 4; // loop far outside the data
    b.samples[0].loopEnd = count * 8;
    // With 5046 samples, start 15138 lies after end 10092, both are outside the data, and the loop
    // runs backwards from 5 to 2.
    b.samples.push_back({ "wild", count * 3, count * 2, 5, 2, 4000000000u, 60, 0, 1 });
    b.instruments.push_back({ "Wild", { Zone { { amount(53, 1) } } } });
    b.presets.push_back({ "Wild", 1, 0, { Zone { { amount(41, 1) } } } });
    auto synth = loadBank(b);
    ASSERT_NE(synth, nullptr);
    for (int p = 0; p < 2; ++p)
    {
        const auto& z = onlyZone(*synth, p);
        EXPECT_LE(z.end, synth->bank().sampleCount());
        EXPECT_LE(z.start, z.end);
        EXPECT_GE(z.loopStart, z.start);
        EXPECT_LE(z.loopEnd, z.end);
        EXPECT_GE(z.sampleRate, 400u);
        EXPECT_LE(z.sampleRate, 384000u);
        EXPECT_GE(z.rootKey, 0);
        EXPECT_LE(z.rootKey, 127);
    }
    // A rate of 0 is replaced by a default, not raised to the lower limit of 400; a rate that is
    // too high is cut to the upper limit.
    EXPECT_EQ(onlyZone(*synth, 0).sampleRate, 44100u);
    EXPECT_EQ(onlyZone(*synth, 0).rootKey, 60);
    EXPECT_EQ(onlyZone(*synth, 1).sampleRate, 384000u);

    // Playing every key of both presets stays inside the data (checked under
    // AddressSanitizer by the fuzz target) and gives finite output.
    synth->setOutput(SoundFontSynth::stereoInterleaved, 48000, 0);
    // Two floats for each of the 4096 frames, as the output is interleaved stereo.
    std::vector<float> out(2 * 4096);
    for (int p = 0; p < 2; ++p)
        for (int k = 0; k < 128; k += 7)
            synth->noteOn(p, k, 1.0f);
    synth->renderFloat(out.data(), 4096, false);
    for (float x : out)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(SoundFontBank, CompressedVersionThreeBankIsRefused)
{
    // As a renamed .sf3 arrives: version 3 and compressed sample types.
    auto byVersion = sineBank();
    byVersion.ifilMajor = 3;
    auto byType = sineBank();
    byType.samples[0].type = 0x11;
    // Each bank has just one of the two signs, the other keeping version 2 or sample type 1, so
    // either must be enough for refusal.
    for (const auto* b : { &byVersion, &byType })
    {
        SoundFontLoadError error {};
        EXPECT_EQ(loadBank(*b, &error), nullptr);
        EXPECT_EQ(error, SoundFontLoadError::compressedSamples);
    }
}

TEST(SoundFontBank, NotASoundFontAndBrokenTablesFail)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        SoundFontLoadError expected;
    };
    auto good = sineBank().build();
    auto wave = good;
    // Bytes 8 to 11 hold the form type, after "RIFF" and the size.
    std::memcpy(wave.data() + 8, "WAVE", 4);
    auto truncated = good;
    // The cut falls within the sample data, so the pdta tables are gone while the sizes in the
    // headers still state the full length.
    truncated.resize(good.size() / 2);
    // A preset bag index beyond the bag table.
    auto badBag = sineBank();
    badBag.presets.push_back({ "X", 1, 0, {} });
    auto badBagBytes = badBag.build();
    {
        // Find the "EOP" record and give it an absurd bag index.
        for (size_t i = 0; i + 3 < badBagBytes.size(); ++i)
            if (std::memcmp(badBagBytes.data() + i, "EOP", 3) == 0)
            {
                // The bag index follows 20 bytes of name and two each of number and bank. It
                // becomes 0x7FFF, so preset "X" claims bags 1 to 32766 of a table with two
                // records.
                badBagBytes[i + 24] = 0xFF;
                badBagBytes[i + 25] = 0x7F;
                break;
            }
    }
    const std::vector<Case> cases {
        { "empty", {}, SoundFontLoadError::notSoundFont },
        { "wave form", wave, SoundFontLoadError::notSoundFont },
        { "truncated", truncated, SoundFontLoadError::damaged },
        { "bag index out of range", badBagBytes, SoundFontLoadError::damaged },
    };
    for (const auto& c : cases)
    {
        // Starts as none, which no case expects, so a refusal that leaves the error unset fails
        // the test.
        SoundFontLoadError error = SoundFontLoadError::none;
        EXPECT_EQ(SoundFontSynth::loadMemory(c.bytes.data(), c.bytes.size(), &error), nullptr) << c.what;
        EXPECT_EQ(error, c.expected) << c.what;
    }
}
