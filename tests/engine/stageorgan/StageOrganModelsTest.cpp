// The four stage organ engines through the channel renderer: pitch of every
// model, the controllers, the sustain pedal, model-group resets, the pipe mix
// rows, the folding of Vox ranks, Farfisa tabs and allocation-free blocks.
#include "StageOrganRig.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cmath>

using stageorgantest::event;
using stageorgantest::noteOn;
using stageorgantest::sectionFor;
using stageorgantest::StageRig;

namespace
{
// One row of the pitch table. With a single drawbar or stop out, the strongest partial is expected
// to be the pitch in hz, so one number can judge the model.
struct StageModelCase
{
    const char* name;
    int model;
    std::array<int, 9> drawbars; // one 8' drawbar or stop
    int key;
    double hz;
};

// The expected pitches follow equal temperament from key 69 at 440 Hz: key 45 is two octaves
// lower, 440 / 4 = 110 Hz. The 8' stop sits at index 1 on the Vox and B3 Bass and at index 2 on
// the others. The names become part of the test names, so they must stay unique and alphanumeric.
const StageModelCase kStageModels[] = {
    { "B3", 0, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
    { "Vox", 1, { 0, 8, 0, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
    { "Farfisa", 2, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
    { "Pipe1", 3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
    { "Pipe2", 4, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
    { "B3Bass", 5, { 0, 8, 0, 0, 0, 0, 0, 0, 0 }, 45, 110.0 },
    { "FarfisaLowKey", 2, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 48, 130.81278 },
    { "PipeHighKey", 3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 81, 880.0 },
};

struct StageModelPitch : ::testing::TestWithParam<std::tuple<StageModelCase, double>>
{};
} // namespace

TEST_P(StageModelPitch, AKeySoundsAtItsFundamental)
{
    const auto& [c, rate] = GetParam();
    StageRig rig(rate, 256);
    rig.apply(sectionFor(c.model, c.drawbars));
    // The note starts at sample 17, inside the first block rather than on its edge. Measuring from
    // 0.3 s skips the onset, and the 0.25 s window ends at 0.55 s, before the 0.6 s render runs
    // out.
    const auto out = rig.play(rig.blocksFor(0.6), { noteOn(c.key, 17) });
    const auto from = (std::size_t)(0.3 * rate);
    // The tolerance of 0.2 % is 0.88 Hz at 440 Hz, far less than a semitone (about 6 %), so a
    // neighbouring key or a wrong octave fails.
    EXPECT_NEAR(tavreltest::strongestHz(out.left, rate, from, (std::size_t)(0.25 * rate), 40.0, 2000.0), c.hz,
                c.hz * 0.002);
    // A frequency alone does not prove an audible note, so the level must also lie between near
    // silence and full scale.
    EXPECT_GT(tavreltest::rms(out.left, from), 1e-3);
    EXPECT_LT(tavreltest::rms(out.left, from), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Models, StageModelPitch,
                         ::testing::Combine(::testing::ValuesIn(kStageModels),
                                            ::testing::Values(44100.0, 48000.0, 96000.0)),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores here. The
                             // cast to int matters because std::to_string of a double would put a
                             // decimal point in the name; the result reads like B3_44100.
                             return std::string(std::get<0>(info.param).name) + "_"
                                    + std::to_string((int) std::get<1>(info.param));
                         });

TEST(StageOrganRender, PitchBendFollowsTheStickSwitch)
{
    StageRig rig;
    auto s = sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
    rig.apply(s);
    // 16383 is the top of the 14-bit wheel range, so the full upward bend is on record before the
    // switch is turned on.
    auto bent = rig.play(rig.blocksFor(0.5), { noteOn(69), event(juce::MidiMessage::pitchWheel(1, 16383)) });
    // The stick is off: no bend.
    EXPECT_NEAR(tavreltest::strongestHz(bent.left, 48000.0, 12000, 12000, 300.0, 600.0), 440.0, 1.0);
    // No further wheel message is sent, so the renderer must have remembered the bend while
    // ignoring it. The key is still held from the first play call. Two semitones up is 440 x
    // 2^(2/12) = 493.9 Hz.
    s.organPitchStickOn = 1;
    rig.apply(s); // the last bend received applies at the next block
    bent = rig.play(rig.blocksFor(0.5));
    EXPECT_NEAR(tavreltest::strongestHz(bent.left, 48000.0, 12000, 12000, 300.0, 600.0),
                440.0 * std::pow(2.0, 2.0 / 12.0), 1.5);
}

TEST(StageOrganRender, AllSoundOffSilencesAtOnceAndAllNotesOffLeavesTheTail)
{
    // Controller 120 is All Sound Off and 123 is All Notes Off; both go through the same timeline
    // so that only the ending differs.
    for (int cc : { 120, 123 })
    {
        StageRig rig;
        rig.apply(sectionFor(0, { 8, 8, 8, 0, 0, 0, 0, 0, 0 }));
        std::vector<juce::MidiBuffer> ev(12);
        ev[0] = noteOn(60);
        ev[10] = event(juce::MidiMessage::controllerEvent(1, cc, 0), 100);
        const int blocks = rig.blocksFor(2.0);
        const auto out = rig.play(blocks, ev);
        // The controller sits 100 samples into block 10, so at = 2660. The remaining 156 samples
        // of that block show whether the cut happens at the event or only at the next block.
        const std::size_t at = 10 * 256 + 100;
        SCOPED_TRACE(cc);
        EXPECT_GT(tavreltest::rms(out.left, at - 2000, at), 1e-3);
        if (cc == 120)
        {
            EXPECT_EQ(tavreltest::rms(out.left, at, at + 156), 0.0);
            // The renderer also reports that block 11 produced nothing, which is separate from the
            // samples being zero.
            EXPECT_FALSE(out.produced[11]);
        }
        else
        {
            // The tail runs 1.5 s (72000 samples) from the last sample a key was held.
            EXPECT_GT(tavreltest::rms(out.left, at, at + 156), 0.0);
            // tailEnd is 2660 + 72000 = 74660, which falls inside block 291. Block 290 must still
            // be produced and block 292 must not; block 291 holds the end itself, so its flag is
            // left unchecked.
            const std::size_t tailEnd = at + 72000;
            EXPECT_TRUE(out.produced[tailEnd / 256 - 1]);
            EXPECT_FALSE(out.produced[tailEnd / 256 + 1]);
            // This range starts inside block 291 and reaches into block 292, so the output has to
            // stop at the exact sample and not at a block edge.
            EXPECT_EQ(tavreltest::rms(out.left, tailEnd + 1, tailEnd + 300), 0.0);
        }
    }
}

TEST(StageOrganRender, SustainPedalHoldsReleasedKeysUntilItGoesUp)
{
    StageRig rig;
    rig.apply(sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }));
    auto& ch = rig.channel();
    std::vector<juce::MidiBuffer> ev(4);
    // The pedal comes one sample before the keys, so it is down when the note offs of the next
    // block arrive.
    ev[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    ev[0].addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 1);
    ev[0].addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 1);
    ev[1].addEvent(juce::MidiMessage::noteOff(1, 60), 5);
    ev[1].addEvent(juce::MidiMessage::noteOff(1, 64), 5);
    ev[2].addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 5); // clears its pending release
    rig.play(3, ev);
    // sustained marks a key whose note off came while the pedal was down. Key 60 is waiting for
    // the pedal; key 64 was pressed again, so a finger holds it and not the pedal.
    EXPECT_TRUE(ch.state.sustained[60]);
    EXPECT_FALSE(ch.state.sustained[64]);
    EXPECT_TRUE(ch.pipe()->holdsKey());
    rig.play(1, { event(juce::MidiMessage::controllerEvent(1, 64, 63)) }); // below 64: up
    EXPECT_FALSE(ch.state.sustained[60]);
    EXPECT_TRUE(ch.pipe()->holdsKey()); // key 64 was pressed again
    // With the pedal up, this note off has nothing to wait for and the last key is let go at once.
    rig.play(1, { event(juce::MidiMessage::noteOff(1, 64)) });
    EXPECT_FALSE(ch.pipe()->holdsKey());
}

// With the organ's sustain switch off the pedal holds nothing, and a key held
// by the pedal when the switch goes off is let go at the next pedal message.
TEST(StageOrganRender, TheSustainSwitchOffLeavesThePedalWithoutEffect)
{
    StageRig rig;
    rig.apply(sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }));
    auto& ch = rig.channel();
    ch.setSustainOff(true);
    std::vector<juce::MidiBuffer> ev(2);
    ev[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    ev[0].addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 1);
    ev[1].addEvent(juce::MidiMessage::noteOff(1, 60), 5);
    rig.play(2, ev);
    EXPECT_FALSE(ch.state.sustained[60]);
    EXPECT_FALSE(ch.pipe()->holdsKey());

