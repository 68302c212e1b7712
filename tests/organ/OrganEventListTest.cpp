// The organ's events taken as they are written must give the queue what the
// same messages give it through a framework MIDI buffer filled with addEvent:
// the same queued events in the same order, and the same message, ignored and
// dropped counts, in a block the layer renders and in one it sits out, also
// when the block brings more events than the list holds.
#include "organ/engine/OrganEventQueue.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct Message
{
    int position;
    juce::uint8 bytes[3];
    int size;
};

struct Taken
{
    std::vector<OrganMidiEvent> events;
    OrganQueueCounters counters;
};

// A queue holding `before` (given through a buffer) and then `block`, the
// block by the path under test or by the framework buffer.
Taken takeBlock(const std::vector<Message>& before, const std::vector<Message>& block, bool releasesOnly, bool throughList)
{
    auto queue = std::make_unique<OrganEventQueue>();
    queue->clear();
    Taken t;
    juce::MidiBuffer first;
    for (const auto& m : before)
        first.addEvent(m.bytes, m.size, m.position);
    queue->intake(first, t.counters);

    juce::MidiBuffer overflow;
    overflow.ensureSize(1 << 17);
    if (throughList)
    {
        auto list = std::make_unique<OrganEventList>(overflow);
        list->clear();
        for (const auto& m : block)
            list->add(m.bytes, m.size, m.position);
        queue->intake(*list, t.counters, releasesOnly);
    }
    else
    {
        juce::MidiBuffer midi;
        for (const auto& m : block)
            midi.addEvent(m.bytes, m.size, m.position);
        queue->intake(midi, t.counters, releasesOnly);
    }
    for (std::size_t i = 0; i < queue->size(); ++i)
        t.events.push_back(queue->at(i));
    return t;
}

void expectSame(const Taken& actual, const Taken& expected, const std::string& where)
{
    ASSERT_EQ(actual.events.size(), expected.events.size()) << where;
    for (std::size_t i = 0; i < actual.events.size(); ++i)
    {
        const auto& a = actual.events[i];
        const auto& e = expected.events[i];
        ASSERT_EQ(a.kind, e.kind) << where << " event " << i;
        ASSERT_EQ(a.manual, e.manual) << where << " event " << i;
        ASSERT_EQ(a.data1, e.data1) << where << " event " << i;
        ASSERT_EQ(a.data2, e.data2) << where << " event " << i;
        ASSERT_EQ(a.offset, e.offset) << where << " event " << i;
    }
    EXPECT_EQ(actual.counters.midiMessages, expected.counters.midiMessages) << where;
    EXPECT_EQ(actual.counters.ignoredEvents, expected.counters.ignoredEvents) << where;
    EXPECT_EQ(actual.counters.droppedEvents, expected.counters.droppedEvents) << where;
}

Message randomMessage(std::mt19937& random, int position)
{
    static const juce::uint8 types[] = { 0x80, 0x90, 0x90, 0xA0, 0xB0, 0xB0, 0xC0, 0xD0, 0xE0 };
    static const juce::uint8 controllers[] = { 1, 7, 11, 64, 120, 121, 123, 0 };
    Message m {};
    m.position = position;
    m.bytes[0] = (juce::uint8) (types[random() % 9] | (random() % 8 == 0 ? 3 + random() % 13 : random() % 3));
    m.bytes[1] = (m.bytes[0] & 0xF0) == 0xB0 ? controllers[random() % 8] : (juce::uint8) (random() % 128);
    m.bytes[2] = (juce::uint8) (random() % 6 == 0 ? 0 : random() % 128);
    m.size = random() % 10 == 0 ? 1 + (int) (random() % 2) : 3;
    return m;
}
} // namespace

