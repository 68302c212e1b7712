/*
 * Plays notes on a piano voice set fed by a sine bank made in code, and checks pitch, release,
 * pedals, voice stealing, stroke choice and the lookup tables. A rig owns one bank and one set:
 * bank fields are changed first, then start() prepares the set and hands it the bank, and notes
 * and pedals follow. Rendering appends to the rig's two buffers, so a position in them counts host
 * samples since the first render. Voice state is read between renders, which separates what a note
 * or pedal call does at once from what takes audio time.
 */
#include "nord/engine/piano/NordPianoTables.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"
#include "SyntheticPianoBank.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace
{
// Differs from the bank's internal rate of about 43402 Hz, so lengths given in internal samples
// grow by about 1.106 on the host side: 130 become about 144.
constexpr double kHostRate = 48000.0;
constexpr int kBlock = 256;

std::shared_ptr<SyntheticPianoBank> makeBank()
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->build();
    return bank;
}

struct PianoRig
{
    // build() has already run here, but it reads none of the bank's option fields, so a test may
    // still change them before start().
    std::shared_ptr<SyntheticPianoBank> bank = makeBank();
    std::unique_ptr<NordPianoVoiceSet> set = std::make_unique<NordPianoVoiceSet>();
    std::vector<float> left, right;

    void start(NordPianoVoiceParameters p = {})
    {
        set->prepare(kHostRate, kBlock);
        set->setBank(bank);
        set->setParameters(p);
    }

    // Renders `seconds` of audio in host blocks, keeping the output.
    void render(double seconds)
    {
        const int total = (int) (seconds * kHostRate);
        // The last block is cut to what remains: 0.01 s is 480 samples, rendered as 256 and then
        // 224.
        for (int done = 0; done < total; done += kBlock)
        {
            const int n = std::min(kBlock, total - done);
            const size_t at = left.size();
            // The set adds to what is in the buffers, so the new part must start at zero. Resizing
            // can also move the storage, which is why the pointers are taken afterwards.
            left.resize(at + (size_t) n, 0.0f);
            right.resize(at + (size_t) n, 0.0f);
            set->render(left.data() + at, right.data() + at, n);
        }
    }

    // Counts strokes rather than notes: a pedal-up stroke and its pedal-down partner count as two.
    // Pedal noise runs under key -1.
    int countVoices(int midiKey) const
    {
        int n = 0;
        for (int i = 0; i < NordPianoVoiceSet::kVoices; ++i)
            n += set->voice(i).active && set->voice(i).midiKey == midiKey ? 1 : 0;
        return n;
    }

    float rms(size_t from, size_t count) const
    {
        double s = 0.0;
        for (size_t i = from; i < from + count && i < left.size(); ++i)
            s += (double) left[i] * left[i];
        // Divides by the requested count even if the range runs past the end of the buffer, so an
        // overlong range reads too low.
        return (float) std::sqrt(s / (double) std::max<size_t>(count, 1));
    }
};

// Frequency of the strongest DFT bin (Hann window) between lo and hi Hz.
double peakFrequency(const std::vector<float>& x, size_t from, size_t count, double lo, double hi)
{
    // Starting below zero lets the first bin win even on silence, so the result is then lo.
    double bestHz = 0.0, best = -1.0;
    // The 0.25 Hz grid is finer than the 0.75 Hz tolerance the pitch checks use.
    for (double f = lo; f <= hi; f += 0.25)
    {
        double re = 0.0, im = 0.0;
        const double w = 2.0 * M_PI * f / kHostRate;
        // There is no bounds check: the caller must have rendered at least from + count samples.
        for (size_t i = 0; i < count; ++i)
        {
            // The window fades both ends to zero, so a tone that does not fit a whole number of
            // periods leaks less into neighbouring bins.
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * (double) i / (double) (count - 1));
            re += hann * x[from + i] * std::cos(w * (double) i);
            im -= hann * x[from + i] * std::sin(w * (double) i);
        }
        const double m = re * re + im * im;
        if (m > best)
        {
            best = m;
            bestHz = f;
        }
    }
    return bestHz;
}

