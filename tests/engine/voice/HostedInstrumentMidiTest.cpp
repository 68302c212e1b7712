// The MIDI a hosted instrument receives: transposition remembered until the note
// off, sustain kept in step, deferred resets, refused ninth notes and the
// stuck-note clean-up; first on the translation alone, then through the engine.
#include "engine/detail/MidiAppend.h"
#include "engine/voice/HostedInstrumentMidi.h"
#include "engine/voice/TranspositionMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// One MIDI message flattened to plain numbers. b1 and b2 are -1 when the message is too short to
// have that byte, so a missing byte never compares equal to a data byte of 0.
struct Ev
{
    int pos;
    int b0, b1, b2;
    bool operator==(const Ev& o) const { return pos == o.pos && b0 == o.b0 && b1 == o.b1 && b2 == o.b2; }
};

// Copies the bytes out, because a buffer's iterator only points into the buffer's own storage. The
// result stays valid after the rig's output buffer is filled again by the next run.
std::vector<Ev> events(const juce::MidiBuffer& b)
{
    std::vector<Ev> out;
    for (const auto m : b)
        out.push_back({ m.samplePosition, m.data[0], m.numBytes > 1 ? m.data[1] : -1, m.numBytes > 2 ? m.data[2] : -1 });
    return out;
}

// Count of events matching status kind / data1 / data2 / position (-1 = any).
int count(const std::vector<Ev>& ev, int type, int d1 = -1, int d2 = -1, int pos = -1)
{
    // The mask drops the MIDI channel from the status byte, so one count spans all sixteen
    // channels. That is why a message sent once on every channel is expected to count 16.
    int k = 0;
    for (const auto& e : ev)
        if ((e.b0 & 0xF0) == type && (d1 < 0 || e.b1 == d1) && (d2 < 0 || e.b2 == d2) && (pos < 0 || e.pos == pos))
            ++k;
    return k;
}

// Lists the keys in stream order, so tests can also check which note is released first. A 0x90
// with velocity 0 counts as a note off. A two-byte 0x90 has b2 at -1 and is neither on nor off.
std::vector<int> noteKeys(const std::vector<Ev>& ev, bool ons)
{
    std::vector<int> keys;
    for (const auto& e : ev)
    {
        const bool on = (e.b0 & 0xF0) == 0x90 && e.b2 > 0;
        const bool off = (e.b0 & 0xF0) == 0x80 || ((e.b0 & 0xF0) == 0x90 && e.b2 == 0);
        if ((ons && on) || (!ons && off))
            keys.push_back(e.b1);
    }
    return keys;
}

// Runs the translation alone, one block per call of run(). The transposition memory and the
// channel state live on between calls, so a test can put a note on in one block and its note off
// in a later one.
struct Rig
{
    TranspositionMemory memory;
    // Built from the memory above, which must therefore be declared first: members are initialised
    // in declaration order. Tests also push into the memory directly and look there afterwards.
    HostedInstrumentMidi midi { memory };
    // The first value is the sustain last sent (-1 unknown, 0 up, 1 down), the second the number
    // of active notes. Starting from a known 0 keeps a block without pedal from opening with
    // sixteen sustain messages.
    HostedInstrumentMidi::ChannelState state { 0, 0 };
    HostedInstrumentMidi::Block block;
    juce::MidiBuffer out;
    bool resync = false;

    Rig()
    {
        // The engine channel, not a MIDI channel. Tests that look into the memory directly must
        // use the same 3. With 64 samples, the last position in a block is 63.
        block.channel = 3;
        block.numSamples = 64;
        block.anyKeyHeldAtEnd = true; // no stuck-note clean-up unless a test asks for it
    }
    std::vector<Ev> run(const juce::MidiBuffer& in)
    {
        // Nothing here empties the output first, so the tests rely on build() replacing what the
        // last block left there. Otherwise a second, empty run would still show the first run's
        // events.
        resync = midi.build(in, out, block, state);
        // Both requests are meant for a single block, so they are dropped after it. The other
        // block settings, such as the pedal and the transposition, stay until a test changes them.
        block.pendingReset = block.pitchCentre = false;
        return events(out);
    }
    std::vector<Ev> run(std::initializer_list<std::pair<int, juce::MidiMessage>> list)
    {
        // addEvent sorts by position and keeps messages of equal position in the order they were
        // added, so the list order decides ties.
        juce::MidiBuffer in;
        for (const auto& [pos, m] : list)
            in.addEvent(m, pos);
        return run(in);
    }
};
} // namespace