    ch.setSustainOff(false);
    std::vector<juce::MidiBuffer> held(2);
    held[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    held[0].addEvent(juce::MidiMessage::noteOn(1, 62, (juce::uint8) 90), 1);
    held[1].addEvent(juce::MidiMessage::noteOff(1, 62), 5);
    rig.play(2, held);
    // Without a key really held by the pedal, the checks after the switch goes off would pass
    // without testing anything.
    ASSERT_TRUE(ch.state.sustained[62]);
    ch.setSustainOff(true);
    // The message says the pedal is down (127), yet it must release key 62: with the switch off,
    // even a high value does not keep a hold.
    rig.play(1, { event(juce::MidiMessage::controllerEvent(1, 64, 127)) });
    EXPECT_FALSE(ch.state.sustained[62]);
    EXPECT_FALSE(ch.pipe()->holdsKey());
}

TEST(StageOrganRender, AModelGroupChangeStartsFromPowerOn)
{
    StageRig rig;
    auto s = sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
    s.organPitchStickOn = 1;
    rig.apply(s);
    // These events leave a trace in each piece of state checked later: the pedal down, key 60 held
    // by it alone, and a bend away from the centre value 8192.
    std::vector<juce::MidiBuffer> ev(1);
    ev[0].addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
    ev[0].addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 1);
    ev[0].addEvent(juce::MidiMessage::noteOff(1, 60), 2);
    ev[0].addEvent(juce::MidiMessage::pitchWheel(1, 12000), 3);
    rig.play(1, ev);
    auto& ch = rig.channel();
    ASSERT_TRUE(ch.pipe()->holdsKey());
    ASSERT_TRUE(ch.state.pedalDown);
    s.layers[0].model = 4; // "Pipe 2": a new group
    rig.apply(s);
    // apply only requests the reset; the next rendered block carries it out. Checking the state
    // before this call would still see the old values.
    rig.play(1);
    EXPECT_FALSE(ch.pipe()->holdsKey());
    EXPECT_TRUE(ch.pipe()->pipe2());
    EXPECT_FALSE(ch.state.pedalDown);
    EXPECT_EQ(ch.state.lastBend, 0);
    EXPECT_FALSE(ch.state.sustained[60]);
    // "B3" to "B3 Bass" keeps the state but releases the keys in the engine.
    s.layers[0].model = 0;
    rig.apply(s);
    rig.play(1, { noteOn(60) });
    s.layers[0].model = 5;
    rig.apply(s);
    // Read before the block is rendered, because rendering takes the request and would hide a
    // wrong one.
    EXPECT_FALSE(ch.resetRequested());
    rig.play(1);
    // Key 60 never received a note off, so only the change of model can have released it.
    EXPECT_FALSE(ch.b3()->holdsKey());
    EXPECT_TRUE(ch.b3()->bassMode());
}

