// The organ's MIDI taken straight from the hosted rules' writer must be what
// the hosted rules' built block gives when moved onto the organ's channels
// afterwards, by the rules written out plainly here with the framework's own
// addEvent: the same events, bytes, order and positions, and the same
// channel state, transpositions and resync answer after every block.
#include "engine/voice/HostedInstrumentMidi.h"
#include "engine/voice/OrganMidiRemap.h"
#include "engine/voice/TranspositionMemory.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
std::vector<juce::uint8> remapTestBytes(const juce::MidiBuffer& b) { return { b.data.begin(), b.data.end() }; }

// The organ's channels by the plain rules: MIDI channels 2 and 3 keep their
// channel with the manuals, everything else goes to channel 1; a pedal,
// reset or bend beyond channel 3 is left out, and so are note ons while the
// channel is off.
int plainOrganRemap(const juce::MidiBuffer& built, juce::MidiBuffer& organ, bool on, bool manuals)
{
    int added = 0;
    for (const auto meta : built)
    {
        const auto* d = meta.data;
        if (meta.numBytes < 1 || d[0] < 0x80 || d[0] >= 0xF0)
            continue;
        const int type = d[0] & 0xF0, m = (d[0] & 0x0F) + 1;
        if (type == 0x90 && meta.numBytes >= 3 && d[2] > 0 && !on)
            continue;
        const bool forAll = type == 0xE0 || (type == 0xB0 && meta.numBytes >= 2 && (d[1] == 64 || d[1] == 120 || d[1] == 121 || d[1] == 123));
        if (m > 3 && forAll)
            continue;
        juce::uint8 bytes[3] = { d[0], meta.numBytes > 1 ? d[1] : (juce::uint8) 0, meta.numBytes > 2 ? d[2] : (juce::uint8) 0 };
        if (m > 3 || (m > 1 && !manuals && !forAll))
            bytes[0] = (juce::uint8) type;
        organ.addEvent(bytes, std::min(3, meta.numBytes), meta.samplePosition);
        ++added;
    }
    return added;
}

struct RemapSide
{
    TranspositionMemory memory;
    HostedInstrumentMidi midi { memory };
    HostedInstrumentMidi::ChannelState state { -1, 0 };
};