//==============================================================================
// Transposition: the note off carries what its note on sounded.

struct TranspositionStep
{
    // The transposition in semitones in force when this step runs. It may differ between a note on
    // and its note off, which is the point of the cases.
    int transpose;
    bool on;
    int midiChannel;
    int key;
    int expectedKey;
    // A note off of a key struck twice ends both notes: the second one's key.
    int alsoKey = -1;
};
struct TranspositionCase
{
    const char* name;
    std::vector<TranspositionStep> steps;
};

class TranspositionCases : public ::testing::TestWithParam<TranspositionCase>
{
};

// One rig serves all the steps of a case, so what a note on stored is there for the later note
// off, even though the transposition has changed in between.
TEST_P(TranspositionCases, NoteOffReleasesTheKeyItsNoteOnSounded)
{
    Rig rig;
    for (const auto& s : GetParam().steps)
    {
        rig.block.transpose = s.transpose;
        const auto ev = rig.run({ { 5, s.on ? juce::MidiMessage::noteOn(s.midiChannel, s.key, (juce::uint8) 90)
                                             : juce::MidiMessage::noteOff(s.midiChannel, s.key) } });
        const auto keys = noteKeys(ev, s.on);
        // Must be an ASSERT, since the lines below index into the list and would read past its end
        // if a note were missing.
        ASSERT_EQ(keys.size(), s.alsoKey < 0 ? 1u : 2u) << GetParam().name;
        EXPECT_EQ(keys[0], s.expectedKey) << GetParam().name << " key " << s.key;
        if (s.alsoKey >= 0)
        {
            EXPECT_EQ(keys[1], s.alsoKey) << GetParam().name << " key " << s.key;
        }
    }
}

// In clampAtTop, 120 + 12 = 132 is held at 127, and the off must repeat 127 although the
// transposition is then 0. In octaveChangedWhileHeld, 48 + 12 = 60 is released as 60, not as 48 -
// 24 = 24. An off on MIDI channel 9 still finds the note struck on channel 1. In the case of two
// notes, the first off empties the key's memory (62, then 55), so the second off finds nothing and
// passes as plain 60. Without any note on, 64 stays 64 and does not become 67.
INSTANTIATE_TEST_SUITE_P(
    Hosted, TranspositionCases,
    ::testing::Values(
        TranspositionCase { "up2ThenDown5", { { 2, true, 1, 60, 62 }, { -5, false, 1, 60, 62 } } },
        TranspositionCase { "clampAtTop", { { 12, true, 1, 120, 127 }, { 0, false, 1, 120, 127 } } },
        TranspositionCase { "clampAtBottom", { { -12, true, 1, 5, 0 }, { 3, false, 1, 5, 0 } } },
        TranspositionCase { "octaveChangedWhileHeld", { { 12, true, 2, 48, 60 }, { -24, false, 2, 48, 60 } } },
        TranspositionCase { "offOnAnotherMidiChannel", { { 2, true, 1, 60, 62 }, { 7, false, 9, 60, 62 } } },
        TranspositionCase {
            "twoNotesOfOneKeyEndTogetherInOrder",
            { { 2, true, 1, 60, 62 }, { -5, true, 1, 60, 55 }, { 0, false, 1, 60, 62, 55 }, { 0, false, 1, 60, 60 } } },
        TranspositionCase { "offWithoutOnIsUntransposed", { { 3, false, 1, 64, 64 } } }),
    [](const auto& info) { return std::string(info.param.name); });

// The arguments of push are engine channel, MIDI channel counted from 1, key struck and key
// sounded. One key on one MIDI channel holds eight pending notes; a ninth is refused by a false
// result and leaves the count at 8.
TEST(TranspositionMemory, NinthNoteIsRefusedAndClearingForgets)
{
    TranspositionMemory m;
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(m.push(0, 1, 60, 61));
    EXPECT_FALSE(m.push(0, 1, 60, 61));
    EXPECT_EQ(m.pendingCount(0, 1, 60), 8);
    EXPECT_TRUE(m.isInUse(0));
    m.clearChannel(0);
    EXPECT_FALSE(m.isInUse(0));
    EXPECT_EQ(m.take(0, 1, 60), 60); // forgotten: released untransposed
    // Engine channel 14 and MIDI channel 0 are outside the table, so push refuses them. For a
    // place outside it, take still answers with a valid key: 200 is clamped to 127.
    EXPECT_FALSE(m.push(14, 1, 60, 60));
    EXPECT_FALSE(m.push(0, 0, 60, 60));
    EXPECT_EQ(m.take(0, 17, 200), 127);
}

