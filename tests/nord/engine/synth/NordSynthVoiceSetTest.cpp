/*
 * Plays notes through a NordSynthVoiceSet, renders them to float buffers and checks pitch, note
 * limits, unison grouping, glide, pedal handling and constants set by prepare. Sets come either
 * from makeSet, which installs a plain sine oscillator so that pitch and envelope can be measured
 * on their own, or are built by hand so that the set's own oscillators play. Either way the order
 * is parameters, prepare, notes, render. Rendered results are judged by frequency, level,
 * finiteness or bit equality, while voice and tail state is read directly through voice(i) and
 * tail(i). Several tests rely on the first note landing in voice 0.
 */
#include "nord/engine/synth/NordSynthVoiceSet.h"
#include "nord/engine/synth/NordSynthVoiceTestSupport.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using synthtest::analogParameters;
using synthtest::makeSet;
using synthtest::renderFrames;

namespace
{
// Counts voices, not notes: a unison note adds one for each of its voices, whereas
// soundingNoteCount counts it once.
int activeVoices(const NordSynthVoiceSet& set)
{
    int n = 0;
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
        n += set.voice(i).active ? 1 : 0;
    return n;
}

// A released note still counts while its voice is active, so false means that the voice has ended
// or was taken by another note.
bool noteSounds(const NordSynthVoiceSet& set, int note)
{
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
        if (set.voice(i).active && set.voice(i).note == note)
            return true;
    return false;
}

class NordSynthVoicePitch : public ::testing::TestWithParam<double>
{};
} // namespace

