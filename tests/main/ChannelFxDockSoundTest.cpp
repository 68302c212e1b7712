#include "tests/engine/hosted/TestPlugins.h"

#include "main/ChannelFxBridge.h"
#include "plugins/ui/ChannelFxDock.h"

#include <gtest/gtest.h>

// The insert dock, wired to a real engine as the main window wires it, adds,
// bypasses, replaces and removes a channel's inserts, and each change is heard
// in what the engine plays. The multi-bus test effect halves its main bus, so
// every insert that runs shows as a 6 dB step.
namespace docksound
{
using namespace hostedtest;

class ChannelFxDockSound : public ::testing::Test
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        dryEngine(engine);
        engine.prepareToPlay(rate, block);
        engine.selectedChannel.store(4);
        channelfx::Links links;
        links.engine = [this] { return &engine; };
        links.known = &hosting.known;
        links.learnActive = [] { return false; };
        channelfx::wire(dock, links);
        dock.setBounds(0, 0, 1200, 96);
    }
    void TearDown() override { engine.releaseResources(); }

    // RMS of the channel's note after the inserts settled.
    double level()
    {
        juce::MidiBuffer off;
        off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
        render(engine, off, 0.05, rate, block);
        const auto out = render(engine, noteOn(69), 0.2, rate, block);
        return rms(out, 0, 4800, out.getNumSamples());
    }
    bool settled(int insert)
    {
        return tavreltest::pumpUntil(
            [&] {
                const auto info = dock.slotInfo(4, insert);
                return info.name.isNotEmpty() && !info.loading;
            },
            10000);
    }

    const double rate = 48000.0;
    const int block = 256;
    Hosting hosting;
    TimbresProcessor engine;
    ChannelFxDock dock;
};

TEST_F(ChannelFxDockSound, AddBypassReplaceAndRemoveAreHeard)
{
    auto synth = hosting.scan("TavrelTestSynth");
    auto halver = hosting.scan("TavrelTestMultiBus");
    auto plate = hosting.scan("TavrelTestPlate");
    ASSERT_TRUE(synth && halver && plate);
    ASSERT_EQ(loadInstrument(engine, 4, *synth), "");
    const double dry = level();
    ASSERT_GT(dry, 0.01);

    // The browser's effects are the scanned effects: no instrument among them.
    const auto effects = dock.availableEffects();
    EXPECT_EQ(effects.size(), 2);
    for (const auto& d : effects)
        EXPECT_NE(d.name, synth->name);

    dock.insertEffect(halver->createIdentifierString(), -1); // fills the first free slot
    ASSERT_TRUE(settled(0));
    dock.updateLayout();
    EXPECT_EQ(dock.firstFreeSlot(), 1);
    EXPECT_NEAR(level() / dry, 0.5, 0.03);

    dock.insertEffect(halver->createIdentifierString(), -1);
    ASSERT_TRUE(settled(1));
    EXPECT_NEAR(level() / dry, 0.25, 0.02);

    dock.toggleEffectBypass(4, 0);
    EXPECT_TRUE(dock.slotInfo(4, 0).bypassed);
    EXPECT_NEAR(level() / dry, 0.5, 0.03);
    EXPECT_TRUE(dock.stateSignature().contains("|TavrelTest Multi Busb|"));
    dock.toggleEffectBypass(4, 0);
    EXPECT_NEAR(level() / dry, 0.25, 0.02);

    // A drop on an occupied card replaces that insert (the first stays).
    dock.insertEffect(plate->createIdentifierString(), 1);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return dock.slotInfo(4, 1).name == plate->name; }, 10000));
    EXPECT_EQ(dock.slotInfo(4, 0).name, halver->name);

    dock.removeEffect(4, 0);
    dock.removeEffect(4, 1);
    EXPECT_TRUE(dock.slotInfo(4, 0).name.isEmpty());
    dock.updateLayout();
    EXPECT_EQ(dock.firstFreeSlot(), 0);
    EXPECT_NEAR(level() / dry, 1.0, 0.03);
}

TEST_F(ChannelFxDockSound, QuarantinedEffectsAreNotOffered)
{
    auto halver = hosting.scan("TavrelTestMultiBus");
    auto plate = hosting.scan("TavrelTestPlate");
    ASSERT_TRUE(halver && plate);
    hosting.quarantine.add(plate->fileOrIdentifier.toUpperCase());
    const auto effects = dock.availableEffects();
    ASSERT_EQ(effects.size(), 1);
    EXPECT_EQ(effects[0].name, halver->name);
}
// In learn mode the power button picks the insert's on/off command as the
// learn target instead of switching it: command 202 + 4 x channel + insert,
// labelled with the plug-in and the channel, framed at the button.
TEST_F(ChannelFxDockSound, LearningTheBypassPicksTheInsertsCommand)
{
    auto halver = hosting.scan("TavrelTestMultiBus");
    ASSERT_TRUE(halver);
    juce::StringArray picked;
    channelfx::Links links;
    links.engine = [this] { return &engine; };
    links.known = &hosting.known;
    links.learnActive = [] { return true; };
    links.learnBypass = [&picked](int command, const juce::String& label, juce::Rectangle<int> area) {
        picked.add(juce::String(command) + "|" + label + "|" + area.toString());
    };
    channelfx::wire(dock, links);
    dock.insertEffect(halver->createIdentifierString(), 1);
    ASSERT_TRUE(settled(1));

    dock.learnEffectBypass(4, 1, { 10, 20, 36, 36 });
    ASSERT_EQ(picked.size(), 1);
    EXPECT_EQ(picked[0], "219|Liga/desliga TavrelTest Multi Bus  Canal 5|10 20 36 36");
    EXPECT_FALSE(dock.slotInfo(4, 1).bypassed); // learning does not switch it
    dock.learnEffectBypass(14, 0, {});          // no such channel: nothing
    EXPECT_EQ(picked.size(), 1);
}
} // namespace docksound
