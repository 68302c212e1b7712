// Hosted plug-ins in the channel render loop: a mono instrument on both sides,
// non-finite output replaced by silence and flagged, wide inserts on a stereo view.
#include "support/StubProcessor.h"
#include "engine/TimbresProcessor.h"
#include "engine/voice/HostedPluginProcessor.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace
{
// A plug-in with chosen bus widths that writes a constant (or NaN) into every
// output channel, or a value of its own into each, and counts the note ons it
// receives.
class ConstantPlugin : public tavreltest::StubPluginInstance
{
public:
    // Also used for any output beyond the end of valuePerChannel.
    float value = 0.5f;
    std::vector<float> valuePerChannel; // when given, output n gets element n
    // Spoils one sample in the middle of output 0, after the regular values are written.
    bool nanOnLeft = false;
    bool addInput = false; // an insert: adds the value to what comes in
    int noteOns = 0;
    int lastKey = -1;

    ConstantPlugin(int ins, int outs)
        : tavreltest::StubPluginInstance(makeBuses(ins, outs))
    {
    }
    // Static because it runs while the base class is being constructed. A width of 0 adds no bus
    // at all, so (0, 1) is an instrument without input.
    static BusesProperties makeBuses(int ins, int outs)
    {
        BusesProperties b;
        if (ins > 0)
            b = b.withInput("In", juce::AudioChannelSet::discreteChannels(ins), true);
        if (outs > 0)
            b = b.withOutput("Out", juce::AudioChannelSet::discreteChannels(outs), true);
        return b;
    }
    void fillInPluginDescription(juce::PluginDescription& d) const override { d.name = "Constant"; }
    const juce::String getName() const override { return "Constant"; }
    void processBlock(juce::AudioBuffer<float>& b, juce::MidiBuffer& midi) override
    {
        // The mask drops the MIDI channel, so 0x91 counts like 0x90. A note on with velocity 0
        // means a note off and is left out.
        for (const auto m : midi)
            if ((m.data[0] & 0xF0) == 0x90 && m.numBytes == 3 && m.data[2] > 0)
            {
                ++noteOns;
                lastKey = m.data[1];
            }
        // Bounded by both the declared outputs and the buffer's width; channels beyond either
        // limit are left as they came.
        for (int ch = 0; ch < getTotalNumOutputChannels() && ch < b.getNumChannels(); ++ch)
            for (int i = 0; i < b.getNumSamples(); ++i)
                b.setSample(ch, i,
                            (addInput ? b.getSample(ch, i) : 0.0f)
                                + ((size_t) ch < valuePerChannel.size() ? valuePerChannel[(size_t) ch] : value));
        if (nanOnLeft)
            b.setSample(0, b.getNumSamples() / 2, std::numeric_limits<float>::quiet_NaN());
    }
    bool acceptsMidi() const override { return true; }
};

// The buffer's 128 samples match the block size the tests pass to prepareToPlay. It is not cleared
// between runs, so what is read afterwards is whatever the engine left in it.
struct EngineRig
{
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer { 2, 128 };
    SampleChannelRenderer* renderer() { return dynamic_cast<SampleChannelRenderer*>(engine->getChannelRenderer()); }
    // Takes the MIDI by value because processBlock wants a buffer it may change; the caller's
    // events stay as they were.
    void run(juce::MidiBuffer midi = {})
    {
        engine->processBlock(buffer, midi);
    }
};
} // namespace

TEST(HostedPlugin, MonoInstrumentIsHeardOnBothSides)
{
    EngineRig rig;
    auto plugin = std::make_unique<ConstantPlugin>(0, 1);
    auto* p = plugin.get();
    rig.engine->getChannel(2)->instrumentPlugin = std::move(plugin);
    rig.engine->channelSources().setHoldsSound(2, true);
    tavrel::engine::setParameterValue(rig.engine->globalParameters().rvbon, 0.0f);
    // Key 60 plus 5 gives the 65 that lastKey is checked against.
    tavrel::engine::setParameterValue(rig.engine->channelParameters(2).transp, 5.0f);
    rig.engine->prepareToPlay(48000.0, 128);
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), 3);
    // The note goes into the first of four blocks, and the samples checked come from the fourth. A
    // count of one note on therefore also shows that later blocks do not repeat it.
    for (int i = 0; i < 4; ++i)
        rig.run(i == 0 ? midi : juce::MidiBuffer());
    const auto& ch = rig.renderer()->channelBuffer(2);
    EXPECT_NEAR(ch.getSample(0, 64), 0.5f, 1e-6f);
    EXPECT_NEAR(ch.getSample(1, 64), 0.5f, 1e-6f);
    // The mix level is checked loosely, since the gain between channel and output is not the
    // subject here; the equality of the two sides is what matters.
    EXPECT_GT(rig.buffer.getSample(0, 64), 0.1f);
    EXPECT_NEAR(rig.buffer.getSample(0, 64), rig.buffer.getSample(1, 64), 1e-6f);
    EXPECT_EQ(p->noteOns, 1);
    EXPECT_EQ(p->lastKey, 65); // the channel's transposition
    EXPECT_FALSE(rig.renderer()->takePluginOutputInvalid(2));
    rig.engine->releaseResources();
}