// The reset empties the memory before the block's own messages are read. The note sounding at 64
// is therefore ended by the All Notes Off burst at 0, and the later off for key 60 finds no entry
// and goes out as 60.
TEST(HostedInstrumentMidi, ResetForgetsTranspositionsSoTheOffIsUntransposed)
{
    Rig rig;
    rig.block.transpose = 4;
    rig.run({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90) } });
    EXPECT_EQ(rig.state.activeNotes, 1);
    rig.block.pendingReset = true; // the engine reset the channel in between
    const auto ev = rig.run({ { 3, juce::MidiMessage::noteOff(1, 60) } });
    EXPECT_EQ(noteKeys(ev, false), std::vector<int> { 60 });
    EXPECT_EQ(count(ev, 0xB0, 123, 0, 0), 16);
}

//==============================================================================
// Sustain in step with the instrument.

struct SustainCase
{
    const char* name;
    // What the instrument was last told: -1 unknown, 0 up, 1 down.
    int lastSent;
    bool globalSustain, pedal;
    int expectedValue; // CC64 value sent on all 16 channels at 0, -1 = nothing sent
    int lastAfter;
};

class SustainCases : public ::testing::TestWithParam<SustainCase>
{
};

// The wanted sustain is on when either the global sustain or the pedal is on. It is compared with
// what was last sent, and an unknown state differs from both answers, so it leads to a message
// even when the pedal is up.
TEST_P(SustainCases, StartOfBlockSendsSustainOnlyWhenItDiffers)
{
    const auto& c = GetParam();
    Rig rig;
    rig.state.lastSustainSent = c.lastSent;
    rig.block.globalSustain = c.globalSustain;
    rig.block.pedal = c.pedal;
    const auto ev = rig.run(juce::MidiBuffer());
    if (c.expectedValue < 0)
        EXPECT_TRUE(ev.empty()) << c.name;
    else
    {
        EXPECT_EQ(count(ev, 0xB0, 64, c.expectedValue, 0), 16) << c.name;
        // Stops here if the size is wrong, because the loop below indexes sixteen events. It also
        // shows that nothing but the sustain was sent.
        ASSERT_EQ(ev.size(), 16u);
        for (int m = 0; m < 16; ++m)
            EXPECT_EQ(ev[(size_t) m].b0, 0xB0 | m) << "ascending MIDI channels";
    }
    EXPECT_EQ(rig.state.lastSustainSent, c.lastAfter) << c.name;
}

// In unchangedOn both sources are on, yet the wanted state is still just 1 and equals the last one
// sent, so the block stays empty. In pedalReleased the last source has gone, 1 becomes 0, and the
// value 0 is sent.
INSTANTIATE_TEST_SUITE_P(Hosted, SustainCases,
                         ::testing::Values(SustainCase { "unknownUp", -1, false, false, 0, 0 },
                                           SustainCase { "unknownPedal", -1, false, true, 127, 1 },
                                           SustainCase { "globalTurnedOn", 0, true, false, 127, 1 },
                                           SustainCase { "pedalReleased", 1, false, false, 0, 0 },
                                           SustainCase { "unchangedOn", 1, true, true, -1, 1 },
                                           SustainCase { "unchangedOff", 0, false, false, -1, 0 }),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostedInstrumentMidi, PedalEventIsSentOnEveryMidiChannelAndNotForwardedItself)
{
    Rig rig;
    rig.block.midiChannelFilter = 1;
    const auto ev = rig.run({ { 10, juce::MidiMessage::controllerEvent(5, 64, 100) },
                              { 20, juce::MidiMessage::controllerEvent(5, 64, 0) } });
    EXPECT_EQ(count(ev, 0xB0, 64, 127, 10), 16); // channel 5 reaches a channel filtered to 1
    EXPECT_EQ(count(ev, 0xB0, 64, 0, 20), 16);
    // Two bursts of sixteen make 32. A forwarded original would make 33 or more, and the pedal's
    // value of 100 shows up only as 127.
    EXPECT_EQ(ev.size(), 32u);
    EXPECT_EQ(rig.state.lastSustainSent, 0);
}

