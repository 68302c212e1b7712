// The player's MIDI queue hands every message to the next audio block,
// however long that block was in coming. The clock is the test's own, so a
// gap of any length passes in no time.
#include "midi/MidiBlockQueue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

struct Out
{
    juce::MidiMessage message;
    int position;
};

std::vector<Out> take(MidiBlockQueue& queue, int samples = block, std::size_t room = SIZE_MAX)
{
    juce::MidiBuffer buffer;
    buffer.ensureSize(1 << 16);
    queue.removeNextBlockOfMessages(buffer, samples, room);
    std::vector<Out> out;
    for (const auto meta : buffer)
        out.push_back({ meta.getMessage(), meta.samplePosition });
    return out;
}

juce::MidiMessage at(juce::MidiMessage m, double ms)
{
    m.setTimeStamp(ms * 0.001);
    return m;
}

double blocksMs(double blocks) { return blocks * block * 1000.0 / rate; }
} // namespace

// A key, its release and the pedal sent just after a block, then a gap before
// the next block: all of them come in it, in order.
TEST(MidiBlockQueue, MessagesSentBeforeAGapComeInTheNextBlock)
{
    for (const double gapBlocks : { 1.0, 20.0, 33.0, 40.0, 180.0, 190.0, 400.0, 5000.0 })
    {
        double now = 10000.0;
        MidiBlockQueue queue([&now] { return now; });
        queue.prepare(rate);
        ASSERT_TRUE(take(queue).empty());
        queue.addMessageToQueue(at(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), now + 0.1));
        queue.addMessageToQueue(at(juce::MidiMessage::noteOff(1, 60), now + 0.2));
        queue.addMessageToQueue(at(juce::MidiMessage::controllerEvent(1, 64, 0), now + 0.3));
        now += blocksMs(gapBlocks);
        auto out = take(queue);
        if (blocksMs(gapBlocks) > MidiBlockQueue::staleKeyMs)
        {
            // A key more than a second old stays out; its release and the pedal come.
            ASSERT_EQ(out.size(), 2u) << "gap of " << gapBlocks << " blocks";
            EXPECT_TRUE(out[0].message.isNoteOff()) << gapBlocks;
            EXPECT_TRUE(out[1].message.isSustainPedalOff()) << gapBlocks;
            EXPECT_EQ(out[0].position, 0);
            EXPECT_TRUE(take(queue).empty());
            continue;
        }
        ASSERT_EQ(out.size(), 3u) << "gap of " << gapBlocks << " blocks";
        EXPECT_TRUE(out[0].message.isNoteOn() && out[0].message.getNoteNumber() == 60) << gapBlocks;
        EXPECT_TRUE(out[1].message.isNoteOff()) << gapBlocks;
        EXPECT_TRUE(out[2].message.isSustainPedalOff()) << gapBlocks;
        for (const auto& o : out)
            EXPECT_TRUE(o.position >= 0 && o.position < block) << gapBlocks;
        if (gapBlocks > MidiBlockQueue::squeezedBlocks)
            EXPECT_EQ(out[0].position, 0) << "a late message comes at the block's start";
        EXPECT_TRUE(take(queue).empty()) << "each message comes once";
    }
}

// Within the squeezed span a message keeps its place in time, as the
// framework's collector lays it out: worked numbers at 48 kHz, 256 frames.
TEST(MidiBlockQueue, RecentMessagesKeepTheirPlaceInTheBlock)
{
    const struct
    {
        double gapMs, sentAfterMs;
        int position;
    } rows[] = {
        { 256 / 48.0, 2.0, 96 },             // one block: 2 ms = 96 samples in
        { 128 / 48.0, 1.0, 128 + 48 },       // half a block: laid towards its end
        { 16 * 256 / 48.0, 2048 / 48.0, 128 }, // 16 blocks squeezed: half way
        { 64 * 256 / 48.0, 48 * 256 / 48.0, 128 }, // 64 blocks: the last 32 squeezed, 48 is half way in them
    };
    for (const auto& row : rows)
    {
        double now = 5000.0;
        MidiBlockQueue queue([&now] { return now; });
        queue.prepare(rate);
        take(queue);
        queue.addMessageToQueue(at(juce::MidiMessage::noteOn(2, 64, (juce::uint8) 90), now + row.sentAfterMs));
        now += row.gapMs;
        const auto out = take(queue);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_NEAR(out[0].position, row.position, 1) << row.gapMs << " ms gap, sent " << row.sentAfterMs << " ms in";
    }
}

