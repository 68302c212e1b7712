#include "engine/detail/MidiAppend.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace
{
struct AddedEvent
{
    std::vector<juce::uint8> bytes;
    int position;
};

std::vector<juce::uint8> bytesOf(const juce::MidiBuffer& b) { return { b.data.begin(), b.data.end() }; }

// The framework's buffer and ours, each empty or holding a repair block
// (a note off for every key at 0), as a block may start.
void startBoth(juce::MidiBuffer& expected, juce::MidiBuffer& actual, bool withRepair)
{
    actual.ensureSize(65536);
    if (withRepair)
        for (int key = 0; key < 128; ++key)
        {
            const juce::uint8 off[3] = { 0x80, (juce::uint8) key, 0 };
            expected.addEvent(off, 3, 0);
            actual.addEvent(off, 3, 0);
        }
}

// Adding events one by one must leave the framework's own layout and order
// (its addEvent is the reference), whatever the order of the positions, the
// kind of message or the length given with it.
TEST(OrderedMidiAdd, LeavesWhatTheFrameworksAddEventLeaves)
{
    std::vector<std::vector<AddedEvent>> cases;
    // Rising positions with ties, as a rewritten burst.
    cases.push_back({ { { 0x90, 60, 100 }, 0 }, { { 0x80, 60, 0 }, 0 }, { { 0xB0, 1, 9 }, 3 }, { { 0xE0, 0, 64 }, 3 },
                      { { 0xC0, 5, 0 }, 7 }, { { 0xD0, 80 }, 7 }, { { 0x90, 61, 1 }, 127 } });
    // A note moved to 1 behind a reset, then more at 0 and 1.
    cases.push_back({ { { 0xB0, 64, 127 }, 0 }, { { 0x90, 60, 100 }, 1 }, { { 0xB0, 7, 100 }, 0 },
                      { { 0x90, 62, 90 }, 1 }, { { 0xE0, 0, 64 }, 0 }, { { 0x80, 60, 0 }, 5 } });
    // Lengths beyond the message's own (a program change given three bytes),
    // short ones, and bytes that are not a channel message's status.
    cases.push_back({ { { 0xC3, 9, 9 }, 2 }, { { 0x90, 60 }, 2 }, { { 0xF8 }, 4 }, { { 0x40, 1, 2 }, 4 },
                      { { 0xF0, 1, 2, 0xF7 }, 1 }, { { 0xA0, 60, 30 }, 6 } });
    // A long random stream, mostly rising.
    {
        std::mt19937 random(85);
        std::vector<AddedEvent> stream;
        int at = 0;
        for (int i = 0; i < 3000; ++i)
        {
            if (random() % 10 == 0)
                at = (int) (random() % 128);
            else if (random() % 3 == 0)
                at = std::min(127, at + 1);
            const auto status = (juce::uint8) (0x80 + 0x10 * (random() % 7) + random() % 16);
            stream.push_back({ { status, (juce::uint8) (random() % 128), (juce::uint8) (random() % 128) }, at });
        }
        cases.push_back(stream);
    }

    for (size_t k = 0; k < cases.size(); ++k)
        for (int startsWithRepair = 0; startsWithRepair < 2; ++startsWithRepair)
        {
            juce::MidiBuffer expected, actual;
            startBoth(expected, actual, startsWithRepair != 0);
            tavrel::engine::detail::OrderedAdder adder { actual, 0 };
            for (const auto& e : cases[k])
            {
                expected.addEvent(e.bytes.data(), (int) e.bytes.size(), e.position);
                adder.add(e.bytes.data(), (int) e.bytes.size(), e.position);
            }
            EXPECT_EQ(bytesOf(actual), bytesOf(expected)) << "case " << k << (startsWithRepair != 0 ? " after a repair" : "");
        }
}

// The staged writer must leave what the framework's addEvent leaves, event by
// event, whichever of its calls wrote them: runs far longer than its own
// block (so it empties into the buffer many times), insertions behind the
// end between appends, lengths beyond a message's own, short messages and
// system messages, after a repair already in the buffer or not.
TEST(StagedMidiWrite, LeavesWhatTheFrameworksAddEventLeaves)
{
    enum Call
    {
        append,
        append3,
        insert,
        add,
        add3
    };
    struct Step
    {
        Call call;
        std::vector<juce::uint8> bytes;
        int position;
    };
    std::vector<std::vector<Step>> cases;
    // Every call once, in rising order, then each again behind the end.
    cases.push_back({ { append, { 0x90, 60, 100 }, 0 }, { append3, { 0x80, 60, 0 }, 0 }, { add, { 0xB0, 64, 127 }, 2 },
                      { add3, { 0xE0, 0, 64 }, 2 }, { append, { 0xC0, 5 }, 3 }, { append, { 0xF0, 1, 2, 0xF7 }, 4 },
                      { insert, { 0x90, 61, 1 }, 1 }, { add, { 0x90, 62, 2 }, 0 }, { add3, { 0xB1, 7, 90 }, 1 },
                      { append3, { 0x91, 63, 3 }, 9 }, { add3, { 0x92, 64, 4 }, 9 } });
    // Lengths beyond the message's own and short ones through add and add3,
    // which take the framework's length; bytes that are not a status.
    cases.push_back({ { add, { 0xC3, 9, 9 }, 2 }, { add3, { 0xD4, 9, 9 }, 2 }, { add, { 0x90, 60 }, 3 }, { add, { 0xF8 }, 4 },
                      { add3, { 0x40, 1, 2 }, 4 }, { add, { 0xA0, 60, 30 }, 6 }, { add3, { 0xF2, 1, 2 }, 6 },
                      { add3, { 0x80, 60, 0 }, 7 } });
    // Long random runs, rising with ties (a burst) and now and then a step
    // back: through add and add3 alone, as an ordered adder is used, or
    // through the appending calls and insert for what goes behind the end.
    for (unsigned seed = 1; seed <= 4; ++seed)
    {
        std::mt19937 random(seed * 977u);
        const bool adding = seed % 2 == 0;
        std::vector<Step> run;
        int at = 0, end = 0;
        for (int i = 0; i < 4000; ++i)
        {
            if (random() % 3 == 0)
                at = std::min(127, at + 1);
            const int position = random() % 12 == 0 ? (int) (random() % 128) : at;
            const auto status = (juce::uint8) (0x80 + 0x10 * (random() % 7) + random() % 16);
            const std::vector<juce::uint8> three { status, (juce::uint8) (random() % 128), (juce::uint8) (random() % 128) };
            if (adding)
                run.push_back({ random() % 2 == 0 ? add : add3, three, position });
            else if (position < end)
                run.push_back({ insert, three, position });
            else if ((status & 0xE0) != 0xC0)
                run.push_back({ random() % 2 == 0 ? append : append3, three, position });
            else
                run.push_back({ append, { three[0], three[1] }, position });
            end = std::max(end, position);
        }
        cases.push_back(run);
    }

    for (size_t k = 0; k < cases.size(); ++k)
        for (int startsWithRepair = 0; startsWithRepair < 2; ++startsWithRepair)
        {
            juce::MidiBuffer expected, actual;
            startBoth(expected, actual, startsWithRepair != 0);
            {
                tavrel::engine::detail::StagedMidiWriter writer { actual, 0 };
                for (const auto& step : cases[k])
                {
                    const auto* b = step.bytes.data();
                    const int size = (int) step.bytes.size();
                    expected.addEvent(b, size, step.position);
                    switch (step.call)
                    {
                        case append: writer.append(b, size, step.position); break;
                        case append3: writer.append3(b[0], b[1], b[2], step.position); break;
                        case insert: writer.insert(b, size, step.position); break;
                        case add: writer.add(b, size, step.position); break;
                        case add3: writer.add3(b[0], b[1], b[2], step.position); break;
                    }
                }
            }
            EXPECT_EQ(bytesOf(actual), bytesOf(expected)) << "case " << k << (startsWithRepair != 0 ? " after a repair" : "");
        }
}

// Walking a buffer in its own layout gives every event the framework's
// iterator gives, in its order, with its bytes, length and position: channel
// messages of every length, system exclusive messages of many lengths and
// positions far into a long block.
TEST(MidiEventWalk, GivesWhatTheFrameworksIteratorGives)
{
    juce::MidiBuffer buffer;
    std::mt19937 random(1500);
    for (int i = 0; i < 2000; ++i)
    {
        const int position = (int) (random() % 70000);
        switch (random() % 4)
        {
            case 0: buffer.addEvent(juce::MidiMessage::noteOn(1 + (int) (random() % 16), (int) (random() % 128), (juce::uint8) (1 + random() % 127)), position); break;
            case 1: buffer.addEvent(juce::MidiMessage::programChange(1 + (int) (random() % 16), (int) (random() % 128)), position); break;
            case 2: buffer.addEvent(juce::MidiMessage::channelPressureChange(1, (int) (random() % 128)), position); break;
            default:
            {
                std::vector<juce::uint8> body((size_t) (random() % 300), 0x11);
                buffer.addEvent(juce::MidiMessage::createSysExMessage(body.data(), (int) body.size()), position);
                break;
            }
        }
    }
    std::vector<AddedEvent> expected, walked;
    for (const auto meta : buffer)
        expected.push_back({ { meta.data, meta.data + meta.numBytes }, meta.samplePosition });
    for (const auto meta : tavrel::engine::detail::eventsOf(buffer))
        walked.push_back({ { meta.data, meta.data + meta.numBytes }, meta.samplePosition });
    ASSERT_EQ(walked.size(), expected.size());
    for (size_t i = 0; i < walked.size(); ++i)
    {
        EXPECT_EQ(walked[i].bytes, expected[i].bytes) << "event " << i;
        EXPECT_EQ(walked[i].position, expected[i].position) << "event " << i;
    }
    const juce::MidiBuffer empty;
    const auto none = tavrel::engine::detail::eventsOf(empty);
    EXPECT_TRUE(none.begin() == none.end());
}

// Whether a buffer holds more than a number of events, as the framework's
// count says, for buffers of every length around the numbers asked (messages
// of one to three bytes and system exclusive ones of many lengths) and for
// numbers below, at and past the buffer's length.
TEST(MidiEventWalk, HoldsMoreEventsThanAsTheFrameworksCountSays)
{
    std::mt19937 random(64);
    juce::MidiBuffer buffer;
    const int lengths[] = { 0, 1, 2, 63, 64, 65, 66, 130, 1500 };
    const int counts[] = { -1, 0, 1, 2, 63, 64, 65, 66, 129, 1499, 1500, 1501 };
    int more = 0, notMore = 0;
    for (const int length : lengths)
    {
        buffer.clear();
        for (int i = 0; i < length; ++i)
        {
            const int position = (int) (random() % 128);
            switch (random() % 4)
            {
                case 0: buffer.addEvent(juce::MidiMessage::noteOn(1, (int) (random() % 128), (juce::uint8) 100), position); break;
                case 1: buffer.addEvent(juce::MidiMessage::programChange(1, (int) (random() % 128)), position); break;
                case 2: buffer.addEvent(juce::MidiMessage::midiClock(), position); break;
                default:
                {
                    std::vector<juce::uint8> body((size_t) (random() % 40), 0x22);
                    buffer.addEvent(juce::MidiMessage::createSysExMessage(body.data(), (int) body.size()), position);
                    break;
                }
            }
        }
        ASSERT_EQ(buffer.getNumEvents(), length);
        for (const int count : counts)
        {
            const bool expected = length > count;
            EXPECT_EQ(tavrel::engine::detail::holdsMoreEventsThan(buffer, count), expected)
                << length << " events, more than " << count;
            (expected ? more : notMore) += 1;
        }
    }
    EXPECT_GT(more, 20);
    EXPECT_GT(notMore, 20);
}
} // namespace