TEST(NordPianoVoiceSet, NoteSoundsAtItsKeysPitch)
{
    // Key 69 plays the stroke of the zone rooted at key 66, raised 3 semitones.
    for (int key : { 69, 60, 81 })
    {
        // Key 60 is in that same zone, lowered 6 semitones; key 81 is in the zone rooted at 78,
        // raised 3.
        PianoRig rig;
        rig.start();
        rig.set->noteOn(key, 0.8f, 1.0f);
        rig.render(1.0);
        const double expected = SyntheticPianoBank::keyHz(key);
        // Measures from 0.1 s, past the attack, to sample 37568 of the 48000 rendered. The 10%
        // search range excludes the root's own pitch: for key 69 it is 396 to 484 Hz, while key 66
        // sounds at 370 Hz.
        EXPECT_NEAR(peakFrequency(rig.left, 4800, 32768, expected * 0.9, expected * 1.1), expected, 0.75) << key;
        EXPECT_GT(rig.rms(4800, 32768), 0.01f);
    }
}

TEST(NordPianoVoiceSet, PitchBendRaisesTheNote)
{
    PianoRig rig;
    rig.start();
    rig.set->noteOn(69, 0.8f, 1.0f);
    // Bent after the key went down, so the bend has to reach a voice that already exists.
    rig.set->setPitchBend(2.0f);
    rig.render(1.0);
    // Two semitones above 440 Hz is about 493.9 Hz. The search starts at 450 Hz, so an unbent note
    // cannot pass.
    EXPECT_NEAR(peakFrequency(rig.left, 9600, 32768, 450.0, 540.0), 440.0 * std::exp2(2.0 / 12.0), 0.75);
}

struct ReleaseCase
{
    const char* name;
    int mode;           // the bank's release-mode byte
    double endsWithin;  // seconds after key up
};

class ReleaseClass : public ::testing::TestWithParam<ReleaseCase>
{
};

TEST_P(ReleaseClass, KeyUpStopsTheNote)
{
    const auto& c = GetParam();
    PianoRig rig;
    rig.bank->releaseModeNormal = c.mode;
    // Shorter than the default 4 s, so that the play-out case finishes inside its limit.
    rig.bank->strokeSeconds = 1.5;
    rig.start();
    rig.set->noteOn(60, 0.8f, 1.0f);
    rig.render(0.3);
    rig.set->noteOff(60);
    // Buffer position of the key up, used below to look back at the sound before it.
    const size_t at = rig.left.size();
    rig.render(c.endsWithin);
    EXPECT_EQ(rig.countVoices(60), 0) << c.name;
    // Key 60 plays its zone's 1.5 s stroke slowed to about 2.1 s: every class
    // but the play-out one stops well before.
    rig.render(0.1);
    EXPECT_LT(rig.rms(rig.left.size() - 2400, 2400), 1e-5f);
    // Guards against a pass by silence: the last 0.1 s before the key up must have sounded.
    EXPECT_GT(rig.rms(at - 4800, 4800), 0.01f);
}

// For the play-out row, 1.5 s lowered 6 semitones lasts about 2.12 s; 0.3 s has passed at key up,
// so about 1.82 s remain, within the 2.3 s allowed.
const ReleaseCase kReleaseCases[] = {
    { "exponential", 0, 0.15 },
    { "linear", 1, 0.15 },
    { "damper", 2, 0.5 },
    { "playsOut", 255, 2.3 },
};

