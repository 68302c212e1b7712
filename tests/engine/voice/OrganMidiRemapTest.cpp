// The organ's MIDI taken straight from the hosted rules' writer must be what
// the hosted rules' built block gives when moved onto the organ's channels
// afterwards, by the rules written out plainly here with the framework's own
// addEvent: the same events, bytes, order and positions, and the same
// channel state, transpositions and resync answer after every block. Taken
// into the organ's event list, they must queue as that built block's buffer
// queues.
#include "engine/voice/HostedInstrumentMidi.h"
#include "engine/voice/OrganMidiRemap.h"
#include "engine/voice/TranspositionMemory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{
// A block's rules as both tests draw them: short blocks now and then, a
// transposition, sustain, a pitch centring, a channel filter and key range
// now and then (no pending reset: the organ path never has one).
HostedInstrumentMidi::Block randomRules(std::mt19937& random, int life)
{
    HostedInstrumentMidi::Block b;
    b.channel = life % 3;
    b.numSamples = random() % 10 == 0 ? 1 + (int) (random() % 2) : 128;
    b.transpose = (int) (random() % 25) - 12;
    b.globalSustain = random() % 6 == 0;
    b.pedal = random() % 3 == 0;
    b.pitchCentre = random() % 8 == 0;
    b.midiChannelFilter = random() % 3 == 0 ? (int) (random() % 3) : 0;
    b.lowKey = random() % 4 == 0 ? 40 + (int) (random() % 20) : 0;
    b.highKey = random() % 4 == 0 ? 70 + (int) (random() % 20) : 127;
    b.pedalAtEnd = random() % 2 == 0;
    b.anyKeyHeldAtEnd = random() % 3 != 0;
    return b;
}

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
            const HostedInstrumentMidi::Block b = randomRules(random, life);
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
// A block of every kind of message on a few MIDI channels, keys re-struck
// often enough to be refused, data bytes now and then with their top bit set
// (which the organ's decode drops: a note on of velocity 128 is a note off
// to it) and a burst now and then.
juce::MidiBuffer randomOrganBlock(std::mt19937& random, int numSamples)
{
    const int midiChannels[] = { 1, 1, 1, 2, 3, 4, 10, 16 };
    juce::MidiBuffer in;
    const int events = random() % 7 == 0 ? 1500 : (int) (random() % 120);
    const auto data = [&](int value) { return (juce::uint8) (random() % 16 == 0 ? value | 0x80 : value); };
    for (int i = 0; i < events; ++i)
    {
        const int pos = (int) ((long) i * numSamples / std::max(1, events));
        const int midiChannel = midiChannels[random() % 8];
        const auto status = [&](int type) { return (juce::uint8) (type | (midiChannel - 1)); };
        const auto key = (juce::uint8) (random() % 4 == 0 ? 60 + random() % 3 : 30 + random() % 70);
        const int kind = (int) (random() % 40);
        juce::uint8 m[3] = { 0, 0, 0 };
        int size = 3;
        if (kind < 12)
            m[0] = status(0x90), m[1] = key, m[2] = random() % 12 == 0 ? (juce::uint8) 0x80 : data(1 + (int) (random() % 127));
        else if (kind < 22)
            m[0] = status(random() % 2 == 0 ? 0x80 : 0x90), m[1] = key, m[2] = 0;
        else if (kind < 25)
            m[0] = status(0xB0), m[1] = 64, m[2] = (juce::uint8) (random() % 2 == 0 ? 127 : 0);
        else if (kind == 25)
        {
            const juce::uint8 cc[] = { 120, 121, 123 };
            m[0] = status(0xB0), m[1] = cc[random() % 3], m[2] = 0;
        }
        else if (kind < 30)
        {
            const juce::uint8 cc[] = { 1, 7, 11, 64 | 0x80, 2, 7 | 0x80 };
            m[0] = status(0xB0), m[1] = cc[random() % 6], m[2] = data((int) (random() % 128));
        }
        else if (kind < 34)
            m[0] = status(0xE0), m[1] = data((int) (random() % 128)), m[2] = data((int) (random() % 128));
        else if (kind < 36)
            m[0] = status(random() % 2 == 0 ? 0xC0 : 0xD0), m[1] = (juce::uint8) (random() % 128), size = 2;
        else if (kind < 38)
            m[0] = status(0xA0), m[1] = key, m[2] = (juce::uint8) (random() % 128);
        else
        {
            const juce::uint8 sysex[5] = { 0xF0, 0x7D, (juce::uint8) (random() % 128), 0x01, 0xF7 };
            in.addEvent(sysex, 5, pos);
            continue;
        }
        in.addEvent(m, size, pos);
    }
    return in;
}