// The old sustain is released at 0 and pressed again at 1, so that the All Notes Off at 0 is not
// held back by the pedal. Controller 120, which cuts sound at once, stays out: a reset lets notes
// end with their release.
TEST(HostedInstrumentMidi, PendingResetSendsNotesOffThenSustainOneSampleLater)
{
    Rig rig;
    rig.state = { 1, 3 };
    rig.block.pedal = true;
    rig.block.pendingReset = true;
    const auto ev = rig.run({ { 0, juce::MidiMessage::noteOn(1, 60, (juce::uint8) 80) } });
    EXPECT_EQ(count(ev, 0xB0, 64, 0, 0), 16);
    EXPECT_EQ(count(ev, 0xB0, 123, 0, 0), 16);
    EXPECT_EQ(count(ev, 0xB0, 120), 0);
    EXPECT_EQ(count(ev, 0xB0, 64, 127, 1), 16);
    EXPECT_EQ(count(ev, 0x90, 60, 80, 0), 1);
    // The three earlier notes are forgotten by the reset before the new note on is counted, so the
    // result is 1 and not 4.
    EXPECT_EQ(rig.state.activeNotes, 1);
    EXPECT_EQ(rig.state.lastSustainSent, 1);
    // Positions never go backwards.
    for (size_t i = 1; i < ev.size(); ++i)
        EXPECT_LE(ev[i - 1].pos, ev[i].pos);
}

// Position 63 is the last of the block, so there is no later sample on which sustain could be
// pressed again. The two halves differ in what is remembered: 0 when the sustain is to stay
// dropped, -1 when the next block must bring it back.
TEST(HostedInstrumentMidi, ResetOnTheLastSampleLeavesSustainUnknownForTheNextBlock)
{
    Rig rig;
    rig.block.pedal = true;
    rig.state = { 1, 1 };
    auto ev = rig.run({ { 63, juce::MidiMessage::allNotesOff(2) } });
    EXPECT_EQ(count(ev, 0xB0, 123, 0, 63), 16); // one merged burst on all channels
    EXPECT_EQ(count(ev, 0xB0, 64, 127), 0);
    EXPECT_EQ(rig.state.lastSustainSent, 0); // re-apply not wanted: the pedal is dropped

    // The same with re-apply: a refused ninth note on the last sample.
    Rig full;
    full.block.pedal = true;
    full.state = { 1, 0 };
    // All nine notes share key, MIDI channel and position. The memory takes eight of them; the
    // ninth is refused and sets off the full clean-up: sustain up, wheels centred, 120 and 123.
    juce::MidiBuffer in;
    for (int i = 0; i < 9; ++i)
        in.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 80), 63);
    ev = full.run(in);
    EXPECT_TRUE(full.resync);
    EXPECT_EQ(count(ev, 0x90), 8);
    EXPECT_EQ(count(ev, 0xE0, 0, 0x40, 63), 16);
    EXPECT_EQ(count(ev, 0xB0, 120, 0, 63), 16);
    EXPECT_EQ(count(ev, 0xB0, 123, 0, 63), 16);
    // Unknown, not 0 or 1, so that the comparison at the start of the next block is certain to
    // send. The rig keeps the pedal on, which is why the empty run below yields 127 at position 0.
    EXPECT_EQ(full.state.lastSustainSent, -1);
    EXPECT_EQ(full.state.activeNotes, 0);
    ev = full.run(juce::MidiBuffer());
    EXPECT_EQ(count(ev, 0xB0, 64, 127, 0), 16);
}

// Controller 121 resets an instrument's controllers, its sustain among them, so a sustain that is
// still wanted has to follow. Unlike after a notes-off reset, it follows at the same position, 7.
// The state starts at 1, so the sixteen messages counted come from the reset and not from the
// start of the block.
TEST(HostedInstrumentMidi, ControllerResetReappliesTheGlobalSustain)
{
    Rig rig;
    rig.block.globalSustain = true;
    rig.state = { 1, 0 };
    const auto ev = rig.run({ { 7, juce::MidiMessage::controllerEvent(3, 121, 0) } });
    EXPECT_EQ(count(ev, 0xB0, 121, 0, 7), 16);
    EXPECT_EQ(count(ev, 0xB0, 64, 127, 7), 16);
    EXPECT_EQ(rig.state.lastSustainSent, 1);
}

