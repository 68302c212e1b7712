// The organ queue's drain: a pitch bend is counted once and goes no further,
// while the notes, pedal and all-offs around it reach the layer in order and
// the volume and expression changes reach the gain stage.
#include "organ/engine/OrganEventQueue.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tavreldaw::organ;

namespace
{
struct RecordingTarget final : OrganEventQueue::Target
{
    std::vector<OrganMidiEvent> performed;
    int levels = 0;
    bool perform(const OrganMidiEvent& e) noexcept override
    {
        performed.push_back(e);
        return true;
    }
    void levelChanged(std::uint8_t, float) noexcept override { ++levels; }
};

struct Sent
{
    int position;
    juce::uint8 status, data1, data2;
    int bends;       // bends the queue must count for it
    int performs;    // events the target must see for it
    int levels;      // level changes it makes
};
} // namespace

TEST(OrganQueueBend, EachBendCountedOnceAmongTheOtherKinds)
{
    // Worked by hand: MIDI channels 1..3 are the organ's manuals; a bend on
    // channel 4 is ignored at intake, not counted as a bend.
    const std::vector<Sent> sent = {
        { 0, 0x90, 60, 100, 0, 1, 0 },  // note on, upper
        { 0, 0xE0, 0, 64, 1, 0, 0 },    // bend, upper
        { 3, 0xE1, 10, 70, 1, 0, 0 },   // bend, lower
        { 3, 0xB0, 64, 127, 0, 1, 0 },  // pedal down
        { 5, 0xE2, 127, 127, 1, 0, 0 }, // bend, pedal board
        { 5, 0xE3, 0, 0, 0, 0, 0 },     // bend on channel 4: not the organ's
        { 7, 0xB0, 7, 90, 0, 0, 1 },    // volume
        { 7, 0xE0, 1, 2, 1, 0, 0 },     // bend
        { 9, 0x80, 60, 0, 0, 1, 0 },    // note off
        { 9, 0xE0, 0, 0, 1, 0, 0 },     // bend
        { 11, 0xB0, 121, 0, 0, 1, 1 },  // reset controllers: pedal up and expression
        { 12, 0xB0, 123, 0, 0, 1, 0 },  // all notes off
        { 12, 0xE1, 5, 5, 1, 0, 0 },    // bend at the same place (goes before the all-off)
    };
    juce::MidiBuffer midi;
    int bends = 0, performs = 0, levels = 0;
    for (const auto& s : sent)
    {
        const juce::uint8 bytes[3] = { s.status, s.data1, s.data2 };
        midi.addEvent(bytes, 3, s.position);
        bends += s.bends;
        performs += s.performs;
        levels += s.levels;
    }
    for (std::uint32_t length : { 16u, 4u, 1u })
    {
        OrganEventQueue queue;
        queue.clear();
        OrganQueueCounters counters;
        RecordingTarget target;
        queue.intake(midi, counters);
        for (std::uint32_t done = 0; done < 16; done += length)
        {
            queue.drain(length, target, counters);
            queue.clearControls();
        }
        EXPECT_EQ(counters.pitchBendEvents, (std::uint64_t) bends) << length;
        EXPECT_EQ(counters.rejectedEvents, 0u) << length;
        EXPECT_EQ(counters.ignoredEvents, 1u) << length;
        EXPECT_EQ(queue.size(), 0u) << length;
        EXPECT_EQ(target.levels, levels) << length;
        ASSERT_EQ((int) target.performed.size(), performs) << length;
        for (const auto& e : target.performed)
            EXPECT_NE(e.kind, OrganMidiEvent::pitchBend) << length;
        EXPECT_EQ(target.performed.front().kind, OrganMidiEvent::noteOn);
        EXPECT_EQ(target.performed.back().kind, OrganMidiEvent::allNotesOff);
    }
}
