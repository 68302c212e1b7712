// The MIDI safety pass: pitch-wheel centring before the next note, the merged
// reset burst, the pedal across all channels.
#include "engine/MidiSafetyFilter.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
struct Event
{
    int time;
    std::vector<int> bytes;
};

std::vector<Event> run(MidiSafetyFilter& f, const std::vector<juce::MidiMessage>& in, bool globalSustain = false, int pedal = -1)
{
    juce::MidiBuffer input, output;
    for (const auto& m : in)
        input.addEvent(m, (int) m.getTimeStamp());
    f.process(input, output, globalSustain, pedal);
    std::vector<Event> out;
    for (const auto meta : output)
    {
        Event e { meta.samplePosition, {} };
        for (int i = 0; i < meta.numBytes; ++i)
            e.bytes.push_back(meta.data[i]);
        out.push_back(e);
    }
    return out;
}

juce::MidiMessage at(juce::MidiMessage m, int t)
{
    m.setTimeStamp(t);
    return m;
}

bool isCentre(const Event& e, int channel)
{
    return e.bytes.size() == 3 && e.bytes[0] == (0xE0 | (channel - 1)) && e.bytes[1] == 0 && e.bytes[2] == 0x40;
}
} // namespace

TEST(MidiSafetyFilter, WheelLeftOffCentreIsCentredBeforeTheNextNote)
{
    MidiSafetyFilter f;
    run(f, { at(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 90), 0), at(juce::MidiMessage::pitchWheel(2, 12000), 5),
             at(juce::MidiMessage::noteOff(2, 60), 10) });
    const auto out = run(f, { at(juce::MidiMessage::noteOn(2, 62, (juce::uint8) 90), 7) });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(isCentre(out[0], 2));
    EXPECT_EQ(out[0].time, 7);
    EXPECT_EQ(out[1].bytes[0], 0x91);
    EXPECT_EQ(f.channel(1).pitchWheel, 8192);
}

TEST(MidiSafetyFilter, AWheelMessageInBetweenCancelsTheCentring)
{
    MidiSafetyFilter f;
    run(f, { at(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0), at(juce::MidiMessage::pitchWheel(1, 12000), 1),
             at(juce::MidiMessage::noteOff(1, 60), 2) });
    const auto out = run(f, { at(juce::MidiMessage::pitchWheel(1, 9000), 0), at(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 3) });
    ASSERT_EQ(out.size(), 2u);
    EXPECT_FALSE(isCentre(out[0], 1));
}

TEST(MidiSafetyFilter, NoteOffAndOnAtTheSameSampleInsertNoCentre)
{
    MidiSafetyFilter f;
    run(f, { at(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90), 0), at(juce::MidiMessage::pitchWheel(1, 12000), 1) });
    const auto out = run(f, { at(juce::MidiMessage::noteOff(1, 60), 4), at(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 90), 4) });
    ASSERT_EQ(out.size(), 2u);
    for (const auto& e : out)
        EXPECT_FALSE(isCentre(e, 1));
}

TEST(MidiSafetyFilter, SustainPedalSetsAndReleasesEveryChannel)
{
    MidiSafetyFilter f;
    run(f, { at(juce::MidiMessage::controllerEvent(1, 64, 64), 0) });
    for (int c = 0; c < 16; ++c)
        EXPECT_TRUE(f.channel(c).sustain);
    run(f, { at(juce::MidiMessage::controllerEvent(1, 64, 63), 0) });
    for (int c = 0; c < 16; ++c)
        EXPECT_FALSE(f.channel(c).sustain);
}

TEST(MidiSafetyFilter, ResetsAtOneSampleBecomeOneOrderedBurst)
{
    MidiSafetyFilter f;
    const auto out = run(f, { at(juce::MidiMessage::controllerEvent(1, 123, 0), 9), at(juce::MidiMessage::controllerEvent(3, 123, 0), 9) });
    ASSERT_EQ(out.size(), 18u);
    for (int c = 1; c <= 16; ++c)
    {
        EXPECT_TRUE(isCentre(out[(size_t) c - 1], c));
        EXPECT_EQ(out[(size_t) c - 1].time, 9);
    }
    EXPECT_EQ(out[16].bytes, (std::vector<int> { 0xB0, 123, 0 }));
    EXPECT_EQ(out[17].bytes, (std::vector<int> { 0xB2, 123, 0 }));
}