TEST(StageOrganRender, PipeMixRowsFollowVibratoAndRotary)
{
    struct Row
    {
        bool vibrato, rotary;
        std::array<float, 4> gains; // L from first, R from second, L from second, R from first
    };
    // Two signals are mixed to two sides. For vibrato without rotary, left = 0.75 first + 0.375
    // second and right = 0.375 first + 0.75 second. With the rotary on, both right gains are zero,
    // and with vibrato too, left = 0.75 first + 0.75 second.
    const Row rows[] = { { false, false, { 0.9999999f, 0.0f, 0.0f, 0.9999999f } },
                         { false, true, { 0.9999999f, 0.0f, 0.0f, 0.0f } },
                         { true, false, { 0.75f, 0.75f, 0.375f, 0.375f } },
                         { true, true, { 0.75f, 0.0f, 0.75f, 0.0f } } };
    for (const auto& r : rows)
    {
        SCOPED_TRACE(std::to_string(r.vibrato) + std::to_string(r.rotary));
        EXPECT_EQ(StagePipeEngine::mixRow(r.vibrato, r.rotary), r.gains);
        StageRig rig;
        auto s = sectionFor(3, { 0, 0, 8, 8, 0, 0, 0, 0, 0 });
        s.layers[0].vibratoOn = r.vibrato ? 1 : 0;
        rig.apply(s);
        const auto out = rig.play(rig.blocksFor(0.4), { noteOn(60) }, r.rotary);
        // The row is checked twice, once from the static function and once as the engine's targets
        // after rendering. The rotary flag reaches the engine through render, not through the
        // organ word.
        EXPECT_EQ(rig.channel().pipe()->mixTargets(), r.gains);
        // The first 9600 samples (0.2 s) are left out so that the onset does not enter the levels.
        const double l = tavreltest::rms(out.left, 9600), rr = tavreltest::rms(out.right, 9600);
        EXPECT_GT(l, 1e-3);
        if (r.rotary)
            EXPECT_LT(rr, 1e-6); // all sound leaves on the left for the rotary
        else if (!r.vibrato)
            EXPECT_EQ(out.left, out.right);
        else
        {
            EXPECT_GT(rr, 1e-3);
            EXPECT_NE(out.left, out.right);
        }
    }
}

