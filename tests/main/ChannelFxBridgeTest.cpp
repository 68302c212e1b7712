/*
 * Checks how a channel and insert number become an engine slot, and that a bypass toggled on the
 * dock reaches that slot and the engine's change listeners. Each toggle is followed by a message
 * pump, because JUCE delivers change messages asynchronously and merges those still pending.
 */
#include "main/ChannelFxBridge.h"

#include "engine/TimbresProcessor.h"
#include "engine/state/InsertSlotTable.h"
#include "plugins/ui/ChannelFxDock.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

namespace
{
struct CountingListener : juce::ChangeListener
{
    int count = 0;
    void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
};

void pump()
{
    tavreltest::pumpFor(50);
}
} // namespace

TEST(ChannelFxBridge, InsertNumbersMapToTheEnginesHostedSlots)
{
    // Slot = 2 + 4 x channel + insert, so channel 13, insert 3 gives 2 + 52 + 3 = 57. Channels -1
    // and 14 and insert 4 lie just outside the range and give -1.
    EXPECT_EQ(channelfx::hostedSlot(0, 0), 2);
    EXPECT_EQ(channelfx::hostedSlot(0, 3), 5);
    EXPECT_EQ(channelfx::hostedSlot(13, 3), 57);
    EXPECT_EQ(channelfx::hostedSlot(14, 0), -1);
    EXPECT_EQ(channelfx::hostedSlot(-1, 0), -1);
    EXPECT_EQ(channelfx::hostedSlot(0, 4), -1);
}

// Bypassing an insert twice restores it and sends two change messages.
TEST(ChannelFxBridge, BypassTwiceRestoresAndTellsTwice)
{
    juce::ScopedJuceInitialiser_GUI gui;
    TimbresProcessor engine;
    CountingListener listener;
    engine.addChangeListener(&listener);
    ChannelFxDock dock;
    channelfx::Links links;
    links.engine = [&] { return &engine; };
    links.learnActive = [] { return false; };
    channelfx::wire(dock, links);
    tavreltest::pumpFor(300); // the engine's own start-up messages
    const int base = listener.count;

    dock.toggleEffectBypass(3, 1);
    pump();
    EXPECT_TRUE(engine.getHostedPluginSlots().insertSlots().get(2 + 4 * 3 + 1)->bypass.load());
    EXPECT_TRUE(dock.slotInfo(3, 1).bypassed);
    EXPECT_EQ(listener.count - base, 1);
    dock.toggleEffectBypass(3, 1);
    pump();
    EXPECT_FALSE(engine.getHostedPluginSlots().insertSlots().get(2 + 4 * 3 + 1)->bypass.load());
    EXPECT_EQ(listener.count - base, 2);

    dock.toggleEffectBypass(14, 0); // out of range: nothing
    pump();
    EXPECT_EQ(listener.count - base, 2);
    EXPECT_EQ(dock.slotInfo(3, 1).name, "");
    // Declared after the engine, the listener is destroyed before it, so it has to be unregistered
    // here.
    engine.removeChangeListener(&listener);
}