// A key pressed at the sample of a reset (the block after a panic) comes after the
// burst, so it sounds; the burst still holds every reset of that sample.
TEST(MidiSafetyFilter, AKeyAtTheSampleOfTheResetsFollowsTheBurst)
{
    MidiSafetyFilter f;
    const auto out = run(f, { at(juce::MidiMessage::controllerEvent(1, 120, 0), 0), at(juce::MidiMessage::controllerEvent(1, 123, 0), 0),
                              at(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0) });
    ASSERT_EQ(out.size(), 19u);
    EXPECT_EQ(out[16].bytes, (std::vector<int> { 0xB0, 120, 0 }));
    EXPECT_EQ(out[17].bytes, (std::vector<int> { 0xB0, 123, 0 }));
    EXPECT_EQ(out[18].bytes, (std::vector<int> { 0x90, 69, 100 }));
    EXPECT_EQ(f.channel(0).heldNotes, 1) << "the key is held after the reset";
}

// A pedal still held sent again right behind All Notes Off ("Soltar notas",
// or a keyboard's own All Notes Off) that lands on the same sample (a block
// that came late takes both at its start) comes after the burst: the keys
// played next are held.
TEST(MidiSafetyFilter, APedalAtTheSampleOfTheResetsFollowsTheBurst)
{
    // Down as 127, and as 0 for a pedal whose polarity is inverted; on channel 3.
    for (const int down : { 127, 0 })
    {
        MidiSafetyFilter f;
        run(f, { at(juce::MidiMessage::controllerEvent(3, 64, down), 0) });
        const auto out = run(f, { at(juce::MidiMessage::controllerEvent(3, 123, 0), 0),
                                  at(juce::MidiMessage::controllerEvent(3, 64, down), 0) });
        ASSERT_EQ(out.size(), 18u) << down;
        EXPECT_EQ(out[16].bytes, (std::vector<int> { 0xB2, 123, 0 })) << down;
        EXPECT_EQ(out[17].bytes, (std::vector<int> { 0xB2, 64, down })) << down;
        if (down == 127)
        {
            EXPECT_TRUE(f.sustainFlag()) << "the pedal is down after the reset";
            EXPECT_TRUE(f.channel(2).sustain);
        }
    }
}

// A reset of several channels at one sample, each channel's pedal release
// before its own resets (the engine's panic), stays one burst.
TEST(MidiSafetyFilter, EachChannelsPedalBeforeItsOwnResetsKeepsOneBurst)
{
    MidiSafetyFilter f;
    const auto out = run(f, { at(juce::MidiMessage::controllerEvent(1, 64, 0), 0),
                              at(juce::MidiMessage::controllerEvent(1, 123, 0), 0),
                              at(juce::MidiMessage::controllerEvent(3, 64, 0), 0),
                              at(juce::MidiMessage::controllerEvent(3, 123, 0), 0) });
    ASSERT_EQ(out.size(), 20u);
    EXPECT_EQ(out[0].bytes, (std::vector<int> { 0xB0, 64, 0 }));
    EXPECT_EQ(out[1].bytes, (std::vector<int> { 0xB2, 64, 0 }));
    for (int k = 0; k < 16; ++k)
        EXPECT_TRUE(isCentre(out[(size_t) (2 + k)], k + 1)) << k;
    EXPECT_EQ(out[18].bytes, (std::vector<int> { 0xB0, 123, 0 }));
    EXPECT_EQ(out[19].bytes, (std::vector<int> { 0xB2, 123, 0 }));
}

TEST(MidiSafetyFilter, CentreRequestCentresAllChannelsAtBlockStart)
{
    MidiSafetyFilter f;
    f.requestPitchWheelCentre();
    const auto out = run(f, {});
    ASSERT_EQ(out.size(), 16u);
    EXPECT_FALSE(f.isPitchWheelCentrePending());
    EXPECT_TRUE(run(f, {}).empty());
}

TEST(MidiSafetyFilter, ResetAllControllersCentresEveryWheelAfterPassingThrough)
{
    MidiSafetyFilter f;
    const auto out = run(f, { at(juce::MidiMessage::controllerEvent(5, 121, 0), 2) });
    ASSERT_EQ(out.size(), 17u);
    EXPECT_EQ(out[0].bytes, (std::vector<int> { 0xB4, 121, 0 }));
    EXPECT_TRUE(isCentre(out[16], 16));
}

