#include "tests/engine/hosted/TestPlugins.h"

#include <gtest/gtest.h>

namespace
{
using namespace hostedtest;

struct Setup
{
    double rate;
    int block;
};

class HostedInstrument : public ::testing::TestWithParam<Setup>
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        dryEngine(engine);
        engine.prepareToPlay(GetParam().rate, GetParam().block);
    }
    void TearDown() override { engine.releaseResources(); }

    juce::AudioBuffer<float> playA4(double seconds = 0.3)
    {
        return render(engine, noteOn(69), seconds, GetParam().rate, GetParam().block);
    }

    Hosting hosting;
    TimbresProcessor engine;
};

// A real VST3 instrument in a channel: validation passes, the channel holds a
// sound, and a note through the engine is heard at its pitch on both sides.
TEST_P(HostedInstrument, StereoInstrumentPlaysANoteThroughTheEngine)
{
    auto synth = hosting.scan("TavrelTestSynth");
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(loadInstrument(engine, 3, *synth), "");
    ASSERT_NE(engine.getChannelProcessor(3), nullptr);
    EXPECT_EQ(engine.getChannelProcessor(3)->getName(), "TavrelTest Synth");
    EXPECT_TRUE(engine.getSoundMask() & (1u << 3));

    const double rate = GetParam().rate;
    const auto out = playA4();
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        EXPECT_GT(rms(out, ch, from, to), 0.02) << ch;
        EXPECT_LT(rms(out, ch, from, to), 0.7) << ch;
        EXPECT_NEAR(zeroCrossingHz(out, ch, from, to, rate), 440.0, 440.0 * 0.01) << ch;
    }
    EXPECT_NEAR(rms(out, 0, from, to), rms(out, 1, from, to), 1e-3);
}

// The engine plays a one-output instrument on both sides.
TEST_P(HostedInstrument, MonoInstrumentIsHeardOnBothSides)
{
    auto mono = hosting.scan("TavrelTestMonoSynth");
    ASSERT_NE(mono, nullptr);
    ASSERT_EQ(loadInstrument(engine, 5, *mono), "");
    ASSERT_EQ(engine.getChannelProcessor(5)->getTotalNumOutputChannels(), 1);

    const auto out = playA4();
    const int from = (int) (0.05 * GetParam().rate), to = out.getNumSamples();
    EXPECT_GT(rms(out, 0, from, to), 0.02);
    EXPECT_NEAR(rms(out, 1, from, to), rms(out, 0, from, to), 1e-3);
    double diff = 0.0;
    for (int i = from; i < to; ++i)
        diff = std::max(diff, (double) std::abs(out.getSample(0, i) - out.getSample(1, i)));
    EXPECT_LT(diff, 1e-4);
}

// An instrument with eight stereo outputs: the engine plays its first two
// outputs only (the others carry a 5 kHz marker tone).
TEST_P(HostedInstrument, MultiOutputInstrumentIsHeardThroughItsFirstOutputOnly)
{
    auto multi = hosting.scan("TavrelTestMultiOut");
    ASSERT_NE(multi, nullptr);
    ASSERT_EQ(loadInstrument(engine, 0, *multi), "");
    auto* inst = engine.getChannelProcessor(0);
    ASSERT_NE(inst, nullptr);
    // Not a Kontakt: its buses stay as they are.
    EXPECT_EQ(inst->getBusCount(false), 8);
    EXPECT_EQ(inst->getTotalNumOutputChannels(), 16);

    const double rate = GetParam().rate;
    const auto out = playA4();
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    for (int ch = 0; ch < 2; ++ch)
    {
        const double note = toneAmplitude(out, ch, from, to, 440.0, rate);
        EXPECT_GT(note, 0.02) << ch;
        EXPECT_LT(toneAmplitude(out, ch, from, to, 5000.0, rate), note * 0.01) << ch;
    }
}

// A Kontakt with several outputs is cut down to its first output bus through
// the VST3 host, and still plays.
TEST_P(HostedInstrument, KontaktKeepsOnlyItsFirstOutputBus)
{
    auto kontakt = hosting.scan("TavrelTestKontakt");
    ASSERT_NE(kontakt, nullptr);
    ASSERT_EQ(loadInstrument(engine, 7, *kontakt), "");
    auto* inst = engine.getChannelProcessor(7);
    ASSERT_NE(inst, nullptr);
    ASSERT_EQ(inst->getBusCount(false), 8);
    EXPECT_TRUE(inst->getBus(false, 0)->isEnabled());
    for (int b = 1; b < 8; ++b)
        EXPECT_FALSE(inst->getBus(false, b)->isEnabled()) << b;
    EXPECT_EQ(inst->getTotalNumOutputChannels(), 2);

    const double rate = GetParam().rate;
    const auto out = playA4();
    const int from = (int) (0.05 * rate), to = out.getNumSamples();
    EXPECT_GT(toneAmplitude(out, 0, from, to, 440.0, rate), 0.02);
    EXPECT_NEAR(zeroCrossingHz(out, 1, from, to, rate), 440.0, 4.4);
}