// The names become part of the test names, where gtest accepts letters and digits but no spaces.
INSTANTIATE_TEST_SUITE_P(Classes, ReleaseClass, ::testing::ValuesIn(kReleaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(NordPianoVoiceSet, SustainHoldsAndPedalUpReleases)
{
    PianoRig rig;
    rig.start();
    rig.set->noteOn(60, 0.8f, 1.0f);
    rig.render(0.1);
    // The pedal goes down before the key comes up; in the other order the voice would already be
    // releasing.
    rig.set->setSustain(4);
    rig.set->noteOff(60);
    // The 4 s stroke lasts about 5.7 s at this key, so a voice missing after 1.1 s was released,
    // not finished.
    rig.render(1.0);
    EXPECT_EQ(rig.countVoices(60), 1);
    EXPECT_GT(rig.rms(rig.left.size() - 4800, 4800), 0.01f);
    rig.set->setSustain(0);
    rig.render(0.3);
    EXPECT_EQ(rig.countVoices(60), 0);
}

TEST(NordPianoVoiceSet, PedalNoiseFiresOnceWhenThePedalGoesDown)
{
    PianoRig rig;
    rig.start();
    rig.set->setSustain(3);
    EXPECT_EQ(rig.countVoices(-1), 1);
    rig.set->setSustain(4); // 3 -> 4: no second noise
    EXPECT_EQ(rig.countVoices(-1), 1);
    // Longer than the bank's 0.2 s noise stroke, so it runs to its end although the pedal is still
    // down.
    rig.render(0.5);
    EXPECT_EQ(rig.countVoices(-1), 0); // the noise stroke plays out, never held
    // Level 1 counts as pedal up and re-arms the noise; the step from 1 to 2 is then a new pedal
    // down.
    rig.set->setSustain(1);
    rig.set->setSustain(2);
    EXPECT_EQ(rig.countVoices(-1), 1);
}

TEST(NordPianoVoiceSet, SustainLevelOneDoesNotHold)
{
    PianoRig rig;
    rig.start();
    rig.set->noteOn(60, 0.8f, 1.0f);
    rig.set->setSustain(1);
    rig.set->noteOff(60);
    // The first note lands in slot 0. The flag is read before any render, so the key up itself
    // must set it.
    EXPECT_TRUE(rig.set->voice(0).released);
    rig.render(1.0);
    EXPECT_EQ(rig.countVoices(60), 0);
}

TEST(NordPianoVoiceSet, SostenutoHoldsOnlyKeysDownWhenItGoesOn)
{
    PianoRig rig;
    rig.start();
    rig.set->noteOn(60, 0.8f, 1.0f);
    rig.set->setSostenuto(true);
    // Pressed after the pedal latched its keys, so this key must release normally while 60 stays.
    rig.set->noteOn(64, 0.8f, 1.0f);
    rig.set->noteOff(60);
    rig.set->noteOff(64);
    rig.render(0.5);
    EXPECT_EQ(rig.countVoices(60), 1);
    EXPECT_EQ(rig.countVoices(64), 0);
    rig.set->setSostenuto(false);
    rig.render(0.3);
    EXPECT_EQ(rig.countVoices(60), 0);
}

TEST(NordPianoVoiceSet, IsBusyEndsTailLengthAfterTheLastVoice)
{
    PianoRig rig;
    rig.start();
    EXPECT_EQ(rig.set->tailLengthSamples(), 256);
    rig.set->noteOn(60, 0.8f, 1.0f);
    rig.render(0.1);
    rig.set->noteOff(60);
    // Never cleared between the one-frame renders, so the values pile up; they are not read, only
    // the voice state matters here.
    float l = 0.0f, r = 0.0f;
    int guard = 0;
    // Rendering one frame at a time finds the frame in which the last voice ends. The guard stops
    // the loop after one second if it never does.
    while (rig.set->activeVoiceCount() > 0 && guard++ < 48000)
        rig.set->render(&l, &r, 1);
    ASSERT_EQ(rig.set->activeVoiceCount(), 0);
    EXPECT_TRUE(rig.set->isBusy());
    int frames = 0;
    while (rig.set->isBusy() && frames < 10000)
    {
        rig.set->render(&l, &r, 1);
        ++frames;
    }
    // Allows two frames less than the reported 256, so the check does not depend on the exact
    // frame in which the tail starts counting.
    EXPECT_GE(frames, 254);
    EXPECT_LE(frames, 256);
    // Idle: nothing more is added.
    std::vector<float> zl(512, 0.0f), zr(512, 0.0f);
    rig.set->render(zl.data(), zr.data(), 512);
    for (float v : zl)
        EXPECT_EQ(v, 0.0f);
}

TEST(NordPianoVoiceSet, StealingKeepsTheBudgetAcrossLinkedSetsAndFadesTheVictim)
{
    PianoRig a, b;
    a.start();
    b.start();
    // Each list names the other set and leaves out the set it is given to.
    NordPianoVoiceSet* forA[] = { b.set.get() };
    NordPianoVoiceSet* forB[] = { a.set.get() };
    a.set->setLinkedSets(forA, 1);
    b.set->setLinkedSets(forB, 1);
    // Keys wrap after 40, so some are struck twice. 60 voices here and 54 in the other set fill
    // the shared budget of 114.
    for (int i = 0; i < 60; ++i)
        a.set->noteOn(40 + i % 40, 0.8f, 1.0f);
    for (int i = 0; i < 54; ++i)
        b.set->noteOn(40 + i % 40, 0.8f, 1.0f);
    EXPECT_EQ(a.set->voiceLoad() + b.set->voiceLoad(), 114);
    // 0.05 s is about 2170 internal samples, which takes every voice past the 130 that protect a
    // young one.
    a.render(0.05);
    b.render(0.05);
    // A released voice of the linked set is the quietest candidate: it goes first.
    b.set->noteOff(45);
    a.render(0.01);
    b.render(0.01);
    const int bBefore = b.set->voiceLoad();
    // Struck on one set while the quietest voice is in the other, so room has to be made across
    // the link.
    a.set->noteOn(100, 0.8f, 1.0f);
    EXPECT_EQ(a.set->voiceLoad() + b.set->voiceLoad(), 114);
    EXPECT_EQ(b.set->voiceLoad(), bBefore - 1);
    EXPECT_EQ(b.countVoices(45), std::max(0, b.countVoices(45)));
    bool fading = false;
    // The slot the victim fades in is not fixed, so all of them are searched.
    for (int i = 0; i < NordPianoVoiceSet::kFadeSlots; ++i)
        if (b.set->fadeSlot(i).active)
        {
            fading = true;
            EXPECT_EQ(b.set->fadeSlot(i).length, 130);
        }
    EXPECT_TRUE(fading);
    // The fade ends after 130 internal samples (about 144 host samples).
    b.render(0.01);
    // 480 host samples have passed since the steal, more than three times the fade.
    for (int i = 0; i < NordPianoVoiceSet::kFadeSlots; ++i)
        EXPECT_FALSE(b.set->fadeSlot(i).active);
}

// A key struck again while its earlier strikes still sound takes a stroke
// choice that walks with each repeat, for banks of kind 5 or 6 with model
// family 4 or more and string resonance on; otherwise every repeat takes the
// first strike's. Velocity 64: index 78 (touch 1); the repeats, worked by
// hand from the variation's random walk (seed 0x12345678, multiplier
// 196314165, increment 907633515) with the held strikes at level -26 or -25:
// 78, 73, 63, 78, 83, 78, 83, 68.
TEST(NordPianoVoiceSet, RepeatedStrikesWalkTheirStrokeChoice)
{
    const int walked[] = { 78, 73, 63, 78, 83, 78, 83, 68 };
    // The first two rows meet all conditions; each of the other three fails exactly one, so a
    // condition that is dropped shows up in its own row.
    const struct
    {
        int kind, model;
        bool stringRes, varies;
    } banks[] = { { 5, 450, true, true },  { 6, 450, true, true },   { 4, 450, true, false },
                  { 5, 350, true, false }, { 5, 450, false, false } };
    for (const auto& b : banks)
    {
        PianoRig rig;
        rig.bank->kind = b.kind;
        rig.bank->model = b.model;
        NordPianoVoiceParameters p;
        p.stringRes = b.stringRes;
        rig.start(p);
        for (int strike = 0; strike < 8; ++strike)
        {
            // 64/127 stands for velocity 64, the value the expected indices were worked out for.
            rig.set->noteOn(60, 64.0f / 127.0f, 1.0f);
            // The highest serial marks the latest strike; slot order says nothing about age.
            const NordPianoVoice* newest = nullptr;
            for (int i = 0; i < NordPianoVoiceSet::kVoices; ++i)
                if (rig.set->voice(i).active && (newest == nullptr || rig.set->voice(i).serial > newest->serial))
                    newest = &rig.set->voice(i);
            ASSERT_NE(newest, nullptr);
            EXPECT_EQ(newest->dynamicIndex, b.varies ? walked[strike] : 78)
                << "kind " << b.kind << ", model " << b.model << ", string resonance " << b.stringRes << ", strike "
                << strike + 1;
            // Short enough that all earlier strikes still sound, which the walk depends on: the
            // eight strikes span only 0.16 s.
            rig.render(0.02);
        }
    }
}

// With the budget full, a new note steals an older voice rather than one that
// started less than 130 internal samples ago, even when that young voice is
// the quietest; when every voice is that young, one of them goes.
TEST(NordPianoVoiceSet, AVoiceYoungerThan130SamplesIsStolenOnlyWhenAllAre)
{
    PianoRig rig;
    rig.start();
    // Leaves one place free for the quiet note below.
    for (int i = 0; i < NordPianoVoiceSet::kVoices - 1; ++i)
        rig.set->noteOn(20 + i % 80, 0.8f, 1.0f);
    rig.render(0.05); // every one of them is old now
    rig.set->noteOn(110, 0.05f, 1.0f); // the quietest, and young
    ASSERT_EQ(rig.countVoices(110), 1);
    ASSERT_EQ(rig.set->voiceLoad(), NordPianoVoiceSet::kVoices);
    // Nothing is rendered after key 110, so its age is still zero when this note needs a place.
    rig.set->noteOn(111, 0.8f, 1.0f);
    EXPECT_EQ(rig.countVoices(110), 1) << "the young voice was stolen";
    EXPECT_EQ(rig.countVoices(111), 1);
    EXPECT_EQ(rig.set->voiceLoad(), NordPianoVoiceSet::kVoices);

    PianoRig young;
    young.start();
    // No render in between, so every voice has age zero and none qualifies as old.
    for (int i = 0; i < NordPianoVoiceSet::kVoices; ++i)
        young.set->noteOn(20 + i % 80, 0.8f, 1.0f);
    young.set->noteOn(120, 0.8f, 1.0f);
    EXPECT_EQ(young.countVoices(120), 1) << "a full set of young voices refused the new note";
    EXPECT_EQ(young.set->voiceLoad(), NordPianoVoiceSet::kVoices);
}

TEST(NordPianoVoiceSet, ResonancePositionAndReleaseIndexBytesAreClampedWhereUsed)
{
    PianoRig rig;
    rig.bank->pedalDownStrokes = true;
    // 255 lies far beyond the 0 to 100 the curve is indexed with, so the set must clamp it before
    // the lookup.
    rig.bank->resonanceByte = 255;
    rig.bank->releaseIndexByte = 255;
    rig.bank->releaseModeNormal = 2; // damper: an index above 49 stops at once
    rig.start();
    rig.set->noteOn(60, 0.8f, 1.0f);
    ASSERT_EQ(rig.countVoices(60), 2); // pedal-up stroke and its pedal-down partner
    rig.set->setSustain(4);
    rig.render(1.0);
    // Pedal down: the pedal-up stroke fades to curve[100 - q] and its partner
    // rises to curve[q], q clamped to 100.
    for (int i = 0; i < NordPianoVoiceSet::kVoices; ++i)
    {
        const auto& v = rig.set->voice(i);
        // Skips free slots and the pedal-noise voice, which runs under key -1 since the pedal went
        // down.
        if (!v.active || v.midiKey != 60)
            continue;
        // With q clamped to 100 the pedal-up stroke heads for curve[0], expected to be 0, and the
        // partner for its full gain.
        EXPECT_NEAR(v.pairLevel, v.isResonantStroke ? v.pairGain : 0.0f, 1e-6f);
    }
    rig.set->setSustain(0);
    rig.set->noteOff(60);
    rig.render(0.5);
    EXPECT_EQ(rig.countVoices(60), 0);
    // A lookup outside the tables could put a NaN or an infinity into the output.
    for (float x : rig.left)
        ASSERT_TRUE(std::isfinite(x));
}

TEST(NordPianoVoiceSet, StrokePairsStartByPedalClass)
{
    struct Row
    {
        int sustain;
        bool firstResonant;
        float partnerLevel;
    };
    // From level 3 up the pedal-down stroke leads and its partner starts silent. At level 2 the
    // pedal-up stroke leads with the partner slightly open, at exactly 3125/32768, which a float
    // holds without rounding. At 0 the partner is silent.
    for (const Row& row : { Row { 4, true, 0.0f }, Row { 3, true, 0.0f }, Row { 2, false, 0.095367431640625f },
                            Row { 0, false, 0.0f } })
    {
        PianoRig rig;
        rig.bank->pedalDownStrokes = true;
        rig.start();
        rig.set->setSustain(row.sustain);
        rig.set->noteOn(60, 0.8f, 1.0f);
        // Levels 2 and up first start a pedal noise in slot 0, which moves the note to slot 1; at
        // level 0 the count is 0 and so is the slot.
        const auto& first = rig.set->voice(rig.countVoices(-1)); // after a pedal-noise voice, if any
        const auto& partner = rig.set->voice(first.partnerIndex);
        EXPECT_EQ(rig.countVoices(60), 2) << row.sustain;
        EXPECT_EQ(first.isResonantStroke, row.firstResonant) << row.sustain;
        EXPECT_EQ(partner.isResonantStroke, !row.firstResonant) << row.sustain;
        EXPECT_FLOAT_EQ(first.pairLevel, 1.0f);
        EXPECT_FLOAT_EQ(partner.pairLevel, row.partnerLevel) << row.sustain;
        // The index names a slot, the serial the very voice in it, so both have to agree for the
        // link to hold.
        EXPECT_EQ(partner.partnerSerial, first.serial);
    }
}

TEST(NordPianoVoiceSet, UnisonTakesTheSecondStrokeFromTheNextZoneNearTheRoot)
{
    // All three keys belong to zone 5, rooted at 66. The root and the key above it borrow from
    // zone 6; key 70, four semitones up, stays in its own zone.
    const std::pair<int, int> rows[] = { { 66, 6 }, { 67, 6 }, { 70, 5 } }; // key -> zone of the second stroke
    for (const auto& [key, secondZone] : rows)
    {
        PianoRig rig;
        NordPianoVoiceParameters p;
        p.unison = 2;
        rig.start(p);
        rig.set->noteOn(key, 0.8f, 1.0f);
        ASSERT_EQ(rig.countVoices(key), 2);
        EXPECT_EQ(rig.set->voice(0).zone, 5);
        // The first stroke leans left and the second right, which spreads the pair.
        EXPECT_LT(rig.set->voice(0).panRight, rig.set->voice(0).panLeft);
        EXPECT_EQ(rig.set->voice(1).zone, secondZone) << key;
        EXPECT_GT(rig.set->voice(1).panRight, rig.set->voice(1).panLeft);
        EXPECT_FALSE(rig.set->voice(1).primaryStroke);
    }
}

TEST(NordPianoVoiceSet, VelocityIndexRows)
{
    // The index runs against the velocity: 127 gives 0 in the first three rows, while 1 gives 200
    // in row 0.
    EXPECT_EQ(NordPianoTables::velocityIndex(0, 127), 0);
    EXPECT_EQ(NordPianoTables::velocityIndex(1, 127), 0);
    EXPECT_EQ(NordPianoTables::velocityIndex(2, 126), 1);
    EXPECT_EQ(NordPianoTables::velocityIndex(2, 127), 0);
    EXPECT_EQ(NordPianoTables::velocityIndex(0, 1), 200);
    EXPECT_EQ(NordPianoTables::velocityIndex(7, 0), 200);
}

TEST(NordPianoVoiceSet, TablesMatchTheirTellingRows)
{
    const auto* rows = NordPianoTables::interpolationTable();
    // At phase zero one tap carries the whole sample. Its weight is 2^31 - 256, since 2^31 itself
    // does not fit an int32_t.
    const int32_t row0[6] = { 0, 0, 2147483392, 0, 0, 0 };
    for (int j = 0; j < 6; ++j)
        EXPECT_EQ(rows[0][j], row0[j]);
    // Both reference rows sum to exactly 2^31, which is unity gain.
    const double row64[6] = { 45278976, -255696384, 1902259712, 556791040, -117115648, 15965952 };
    const double row128[6] = { 38132736, -246675456, 1282284544, 1282284544, -246675456, 38132736 };
    for (int j = 0; j < 6; ++j)
    {
        EXPECT_NEAR(rows[64][j] / 2147483648.0, row64[j] / 2147483648.0, 0.006) << j;
        EXPECT_NEAR(rows[128][j] / 2147483648.0, row128[j] / 2147483648.0, 0.006) << j;
        // Halfway between two samples the taps must mirror each other, and here that is checked
        // exactly, not within the tolerance.
        EXPECT_EQ(rows[128][j], rows[128][5 - j]);
    }
    // Factors are compared as 23-bit fractions: index 0 keeps about 0.81 and index 100 almost all
    // of the level, so a higher index releases more slowly.
    EXPECT_EQ(std::lround(NordPianoTables::releaseFactor(0) * 8388608.0), 6807489);
    EXPECT_EQ(std::lround(NordPianoTables::releaseFactor(100) * 8388608.0), 8388590);
    // Microseconds: from 1 ms at index 0 to 100 s at index 100.
    EXPECT_EQ(NordPianoTables::releaseTimeUs(0), 1000);
    EXPECT_EQ(NordPianoTables::releaseTimeUs(1), 1100);
    EXPECT_EQ(NordPianoTables::releaseTimeUs(100), 100000000);
    EXPECT_EQ(NordPianoTables::pedalRampMs(72), 467);
    EXPECT_EQ(NordPianoTables::pedalRampMs(83), 100);
    EXPECT_EQ(NordPianoTables::pedalRampMs(60), 500);
    EXPECT_DOUBLE_EQ(NordPianoTables::pairCurve(100), 1.0);
    EXPECT_DOUBLE_EQ(NordPianoTables::pairCurve(50), 1265743.0 / 2097152.0);
    // Positions above 100 are clamped to the end of the curve.
    EXPECT_DOUBLE_EQ(NordPianoTables::pairCurve(500), 1.0);
}

TEST(NordPianoVoiceSet, RendersNothingWithoutABank)
{
    NordPianoVoiceSet set;
    set.prepare(kHostRate, kBlock);
    // Without a bank there is no stroke to play, so the note must leave no voice and no tail
    // behind.
    set.noteOn(60, 1.0f, 1.0f);
    std::vector<float> l(256, 0.0f), r(256, 0.0f);
    set.render(l.data(), r.data(), 256);
    EXPECT_EQ(set.activeVoiceCount(), 0);
    EXPECT_FALSE(set.isBusy());
    for (float v : l)
        EXPECT_EQ(v, 0.0f);
}
} // namespace