TEST(StageOrganRender, PipeKeysFoldIntoTheRankAndDrawbarsGlide)
{
    // Before folding, the pipe is key - 36 + offset. Key 0 on drawbar 1 gives 0 - 36 + 19 = -17,
    // raised two octaves to 7; key 127 gives 91 + 19 = 110, lowered two octaves to 86. On drawbar
    // 0, key 127 gives 91, which is already lowered to 79.
    const int key0[9] = { 0, 7, 0, 0, 7, 0, 4, 7, 12 };
    const int key127[9] = { 79, 86, 79, 79, 86, 79, 83, 86, 79 };
    const int kOffsets[9] = { 0, 19, 12, 24, 31, 36, 40, 43, 48 };
    for (int s = 0; s < 9; ++s)
    {
        EXPECT_EQ(StagePipeEngine::pipeOf(0, s), key0[s]) << s;
        EXPECT_EQ(StagePipeEngine::pipeOf(127, s), key127[s]) << s;
        // Key 40 gives 4 plus the offset, at most 52, so no folding applies and the plain offsets
        // are tested.
        EXPECT_EQ(StagePipeEngine::pipeOf(40, s), 4 + kOffsets[s]);
    }
    for (int k = 0; k < 128; ++k)
        for (int s = 0; s < 9; ++s)
            ASSERT_TRUE(StagePipeEngine::pipeOf(k, s) >= 0 && StagePipeEngine::pipeOf(k, s) <= 91);
    // A drawbar moved while a key is held glides at the release rate.
    StageRig rig;
    auto s = sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
    rig.apply(s);
    // Half a second lets the pipe settle at its level for drawbar 8, so the level read next is a
    // steady starting point.
    rig.play(rig.blocksFor(0.5), { noteOn(60) });
    const int pipe = StagePipeEngine::pipeOf(60, 2);
    const float before = rig.channel().pipe()->pipeLevel(pipe);
    s.layers[0].drawbars[2] = 4;
    rig.apply(s);
    // Only one block is rendered, to catch the level on its way. A jump would already equal the
    // target and a stuck level would equal the old one; both fail the two comparisons below.
    rig.play(1);
    const auto* p = rig.channel().pipe();
    // The target for drawbar 4 works out to about 0.00264; the divisor 8388608 is 2^23.
    EXPECT_NEAR(p->pipeTarget(pipe), 1008.0f * 22.0f / 8388608.0f, 1e-9);
    EXPECT_GT(p->pipeLevel(pipe), p->pipeTarget(pipe));
    EXPECT_LT(p->pipeLevel(pipe), before);
}