TEST(HostedPlugin, NonFiniteInstrumentOutputIsSilencedAndFlagged)
{
    EngineRig rig;
    auto plugin = std::make_unique<ConstantPlugin>(0, 2);
    auto* p = plugin.get();
    p->nanOnLeft = true;
    rig.engine->getChannel(0)->instrumentPlugin = std::move(plugin);
    rig.engine->channelSources().setHoldsSound(0, true);
    rig.engine->prepareToPlay(48000.0, 128);
    // No note is needed, as the stub writes its constant whatever MIDI it gets.
    rig.run();
    EXPECT_TRUE(rig.renderer()->takePluginOutputInvalid(0));
    // The NaN sits at sample 64 of the left side alone, yet the whole block must be zero on both
    // sides, including the right, which held a finite 0.5.
    EXPECT_EQ(rig.renderer()->channelBuffer(0).getMagnitude(0, 128), 0.0f);
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(rig.buffer.getSample(ch, i)));
    // The next block is tested afresh.
    p->nanOnLeft = false;
    rig.run();
    EXPECT_FALSE(rig.renderer()->takePluginOutputInvalid(0));
    // The right side is back at 0.5: one bad block does not mute the instrument for good.
    EXPECT_NEAR(rig.renderer()->channelBuffer(0).getSample(1, 5), 0.5f, 1e-6f);
    rig.engine->releaseResources();
}

TEST(HostedPlugin, NonFiniteInsertOutputNeverReachesTheMix)
{
    EngineRig rig;
    enginetest::installSineZone(*rig.engine, 1);
    tavrel::engine::setParameterValue(rig.engine->globalParameters().rvbon, 0.0f);
    rig.engine->prepareToPlay(48000.0, 128);
    auto insert = std::make_unique<ConstantPlugin>(2, 2);
    insert->addInput = true;
    // Adding 0 passes the channel's sound through unchanged, so the NaN is the one thing this
    // insert does to it.
    insert->value = 0.0f;
    insert->nanOnLeft = true;
    // Four slots per channel after an offset of 2: channel 1, slot 0 gives index 6.
    rig.engine->getHostedPluginSlots().setInsertPlugin(2 + 4 * 1 + 0, std::move(insert));
    juce::MidiBuffer midi;
    midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    rig.run(midi);
    EXPECT_TRUE(rig.renderer()->takePluginOutputInvalid(1));
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 128; ++i)
            ASSERT_TRUE(std::isfinite(rig.buffer.getSample(ch, i)));
    // The sine's finite samples are dropped along with the bad one, so the mix is exactly zero and
    // not merely finite.
    EXPECT_EQ(rig.buffer.getMagnitude(0, 128), 0.0f);
    rig.engine->releaseResources();
}

TEST(HostedPlugin, WideInsertRunsThroughTheScratchAndKeepsTwoChannels)
{
    HostedPluginProcessor hosted;
    hosted.prepare(64);
    ConstantPlugin six(6, 6);
    six.addInput = true;
    six.value = 0.25f;
    juce::AudioBuffer<float> stereo(2, 64);
    // Opposite signs make a swap or a mono sum visible: 0.5 + 0.25 = 0.75 on the left and -0.5 +
    // 0.25 = -0.25 on the right, while a sum of both sides would cancel to 0.
    for (int i = 0; i < 64; ++i)
    {
        stereo.setSample(0, i, 0.5f);
        stereo.setSample(1, i, -0.5f);
    }
    juce::MidiBuffer none;
    hosted.process(six, stereo, none);
    EXPECT_NEAR(stereo.getSample(0, 10), 0.75f, 1e-6f);
    EXPECT_NEAR(stereo.getSample(1, 10), -0.25f, 1e-6f);
    EXPECT_EQ(stereo.getNumChannels(), 2);
}

TEST(HostedPlugin, FourOutputInstrumentSendsOnlyTheFirstTwo)
{
    HostedPluginProcessor hosted;
    hosted.prepare(64);
    ConstantPlugin four(0, 4);
    // Each output its own value: outputs 3 and 4, added or swapped in, show.
    four.valuePerChannel = { 0.125f, -0.25f, 0.0625f, 0.5f };
    // Starts from silence, so what is read below comes from the render call.
    juce::AudioBuffer<float> channel(2, 64);
    channel.clear();
    juce::MidiBuffer none;
    // The index 3 given here is the one isOutputInvalid is asked about at the end.
    hosted.renderInstrument(3, four, channel, 64, none);
    // First, second and last sample, so a render that stops short of the block's end is noticed.
    // Folding outputs 3 and 4 in would give 0.1875 and 0.25, far outside the tolerance.
    for (int i : { 0, 1, 63 })
    {
        EXPECT_NEAR(channel.getSample(0, i), 0.125f, 1e-6f) << "sample " << i;
        EXPECT_NEAR(channel.getSample(1, i), -0.25f, 1e-6f) << "sample " << i;
    }
    EXPECT_FALSE(hosted.isOutputInvalid(3));
}