TEST(OrganMidiRemap, TakenAsWrittenGivesWhatTheBuiltBlockGives)
{
    std::mt19937 random(2024);
    const int midiChannels[] = { 1, 1, 1, 2, 3, 4, 10, 16 };
    for (int life = 0; life < 6; ++life)
    {
        RemapSide built, direct;
        juce::MidiBuffer builtMidi, expected, actual;
        builtMidi.ensureSize(65536);
        actual.ensureSize(65536);
        for (int blockIndex = 0; blockIndex < 150; ++blockIndex)
        {
            HostedInstrumentMidi::Block b;
            b.channel = life % 3;
            b.numSamples = random() % 10 == 0 ? 1 + (int) (random() % 2) : 128;
            b.transpose = (int) (random() % 25) - 12;
            b.globalSustain = random() % 6 == 0;
            b.pedal = random() % 3 == 0;
            b.pendingReset = false;
            b.pitchCentre = random() % 8 == 0;
            b.midiChannelFilter = random() % 3 == 0 ? (int) (random() % 3) : 0;
            b.lowKey = random() % 4 == 0 ? 40 + (int) (random() % 20) : 0;
            b.highKey = random() % 4 == 0 ? 70 + (int) (random() % 20) : 127;
            b.pedalAtEnd = random() % 2 == 0;
            b.anyKeyHeldAtEnd = random() % 3 != 0;
            const bool on = random() % 5 != 0;
            const bool manuals = random() % 3 != 0;

            // The block: a burst now and then, keys re-struck often enough to
            // be refused, every kind of message on a few MIDI channels.
            juce::MidiBuffer in;
            const int events = random() % 7 == 0 ? 1500 : (int) (random() % 120);
            for (int i = 0; i < events; ++i)
            {
                const int pos = (int) ((long) i * b.numSamples / std::max(1, events));
                const int midiChannel = midiChannels[random() % 8];
                const auto status = [&](int type) { return (juce::uint8) (type | (midiChannel - 1)); };
                const auto key = (juce::uint8) (random() % 4 == 0 ? 60 + random() % 3 : 30 + random() % 70);
                const int kind = (int) (random() % 40);
                if (kind < 12)
                {
                    const juce::uint8 m[3] = { status(0x90), key, (juce::uint8) (1 + random() % 127) };
                    in.addEvent(m, 3, pos);
                }
                else if (kind < 22)
                {
                    const juce::uint8 m[3] = { status(random() % 2 == 0 ? 0x80 : 0x90), key, 0 };
                    in.addEvent(m, 3, pos);
                }
                else if (kind < 25)
                {
                    const juce::uint8 m[3] = { status(0xB0), 64, (juce::uint8) (random() % 2 == 0 ? 127 : 0) };
                    in.addEvent(m, 3, pos);
                }
                else if (kind == 25)
                {
                    const juce::uint8 cc[] = { 120, 121, 123 };
                    const juce::uint8 m[3] = { status(0xB0), cc[random() % 3], 0 };
                    in.addEvent(m, 3, pos);
                }
                else if (kind < 30)
                {
                    const juce::uint8 m[3] = { status(0xB0), (juce::uint8) (random() % 2 == 0 ? 1 : 7), (juce::uint8) (random() % 128) };
                    in.addEvent(m, 3, pos);
                }
                else if (kind < 34)
                {
                    const juce::uint8 m[3] = { status(0xE0), (juce::uint8) (random() % 128), (juce::uint8) (random() % 128) };
                    in.addEvent(m, 3, pos);
                }
                else if (kind < 36)
                {
                    const juce::uint8 m[2] = { status(random() % 2 == 0 ? 0xC0 : 0xD0), (juce::uint8) (random() % 128) };
                    in.addEvent(m, 2, pos);
                }
                else if (kind < 38)
                {
                    const juce::uint8 m[3] = { status(0xA0), key, (juce::uint8) (random() % 128) };
                    in.addEvent(m, 3, pos);
                }
                else
                {
                    const juce::uint8 m[5] = { 0xF0, 0x7D, (juce::uint8) (random() % 128), 0x01, 0xF7 };
                    in.addEvent(m, 5, pos);
                }
            }

            // A repair at 0 may come first on both sides.
            expected.clear();
            actual.clear();
            if (random() % 4 == 0)
                for (int k = 0; k < 128; k += 3)
                {
                    const juce::uint8 off[3] = { 0x80, (juce::uint8) k, 0 };
                    expected.addEvent(off, 3, 0);
                    actual.addEvent(off, 3, 0);
                }

            const bool builtResync = built.midi.build(in, builtMidi, b, built.state);
            const int builtAdded = plainOrganRemap(builtMidi, expected, on, manuals);
            bool directResync = false;
            int directAdded = 0;
            {
                OrganMidiRemap organ { actual, on, manuals, false };
                directResync = direct.midi.build(in, organ, b, direct.state);
                organ.flush();
                directAdded = organ.count();
            }

            const auto where = "life " + std::to_string(life) + " block " + std::to_string(blockIndex);
            ASSERT_EQ(remapTestBytes(actual), remapTestBytes(expected)) << where;
            ASSERT_EQ(directAdded, builtAdded) << where;
            ASSERT_EQ(directResync, builtResync) << where;
            ASSERT_EQ(direct.state.lastSustainSent, built.state.lastSustainSent) << where;
            ASSERT_EQ(direct.state.activeNotes, built.state.activeNotes) << where;
            ASSERT_EQ(direct.memory.isInUse(b.channel), built.memory.isInUse(b.channel)) << where;
            for (int m = 1; m <= 16; ++m)
                for (int k = 0; k < 128; ++k)
                    ASSERT_EQ(direct.memory.pendingCount(b.channel, m, k), built.memory.pendingCount(b.channel, m, k))
                        << where << " MIDI channel " << m << " key " << k;
        }
    }
}
} // namespace
