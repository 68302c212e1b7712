// Sample files written by the tests' own writer, found by the library index and
// played by the synth voices through the sample-bank adapter: pitch by FFT and
// zero crossings, levels from the file's per-key table, loops and their decay,
// keys outside every zone, and the errors the player reads when a file is
// missing or damaged.
#include "../NsmpTestWriter.h"

#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/synth/NordSynthVoiceSet.h"
#include "nord/engine/synth/NordSynthVoiceTestSupport.h"
#include "nord/engine/synth/SyntheticSampleBank.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tavreldaw::nord;

namespace
{
constexpr double kNsmpAdapterRate = 48000.0;

void nsmpAdapterWrite(const juce::File& file, const nordtest::SineSampleSpec& spec)
{
    file.getParentDirectory().createDirectory();
    const auto bytes = nordtest::sineSampleFile(spec);
    ASSERT_TRUE(file.replaceWithData(bytes.data(), bytes.size()));
}

// The file's sample, found through a library folder by the identifier a
// program would store.
std::shared_ptr<const NordSynthSampleBank> nsmpAdapterLoad(const nordtest::SineSampleSpec& spec, juce::String* error = nullptr)
{
    tavreltest::TempDir dir;
    nsmpAdapterWrite(dir / "Library/Sine Pad.nsmp4", spec);
    NordLibraryResolver resolver;
    scanNordLibrary(resolver, dir / "Library", 2);
    juce::String why;
    auto bank = loadProgramSampleBank(resolver, spec.libraryId, 0, &why);
    EXPECT_NE(bank, nullptr) << why;
    if (error != nullptr)
        *error = why;
    return bank;
}

std::unique_ptr<NordSynthVoiceSet> nsmpAdapterSet(std::shared_ptr<const NordSynthSampleBank> bank)
{
    NordSynthVoiceParameters p;
    p.oscillatorKind = 0;
    auto set = std::make_unique<NordSynthVoiceSet>();
    set->setParameters(p);
    set->prepare(kNsmpAdapterRate, 512);
    set->setSampleBank(std::move(bank));
    return set;
}

synthtest::Stereo nsmpAdapterPlay(std::shared_ptr<const NordSynthSampleBank> bank, int note, double seconds,
                                  float velocity = 0.8f)
{
    auto set = nsmpAdapterSet(std::move(bank));
    set->noteOn(note, velocity, 1.0f);
    return synthtest::renderFrames(*set, (int) (seconds * kNsmpAdapterRate));
}

// The strongest frequency within a fifth either side of the expected one.
double nsmpAdapterHz(const synthtest::Stereo& out, double expected)
{
    return tavreltest::strongestHz(out.left, kNsmpAdapterRate, (size_t) (0.1 * kNsmpAdapterRate),
                                   (size_t) (0.5 * kNsmpAdapterRate), expected / 1.5, expected * 1.5);
}

// A one-second 441 Hz sine at 44.1 kHz (root A4) that loops its last 0.1 s.
nordtest::SineSampleSpec nsmpAdapterLoopedSine()
{
    nordtest::SineSampleSpec s;
    s.loopFrom = 39700; // 397 whole cycles in, 44 whole cycles to the end
    return s;
}

// The same sine taking the file's per-key levels. A key whose value is
// 0x400000 has level 1.0 by the file's level rule: key level
// (2^20 × 0x400000) >> 20 = 0x400000; (0x400000 × 0x400000) >> 22 = 2^22;
// × 2^(7 - 23) / 64 = 1.0. Its audio is the coded integers / 8192.
nordtest::SineSampleSpec nsmpAdapterKeyLevelSine()
{
    nordtest::SineSampleSpec s = nsmpAdapterLoopedSine();
    s.amplitude = 4096.0;
    s.mantissa = 0x400000;
    s.exponent = 7;
    s.keyLevel = 0x400000;
    return s;
}
} // namespace