TEST(HostedInstrumentMidi, PitchCentreRequestCentresAllSixteenChannels)
{
    Rig rig;
    rig.block.pitchCentre = true;
    const auto ev = rig.run(juce::MidiBuffer());
    // Data bytes 0 and 0x40 make the 14-bit value 0x40 * 128 = 8192, the centre of the pitch
    // wheel.
    EXPECT_EQ(count(ev, 0xE0, 0, 0x40, 0), 16);
    EXPECT_EQ(rig.run(juce::MidiBuffer()).size(), 0u);
}

//==============================================================================
// Acceptance.

TEST(HostedInstrumentMidi, FilterAndKeyRangeFollowTheHostedRules)
{
    Rig rig;
    rig.block.midiChannelFilter = 2;
    rig.block.lowKey = 40;
    rig.block.highKey = 80;
    const auto ev = rig.run({ { 1, juce::MidiMessage::noteOn(5, 60, (juce::uint8) 90) },     // other channel
                              { 2, juce::MidiMessage::noteOn(2, 90, (juce::uint8) 90) },     // out of range
                              { 3, juce::MidiMessage::noteOn(2, 60, (juce::uint8) 90) },     // accepted
                              { 4, juce::MidiMessage::channelPressureChange(7, 50) },        // any channel
                              { 5, juce::MidiMessage::controllerEvent(7, 1, 30) },           // filtered
                              { 6, juce::MidiMessage::pitchWheel(7, 9000) },                 // filtered
                              { 7, juce::MidiMessage::aftertouchChange(2, 99, 40) },         // not range-tested
                              { 900, juce::MidiMessage::noteOff(2, 60) } });                 // clamped to 63
    EXPECT_EQ(noteKeys(ev, true), std::vector<int> { 60 });
    EXPECT_EQ(count(ev, 0xD0), 1);
    EXPECT_EQ(count(ev, 0xB0, 1), 0);
    EXPECT_EQ(count(ev, 0xE0), 0);
    EXPECT_EQ(count(ev, 0xA0, 99), 1);
    EXPECT_EQ(count(ev, 0x80, 60, -1, 63), 1);
}

//==============================================================================
// Stuck notes.

struct StuckCase
{
    const char* name;
    // The three things that can justify an active note at the end of a block: a key down, the
    // pedal, or the global sustain.
    bool keyHeld, pedalAtEnd, globalSustain;
    bool cleared;
};

class StuckCases : public ::testing::TestWithParam<StuckCase>
{
};

// Active notes that nothing holds are cleared on the block's last sample, after everything else in
// it. The result of build() then reports that the engine has to resynchronise.
TEST_P(StuckCases, NotesWithoutAKeyAreClearedAtTheEndOfTheBlock)
{
    const auto& c = GetParam();
    Rig rig;
    // The sustain counts as already sent where it is on, so the start of the block adds nothing.
    // This lets the cases without a clean-up expect a wholly empty output.
    rig.state = { c.globalSustain ? 1 : 0, 2 };
    rig.block.globalSustain = c.globalSustain;
    rig.block.anyKeyHeldAtEnd = c.keyHeld;
    rig.block.pedalAtEnd = c.pedalAtEnd;
    // Put in by hand, as no note on passes through this rig. It makes the later isInUse check
    // prove that the clean-up also empties the memory.
    rig.memory.push(3, 1, 60, 62);
    const auto ev = rig.run(juce::MidiBuffer());
    EXPECT_EQ(rig.resync, c.cleared) << c.name;
    if (c.cleared)
    {
        EXPECT_EQ(count(ev, 0xB0, 64, 0, 63), 16);
        EXPECT_EQ(count(ev, 0xE0, 0, 0x40, 63), 16);
        EXPECT_EQ(count(ev, 0xB0, 120, 0, 63), 16);
        EXPECT_EQ(count(ev, 0xB0, 123, 0, 63), 16);
        // Per MIDI channel: 120 then 123.
        for (size_t i = 32; i + 1 < ev.size(); i += 2)
        {
            EXPECT_EQ(ev[i].b1, 120);
            EXPECT_EQ(ev[i + 1].b1, 123);
            EXPECT_EQ(ev[i].b0, ev[i + 1].b0);
        }
        EXPECT_EQ(rig.state.activeNotes, 0);
        // Known to be 0 here, not unknown: the release was just sent, and this clean-up happens
        // only when no sustain is wanted.
        EXPECT_EQ(rig.state.lastSustainSent, 0);
        EXPECT_FALSE(rig.memory.isInUse(3));
    }
    else
    {
        EXPECT_TRUE(ev.empty()) << c.name;
        EXPECT_EQ(rig.state.activeNotes, 2);
    }
}