// A block with little room takes what fits; the rest follows in the next
// blocks, in order, none lost; a message queued before the device started
// comes too.
TEST(MidiBlockQueue, WhatDoesNotFitWaitsForTheNextBlock)
{
    double now = 100.0;
    MidiBlockQueue queue([&now] { return now; });
    for (int i = 0; i < 10; ++i)
        queue.addMessageToQueue(at(juce::MidiMessage::noteOn(1, 40 + i, (juce::uint8) 100), now));
    queue.prepare(rate);
    now += blocksMs(100.0);
    std::vector<int> notes;
    for (int b = 0; b < 5; ++b)
    {
        const auto out = take(queue, block, 2 * MidiBlockQueue::storageFor(3) + 2);
        EXPECT_EQ(out.size(), 2u) << "block " << b;
        for (const auto& o : out)
            notes.push_back(o.message.getNoteNumber());
        now += blocksMs(1.0);
    }
    ASSERT_EQ(notes.size(), 10u);
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(notes[(size_t) i], 40 + i);
    EXPECT_TRUE(take(queue).empty());
}

// A burst taken into a block that already holds messages (those the device
// gave with the block) joins them as the framework's insertion of each
// message would lay them out, byte for byte: earlier messages go before the
// block's later ones, messages of one sample stay in the order they came,
// the block's own first. The positions are the queue's own (read from a twin
// queue taken into an empty block); the joining is checked against the
// framework's.
TEST(MidiBlockQueue, ABurstJoinsWhatTheBlockHoldsAsTheFrameworkInsertsIt)
{
    const juce::uint8 sysex[] = { 0xF0, 0x7E, 0x7F, 0x09, 0x01, 0xF7 };
    const struct
    {
        const char* name;
        std::vector<std::pair<juce::MidiMessage, int>> held; // what the block holds already
    } rows[] = {
        { "an empty block", {} },
        { "messages through the block",
          { { juce::MidiMessage::controllerEvent(1, 7, 100), 0 },
            { juce::MidiMessage::noteOn(1, 50, (juce::uint8) 80), 100 },
            { juce::MidiMessage::controllerEvent(1, 1, 20), 200 } } },
        { "one message at the block's last sample", { { juce::MidiMessage::pitchWheel(1, 9000), block - 1 } } },
    };
    for (const auto& row : rows)
    {
        double now = 20000.0;
        MidiBlockQueue twin([&now] { return now; }), queue([&now] { return now; });
        twin.prepare(rate);
        queue.prepare(rate);
        take(twin);
        take(queue);
        // 1,500 messages over the block, with a program change and a system
        // exclusive message among them, in the order they were sent.
        for (int i = 0; i < 1500; ++i)
        {
            const double sent = now + blocksMs(1.0) * (i / 1500.0);
            juce::MidiMessage m = i % 3 == 0   ? juce::MidiMessage::noteOn(1, 36 + i % 61, (juce::uint8) 90)
                                  : i % 3 == 1 ? juce::MidiMessage::noteOff(1, 36 + (i * 7) % 61)
                                               : juce::MidiMessage::controllerEvent(1, 1, i % 128);
            if (i == 700)
                m = juce::MidiMessage::programChange(1, 5);
            if (i == 900)
                m = juce::MidiMessage(sysex, (int) sizeof sysex);
            twin.addMessageToQueue(at(m, sent));
            queue.addMessageToQueue(at(m, sent));
        }
        now += blocksMs(1.0);

        juce::MidiBuffer alone, expected, joined;
        alone.ensureSize(1 << 16);
        twin.removeNextBlockOfMessages(alone, block, SIZE_MAX);
        ASSERT_EQ(alone.getNumEvents(), 1500) << row.name;
        for (const auto& [m, p] : row.held)
        {
            expected.addEvent(m, p);
            joined.addEvent(m, p);
        }
        for (const auto meta : alone)
            expected.addEvent(meta.data, meta.numBytes, meta.samplePosition);
        joined.ensureSize(1 << 16);
        queue.removeNextBlockOfMessages(joined, block, SIZE_MAX);

        ASSERT_EQ(joined.data.size(), expected.data.size()) << row.name;
        EXPECT_EQ(std::memcmp(joined.data.begin(), expected.data.begin(), (size_t) expected.data.size()), 0) << row.name;
        int last = -1;
        for (const auto meta : joined)
        {
            EXPECT_GE(meta.samplePosition, last) << row.name << ": the block stays in time order";
            last = meta.samplePosition;
        }
    }
}
