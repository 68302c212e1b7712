#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

namespace
{
using namespace hostedtest;

double mean(const juce::AudioBuffer<float>& b, int ch, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += b.getSample(ch, i);
    return to > from ? sum / (to - from) : 0.0;
}

struct BusSetup
{
    int slot; // a channel insert of channel 4, or a master insert
    int block;
};

// A plug-in with five stereo buses each way (ten channels) in an insert slot:
// the slot runs it on the two channels it has, through a scratch wide enough
// for the plug-in, and keeps only its first two outputs (the others carry a
// constant that must not be heard). Its main bus halves the level.
class HostedMultiBus : public ::testing::TestWithParam<BusSetup>
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        dryEngine(engine);
        engine.getHostedPluginSlots().setInsertSlotState(0, 0);
        engine.getHostedPluginSlots().setInsertSlotState(1, 0);
        engine.prepareToPlay(rate, GetParam().block);
    }
    void TearDown() override { engine.releaseResources(); }

    const double rate = 48000.0;
    Hosting hosting;
    TimbresProcessor engine;
};

TEST_P(HostedMultiBus, OnlyTheMainBusIsHeard)
{
    auto synth = hosting.scan("TavrelTestSynth");
    auto multi = hosting.scan("TavrelTestMultiBus");
    ASSERT_NE(synth, nullptr);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(loadInstrument(engine, 4, *synth), "");

    const int block = GetParam().block;
    const auto reference = render(engine, noteOn(69), 0.2, rate, block);
    juce::MidiBuffer off;
    off.addEvent(juce::MidiMessage::allNotesOff(1), 0);
    render(engine, off, 0.05, rate, block);

    ASSERT_EQ(loadInsert(engine, GetParam().slot, *multi), "");
    auto* inst = engine.getHostedPluginSlots().insertSlots().get(GetParam().slot)->instance.load();
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->getTotalNumInputChannels(), 10);
    EXPECT_EQ(inst->getTotalNumOutputChannels(), 10);
    EXPECT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), -1);
    EXPECT_GE(engine.getPreparedSizes().insertScratchChannels, 10);
    // Prepared again (a new device setup): the scratch keeps the plug-in's width.
    engine.releaseResources();
    engine.prepareToPlay(rate, block);
    EXPECT_GE(engine.getPreparedSizes().insertScratchChannels, 10);

    const auto out = render(engine, noteOn(69), 0.2, rate, block);
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE(ch);
        const double expected = 0.5 * toneAmplitude(reference, ch, from, to, 440.0, rate);
        ASSERT_GT(expected, 0.01);
        EXPECT_NEAR(toneAmplitude(out, ch, from, to, 440.0, rate), expected, expected * 0.05);
        EXPECT_LT(std::abs(mean(out, ch, from, to)), 1e-3);
        EXPECT_LT(out.getMagnitude(ch, 0, out.getNumSamples()), 0.5f);
    }
}

INSTANTIATE_TEST_SUITE_P(Slots, HostedMultiBus,
                         ::testing::Values(BusSetup { 2 + 4 * 4, 256 }, BusSetup { 2 + 4 * 4, 77 }, BusSetup { 1, 256 },
                                           BusSetup { 1, 77 }),
                         [](const ::testing::TestParamInfo<BusSetup>& info) {
                             return "slot" + std::to_string(info.param.slot) + "_" + std::to_string(info.param.block);
                         });
} // namespace

namespace
{
// The same wide plug-in serving as the hosted reverb runs on the send through
// the scratch too: the send comes back at half level on top of the dry sound.
TEST(HostedMultiBusReverb, AWidePluginOnTheSendIsRunSafely)
{
    const double rate = 48000.0;
    hostedtest::Hosting hosting;
    TimbresProcessor engine;
    hosting.link(engine);
    engine.prepareToPlay(rate, 256);
    auto synth = hosting.scan("TavrelTestSynth");
    auto multi = hosting.scan("TavrelTestMultiBus");
    ASSERT_NE(synth, nullptr);
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(hostedtest::loadInstrument(engine, 0, *synth), "");
    tavrel::engine::setParameterValue(engine.globalParameters().rvbon, 1.0f);
    tavrel::engine::setParameterValue(engine.channelParameters(0).rvb, 1.0f);
    engine.getHostedPluginSlots().setInsertSlotState(0, 1);
    ASSERT_EQ(hostedtest::loadInsert(engine, 0, *multi), "");
    ASSERT_EQ(engine.getHostedPluginSlots().getHostedReverbSlot(), 0);

    const auto out = hostedtest::render(engine, hostedtest::noteOn(69), 0.2, rate, 256);
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(hostedtest::toneAmplitude(out, ch, from, to, 440.0, rate), 0.02) << ch;
        EXPECT_LT(std::abs(mean(out, ch, from, to)), 1e-3) << ch;
        EXPECT_LT(out.getMagnitude(ch, 0, out.getNumSamples()), 1.0f) << ch;
    }
    engine.releaseResources();
}
} // namespace