// The first row has no holder and is cleared; each other row turns on exactly one, which must be
// enough to keep the notes.
INSTANTIATE_TEST_SUITE_P(Hosted, StuckCases,
                         ::testing::Values(StuckCase { "nothingHolds", false, false, false, true },
                                           StuckCase { "keyHeld", true, false, false, false },
                                           StuckCase { "pedalDown", false, true, false, false },
                                           StuckCase { "globalSustain", false, false, true, false }),
                         [](const auto& info) { return std::string(info.param.name); });

// The table is indexed by key, then by MIDI channel minus one. The buffer grows from check to
// check and preview() replays it from the start each time: the off at 3 lifts key 60, the on at 5
// presses 61 on MIDI channel 2.
TEST(HostedInstrumentMidi, HeldKeyPreviewFollowsTheBlock)
{
    std::array<std::array<std::uint8_t, 16>, 128> held {};
    held[60][0] = 1;
    juce::MidiBuffer midi;
    auto p = HostedInstrumentMidi::preview(held, false, midi);
    EXPECT_TRUE(p.anyKeyHeld);
    midi.addEvent(juce::MidiMessage::noteOff(1, 60), 3);
    p = HostedInstrumentMidi::preview(held, false, midi);
    EXPECT_FALSE(p.anyKeyHeld);
    midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 4);
    midi.addEvent(juce::MidiMessage::noteOn(2, 61, (juce::uint8) 10), 5);
    p = HostedInstrumentMidi::preview(held, false, midi);
    EXPECT_TRUE(p.anyKeyHeld);
    EXPECT_TRUE(p.pedal);
    // Sent on MIDI channel 4, yet it clears key 61 held on channel 2, and the pedal too, even
    // though this preview starts with the pedal down.
    midi.addEvent(juce::MidiMessage::allNotesOff(4), 6);
    p = HostedInstrumentMidi::preview(held, true, midi);
    EXPECT_FALSE(p.anyKeyHeld);
    EXPECT_FALSE(p.pedal);
    EXPECT_EQ(held[60][0], 1); // the engine's counts are untouched
}

// The counts are chosen by their bits: 1 has only the lowest set, 128 only the highest, 255 all of
// them. A faster reading that treats cells as signed, or looks at several at once, must still see
// each one.
TEST(HostedInstrumentMidi, AnyHeldSeesEveryCountOfTheTable)
{
    // Each key on each MIDI channel alone, at the smallest and largest count,
    // and the empty table: read by a plain walk of the table's cells.
    std::array<std::array<std::uint8_t, 16>, 128> counts {};
    EXPECT_FALSE(HostedInstrumentMidi::anyHeld(counts));
    for (int key = 0; key < 128; ++key)
        for (int m = 0; m < 16; ++m)
            for (const std::uint8_t value : { (std::uint8_t) 1, (std::uint8_t) 128, (std::uint8_t) 255 })
            {
                counts[(size_t) key][(size_t) m] = value;
                bool plain = false;
                for (const auto& k : counts)
                    for (const auto c : k)
                        plain = plain || c > 0;
                ASSERT_TRUE(plain);
                ASSERT_EQ(HostedInstrumentMidi::anyHeld(counts), plain) << "key " << key << " MIDI channel " << m + 1;
                // Back to zero, so that the next cell is tested alone and cannot be hidden by this
                // one.
                counts[(size_t) key][(size_t) m] = 0;
            }
    EXPECT_FALSE(HostedInstrumentMidi::anyHeld(counts));
}

