// The end of a key, on every kind of source a channel can play: whatever order
// the note-ons, note-offs and the pedal come in (a key struck again before its
// release, a stray note-off, two MIDI sources merged on one engine channel, the
// pedal around all of it), once the key's note-offs and the pedal-up are in, the
// output falls silent after the release tail. Measured at the output the player
// hears (the engine's, or the synth pad node's), not through the source's state.
#include "support/NoteSources.h"
#include "support/SignalMeasures.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr double kEndRate = 48000.0;
constexpr int kEndBlock = 256;
constexpr int kKey = 69;
// -80 dBFS: far below any held note here, far above rounding noise.
constexpr double kSilence = 1e-4;
// A held note of any source here is louder than -50 dBFS.
constexpr double kSounding = 3e-3;

// One step of a message order: a MIDI message, or a change of the channel's
// transposition, at a time in seconds.
struct Step
{
    double at;
    juce::MidiMessage message;
    int transpose = 0;
    bool isTranspose = false;
    // Played in one instant, in this order, after `message` (a burst).
    std::vector<juce::MidiMessage> burst {};
};

Step on(double at, int midiChannel = 1)
{
    return { at, juce::MidiMessage::noteOn(midiChannel, kKey, (juce::uint8) 100) };
}
Step off(double at, int midiChannel = 1)
{
    return { at, juce::MidiMessage::noteOff(midiChannel, kKey) };
}
Step pedal(double at, bool down)
{
    return { at, juce::MidiMessage::controllerEvent(1, 64, down ? 127 : 0) };
}
Step transpose(double at, int semitones)
{
    return { at, {}, semitones, true };
}

struct Order
{
    const char* name;
    std::vector<Step> steps;
    // A time at which the key must still sound (another note-on still holds
    // it), or a negative value.
    double stillSoundingAt = -1.0;
};

const std::vector<Order>& orders()
{
    static const std::vector<Order> list {
        { "on off", { on(0.1), off(0.6) } },
        { "on on off", { on(0.1), on(0.4), off(0.7) } },
        { "on off off", { on(0.1), off(0.5), off(0.7) } },
        { "on on off off", { on(0.1), on(0.4), off(0.7), off(1.0) } },
        { "pedal down, on, off, pedal up", { pedal(0.05, true), on(0.1), off(0.5), pedal(0.9, false) } },
        { "on, pedal down, on again, off, pedal up",
          { on(0.1), pedal(0.3, true), on(0.5), off(0.8), pedal(1.1, false) } },
        { "pedal down, on on, off, pedal up", { pedal(0.05, true), on(0.1), on(0.4), off(0.7), pedal(1.0, false) } },
        { "two MIDI channels merged: on on, off off", { on(0.1, 1), on(0.3, 2), off(0.6, 1), off(1.2, 2) }, 0.9 },
        { "struck again after a transposition change, one off", { on(0.1), transpose(0.3, 2), on(0.5), off(0.8) } },
    };
    return list;
}

struct Rendered
{
    std::vector<float> left, right;
    double rms(double from, double to) const
    {
        const auto a = (size_t) (from * kEndRate), b = (size_t) (to * kEndRate);
        return juce::jmax(tavreltest::rms(left, a, b), tavreltest::rms(right, a, b));
    }
};

double lastStep(const Order& order)
{
    double last = 0.0;
    for (const auto& s : order.steps)
        last = juce::jmax(last, s.at);
    return last;
}

Rendered play(tavreltest::NoteRig& rig, const Order& order, double tailSeconds)
{
    const int total = (int) std::ceil((lastStep(order) + tailSeconds) * kEndRate);
    Rendered out;
    juce::AudioBuffer<float> buffer(2, kEndBlock);
    for (int start = 0; start < total; start += kEndBlock)
    {
        juce::MidiBuffer midi;
        for (const auto& s : order.steps)
        {
            const int at = (int) std::lround(s.at * kEndRate);
            if (at < start || at >= start + kEndBlock)
                continue;
            if (s.isTranspose)
                rig.setTranspose(s.transpose); // takes effect from this block
            else
                midi.addEvent(s.message, at - start);
            for (const auto& m : s.burst)
                midi.addEvent(m, at - start);
        }
        buffer.clear();
        rig.process(buffer, midi);
        out.left.insert(out.left.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kEndBlock);
        out.right.insert(out.right.end(), buffer.getReadPointer(1), buffer.getReadPointer(1) + kEndBlock);
    }
    return out;
}

class NoteEnd : public ::testing::TestWithParam<tavreltest::NoteSource>
{};