namespace
{
// One block given to the filter: its events, the engine's own sustain and
// the pedal argument; `resetFirst` resets the filter before it.
struct SafetyBlock
{
    std::vector<juce::MidiMessage> in;
    bool globalSustain = false;
    int pedal = -1;
    bool resetFirst = false;
};

struct SafetyRow
{
    const char* what;
    std::vector<SafetyBlock> blocks;
    std::vector<Event> lastOut; // what the last block gives out, worked by hand
    int channel;                // 0..15: the channel whose state is read after
    int heldNotes;
    bool sustain;
    int wheel;
};

std::ostream& operator<<(std::ostream& os, const SafetyRow& r) { return os << r.what; }

bool operator==(const Event& a, const Event& b) { return a.time == b.time && a.bytes == b.bytes; }

class MidiSafetyFilterRows : public testing::TestWithParam<SafetyRow>
{
};

juce::MidiMessage keyOn(int ch, int key, int velocity, int t) { return at(juce::MidiMessage::noteOn(ch, key, (juce::uint8) velocity), t); }
juce::MidiMessage keyOff(int ch, int key, int t) { return at(juce::MidiMessage::noteOff(ch, key), t); }
juce::MidiMessage bend(int ch, int value, int t) { return at(juce::MidiMessage::pitchWheel(ch, value), t); }
} // namespace

TEST_P(MidiSafetyFilterRows, OutputAndChannelState)
{
    const auto& row = GetParam();
    MidiSafetyFilter f;
    std::vector<Event> out;
    for (const auto& b : row.blocks)
    {
        if (b.resetFirst)
            f.reset();
        out = run(f, b.in, b.globalSustain, b.pedal);
    }
    EXPECT_TRUE(out == row.lastOut) << row.what << ": " << out.size() << " events";
    const auto& c = f.channel(row.channel);
    EXPECT_EQ(c.heldNotes, row.heldNotes) << row.what;
    EXPECT_EQ(c.sustain, row.sustain) << row.what;
    EXPECT_EQ(c.pitchWheel, row.wheel) << row.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, MidiSafetyFilterRows,
    testing::Values(
        // The pedal reaches the filter as the block's argument, not as a message.
        SafetyRow { "a pedal given with the block holds every channel, the sixteenth too",
                    { { {}, false, 1 } }, {}, 15, 0, true, 8192 },
        SafetyRow { "the engine's own sustain holds every channel, the sixteenth too",
                    { { {}, true, -1 } }, {}, 15, 0, true, 8192 },
        // Released at the block's start, the pedal leaves the bent channel idle:
        // a key at the block's second sample is centred first.
        SafetyRow { "a pedal released with the block centres the wheel before a key at sample 1",
                    { { { keyOn(1, 60, 90, 0), bend(1, 12000, 1), keyOff(1, 60, 2) }, false, 1 },
                      { { keyOn(1, 62, 90, 1) }, false, 0 } },
                    { { 1, { 0xE0, 0x00, 0x40 } }, { 1, { 0x90, 62, 90 } } }, 0, 1, false, 8192 },
        SafetyRow { "a wheel the player put back at the centre needs no centring",
                    { { { keyOn(2, 60, 90, 0), bend(2, 8192, 1), keyOff(2, 60, 2) } }, { { keyOn(2, 62, 90, 0) } } },
                    { { 0, { 0x91, 62, 90 } } }, 1, 1, false, 8192 },
        SafetyRow { "a wheel bent down is kept as it came",
                    { { { keyOn(3, 60, 90, 0), bend(3, 1000, 1) } } },
                    { { 0, { 0x92, 60, 90 } }, { 1, { 0xE2, 1000 & 127, 1000 >> 7 } } }, 2, 1, false, 1000 },
        SafetyRow { "the softest strike is a key held", { { { keyOn(1, 60, 1, 0) } } }, { { 0, { 0x90, 60, 1 } } }, 0, 1, false, 8192 },
        SafetyRow { "the highest key is a key held", { { { keyOn(1, 127, 90, 0) } } }, { { 0, { 0x90, 127, 90 } } }, 0, 1, false, 8192 },
        SafetyRow { "the release of a key never struck leaves the held key counted",
                    { { { keyOn(1, 60, 90, 0), keyOff(1, 62, 1) } } },
                    { { 0, { 0x90, 60, 90 } }, { 1, { 0x80, 62, 0 } } }, 0, 1, false, 8192 },
        // A reset forgets a pedal held before it: a key bent and released after
        // the reset is idle, and the next key is centred.
        SafetyRow { "a reset forgets the pedal",
                    { { { at(juce::MidiMessage::controllerEvent(1, 64, 127), 0) } },
                      { { keyOn(1, 60, 90, 0), bend(1, 12000, 1), keyOff(1, 60, 2) }, false, -1, true },
                      { { keyOn(1, 62, 90, 0) } } },
                    { { 0, { 0xE0, 0x00, 0x40 } }, { 0, { 0x90, 62, 90 } } }, 0, 1, false, 8192 }));
