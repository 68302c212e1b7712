/*
 * Queues the recentring messages for all 16 channels and reads them back as one list: each
 * channel's five resets in a fixed order, then expression only for the two channels whose entry is
 * not -1.
 */
#include "main/MidiRecentre.h"

#include <gtest/gtest.h>

TEST(MidiRecentre, EveryChannelGetsTheFiveResetsThenItsExpression)
{
    MidiBlockQueue collector;
    collector.reset(48000.0);
    std::array<int, 16> expressions;
    expressions.fill(-1);
    expressions[0] = 5;
    expressions[9] = 100;
    const double t = juce::Time::getMillisecondCounterHiRes() * 0.001;
    MidiRecentre::queue(collector, t, expressions);

    juce::MidiBuffer out;
    collector.removeNextBlockOfMessages(out, 48000); // one second is far beyond t + 5 ms
    std::vector<juce::MidiMessage> messages;
    for (const auto meta : out)
        messages.push_back(meta.getMessage());
    // 80 resets plus 2 expressions; an assertion, because the indexing below relies on the size.
    ASSERT_EQ(messages.size(), 16u * 5u + 2u);
    for (int ch = 1; ch <= 16; ++ch)
    {
        // Five messages per channel: channel 10 starts at index 45.
        const auto* m = &messages[(size_t) (ch - 1) * 5];
        EXPECT_TRUE(m[0].isControllerOfType(64) && m[0].getControllerValue() == 0 && m[0].getChannel() == ch);
        EXPECT_TRUE(m[1].isControllerOfType(121));
        // 8192 is the centre of the 14-bit range.
        EXPECT_TRUE(m[2].isPitchWheel() && m[2].getPitchWheelValue() == 8192);
        EXPECT_TRUE(m[3].isAllNotesOff());
        EXPECT_TRUE(m[4].isAllSoundOff());
    }
    EXPECT_TRUE(messages[80].isControllerOfType(11) && messages[80].getChannel() == 1 && messages[80].getControllerValue() == 5);
    // Array index 9 is MIDI channel 10.
    EXPECT_TRUE(messages[81].isControllerOfType(11) && messages[81].getChannel() == 10);
}