TEST(HostedInstrumentMidi, EveryKindOfMessageMeetsTheFilterAndKeyRangeAsTheRulesSay)
{
    // Each kind of message alone, on every MIDI channel, through filters on
    // no channel, on one, and on none that exists, and through key ranges
    // whole, partial, empty and wider than the keys: whether anything of its
    // kind comes out, by the rules written plainly here.
    struct Kind
    {
        int status, data1, data2, size;
    };
    const Kind kinds[] = {
        { 0x90, 0, 100, 3 }, // a note on (data1 is the key)
        { 0x80, 0, 0, 3 },   // a note off
        { 0x90, 0, 0, 3 },   // a note off by its velocity
        { 0x90, 0, 100, 2 }, // a note too short to be one
        { 0xB0, 1, 30, 3 },  // a controller
        { 0xB0, 7, 30, 2 },  // a short controller
        { 0xE0, 0, 70, 3 },  // a bend
        { 0xA0, 0, 40, 3 },  // a key's pressure (data1 is the key)
        { 0xC0, 5, 0, 2 },   // a program change
        { 0xD0, 50, 0, 2 },  // channel pressure
    };
    // 0 lets every MIDI channel through. 17 and -1 equal no channel from 1 to 16, so they shut out
    // whatever the filter applies to.
    const int filters[] = { 0, 1, 2, 16, 17, -1 };
    // The range 80 to 40 contains no key, so no complete note passes it. The range -5 to 300
    // covers every key and must act like 0 to 127.
    const std::pair<int, int> ranges[] = { { 0, 127 }, { 40, 80 }, { 80, 40 }, { -5, 300 } };
    // 39 and 81 lie just outside the partial range, 40 and 80 on its edges, which belong to it.
    const int keys[] = { 0, 39, 40, 60, 80, 81, 127 };
    for (const auto& kind : kinds)
        for (const int filter : filters)
            for (const auto& [low, high] : ranges)
                for (int m = 1; m <= 16; ++m)
                    for (const int key : keys)
                    {
                        // A fresh rig for each combination, so no stored transposition, note count
                        // or sustain state carries over from the last one.
                        Rig rig;
                        rig.block.midiChannelFilter = filter;
                        rig.block.lowKey = low;
                        rig.block.highKey = high;
                        const int type = kind.status & 0xF0;
                        const bool keyed = type == 0x80 || type == 0x90 || type == 0xA0;
                        const juce::uint8 bytes[3] = { (juce::uint8) (kind.status | (m - 1)),
                                                       (juce::uint8) (keyed ? key : kind.data1), (juce::uint8) kind.data2 };
                        juce::MidiBuffer in;
                        in.addEvent(bytes, kind.size, 10);
                        // addEvent keeps the length the status gives: a short note
                        // or controller is written by hand in the buffer's layout.
                        if (kind.size < 3 && (type == 0x90 || type == 0xB0))
                        {
                            in.clear();
                            tavrel::engine::detail::appendInOrder(in, bytes, kind.size, 10);
                        }
                        const auto ev = rig.run(in);
                        const bool channelPasses = filter == 0 || m == filter;
                        // A two-byte 0x90 is no note and has no key to test. With range 40 to 80
                        // and key 0 it still passes if its MIDI channel does.
                        const bool isNote = (type == 0x80 || type == 0x90) && kind.size >= 3;
                        bool passes = true;
                        // Program change and channel pressure are absent from this list, so they
                        // pass whatever the filter says.
                        if (type == 0x80 || type == 0x90 || type == 0xA0 || type == 0xB0 || type == 0xE0)
                            passes = channelPasses;
                        if (isNote && (key < low || key > high))
                            passes = false;
                        int outOfKind = 0;
                        // Compares with the incoming kind, so a note off written as 0x90 with
                        // velocity 0 has to leave as 0x90 as well, not rewritten to 0x80.
                        for (const auto& e : ev)
                            outOfKind += (e.b0 & 0xF0) == type ? 1 : 0;
                        ASSERT_EQ(outOfKind > 0, passes) << "status " << kind.status << " size " << kind.size << " filter " << filter
                                                         << " range " << low << ".." << high << " MIDI channel " << m << " key " << key;
                        if (!passes)
                        {
                            // A refused message must not cause any other output either. The rig's
                            // known sustain state and held key keep the block free of other
                            // messages.
                            ASSERT_TRUE(ev.empty());
                        }
                    }
}