INSTANTIATE_TEST_SUITE_P(RatesAndBlocks, HostedInstrument,
                         ::testing::Values(Setup { 44100.0, 64 }, Setup { 48000.0, 512 }, Setup { 96000.0, 333 }),
                         [](const ::testing::TestParamInfo<Setup>& info) {
                             return juce::String((int) info.param.rate).toStdString() + "_" + std::to_string(info.param.block);
                         });

// What each slot accepts: the channel instrument check refuses effects, and
// keeps what the channel held; the engine's insert slots check no role.
TEST(HostedRoles, EffectsAreRefusedAsChannelInstruments)
{
    Hosting hosting;
    TimbresProcessor engine;
    hosting.link(engine);
    engine.prepareToPlay(48000.0, 256);
    auto synth = hosting.scan("TavrelTestSynth");
    ASSERT_NE(synth, nullptr);
    ASSERT_EQ(loadInstrument(engine, 2, *synth), "");

    for (auto* effect : { "TavrelTestMultiBus", "TavrelTestPlate", "TavrelTestBigSky" })
    {
        SCOPED_TRACE(effect);
        auto d = hosting.scan(effect);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(loadInstrument(engine, 2, *d), "Plugin validado como efeito, nao instrumento");
        ASSERT_NE(engine.getChannelProcessor(2), nullptr);
        EXPECT_EQ(engine.getChannelProcessor(2)->getName(), "TavrelTest Synth");
        EXPECT_TRUE(engine.getSoundMask() & (1u << 2));
        EXPECT_FALSE(engine.getHostedPluginSlots().getChannelPending(2).pending);
    }

    // An instrument in an insert slot is taken as it is.
    EXPECT_EQ(loadInsert(engine, 2 + 4 * 2, *synth), "");
    ASSERT_NE(engine.getHostedPluginSlots().insertSlots().get(2 + 4 * 2)->instance.load(), nullptr);
    EXPECT_TRUE(engine.getHostedPluginSlots().insertSlots().get(2 + 4 * 2)->prepared.load());
    engine.releaseResources();
}
// A key pressed while the channel's instrument loads (a recall empties the
// channel first) starts on the instrument once it is in place, at its pitch, and
// stops at its release; a key released before the instrument arrived never sounds.
TEST(HostedHeldKey, AKeyDownWhenTheInstrumentArrivesStartsOnItAndOnlyThen)
{
    for (const bool releasedFirst : { false, true })
    {
        SCOPED_TRACE(releasedFirst ? "released before the load" : "held through the load");
        Hosting hosting;
        TimbresProcessor engine;
        hosting.link(engine);
        dryEngine(engine);
        const double rate = 48000.0;
        const int block = 256;
        engine.prepareToPlay(rate, block);
        auto synth = hosting.scan("TavrelTestSynth");
        ASSERT_NE(synth, nullptr);

        EXPECT_EQ(render(engine, noteOn(69), 0.05, rate, block).getMagnitude(0, 0, (int) (0.05 * rate)), 0.0f);
        juce::MidiBuffer up;
        up.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
        if (releasedFirst)
            render(engine, up, 0.05, rate, block);
        ASSERT_EQ(loadInstrument(engine, 3, *synth), "");

        const auto out = render(engine, {}, 0.4, rate, block);
        const int from = (int) (0.05 * rate), to = out.getNumSamples();
        if (releasedFirst)
        {
            EXPECT_EQ(out.getMagnitude(0, 0, to), 0.0f);
            engine.releaseResources();
            continue;
        }
        ASSERT_GT(rms(out, 0, from, to), 0.02) << "the held key stayed silent";
        EXPECT_NEAR(zeroCrossingHz(out, 0, from, to, rate), 440.0, 440.0 * 0.01);
        const auto tail = render(engine, up, 1.0, rate, block);
        EXPECT_LT(tail.getMagnitude(0, tail.getNumSamples() - block, block), 1.0e-4f);
        engine.releaseResources();
    }
}

} // namespace