TEST(StageOrganRender, VoxRanksFoldIntoTheLowestAndHighestOctaves)
{
    struct Case
    {
        int key, rank, generator;
    };
    // On rank 2 the generator is key - 24: key 69 gives 45, and key 23 gives -1, which moves up an
    // octave to 11. The top folds the other way, so key 127 on rank 19 ends at 91.
    const Case cases[] = { { 69, 2, 45 }, { 20, 0, 8 },    { 0, 0, 0 },     { 5, 1, 0 },    { 23, 2, 11 }, { 12, 2, 0 },
                           { 13, 2, 1 },  { 127, 19, 91 }, { 100, 19, 88 }, { 120, 0, 84 }, { 24, 2, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ(StageVoxEngine::generatorOf(c.key, c.rank), c.generator) << c.key << " " << c.rank;
    for (int k = 0; k < 128; ++k)
        for (int r = 0; r < 20; ++r)
            ASSERT_TRUE(StageVoxEngine::generatorOf(k, r) >= 0 && StageVoxEngine::generatorOf(k, r) < 96);
    // Key 10 on the 8' rank sounds generator 10 of the lowest octave (MIDI 34).
    StageRig rig;
    rig.apply(sectionFor(1, { 0, 8, 0, 0, 0, 0, 0, 0, 0 }));
    // Key 10 gives 10 - 24 = -14, raised two octaves to generator 10, which is about 58.3 Hz. The
    // render is exactly 38400 samples, just what the measurement needs (14400 + 24000), so
    // shortening it would starve the window.
    const auto out = rig.play(rig.blocksFor(0.8), { noteOn(10) });
    EXPECT_NEAR(tavreltest::strongestHz(out.left, 48000.0, 14400, 24000, 30.0, 200.0),
                440.0 * std::pow(2.0, (34 - 69) / 12.0), 0.3);
}

TEST(StageOrganRender, VoxDrawbarEightChangesNothingAndPendingChangesAreCapped)
{
    StageRig rig;
    auto s = sectionFor(1, { 8, 8, 8, 8, 8, 8, 8, 0, 0 });
    rig.apply(s);
    const auto a = rig.play(rig.blocksFor(0.3), { noteOn(60) });
    // Index 7 is the eighth drawbar. The stored word changes, but the sound must not.
    s.layers[0].drawbars[7] = 8;
    rig.apply(s);
    // The twin plays the same note for the same number of blocks without the change, so both rigs
    // are in step and their output can be compared sample for sample.
    StageRig twin;
    twin.apply(sectionFor(1, { 8, 8, 8, 8, 8, 8, 8, 0, 0 }));
    twin.play(twin.blocksFor(0.3), { noteOn(60) });
    EXPECT_EQ(rig.play(20).left, twin.play(20).left);
    // Every generator that sounds holds the level its ranks ask for, once the queues ran.
    auto* vox = rig.channel().vox();
    for (int g = 0; g < 96; ++g)
        EXPECT_EQ(vox->generatorLevel(g), vox->generatorTarget(g)) << g;
}

TEST(StageOrganRender, FarfisaTabSwitchesOnAtDrawbarFour)
{
    // 3 and 4 are the two values on either side of the switching point. A tab is either on or off,
    // so 3 must give exact silence and not a quieter tone.
    for (int value : { 3, 4 })
    {
        StageRig rig;
        rig.apply(sectionFor(2, { 0, 0, value, 0, 0, 0, 0, 0, 0 }));
        const auto out = rig.play(rig.blocksFor(0.3), { noteOn(69) });
        SCOPED_TRACE(value);
        // The drawbar index is the bit number: index 2 gives 0b100.
        EXPECT_EQ(rig.channel().farfisa()->tabMask(), value >= 4 ? 0b100 : 0);
        if (value >= 4)
            EXPECT_GT(tavreltest::rms(out.left, 7200), 1e-3);
        else
            EXPECT_EQ(tavreltest::rms(out.left, 7200), 0.0);
    }
}

TEST(StageOrganRender, FarfisaVibratoWords)
{
    struct Case
    {
        bool on;
        int mode;
        std::uint32_t rate;
        std::int32_t depth;
    };
    // The lower bit of the mode picks the rate and the upper bit picks the depth, so modes 1 and 3
    // share a rate while 2 and 3 share a depth. Switching the vibrato off zeroes the depth but
    // leaves the rate in place.
    const Case cases[] = { { true, 0, 989440u, 23070976 },
                           { true, 1, 1147648u, 23070976 },
                           { true, 2, 989440u, 46390016 },
                           { true, 3, 1147648u, 46390016 },
                           { false, 3, 1147648u, 0 } };
    for (const auto& c : cases)
    {
        StageRig rig;
        auto s = sectionFor(2, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
        s.layers[0].vibratoOn = c.on ? 1 : 0;
        s.vibratoModeFarfisa = c.mode;
        rig.apply(s);
        // The settings reach the engine when a block is rendered, so the words can only be read
        // after one.
        rig.play(1);
        EXPECT_EQ(rig.channel().farfisa()->vibratoRate(), c.rate) << c.mode;
        EXPECT_EQ(rig.channel().farfisa()->vibratoDepth(), c.depth) << c.mode;
    }
}

TEST(StageOrganRender, BlocksAllocateNothingAfterPrepare)
{
    for (int model = 0; model < 6; ++model)
    {
        StageRig rig;
        auto s = sectionFor(model, { 8, 8, 8, 8, 8, 8, 8, 8, 8 });
        s.layers[0].vibratoOn = 1;
        s.layers[0].percussionOn = 1;
        rig.apply(s);
        // The MIDI buffers are filled before the probe exists, since adding events may allocate.
        std::vector<juce::MidiBuffer> ev(8);
        for (int k = 0; k < 10; ++k)
            ev[0].addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * k, (juce::uint8) 100), k);
        ev[3].addEvent(juce::MidiMessage::pitchWheel(1, 3000), 7);
        // All Notes Off in block 5 brings the release of ten keys into the measured blocks too.
        ev[5].addEvent(juce::MidiMessage::controllerEvent(1, 123, 0), 9);
        rig.play(1); // the first block applies the word
        tavreltest::AllocationProbe probe;
        for (int b = 0; b < 8; ++b)
        {
            // render is called directly because play grows its result vectors, and those
            // allocations would be counted. Model 3 also runs with the rotary flag set.
            rig.buffer.clear();
            rig.channel().render(rig.buffer, ev[(size_t) b], rig.blockSize, model == 3);
        }
        EXPECT_EQ(probe.count(), 0) << model;
    }
}

TEST(StageOrganRender, B3PercussionIsSingleTriggered)
{
    StageRig rig;
    auto s = sectionFor(0, { 0, 0, 8, 0, 0, 0, 0, 0, 0 });
    s.layers[0].percussionOn = 1;
    s.layers[0].percussionFast = 1;
    rig.apply(s);
    rig.play(1, { noteOn(60) });
    auto* b3 = rig.channel().b3();
    // Manual 1 is the percussion manual and manual 0 the normal one.
    EXPECT_EQ(b3->keysDown(1), 1);
    rig.play(rig.blocksFor(0.3));
    // Per engine step e' = 0.99994 e - 5.4955e-05: after 0.3 s (about 6510
    // steps) 1.916 x 0.99994^6510 - 0.916 = 0.38; the slow decay
    // (0.99999, -2.2888e-05) would still be at 0.79.
    const float decayed = b3->percussionEnvelope();
    EXPECT_NEAR(decayed, 0.38f, 0.03f);
    // Legato: a second key while the first is held does not retrigger.
    rig.play(1, { noteOn(64) });
    // The count stays at 1 although two keys are down, so the second key did not enter the
    // percussion manual.
    EXPECT_EQ(b3->keysDown(1), 1);
    EXPECT_LE(b3->percussionEnvelope(), decayed);
    // All keys up, then a new key: the percussion strikes again.
    std::vector<juce::MidiBuffer> ev(2);
    // Both keys must be up before key 67 arrives in the next block; with one still held, the new
    // key would count as legato.
    ev[0].addEvent(juce::MidiMessage::noteOff(1, 60), 0);
    ev[0].addEvent(juce::MidiMessage::noteOff(1, 64), 0);
    ev[1] = noteOn(67);
    rig.play(2, ev);
    // One block is about 116 engine steps, after which a fresh strike has fallen only to about
    // 0.99, while the old envelope was already near 0.38.
    EXPECT_GT(b3->percussionEnvelope(), 0.9f);
    // Percussion switched off releases the percussion manual.
    s.layers[0].percussionOn = 0;
    rig.apply(s);
    rig.play(1);
    EXPECT_EQ(b3->keysDown(1), 0);
    // Key 67 is still held, so it must be counted on the normal manual after the percussion manual
    // lets it go.
    EXPECT_EQ(b3->keysDown(0), 1);
}