// The queue and counters the path under test left, event by event, against
// those of the built block.
void expectSameQueue(const tavreldaw::organ::OrganEventQueue& actual, const tavreldaw::organ::OrganEventQueue& expected,
                     const tavreldaw::organ::OrganQueueCounters& actualCounts,
                     const tavreldaw::organ::OrganQueueCounters& expectedCounts, const std::string& where)
{
    ASSERT_EQ(actual.size(), expected.size()) << where;
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        const auto& a = actual.at(i);
        const auto& e = expected.at(i);
        ASSERT_EQ(a.kind, e.kind) << where << " event " << i;
        ASSERT_EQ(a.manual, e.manual) << where << " event " << i;
        ASSERT_EQ(a.data1, e.data1) << where << " event " << i;
        ASSERT_EQ(a.data2, e.data2) << where << " event " << i;
        ASSERT_EQ(a.offset, e.offset) << where << " event " << i;
    }
    ASSERT_EQ(actualCounts.midiMessages, expectedCounts.midiMessages) << where;
    ASSERT_EQ(actualCounts.ignoredEvents, expectedCounts.ignoredEvents) << where;
    ASSERT_EQ(actualCounts.droppedEvents, expectedCounts.droppedEvents) << where;
}

TEST(OrganMidiRemap, TakenIntoTheOrganListQueuesAsTheBuiltBlockDoes)
{
    using namespace tavreldaw::organ;
    std::mt19937 random(77);
    for (int life = 0; life < 6; ++life)
    {
        RemapSide built, direct;
        juce::MidiBuffer builtMidi, organMidi, overflow;
        builtMidi.ensureSize(65536);
        overflow.ensureSize(1 << 17);
        auto list = std::make_unique<OrganEventList>(overflow);
        auto expectedQueue = std::make_unique<OrganEventQueue>();
        auto actualQueue = std::make_unique<OrganEventQueue>();
        expectedQueue->clear();
        actualQueue->clear();
        OrganQueueCounters expectedCounts, actualCounts;
        for (int blockIndex = 0; blockIndex < 150; ++blockIndex)
        {
            const HostedInstrumentMidi::Block b = randomRules(random, life);
            const bool on = random() % 5 != 0;
            const bool manuals = random() % 3 != 0;
            const auto in = randomOrganBlock(random, b.numSamples);

            // The built block moved by the plain rules into a buffer, and the
            // buffer queued through the queue's own decode.
            const bool builtResync = built.midi.build(in, builtMidi, b, built.state);
            juce::MidiBuffer expected;
            const int builtAdded = plainOrganRemap(builtMidi, expected, on, manuals);
            expectedQueue->intake(expected, expectedCounts);

            list->clear();
            organMidi.clear();
            bool directResync = false;
            int directAdded = 0;
            {
                OrganMidiRemap organ { list.get(), organMidi, on, manuals, false };
                directResync = direct.midi.build(in, organ, b, direct.state);
                organ.flush();
                directAdded = organ.count();
            }
            actualQueue->intake(*list, actualCounts);

            const auto where = "life " + std::to_string(life) + " block " + std::to_string(blockIndex);
            ASSERT_NO_FATAL_FAILURE(expectSameQueue(*actualQueue, *expectedQueue, actualCounts, expectedCounts, where));
            ASSERT_EQ(directAdded, builtAdded) << where;
            ASSERT_EQ(directResync, builtResync) << where;
            ASSERT_EQ(direct.state.lastSustainSent, built.state.lastSustainSent) << where;
            ASSERT_EQ(direct.state.activeNotes, built.state.activeNotes) << where;

            // The queues move on as a layer's would: the first half of the
            // block is played, the rest kept for the next.
            struct Sink final : OrganEventQueue::Target
            {
                bool perform(const OrganMidiEvent&) noexcept override { return true; }
                void levelChanged(std::uint8_t, float) noexcept override {}
            } sink;
            const auto half = (std::uint32_t) (b.numSamples / 2);
            expectedQueue->drain(half, sink, expectedCounts);
            actualQueue->drain(half, sink, actualCounts);
        }
    }
}
// A block read once for every organ channel is kept exactly when each of its
// events is of three bytes and it fits; kept, it holds the buffer's events as
// the framework's own iterator gives them, and the rules built from it queue
// as the built block's buffer queues.
TEST(OrganMidiRemap, ABlockReadOnceQueuesAsTheBuiltBlockDoes)
{
    using namespace tavreldaw::organ;
    {
        // Room, events of three bytes, then whether it is kept.
        struct Case
        {
            int room, events;
            bool kept;
        };
        const Case cases[] = { { 0, 0, true }, { 0, 1, false }, { 2, 1, true }, { 2, 2, true }, { 2, 3, false }, { 1500, 1500, true } };
        for (const auto& c : cases)
        {
            HostedInstrumentMidi::ThreeByteEvents events;
            events.prepare(c.room);
            juce::MidiBuffer in;
            for (int i = 0; i < c.events; ++i)
            {
                const juce::uint8 m[3] = { 0x90, (juce::uint8) (i % 128), 100 };
                in.addEvent(m, 3, i / 12);
            }
            EXPECT_EQ(events.read(in, 128), c.kept) << c.room << " " << c.events;
            EXPECT_EQ(events.size(), c.kept ? c.events : 0) << c.room << " " << c.events;
        }
    }

    {
        // Controller number, MIDI channel, then whether the organ channels
        // only count it: every controller but the pedal, the resets, volume
        // and expression (read from the low seven bits), on any MIDI channel.
        struct Case
        {
            int number, midiChannel;
            bool counted;
        };
        const Case cases[] = { { 1, 1, true },     { 1, 16, true },     { 2, 4, true },       { 0, 1, true },
                               { 10, 2, true },    { 74, 3, true },     { 127, 10, true },    { 0x81, 1, true },
                               { 7, 1, false },    { 11, 2, false },    { 64, 1, false },     { 120, 5, false },
                               { 121, 16, false }, { 123, 3, false },   { 7 | 0x80, 1, false }, { 11 | 0x80, 4, false },
                               { 64 | 0x80, 2, false }, { 123 | 0x80, 1, false } };
        std::array<int, 17> expected {};
        juce::MidiBuffer in;
        int at = 0;
        for (const auto& c : cases)
        {
            const juce::uint8 m[3] = { (juce::uint8) (0xB0 | (c.midiChannel - 1)), (juce::uint8) c.number, 5 };
            in.addEvent(m, 3, at++);
            expected[(std::size_t) c.midiChannel] += c.counted ? 1 : 0;
            expected[0] += c.counted ? 1 : 0;
        }
        // Notes, bends and pressure are never counted.
        const juce::uint8 others[][3] = { { 0x90, 1, 100 }, { 0x80, 1, 0 }, { 0xE0, 1, 64 }, { 0xA0, 1, 9 } };
        for (const auto* m : others)
            in.addEvent(m, 3, at++);
        HostedInstrumentMidi::ThreeByteEvents events;
        events.prepare(64);
        ASSERT_TRUE(events.read(in, 128));
        // The events left are the controllers not counted, then the rest, in order.
        std::vector<int> left, expectedLeft;
        for (const auto& e : events.uncounted())
            left.push_back(e.samplePosition);
        for (int i = 0; i < at; ++i)
            if (i >= (int) std::size(cases) || !cases[i].counted)
                expectedLeft.push_back(i);
        EXPECT_EQ(left, expectedLeft);
        for (int m = 0; m <= 16; ++m)
            EXPECT_EQ(events.countedControllers(m), expected[(std::size_t) m]) << "MIDI channel " << m;
    }

    {
        // The positions as read for a block of so many samples: within it,
        // the later ones at its last sample (an empty block's at 0).
        struct Case
        {
            int numSamples;
            std::vector<int> expected;
        };
        const std::vector<int> positions { 0, 1, 5, 127, 128, 200, 1000 };
        const Case cases[] = { { 128, { 0, 1, 5, 127, 127, 127, 127 } }, { 6, { 0, 1, 5, 5, 5, 5, 5 } },
                               { 2, { 0, 1, 1, 1, 1, 1, 1 } },           { 1, { 0, 0, 0, 0, 0, 0, 0 } },
                               { 0, { 0, 0, 0, 0, 0, 0, 0 } },           { 2000, positions } };
        juce::MidiBuffer in;
        for (const int p : positions)
        {
            const juce::uint8 m[3] = { 0xE0, 0, 64 };
            in.addEvent(m, 3, p);
        }
        HostedInstrumentMidi::ThreeByteEvents events;
        events.prepare(16);
        for (const auto& c : cases)
        {
            ASSERT_TRUE(events.read(in, c.numSamples));
            EXPECT_TRUE(events.readFor(c.numSamples)) << c.numSamples;
            EXPECT_FALSE(events.readFor(c.numSamples + 7)) << c.numSamples;
            std::vector<int> all, uncounted;
            for (const auto& e : events)
                all.push_back(e.samplePosition);
            for (const auto& e : events.uncounted())
                uncounted.push_back(e.samplePosition);
            EXPECT_EQ(all, c.expected) << c.numSamples;
            EXPECT_EQ(uncounted, c.expected) << c.numSamples;
        }
    }

    std::mt19937 random(4242);
    for (int life = 0; life < 6; ++life)
    {
        RemapSide built, direct;
        HostedInstrumentMidi::ThreeByteEvents events;
        events.prepare(2048);
        juce::MidiBuffer builtMidi, organMidi, overflow;
        builtMidi.ensureSize(65536);
        overflow.ensureSize(1 << 17);
        auto list = std::make_unique<OrganEventList>(overflow);
        auto expectedQueue = std::make_unique<OrganEventQueue>();
        auto actualQueue = std::make_unique<OrganEventQueue>();
        expectedQueue->clear();
        actualQueue->clear();
        OrganQueueCounters expectedCounts, actualCounts;
        int keptBlocks = 0;
        for (int blockIndex = 0; blockIndex < 150; ++blockIndex)
        {
            const HostedInstrumentMidi::Block b = randomRules(random, life);
            const bool on = random() % 5 != 0;
            const bool manuals = random() % 3 != 0;
            const auto drawn = randomOrganBlock(random, b.numSamples);
            // Most blocks keep only their three-byte events; the rest keep
            // their program changes, pressures and system messages too.
            juce::MidiBuffer in;
            bool allThree = true;
            const bool keepOthers = random() % 4 == 0;
            for (const auto meta : drawn)
                if (meta.numBytes == 3 || keepOthers)
                {
                    in.addEvent(meta.data, meta.numBytes, meta.samplePosition);
                    allThree = allThree && meta.numBytes == 3;
                }

            const auto where = "life " + std::to_string(life) + " block " + std::to_string(blockIndex);
            const bool kept = events.read(in, b.numSamples);
            ASSERT_EQ(kept, allThree && in.getNumEvents() <= 2048) << where;
            if (!kept)
            {
                ASSERT_EQ(events.size(), 0) << where;
                continue;
            }
            ++keptBlocks;
            ASSERT_EQ(events.size(), in.getNumEvents()) << where;
            {
                const auto* e = events.begin();
                for (const auto meta : in)
                {
                    ASSERT_EQ(e->samplePosition, std::clamp(meta.samplePosition, 0, std::max(b.numSamples - 1, 0))) << where;
                    ASSERT_EQ(std::vector<juce::uint8>(e->data, e->data + 3), std::vector<juce::uint8>(meta.data, meta.data + 3)) << where;
                    ++e;
                }
                ASSERT_EQ(e, events.end()) << where;
            }

            const bool builtResync = built.midi.build(in, builtMidi, b, built.state);
            juce::MidiBuffer expected;
            const int builtAdded = plainOrganRemap(builtMidi, expected, on, manuals);
            expectedQueue->intake(expected, expectedCounts);

            list->clear();
            organMidi.clear();
            bool directResync = false;
            int directAdded = 0;
            {
                OrganMidiRemap organ { list.get(), organMidi, on, manuals, false };
                directResync = direct.midi.build(events, organ, b, direct.state);
                organ.flush();
                directAdded = organ.count();
            }
            actualQueue->intake(*list, actualCounts);

            ASSERT_NO_FATAL_FAILURE(expectSameQueue(*actualQueue, *expectedQueue, actualCounts, expectedCounts, where));
            ASSERT_EQ(directAdded, builtAdded) << where;
            ASSERT_EQ(directResync, builtResync) << where;
            ASSERT_EQ(direct.state.lastSustainSent, built.state.lastSustainSent) << where;
            ASSERT_EQ(direct.state.activeNotes, built.state.activeNotes) << where;
            for (int m = 1; m <= 16; ++m)
                for (int k = 0; k < 128; ++k)
                    ASSERT_EQ(direct.memory.pendingCount(b.channel, m, k), built.memory.pendingCount(b.channel, m, k))
                        << where << " MIDI channel " << m << " key " << k;

            struct Sink final : OrganEventQueue::Target
            {
                bool perform(const OrganMidiEvent&) noexcept override { return true; }
                void levelChanged(std::uint8_t, float) noexcept override {}
            } sink;
            const auto half = (std::uint32_t) (b.numSamples / 2);
            expectedQueue->drain(half, sink, expectedCounts);
            actualQueue->drain(half, sink, actualCounts);
        }
        EXPECT_GT(keptBlocks, 50) << "life " << life;
    }
}
} // namespace
