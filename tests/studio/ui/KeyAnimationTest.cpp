/*
 * Feeds MIDI messages to a PianoVisualState and steps a KeyAnimation by hand, so each key's
 * position can be compared with the exact exponential curve: 45 per second going down, 20 per
 * second coming up. enter takes over the keys as they are, and step then follows held keys and new
 * strikes. The last test checks the key mesh by itself, vertex by vertex.
 */
#include "studio/ui/detail/KeyAnimation.h"
#include "studio/PianoVisualState.h"
#include "studio/ui/detail/KeyMesh.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using tavrelstudio::KeyAnimation;

constexpr int middleC = 60;
// Key index from 0 to 87 for MIDI notes 21 to 108; middle C, 60, is key 39. There is no range
// check, so a lower note would give a negative index.
constexpr int keyOf(int note)
{
    return note - 21;
}

void play(PianoVisualState& p, const juce::MidiMessage& m)
{
    p.noteEvent(m);
}

TEST(StudioKeyAnimation, ATapBetweenTwoFramesStillGoesDownFor55Ms)
{
    auto piano = makePianoVisualState();
    KeyAnimation a;
    // Has to come before the notes: strikes made before enter are not replayed, and this tap would
    // then move nothing.
    a.enter(*piano);
    play(*piano, juce::MidiMessage::noteOn(1, middleC, 0.8f));
    play(*piano, juce::MidiMessage::noteOff(1, middleC));
    // Frames 20 ms apart: held down by the strike for 0.055 s (three frames), then up.
    EXPECT_TRUE(a.step(*piano, 0.020));
    const float afterFirst = a.keyPress[keyOf(middleC)];
    // 1 - exp(-0.9) is about 0.593, so one frame takes the key a little over half way down.
    EXPECT_NEAR(afterFirst, 1.0f - std::exp(-45.0f * 0.02f), 1e-5);
    EXPECT_TRUE(a.step(*piano, 0.020));
    EXPECT_TRUE(a.step(*piano, 0.020)); // 0.015 s left before this frame: still down
    EXPECT_GT(a.keyPress[keyOf(middleC)], afterFirst);
    // The hold runs 0.055, 0.035, 0.015 and then stops at 0 instead of going negative.
    EXPECT_FLOAT_EQ(a.strikeHold[keyOf(middleC)], 0.0f);
    const float top = a.keyPress[keyOf(middleC)];
    a.step(*piano, 0.020); // now going up at 20 per second
    EXPECT_NEAR(a.keyPress[keyOf(middleC)], top * std::exp(-20.0f * 0.02f), 1e-5);
    for (int i = 0; i < 100; ++i)
        a.step(*piano, 0.1);
    EXPECT_FALSE(a.step(*piano, 0.1));
}

TEST(StudioKeyAnimation, KeysFollowHeldKeysNotSustainedNotes)
{
    auto piano = makePianoVisualState();
    play(*piano, juce::MidiMessage::controllerEvent(1, 64, 127));
    play(*piano, juce::MidiMessage::noteOn(1, 64, 0.8f));
    play(*piano, juce::MidiMessage::noteOff(1, 64));
    // Without this the test would prove nothing: the pedal (controller 64, unrelated to note 64)
    // must keep the note sounding after its key is up.
    ASSERT_TRUE(piano->isSounding(64));
    KeyAnimation a;
    a.enter(*piano);
    for (int i = 0; i < 20; ++i)
        a.step(*piano, 0.05);
    EXPECT_LT(a.keyPress[keyOf(64)], 0.001f); // sounding under the pedal, but the key is up
}

TEST(StudioKeyAnimation, EnteringStartsFromHeldKeysWithoutReplayingStrikes)
{
    auto piano = makePianoVisualState();
    play(*piano, juce::MidiMessage::noteOn(1, 48, 0.8f));
    play(*piano, juce::MidiMessage::noteOn(1, 72, 0.8f));
    play(*piano, juce::MidiMessage::noteOff(1, 72)); // struck earlier, now up
    KeyAnimation a;
    a.enter(*piano);
    EXPECT_EQ(a.keyPress[keyOf(48)], 1.0f);
    EXPECT_EQ(a.keyPress[keyOf(72)], 0.0f);
    a.step(*piano, 0.02);
    EXPECT_EQ(a.keyPress[keyOf(72)], 0.0f); // no strike replayed
    EXPECT_FLOAT_EQ(a.keyPress[keyOf(48)], 1.0f);
}

TEST(StudioKeyAnimation, StepIsClamped)
{
    auto piano = makePianoVisualState();
    KeyAnimation a;
    a.enter(*piano);
    play(*piano, juce::MidiMessage::noteOn(1, 21, 0.8f));
    a.step(*piano, 5.0); // taken as 0.1 s
    // 1 - exp(-4.5) is about 0.9889. An unclamped 5 s would give 1 and miss this by far more than
    // the tolerance.
    EXPECT_NEAR(a.keyPress[0], 1.0f - std::exp(-4.5f), 1e-5);
}

TEST(StudioKeyMesh, EightyEightBoxesOnThePartsGrid)
{
    namespace km = tavrelstudio::keymesh;
    const auto& v = km::keyVertices();
    ASSERT_EQ(v.size(), 11616u);
    float minX = 1.0f, maxX = -1.0f;
    int whites = 0;
    for (int k = 0; k < 88; ++k)
    {
        for (int i = 0; i < km::verticesPerKey; ++i)
        {
            const auto& p = v[(size_t) (k * km::verticesPerKey + i)];
            // Groups count from 1, so key 0 has group 1 and key 87 has group 88.
            ASSERT_EQ(p.group, (float) (k + 1));
            minX = std::min(minX, p.x);
            maxX = std::max(maxX, p.x);
            const float len = std::sqrt(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz);
            ASSERT_NEAR(len, 1.0f, 1e-4);
        }
        const auto& first = v[(size_t) (k * km::verticesPerKey)];
        if (km::isBlack(21 + k))
            EXPECT_NEAR(first.r, 0.007f, 1e-6);
        else
        {
            EXPECT_NEAR(first.r, 0.86f, 1e-6);
            ++whites;
        }
    }
    EXPECT_EQ(whites, 52);
    // 52 white keys 0.0259 wide at a pitch of 0.0269 span about -0.6995..0.6995.
    EXPECT_NEAR(minX, -0.6995f, 0.002f);
    EXPECT_NEAR(maxX, 0.6995f, 0.002f);
    // Top faces point up: the key's highest vertices carry upward normals somewhere.
    const auto& top = v[0];
    EXPECT_GT(top.nz, 0.9f);
}
} // namespace