TEST(NordNsmpSampleBank, KeysPlayTheFileAtTheirRatioFromTheZoneRoot)
{
    // The file's 44.1 kHz sine plays on a 48 kHz voice set: any slip in the
    // rate, root key or data shows as a wrong frequency.
    const auto bank = nsmpAdapterLoad(nsmpAdapterLoopedSine());
    ASSERT_NE(bank, nullptr);
    ASSERT_TRUE(bank->isLoaded());
    EXPECT_EQ(bank->sampleCount(), 1);
    for (const auto& [note, hz] : { std::pair<int, double> { 69, 441.0 }, { 81, 882.0 }, { 57, 220.5 }, { 76, 660.73 } })
    {
        const auto out = nsmpAdapterPlay(bank, note, 1.5);
        EXPECT_NEAR(nsmpAdapterHz(out, hz), hz, 0.5) << note;
        // Past the sample's first end (1 s at A4, 0.5 s at A5) its loop holds the note.
        const auto late = (size_t) (1.2 * kNsmpAdapterRate);
        EXPECT_GT(tavreltest::rms(out.left, late), 0.05) << note;
        EXPECT_NEAR(tavreltest::zeroCrossingHz(out.left.data(), late, out.left.size(), kNsmpAdapterRate), hz, 0.01 * hz)
            << note;
    }
}

TEST(NordNsmpSampleBank, ItPlaysExactlyAsABankBuiltFromTheFilesNumbers)
{
    const auto spec = nsmpAdapterKeyLevelSine();
    const auto bank = nsmpAdapterLoad(spec);
    ASSERT_NE(bank, nullptr);
    const auto* zone = bank->findZone(69, 100);
    ASSERT_NE(zone, nullptr);
    const auto* sample = bank->zoneSample(*zone);
    ASSERT_NE(sample, nullptr);
    EXPECT_FLOAT_EQ(bank->sampleLevel(*sample, 69), 1.0f);

    auto reference = std::make_shared<synthtest::SyntheticSampleBank>(44100.0, (uint32_t) spec.frames);
    const auto source = nordtest::sineSampleSource(spec);
    for (size_t i = 0; i < source.size(); ++i)
        reference->data[i] = (float) (source[i] / 8192.0);
    reference->zoneA.rootKey = reference->zoneB.rootKey = 69;
    reference->zoneA.forcedLoop = reference->zoneB.forcedLoop = true;
    for (auto* s : { &reference->sampleA, &reference->sampleB })
    {
        s->loopStart = (uint32_t) spec.loopFrom;
        s->loopLength = (uint32_t) (spec.frames - spec.loopFrom);
    }
    for (const int note : { 69, 62 })
    {
        const auto fromFile = nsmpAdapterPlay(bank, note, 1.2), built = nsmpAdapterPlay(reference, note, 1.2);
        ASSERT_EQ(fromFile.left.size(), built.left.size());
        double worst = 0.0;
        for (size_t i = 0; i < built.left.size(); ++i)
            worst = std::max({ worst, (double) std::abs(fromFile.left[i] - built.left[i]),
                               (double) std::abs(fromFile.right[i] - built.right[i]) });
        EXPECT_LT(worst, 1e-6) << note;
        EXPECT_GT(tavreltest::rms(built.left, (size_t) (0.2 * kNsmpAdapterRate)), 0.05) << note;
    }
}

TEST(NordNsmpSampleBank, EachKeySoundsAtItsOwnLevelFromTheFile)
{
    // A5 has half of A4's key level value: level 0.5 against 1.0.
    nordtest::SineSampleSpec spec = nsmpAdapterKeyLevelSine();
    spec.keyLevels = { { 81, 0x200000 } };
    const auto bank = nsmpAdapterLoad(spec);
    ASSERT_NE(bank, nullptr);
    const auto* sample = bank->zoneSample(*bank->findZone(81, 100));
    ASSERT_NE(sample, nullptr);
    EXPECT_FLOAT_EQ(bank->sampleLevel(*sample, 81), 0.5f);
    EXPECT_FLOAT_EQ(bank->sampleLevel(*sample, 69), 1.0f);
    EXPECT_FLOAT_EQ(bank->sampleLevel(*sample, 500), bank->sampleLevel(*sample, 127)) << "keys past the table clamp";
    const auto from = (size_t) (0.2 * kNsmpAdapterRate), to = (size_t) (1.0 * kNsmpAdapterRate);
    const double a4 = tavreltest::rms(nsmpAdapterPlay(bank, 69, 1.1).left, from, to);
    const double a5 = tavreltest::rms(nsmpAdapterPlay(bank, 81, 1.1).left, from, to);
    EXPECT_NEAR(a5 / a4, 0.5, 0.01);

    // Without the level rule a sample plays at 0.5 of its peak-normalised audio.
    const auto plain = nsmpAdapterLoad(nsmpAdapterLoopedSine());
    ASSERT_NE(plain, nullptr);
    EXPECT_FLOAT_EQ(plain->sampleLevel(*plain->zoneSample(*plain->findZone(69, 100)), 69), 0.5f);
}

