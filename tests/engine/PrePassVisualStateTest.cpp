// The pre-pass must give the keyboard's visual state what each message of a
// block gives it by the plain rules written out here: the pedal, reset
// controllers and all-offs by their own handling, every other message through
// the visual state's note handling, whatever its kind, channel or length.
#include "engine/MidiPrePass.h"
#include "engine/MidiInputTally.h"
#include "studio/PianoVisualState.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace
{
void plainVisualPass(const juce::MidiBuffer& block, PianoVisualState& visual)
{
    bool dirty = false;
    for (const auto meta : block)
    {
        const auto msg = meta.getMessage();
        const int controller = meta.numBytes >= 2 && (meta.data[0] & 0xF0) == 0xB0 ? meta.data[1] : -1;
        if (controller == 64)
        {
            visual.pedalDown.store(msg.getControllerValue() >= 64 ? 1 : 0);
            dirty = true;
        }
        else if (controller == 121)
        {
            visual.pedalDown.store(0);
            dirty = true;
        }
        else if (controller == 123 || controller == 120)
            visual.clearNotes();
        else
            visual.noteEvent(msg);
    }
    if (dirty)
        visual.updateSustainIndicator();
}

void expectSameVisual(const PianoVisualState& a, const PianoVisualState& b, const std::string& where)
{
    for (int n = 0; n < 128; ++n)
    {
        ASSERT_EQ(a.heldChannels[(size_t) n].load(), b.heldChannels[(size_t) n].load()) << where << " key " << n;
        ASSERT_EQ(a.soundingChannels[(size_t) n].load(), b.soundingChannels[(size_t) n].load()) << where << " key " << n;
        ASSERT_EQ(a.noteOnCounts[(size_t) n].load(), b.noteOnCounts[(size_t) n].load()) << where << " key " << n;
    }
    ASSERT_EQ(a.sustainChannels.load(), b.sustainChannels.load()) << where;
    ASSERT_EQ(a.pedalDown.load(), b.pedalDown.load()) << where;
}
} // namespace

TEST(PrePassVisualState, EveryKindOfMessageReachesTheVisualStateAsByThePlainRules)
{
    MidiInputTally tally;
    StuckNoteReconciler reconciler { tally };
    MidiSafetyFilter safety;
    auto prePass = std::make_unique<MidiPrePass>(reconciler, safety);
    prePass->prepare();
    auto actual = std::make_unique<PianoVisualState>();
    auto expected = std::make_unique<PianoVisualState>();
    std::mt19937 random(4242);
    // Each status kind, with the controllers the visual state knows and
    // others, on channels 1..16, of every length up to three bytes.
    const int types[] = { 0x80, 0x90, 0x90, 0xA0, 0xB0, 0xB0, 0xB0, 0xC0, 0xD0, 0xE0, 0xF0, 0x00, 0x70 };
    const int controllers[] = { 1, 7, 11, 64, 64, 120, 121, 123, 0, 127, 66 };
    for (int blockIndex = 0; blockIndex < 300; ++blockIndex)
    {
        juce::MidiBuffer block;
        const int events = blockIndex % 25 == 0 ? 1500 : (int) (random() % 40);
        for (int i = 0; i < events; ++i)
        {
            const int type = types[random() % 13];
            juce::uint8 m[3] = { (juce::uint8) (type == 0xF0 ? 0xF0 + random() % 16 : type | (int) (random() % 16)),
                                 (juce::uint8) (type == 0xB0 ? controllers[random() % 11] : 30 + (int) (random() % 70)),
                                 (juce::uint8) (random() % 4 == 0 ? 0 : random() % 128) };
            // (Shorter notes and controllers would have the visual state read
            // bytes the message does not hold.)
            const bool reads = type == 0x80 || type == 0x90 || type == 0xB0;
            const int size = !reads && random() % 4 == 0 ? 1 + (int) (random() % 2) : 3;
            block.addEvent(m, size, (int) ((long) i * 128 / std::max(1, events)));
        }
        MidiPrePass::BlockInputs in;
        in.visual = actual.get();
        prePass->gather(block, true, in);
        expected->globalSustain.store(0);
        expected->updateSustainIndicator();
        plainVisualPass(block, *expected);
        expectSameVisual(*actual, *expected, "block " + std::to_string(blockIndex));
    }
}