TEST_P(NoteEnd, EveryMessageOrderEndsInSilence)
{
    const auto& source = GetParam();
    for (const auto& order : orders())
    {
        SCOPED_TRACE(std::string(source.name) + ": " + order.name);
        auto rig = source.make(kEndRate, kEndBlock);
        if (rig == nullptr)
            GTEST_SKIP() << source.name << " cannot be built on this machine";
        const auto out = play(*rig, order, source.tailSeconds);
        const double last = lastStep(order);
        // It played: the first note sounds (no vacuous silence).
        EXPECT_GT(out.rms(0.15, 0.35), kSounding);
        if (order.stillSoundingAt > 0.0 && source.midiChannelsApart)
        {
            EXPECT_GT(out.rms(order.stillSoundingAt, order.stillSoundingAt + 0.1), kSounding)
                << "the key is still held on the other MIDI channel";
        }
        // The last half second of the source's tail after everything let go.
        EXPECT_LT(out.rms(last + source.tailSeconds - 0.5, last + source.tailSeconds), kSilence);
    }
}

// Bursts of more events in one block than a source's queues take, while a key
// below them is held: on a source that keeps every key the held key sounds on
// after the burst's own notes have died away (elsewhere the burst may take its
// voice), and once it is let go nothing sounds.
struct Burst
{
    const char* name;
    std::vector<juce::MidiMessage> messages;
};

std::vector<Burst> bursts()
{
    Burst ons { "700 note-ons, then their 700 note-offs", {} };
    for (int i = 0; i < 700; ++i)
        ons.messages.push_back(juce::MidiMessage::noteOn(1 + (i / 60) % 2, 36 + i % 60, (juce::uint8) 90));
    for (int i = 0; i < 700; ++i)
        ons.messages.push_back(juce::MidiMessage::noteOff(1 + (i / 60) % 2, 36 + i % 60));
    Burst pedals { "pedal down, 60 keys struck and let go, 150 pedal releases each with a key, pedal up", {} };
    pedals.messages.push_back(juce::MidiMessage::controllerEvent(1, 64, 127));
    for (int k = 36; k < 96; ++k)
        pedals.messages.push_back(juce::MidiMessage::noteOn(1, k, (juce::uint8) 100));
    for (int k = 36; k < 96; ++k)
        pedals.messages.push_back(juce::MidiMessage::noteOff(1, k));
    for (int i = 0; i < 150; ++i)
    {
        const int k = 36 + (i * 7) % 60;
        pedals.messages.push_back(juce::MidiMessage::controllerEvent(1, 64, 0));
        pedals.messages.push_back(juce::MidiMessage::controllerEvent(1, 64, 127));
        pedals.messages.push_back(juce::MidiMessage::noteOn(1, k, (juce::uint8) 90));
        pedals.messages.push_back(juce::MidiMessage::noteOff(1, k));
    }
    pedals.messages.push_back(juce::MidiMessage::controllerEvent(1, 64, 0));
    return { ons, pedals };
}

TEST_P(NoteEnd, BurstsBeyondTheQueuesEndInSilence)
{
    const auto& source = GetParam();
    constexpr int heldKey = 30;
    for (const auto& burst : bursts())
    {
        SCOPED_TRACE(std::string(source.name) + ": " + burst.name);
        auto rig = source.make(kEndRate, kEndBlock);
        if (rig == nullptr)
            GTEST_SKIP() << source.name << " cannot be built on this machine";
        const double burstAt = 0.3, heldUntil = burstAt + source.tailSeconds + 0.6;
        Step instant { burstAt, juce::MidiMessage::controllerEvent(1, 1, 0) };
        instant.burst = burst.messages;
        const Order order { burst.name,
                            { { 0.1, juce::MidiMessage::noteOn(1, heldKey, (juce::uint8) 100) },
                              instant,
                              { heldUntil, juce::MidiMessage::noteOff(1, heldKey) } } };
        const auto out = play(*rig, order, source.tailSeconds);
        if (source.keepsEveryKey)
        {
            EXPECT_GT(out.rms(heldUntil - 0.5, heldUntil), kSounding) << "the held key stopped";
        }
        EXPECT_LT(out.rms(heldUntil + source.tailSeconds - 0.5, heldUntil + source.tailSeconds), kSilence);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, NoteEnd, ::testing::ValuesIn(tavreltest::noteSources()),
                         [](const ::testing::TestParamInfo<tavreltest::NoteSource>& info) {
                             std::string name;
                             for (const char* c = info.param.name; *c != 0; ++c)
                                 if (std::isalnum((unsigned char) *c))
                                     name += *c;
                             return name;
                         });
} // namespace