TEST_P(NordSynthVoicePitch, NotesSoundAtTheirPitchAndBendMovesThem)
{
    const double rate = GetParam();
    struct Case
    {
        int note;
        float bend;
        int range;
        bool bendOn;
        double hz;
    };
    for (const Case c :
         { Case { 69, 0.0f, 2, true, 440.0 }, Case { 57, 0.0f, 2, true, 220.0 }, Case { 69, 1.0f, 12, true, 880.0 },
           Case { 69, 1.0f, 12, false, 440.0 }, Case { 69, -1.0f, 2, true, 391.995 } })
    {
        // Note 69 is 440 Hz and twelve semitones double it, so note 57 gives 220 Hz. The bend adds
        // bend x range semitones: 1.0 x 12 gives 880 Hz, and -1.0 x 2 gives 440 x 2^(-2/12) =
        // 391.995 Hz. With bending switched off, the same full bend must leave 440 Hz.
        auto p = analogParameters();
        p.pitchBendRange = c.range;
        p.pitchBendEnabled = c.bendOn ? 1 : 0;
        auto set = makeSet(p, rate);
        set->pitchBend = c.bend;
        set->noteOn(c.note, 0.8f, 1.0f);
        // Half a second rarely divides into whole blocks: at 44100 Hz it is 22050 frames, or 73
        // blocks of 300 and a last one of 150.
        const auto out = renderFrames(*set, (int) rate / 2, 300);
        const double hz = tavreltest::strongestHz(out.left, rate, (size_t) rate / 10, (size_t) rate / 4, 100, 1200);
        EXPECT_NEAR(hz, c.hz, 0.5) << "note " << c.note << " bend " << c.bend << " at " << rate;
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, NordSynthVoicePitch, ::testing::Values(44100.0, 48000.0, 96000.0));

TEST(NordSynthVoiceSet, EveryOscillatorKindSoundsAtTheNotesPitchThroughTheVoiceSet)
{
    struct Case
    {
        int kind, group, wave, unison;
    };
    const Case cases[] { { 1, 0, 0, 0 }, { 1, 1, 0, 0 }, { 1, 3, 1, 0 },  { 1, 5, 0, 3 }, { 1, 0, 0, 2 },
                         { 2, 0, 1, 0 }, { 2, 4, 1, 0 }, { 3, 1, 12, 0 }, { 4, 0, 0, 0 }, { 4, 2, 3, 1 } };
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
        for (const Case& c : cases)
        {
            NordSynthVoiceParameters p;
            p.oscillatorKind = c.kind;
            p.oscillatorGroup = c.group;
            p.oscillatorWave = c.wave;
            p.unisonMode = c.unison;
            p.oscillatorControl = 0.3f;
            auto set = std::make_unique<NordSynthVoiceSet>();
            set->setParameters(p);
            set->prepare(rate, 512);
            set->noteOn(57, 0.8f, 1.0f);
            const auto out = renderFrames(*set, (int) rate / 2, 512);
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
            EXPECT_GT(tavreltest::rms(out.left, (size_t) rate / 10), 0.01) << c.kind << "/" << c.group << "/" << c.wave;
            // Note 57 lies twelve semitones below 69, hence 220 Hz for each kind, including the
            // unison cases whose voices are detuned around it.
            EXPECT_NEAR(tavreltest::strongestHz(out.left, rate, (size_t) rate / 10, (size_t) rate / 4, 150, 300), 220.0,
                        1.0)
                << c.kind << "/" << c.group << "/" << c.wave << " at " << rate;
        }
}

TEST(NordSynthVoiceSet, FortySixNotesSoundAndANewNoteStopsTheOldestReleasedThenTheOldestHeld)
{
    auto set = makeSet(analogParameters());
    // Notes 20 to 65 fill the limit of 46 exactly, so each further noteOn has to stop one note.
    for (int k = 0; k < 46; ++k)
        set->noteOn(20 + k, 0.8f, 1.0f);
    ASSERT_EQ(set->soundingNoteCount(), 46);
    set->noteOff(40);
    set->noteOff(30); // released later but started earlier: the oldest released note
    set->noteOn(100, 0.8f, 1.0f);
    EXPECT_EQ(set->soundingNoteCount(), 46);
    EXPECT_FALSE(noteSounds(*set, 30));
    EXPECT_TRUE(noteSounds(*set, 40));
    // Note 40 is now the one released note left, so it goes before note 20, although 20 started
    // earlier.
    set->noteOn(101, 0.8f, 1.0f);
    EXPECT_FALSE(noteSounds(*set, 40));
    EXPECT_TRUE(noteSounds(*set, 20));
    set->noteOn(102, 0.8f, 1.0f); // every note held now: the oldest held goes
    EXPECT_FALSE(noteSounds(*set, 20));
    EXPECT_TRUE(noteSounds(*set, 21));
    EXPECT_EQ(set->soundingNoteCount(), 46);
}

TEST(NordSynthVoiceSet, LinkedSetsShareTheLimitAndTheOldestNoteAcrossThemGoes)
{
    auto a = makeSet(analogParameters());
    auto b = makeSet(analogParameters());
    // The list deliberately holds a null entry and the set itself. Both have to be skipped: if a
    // counted itself as a linked set, its 30 notes would count twice and the shared limit would be
    // reached too early.
    NordSynthVoiceSet* toA[] { b.get(), nullptr, a.get() };
    NordSynthVoiceSet* toB[] { a.get() };
    a->setLinkedSets(toA, 3);
    b->setLinkedSets(toB, 1);
    for (int k = 0; k < 30; ++k)
        a->noteOn(30 + k, 0.8f, 1.0f);
    for (int k = 0; k < 16; ++k)
        b->noteOn(70 + k, 0.8f, 1.0f);
    // 30 + 16 = 46 notes already sound, so this one exceeds the shared limit. The note that stops
    // is a's note 30, leaving 29 in a and 17 in b.
    b->noteOn(100, 0.8f, 1.0f);
    EXPECT_EQ(a->soundingNoteCount() + b->soundingNoteCount(), 46);
    EXPECT_FALSE(noteSounds(*a, 30)); // the oldest note of either set, though it is in the other one
    EXPECT_EQ(b->soundingNoteCount(), 17);
}

TEST(NordSynthVoiceSet, UnisonVoicesCountAsOneNoteAndAreStoppedTogether)
{
    auto p = analogParameters();
    p.unisonMode = 3;
    auto set = makeSet(p);
    set->noteOn(40, 0.8f, 1.0f);
    EXPECT_EQ(activeVoices(*set), 4);
    EXPECT_EQ(set->soundingNoteCount(), 1);
    // Collected in voice index order, so the checks below also fix which voice of the group gets
    // which offset. The four offsets add up to zero, which keeps the group centred on the played
    // note.
    float offsets[4] {};
    int k = 0;
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
        if (set->voice(i).active)
            offsets[k++] = set->voice(i).pitchOffset;
    EXPECT_FLOAT_EQ(offsets[0], 0.06f);
    EXPECT_FLOAT_EQ(offsets[1], -0.06f);
    EXPECT_FLOAT_EQ(offsets[2], -0.02f);
    EXPECT_FLOAT_EQ(offsets[3], 0.02f);
    for (int n = 1; n < 46; ++n)
        set->noteOn(40 + n, 0.8f, 1.0f);
    // 46 notes x 4 voices = 184. The 47th note frees all four voices of note 40 and takes four
    // itself, so the total stays the same.
    EXPECT_EQ(activeVoices(*set), 184);
    set->noteOn(100, 0.8f, 1.0f);
    EXPECT_EQ(activeVoices(*set), 184);
    EXPECT_FALSE(noteSounds(*set, 40));
    EXPECT_EQ(set->soundingNoteCount(), 46);

    // Analog group 5 plays one voice whatever the unison.
    p.oscillatorGroup = 5;
    auto single = makeSet(p);
    single->noteOn(40, 0.8f, 1.0f);
    EXPECT_EQ(activeVoices(*single), 1);
}

TEST(NordSynthVoiceSet, AUnisonGroupRunsOneFilterOnTheMixOfItsFourOscillators)
{
    auto p = analogParameters();
    p.unisonMode = 3;
    p.filter.on = 1;
    p.filter.type = 1;
    p.filter.cutoff = 2000.0f;
    auto set = makeSet(p);
    set->noteOn(60, 0.8f, 1.0f);
    const auto out = renderFrames(*set, 4800);
    int leaders = 0, followers = 0;
    for (int i = 0; i < NordSynthVoiceSet::kVoices; ++i)
    {
        const auto& v = set->voice(i);
        if (!v.active)
            continue;
        // A negative leader index marks the voice that leads its group. The other three hold a
        // leader index of 0 or more and are mixed into that voice before its filter.
        if (v.leader < 0)
        {
            ++leaders;
            EXPECT_EQ(v.followerCount, 3);
            EXPECT_GT(v.tone.updates, 0);
        }
        else
        {
            ++followers;
            EXPECT_EQ(v.tone.updates, 0); // the follower's own filter never runs
            // NaN does not compare equal to itself, so this fails exactly when the follower's
            // envelope value is NaN.
            EXPECT_EQ(v.amp.value, v.amp.value);
        }
    }
    EXPECT_EQ(leaders, 1);
    EXPECT_EQ(followers, 3);
    // Four detuned sines at 1/2 each sum to about one full sine (beating), not four.
    EXPECT_GT(tavreltest::rms(out.left, 2400), 0.05);
    EXPECT_LT(tavreltest::rms(out.left, 2400), 0.5);
}

TEST(NordSynthVoiceSet, ChunkedAndWholeBlocksRenderAlike)
{
    auto p = analogParameters();
    p.filter.on = 1;
    p.filter.cutoff = 1500.0f;
    p.filter.resonance = 0.4f;
    p.lfoAmount = 0.6f;
    p.lfoDestination = 1;
    p.vibratoMode = 2;
    p.unisonMode = 1;
    p.arpOn = 1;
    p.arpKeySync = 1;
    p.arpRate = 11.0f;
    // 0x1B is binary 11011: bits 0, 1, 3 and 4 are set and bit 2 is clear, so the pattern contains
    // a gap as well as steps that play.
    p.arpStepMask = 0x1Bu;
    for (const double rate : { 44100.0, 48000.0, 96000.0 })
    {
        auto whole = makeSet(p, rate, 4096);
        whole->noteOn(60, 0.8f, 1.0f);
        whole->noteOn(64, 0.6f, 1.0f);
        whole->noteOn(67, 0.9f, 1.0f);
        const auto a = renderFrames(*whole, 12000, 4000);
        // LFO, vibrato, arpeggiator and filter state must advance by frames and not by render
        // calls. 12000 frames split into 324 blocks of 37 and one of 12, or 9 of 1300 and one of
        // 300, so block edges fall at different places than in the 4000-frame run.
        for (const int block : { 1, 37, 256, 1300 })
        {
            auto again = makeSet(p, rate, 4096);
            again->noteOn(60, 0.8f, 1.0f);
            again->noteOn(64, 0.6f, 1.0f);
            again->noteOn(67, 0.9f, 1.0f);
            const auto b = renderFrames(*again, 12000, block);
            // Compares bits, not values within a tolerance: even a last-bit rounding difference
            // between the two runs fails.
            ASSERT_EQ(std::memcmp(a.left.data(), b.left.data(), a.left.size() * sizeof(float)), 0)
                << block << " at " << rate;
            ASSERT_EQ(std::memcmp(a.right.data(), b.right.data(), a.right.size() * sizeof(float)), 0) << block;
        }
        // Two silent renders would also compare equal, so the reference must have an audible
        // level.
        EXPECT_GT(tavreltest::rms(a.left), 0.01);
    }
}

TEST(NordSynthVoiceSet, RenderingAndPlayingAllocateNothing)
{
    auto p = analogParameters();
    p.unisonMode = 2;
    p.filter.on = 1;
    auto set = makeSet(p);
    // The set and both buffers are created before the probe, so their own allocations stay out of
    // its count.
    std::vector<float> left(512), right(512);
    tavreltest::AllocationProbe probe;
    for (int block = 0; block < 40; ++block)
    {
        set->noteOn(30 + block, 0.7f, 1.0f);
        // Each note is released three blocks after it starts: note 31 starts in block 1 and is
        // released in block 4. Notes 30, 67, 68 and 69 are still held after the loop, which gives
        // releaseAll something to release.
        if (block > 3)
            set->noteOff(27 + block);
        set->render(left.data(), right.data(), 512);
    }
    set->releaseAll();
    set->render(left.data(), right.data(), 512);
    EXPECT_EQ(probe.count(), 0);
}

TEST(NordSynthVoiceSet, NanFromAnOscillatorOrTheSettingsNeverReachesTheOutput)
{
    auto p = analogParameters();
    p.filter.on = 1;
    auto set = makeSet(p);
    set->setOscillator(&synthtest::nanStandIn);
    set->noteOn(60, 0.8f, 1.0f);
    const auto out = renderFrames(*set, 2000);
    for (size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    EXPECT_GT(tavreltest::rms(out.left, 0, 90), 0.01); // it played before it broke

    const float nan = std::nanf("");
    auto q = analogParameters();
    q.level = nan;
    q.pan = nan;
    q.oscillatorControl = nan;
    q.filter.on = 1;
    q.filter.cutoff = nan;
    q.filter.resonance = nan;
    q.lfoAmount = nan;
    q.lfoRate = nan;
    q.vibratoRate = nan;
    q.modEnvAmount = nan;
    q.ampAttack = nan;
    q.ampRelease = nan;
    q.fineTuneCents = nan;
    auto bad = makeSet(q);
    // Set before noteOn, so the NaN bend is already there when the note's pitch is first worked
    // out.
    bad->pitchBend = nan;
    bad->noteOn(60, 0.8f, 1.0f);
    const auto out2 = renderFrames(*bad, 2000);
    for (size_t i = 0; i < out2.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out2.left[i]) && std::isfinite(out2.right[i])) << i;
}

TEST(NordSynthVoiceSet, AStolenVoiceFadesOutThroughADeclickTail)
{
    auto set = makeSet(analogParameters());
    for (int k = 0; k < 46; ++k)
        set->noteOn(30 + k, 0.8f, 1.0f);
    // Lets the voices build up a level first, so that the stolen one has something to fade from.
    renderFrames(*set, 1000);
    set->noteOn(100, 0.8f, 1.0f);
    int active = 0;
    for (int i = 0; i < NordSynthVoiceSet::kTails; ++i)
        if (set->tail(i).active)
        {
            ++active;
            EXPECT_EQ(set->tail(i).length, 144); // 3 ms at 48 kHz
        }
    EXPECT_EQ(active, 1);
    // 0.003 s x 48000 = 144 frames, so rendering exactly that many must finish the tail; one frame
    // too long would leave it active.
    renderFrames(*set, 144);
    for (int i = 0; i < NordSynthVoiceSet::kTails; ++i)
        EXPECT_FALSE(set->tail(i).active);
}

TEST(NordSynthVoiceSet, SustainPedalHoldsReleasedKeysOnlyWhenEnabled)
{
    for (const bool enabled : { true, false })
    {
        auto p = analogParameters();
        p.sustainEnabled = enabled ? 1 : 0;
        auto set = makeSet(p);
        set->noteOn(60, 0.8f, 1.0f);
        set->setSustain(true);
        set->noteOff(60);
        // A reference, not a copy: the checks after the pedal is lifted read the voice's new state
        // through it.
        const auto& v = set->voice(0);
        // With the pedal enabled, the released key stays out of the release stage and is marked as
        // sustained. With it disabled, noteOff starts the release at once in spite of
        // setSustain(true).
        EXPECT_EQ(v.amp.stage == NordSynthEnvelope::release, !enabled);
        EXPECT_EQ(v.sustained, enabled);
        // Lifting the pedal starts the release that noteOff had put off; in the disabled case the
        // voice is in that stage already.
        set->setSustain(false);
        EXPECT_EQ(v.amp.stage, NordSynthEnvelope::release);
    }
}

TEST(NordSynthVoiceSet, MonoGlideAndLegatoFollowTheirRules)
{
    auto p = analogParameters();
    p.voiceMode = 1;
    p.glide = 0.5f;
    auto set = makeSet(p);
    set->noteOn(48, 0.8f, 1.0f);
    renderFrames(*set, 100);
    set->noteOn(60, 0.8f, 1.0f);
    const auto& v = set->voice(0);
    EXPECT_EQ(activeVoices(*set), 1);
    // The new note reuses the sounding voice and begins at the old pitch; the move to 60 happens
    // during rendering.
    EXPECT_FLOAT_EQ(v.currentPitch, 48.0f);
    EXPECT_NEAR(v.glideRate * 48000.0, (0.47 + 0.36) * 110.5477, 0.01); // 91.8 semitones per second
    // 4800 frames are 0.1 s, so the pitch climbs about 9.18 semitones to 57.18. That is still
    // short of 60, so the slope is measured before the glide reaches its target, which takes about
    // 0.13 s.
    renderFrames(*set, 4800);
    EXPECT_NEAR(v.currentPitch, 48.0f + 91.754f * 0.1f, 0.05f);

    // Legato with a key held and no glide: the pitch moves, the envelope goes on.
    auto q = analogParameters();
    q.voiceMode = 2;
    q.ampAttack = 0.5f;
    auto legato = makeSet(q);
    legato->noteOn(48, 0.8f, 1.0f);
    renderFrames(*legato, 4800);
    // Read before the second note and compared without rendering in between, so any change would
    // come from noteOn itself restarting the envelope.
    const float before = legato->voice(0).amp.value;
    legato->noteOn(52, 0.8f, 1.0f);
    EXPECT_EQ(activeVoices(*legato), 1);
    EXPECT_FLOAT_EQ(legato->voice(0).currentPitch, 52.0f);
    EXPECT_FLOAT_EQ(legato->voice(0).amp.value, before);
}

TEST(NordSynthVoiceSet, VelocityStepsAndPreparedConstantsFollowTheirRules)
{
    auto set = makeSet(analogParameters());
    set->noteOn(60, 1.0f, 1.0f);
    // 0.004 x 127 is about 0.5, yet the step must be 1: a quiet but nonzero velocity still plays,
    // while exactly 0 starts no voice.
    set->noteOn(61, 0.004f, 1.0f);
    set->noteOn(62, 0.0f, 1.0f);      // ignored
    set->noteOn(128, 0.5f, 1.0f);     // ignored
    set->noteOn(63, 0.5f, 0.000001f); // ignored
    EXPECT_EQ(set->voice(0).velocityStep, 127);
    EXPECT_EQ(set->voice(1).velocityStep, 1);
    EXPECT_EQ(activeVoices(*set), 2);

    NordSynthVoiceSet a;
    // A block size of 0 must be accepted. The same object is then prepared again at other rates,
    // so each call has to replace the constants of the one before.
    a.prepare(44100.0, 0);
    EXPECT_EQ(a.oscillatorContext().waveTapCount, 17);
    EXPECT_EQ(a.oscillatorContext().oversampling, 2);
    a.prepare(96000.0, 256);
    EXPECT_EQ(a.oscillatorContext().waveTapCount, 33);
    EXPECT_EQ(a.oscillatorContext().oversampling, 1);
    // Rates below 8000 Hz are raised to 8000 rather than refused.
    a.prepare(4000.0, 256);
    EXPECT_EQ(a.getSampleRate(), 8000.0);
    a.prepare(192000.0, 256);
    EXPECT_EQ(a.oscillatorContext().waveTapCount, 65);
    // Taps that add up to 1 pass a constant signal at its own level, so the kernel does not change
    // the loudness.
    float sum = 0.0f;
    for (int k = 0; k < a.oscillatorContext().waveTapCount; ++k)
        sum += a.oscillatorContext().waveTaps[(size_t) k];
    EXPECT_NEAR(sum, 1.0f, 1e-5f);
    EXPECT_FLOAT_EQ(a.oscillatorContext().waveTaps[0], a.oscillatorContext().waveTaps[64]); // symmetric kernel
}

TEST(NordSynthVoiceSet, EveryKindRendersChunkedBlocksLikeWholeOnes)
{
    for (const int kind : { 1, 2, 3, 4 })
    {
        NordSynthVoiceParameters p;
        p.oscillatorKind = kind;
        p.oscillatorWave = kind == 3 ? 14 : 2;
        p.unisonMode = 2;
        p.oscillatorControl = 0.5f;
        p.modEnvAmount = 0.6f;
        p.filter.on = 1;
        p.filter.cutoff = 2500.0f;
        p.filter.envAmount = 0.4f;
        p.lfoAmount = 0.3f;
        p.vibratoMode = 1;
        // Each call builds a new set, so no phase, envelope or filter state carries over from one
        // block size to the next. The set's own oscillators play here, which extends the bit-exact
        // comparison to all four kinds.
        auto render = [&](int block) {
            auto set = std::make_unique<NordSynthVoiceSet>();
            set->setParameters(p);
            set->prepare(48000.0, 4096);
            set->noteOn(48, 0.7f, 1.0f);
            set->noteOn(67, 0.9f, 1.0f);
            return renderFrames(*set, 6000, block);
        };
        const auto whole = render(4096);
        for (const int block : { 1, 37, 1300 })
        {
            const auto chunked = render(block);
            ASSERT_EQ(std::memcmp(whole.left.data(), chunked.left.data(), whole.left.size() * sizeof(float)), 0)
                << "kind " << kind << " block " << block;
            ASSERT_EQ(std::memcmp(whole.right.data(), chunked.right.data(), whole.right.size() * sizeof(float)), 0);
        }
    }
}

TEST(NordSynthVoiceSet, HostileParameterValuesStillRenderFiniteSound)
{
    const float nan = std::nanf("");
    // Kinds -3, 0 and 9 lie outside the 1 to 4 used elsewhere. 1 << 30 fits in an int but doubling
    // it does not, so arithmetic on it before it is limited would overflow.
    for (const int kind : { -3, 0, 1, 2, 3, 4, 9 })
        for (const int bad : { -1000, -1, 99, 1 << 30 })
        {
            NordSynthVoiceParameters p;
            p.oscillatorKind = kind;
            p.oscillatorGroup = bad;
            p.oscillatorWave = bad;
            p.transposeSemitones = bad;
            p.octaveShift = bad;
            p.ampVelocityMode = bad;
            p.sampleStartMode = bad;
            p.unisonMode = bad;
            p.voiceMode = bad;
            p.notePriority = bad;
            p.vibratoMode = bad;
            p.vibratoAmount = bad;
            p.lfoWave = bad;
            p.lfoDestination = bad;
            p.arpOn = 1;
            p.arpMode = bad;
            p.arpNoteOrder = bad;
            p.arpRangeSemitones = bad;
            p.arpSteps = bad;
            p.pitchBendRange = bad;
            p.filter.on = 1;
            p.filter.type = bad;
            p.filter.keyTrack = bad;
            p.filter.drive = bad;
            p.glide = nan;
            p.vibratoDelay = nan;
            p.arpRate = nan;
            p.arpGateSmoothing = nan;
            p.modEnvDecay = nan;
            auto set = std::make_unique<NordSynthVoiceSet>();
            set->setParameters(p);
            set->prepare(48000.0, 512);
            set->pitchBend = 1.0f;
            // Notes 0 and 127 are the ends of the key range, where extreme transpose, octave and
            // bend values push the pitch furthest out.
            for (const int note : { 0, 60, 127 })
                set->noteOn(note, 0.8f, 1.0f);
            set->arpStep();
            const auto out = renderFrames(*set, 3000, 512);
            for (size_t i = 0; i < out.left.size(); ++i)
                ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                    << kind << "/" << bad << " @" << i;
        }
}