TEST(NordNsmpSampleBank, ALoopDecayingByHalfEndsTheNoteAfterSeventeenPasses)
{
    // A 480 Hz sine at 48 kHz, 1500 frames, looping its last 500 frames with a
    // stored gain of 0.5: each pass scales by 0.5^(62/63), so the voice ends
    // during pass 17, at frame 1000 + 17 × 500 at the root key.
    nordtest::SineSampleSpec spec;
    spec.hz = 480.0;
    spec.rate = 48000;
    spec.frames = 1500;
    spec.loopFrom = 1000;
    spec.loopValue = 0x400000;
    const auto bank = nsmpAdapterLoad(spec);
    ASSERT_NE(bank, nullptr);
    auto set = nsmpAdapterSet(bank);
    set->noteOn(69, 0.8f, 1.0f);
    synthtest::renderFrames(*set, 1000 + 16 * 500 + 250, 50);
    EXPECT_TRUE(set->voice(0).active) << "sixteen passes are still heard";
    synthtest::renderFrames(*set, 500, 50);
    EXPECT_FALSE(set->voice(0).active);

    // Without a loop the note ends at the sample's last frame.
    spec.loopFrom = 0;
    const auto once = nsmpAdapterLoad(spec);
    ASSERT_NE(once, nullptr);
    auto single = nsmpAdapterSet(once);
    single->noteOn(69, 0.8f, 1.0f);
    synthtest::renderFrames(*single, 1490, 10);
    EXPECT_TRUE(single->voice(0).active);
    synthtest::renderFrames(*single, 20, 10);
    EXPECT_FALSE(single->voice(0).active);
}

TEST(NordNsmpSampleBank, KeysOutsideTheZonePlayTheNearestZoneAtTheirOwnPitch)
{
    // One zone over D4..F#5 (root F#4, 441 Hz) and velocities 0..100.
    nordtest::SineSampleSpec spec = nsmpAdapterLoopedSine();
    spec.root = 66;
    spec.keyLow = 62;
    spec.keyHigh = 78;
    spec.velocityHigh = 100;
    const auto bank = nsmpAdapterLoad(spec);
    ASSERT_NE(bank, nullptr);
    struct Case
    {
        int note;
        float velocity;
        double hz;
    };
    for (const auto& c : { Case { 54, 0.8f, 220.5 }, Case { 90, 0.8f, 1764.0 }, Case { 66, 1.0f, 441.0 },
                           Case { 42, 0.5f, 110.25 } })
    {
        const auto out = nsmpAdapterPlay(bank, c.note, 1.0, c.velocity);
        EXPECT_NEAR(nsmpAdapterHz(out, c.hz), c.hz, 0.5) << c.note;
    }
    // The keyboard's ends still play something finite and bounded.
    for (const int note : { 0, 127 })
    {
        const auto out = nsmpAdapterPlay(bank, note, 0.5);
        double peak = 0.0;
        for (const float x : out.left)
        {
            ASSERT_TRUE(std::isfinite(x)) << note;
            peak = std::max(peak, (double) std::abs(x));
        }
        EXPECT_LT(peak, 2.0) << note;
    }
    // A zone of another bank is not this bank's.
    synthtest::SyntheticSampleBank other(kNsmpAdapterRate);
    EXPECT_EQ(bank->zoneSample(other.zoneA), nullptr);
    EXPECT_EQ(bank->sampleLevel(other.sampleA, 60), 0.0f);
}