TEST(OrganEventList, WorkedCasesQueueAsTheirBufferDoes)
{
    // By hand: an event placed before later ones, an all-off that the queue
    // puts after the other kinds at its place, short messages, a program
    // change, channel pressure and a controller the organ does not take, and
    // a message on MIDI channel 4.
    const std::vector<Message> block = {
        { 5, { 0x90, 60, 100 }, 3 },  // note on at 5
        { 2, { 0x80, 61, 0 }, 3 },    // note off at 2, before it
        { 2, { 0xB0, 123, 0 }, 3 },   // all notes off at 2
        { 2, { 0x91, 62, 90 }, 3 },   // lower manual note at 2: before the all-off
        { 5, { 0xB0, 1, 30 }, 3 },    // modulation: counted, not queued
        { 5, { 0xC0, 3, 0 }, 3 },     // program change
        { 6, { 0xE2, 5, 0 }, 2 },     // two-byte bend on the pedal board
        { 6, { 0x93, 64, 64 }, 3 },   // MIDI channel 4: ignored
        { 7, { 0x90, 70, 0 }, 3 },    // velocity 0: a note off
        { 7, { 0x90, 0, 0 }, 1 },     // status alone: a note off of key 0
        { 7, { 0xB1, 64, 127 }, 3 },  // pedal of the lower manual
    };
    struct Expected
    {
        std::uint8_t kind, manual, data1, data2;
        std::uint32_t offset;
    };
    const std::vector<Expected> expected = {
        { OrganMidiEvent::noteOff, 0, 61, 0, 2 },  { OrganMidiEvent::noteOn, 1, 62, 90, 2 },
        { OrganMidiEvent::allNotesOff, 0, 123, 0, 2 }, { OrganMidiEvent::noteOn, 0, 60, 100, 5 },
        { OrganMidiEvent::pitchBend, 2, 5, 0, 6 }, { OrganMidiEvent::noteOff, 0, 70, 0, 7 },
        { OrganMidiEvent::noteOff, 0, 0, 0, 7 },   { OrganMidiEvent::sustain, 1, 64, 127, 7 },
    };
    for (const bool list : { false, true })
    {
        const auto t = takeBlock({}, block, false, list);
        const auto where = list ? std::string("list") : std::string("buffer");
        ASSERT_EQ(t.events.size(), expected.size()) << where;
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(t.events[i].kind, expected[i].kind) << where << " event " << i;
            EXPECT_EQ(t.events[i].manual, expected[i].manual) << where << " event " << i;
            EXPECT_EQ(t.events[i].data1, expected[i].data1) << where << " event " << i;
            EXPECT_EQ(t.events[i].data2, expected[i].data2) << where << " event " << i;
            EXPECT_EQ(t.events[i].offset, expected[i].offset) << where << " event " << i;
        }
        EXPECT_EQ(t.counters.midiMessages, block.size()) << where;
        EXPECT_EQ(t.counters.ignoredEvents, 1u) << where;
        EXPECT_EQ(t.counters.droppedEvents, 0u) << where;
    }
}

TEST(OrganEventList, RandomBlocksQueueAsTheirBufferDoes)
{
    std::mt19937 random(77);
    // Block sizes around the queue's capacity and beyond the list's (about
    // half the messages make events).
    const int sizes[] = { 0, 1, 7, 60, 900, 1023, 1024, 1500, 3000, (int) OrganEventList::capacity,
                          2 * (int) OrganEventList::capacity, 12000 };
    for (const int size : sizes)
        for (int round = 0; round < 3; ++round)
        {
            // Some events queued from before, at places within this block.
            std::vector<Message> before;
            const int held = round == 0 ? 0 : (int) (random() % 200);
            for (int i = 0; i < held; ++i)
                before.push_back(randomMessage(random, (int) (random() % 256)));
            // Mostly in order, now and then one placed earlier (as after a
            // block's reset), several at a place, and a run at 0.
            std::vector<Message> block;
            int at = 0;
            for (int i = 0; i < size; ++i)
            {
                if (random() % 5 == 0)
                    at += (int) (random() % 3);
                const int position = random() % 23 == 0 ? (int) (random() % (at + 1)) : at;
                block.push_back(randomMessage(random, position));
            }
            for (const bool releasesOnly : { false, true })
            {
                const auto where = "size " + std::to_string(size) + " round " + std::to_string(round)
                                   + (releasesOnly ? " releases only" : "");
                expectSame(takeBlock(before, block, releasesOnly, true), takeBlock(before, block, releasesOnly, false), where);
            }
        }
}

TEST(OrganEventList, BlocksIntoAnEmptyQueueQueueAsTheirBufferDoes)
{
    // An empty queue takes a list whose events need no moving at once: its
    // events up to the queue's capacity, the rest counted as dropped, as one
    // by one.
    std::mt19937 random(2027);
    const int sizes[] = { 0, 1, 2, 500, 1023, 1024, 1025, 1500, 2100, 2200, 3000, (int) OrganEventList::capacity + 5 };
    for (const int size : sizes)
        for (int round = 0; round < 3; ++round)
        {
            std::vector<Message> block;
            int at = 0;
            for (int i = 0; i < size; ++i)
            {
                if (random() % 5 == 0)
                    at += (int) (random() % 3);
                const int position = random() % 23 == 0 ? (int) (random() % (at + 1)) : at;
                auto m = randomMessage(random, position);
                if ((m.bytes[0] & 0xF0) == 0xB0 && ((m.bytes[1] & 0x7F) == 120 || (m.bytes[1] & 0x7F) == 123))
                    m.bytes[1] = 1;
                block.push_back(m);
                // In the second round an all-off halfway, and the events
                // after it at its offset, which the queue moves ahead of it.
                if (round == 1 && i == size / 2)
                {
                    block.push_back({ at, { 0xB1, 120, 0 }, 3 });
                    block.push_back({ at, { 0x90, 60, 100 }, 3 });
                }
            }
            // In the last round an all-off at the end, behind which nothing
            // needs moving.
            if (round == 2 && size > 0)
                block.push_back({ at, { 0xB0, 123, 0 }, 3 });
            const auto where = "size " + std::to_string(size) + " round " + std::to_string(round);
            const auto expected = takeBlock({}, block, false, false);
            expectSame(takeBlock({}, block, false, true), expected, where);
            if (size >= 2100 && round == 0)
            {
                EXPECT_GT(expected.counters.droppedEvents, 0u) << where;
            }
        }
}