TEST(NordNsmpSampleBank, MissingOrDamagedFilesSayWhyInPortuguese)
{
    tavreltest::TempDir dir;
    const auto library = dir / "Library";
    nsmpAdapterWrite(library.getChildFile("Sine Pad.nsmp4"), nsmpAdapterLoopedSine());
    // A file the index takes for a sample (its header) whose map is gone.
    nordtest::SampleFile broken;
    broken.add("hdr", 1, { 0, 'B', 'a', 'd', 0 });
    auto bytes = broken.bytes();
    bytes[24] = 0x77;
    ASSERT_TRUE(library.getChildFile("Broken.nsmp4").replaceWithData(bytes.data(), bytes.size()));
    NordLibraryResolver resolver;
    scanNordLibrary(resolver, library, 2);

    juce::String why;
    EXPECT_EQ(loadProgramSampleBank(resolver, 0xABCDEF01u, 0, &why), nullptr);
    EXPECT_TRUE(why.startsWith(juce::String::fromUTF8("Amostra do sintetizador não encontrada na biblioteca"))) << why;
    EXPECT_TRUE(why.contains("0xABCDEF01")) << why;

    why.clear();
    EXPECT_EQ(loadProgramSampleBank(resolver, 0x77u, 0, &why), nullptr);
    EXPECT_TRUE(why.startsWith(juce::String::fromUTF8("A amostra do sintetizador \"Broken\" não pôde ser carregada"))) << why;
    EXPECT_TRUE(why.contains("NSMP missing map chunk")) << why;

    why.clear();
    const auto gone = library.getChildFile("Gone.nsmp4");
    EXPECT_EQ(loadSampleBankFile(resolver, gone, &why), nullptr);
    EXPECT_TRUE(why.contains("NSMP file does not exist: " + gone.getFullPathName())) << why;

    why.clear();
    EXPECT_NE(loadSampleBankFile(resolver, library.getChildFile("Sine Pad.nsmp4"), &why), nullptr) << why;
    EXPECT_NE(loadProgramSampleBank(resolver, nsmpAdapterLoopedSine().libraryId, 0), nullptr);
    // A bank that is not loaded offers nothing to the voices.
    NordNsmpSampleBank empty(std::make_shared<NsmpBank>());
    EXPECT_FALSE(empty.isLoaded());
    EXPECT_EQ(empty.sampleCount(), 0);
    EXPECT_EQ(empty.findZone(60, 100), nullptr);
}

// The stored style as the layer and the voices take it: the play settings
// clamped to their ranges, the spans as the zone tone's key points (an unset
// span keeps the neutral point) and the curve type; a file without a style has
// no play settings.
TEST(NordNsmpSampleBank, TheStoredStyleGivesThePlaySettingsAndTheToneKeyPoints)
{
    struct Row
    {
        std::uint8_t voice, velocity, vibrato, curve;
        std::int32_t voiceMode, velocityMode, curveType;
    };
    const Row rows[] = {
        { 1, 3, 2, 1, 1, 3, 1 },
        { 9, 200, 5, 2, 2, 3, 2 },
        { 0, 0, 7, 9, 0, 0, 0 },
    };
    for (const auto& r : rows)
    {
        nordtest::StyleChunk style;
        style.voiceMode = r.voice;
        style.velocityRow = r.velocity;
        style.vibratoMode = r.vibrato;
        style.curve = r.curve;
        style.spans[0][0] = 200, style.spans[0][1] = -60, style.spans[0][2] = 30; // low: 200 Hz, -6 dB, +3 dB
        style.spans[1][0] = 0, style.spans[1][1] = 10, style.spans[1][2] = 10;    // unset: no frequency
        style.spans[2][0] = 5000, style.spans[2][1] = 40, style.spans[2][2] = 0;  // high: 5 kHz, +4 dB
        nordtest::SineSampleSpec spec;
        spec.style = style.data();
        const auto bytes = nordtest::sineSampleFile(spec);
        auto bank = std::make_shared<NsmpBank>();
        ASSERT_TRUE(bank->loadFromMemory(bytes.data(), bytes.size(), "Styled.nsmp4"));
        const auto play = nsmpPlaySettings(bank->style);
        SCOPED_TRACE(testing::Message() << "voice byte " << (int) r.voice);
        EXPECT_TRUE(play.present);
        EXPECT_EQ(play.voiceMode, r.voiceMode);
        EXPECT_EQ(play.velocityMode, r.velocityMode);
        EXPECT_EQ(play.vibratoMode, r.vibrato);

        const NordNsmpSampleBank voices(bank);
        const auto& tone = voices.sampleSettings().toneCurve;
        EXPECT_EQ(tone.frequency[0], 200);
        EXPECT_EQ(tone.gainA[0], -60);
        EXPECT_EQ(tone.gainB[0], 30);
        EXPECT_EQ(tone.frequency[1], 1000) << "an unset span keeps the neutral point";
        EXPECT_EQ(tone.gainA[1], 0);
        EXPECT_EQ(tone.frequency[2], 5000);
        EXPECT_EQ(tone.gainA[2], 40);
        EXPECT_EQ(tone.curveType, r.curveType);
        EXPECT_EQ(voices.sampleSettings().enabled, 0) << "the block's switch is not known: it stays off";
    }
    const auto plain = nordtest::sineSampleFile({});
    NsmpBank bank;
    ASSERT_TRUE(bank.loadFromMemory(plain.data(), plain.size(), "Plain.nsmp4"));
    EXPECT_FALSE(nsmpPlaySettings(bank.style).present);
}
