// The strip's rotary, auto EQ and amp-EQ push inside the engine: a voice played
// through a channel with the rotary on sounds different and stays finite; a
// channel that is silent keeps its rotors moving; the amp EQ reaches the effects
// chain; nothing allocates on the audio path.
#include "engine/TimbresProcessor.h"
#include "support/AllocationProbe.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace
{
using tavrel::engine::setParameterValue;

struct UnitsRig
{
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;
    int block;

    UnitsRig(double rate, int blockSize, float rotaryAmount, int rotaryMode, bool autoEq = false) : block(blockSize)
    {
        for (int c : { 0, 1 })
        {
            enginetest::installSineZone(*engine, c, 2000.0);
            const auto& p = engine->channelParameters(c);
            setParameterValue(p.rotAmt, rotaryAmount);
            setParameterValue(p.rotMode, (float) rotaryMode);
            setParameterValue(p.aeq, autoEq ? 1.0f : 0.0f);
        }
        // Channel 1 listens on MIDI channel 2 only: it stays silent.
        engine->getChannelRouting().setMidiChannel(0, 1);
        engine->getChannelRouting().setMidiChannel(1, 2);
        engine->prepareToPlay(rate, blockSize);
        buffer.setSize(2, blockSize);
        midi.ensureSize(1024);
    }
    ~UnitsRig() { engine->releaseResources(); }

    const juce::AudioBuffer<float>& run(const juce::MidiMessage* m = nullptr)
    {
        midi.clear();
        if (m != nullptr)
            midi.addEvent(*m, 0);
        buffer.clear();
        engine->processBlock(buffer, midi);
        return buffer;
    }

    std::vector<float> renderLeft(double seconds)
    {
        std::vector<float> out;
        const auto on = juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100);
        run(&on);
        out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        while ((double) out.size() < seconds * engine->getEngineSampleRate())
        {
            run();
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + block);
        }
        return out;
    }
};

struct UnitsSetup
{
    double rate;
    int block;
};
} // namespace

class StripUnitsEngine : public ::testing::TestWithParam<UnitsSetup>
{
};

TEST_P(StripUnitsEngine, RotaryChangesAVoiceAndStaysFinite)
{
    const auto s = GetParam();
    UnitsRig dry(s.rate, s.block, 0.0f, 2), wet(s.rate, s.block, 1.0f, 2);
    const auto a = dry.renderLeft(1.5), b = wet.renderLeft(1.5);
    ASSERT_EQ(a.size(), b.size());
    double diff = 0.0, energy = 0.0, wetEnergy = 0.0;
    for (size_t i = a.size() / 2; i < a.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(b[i]));
        diff += (double) (a[i] - b[i]) * (a[i] - b[i]);
        energy += (double) a[i] * a[i];
        wetEnergy += (double) b[i] * b[i];
    }
    ASSERT_GT(energy, 0.0);
    EXPECT_GT(diff, 0.05 * energy);
    // The level compensation keeps the loudness within its gain range (3 dB here).
    EXPECT_NEAR(10.0 * std::log10(wetEnergy / energy), 0.0, 3.0);
    EXPECT_GT(wet.engine->getChannelStripBank().dsp(0).getHornSpeed(), 4.0);
    // Amount 0 leaves the voice bit for bit as it was (same engine, same notes).
    UnitsRig zero(s.rate, s.block, 0.0f, 2);
    const auto c = zero.renderLeft(1.5);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], c[i]);
}

TEST_P(StripUnitsEngine, SilentChannelKeepsItsRotorsMoving)
{
    const auto s = GetParam();
    UnitsRig rig(s.rate, s.block, 1.0f, 2);
    rig.renderLeft(2.0);
    auto& silent = rig.engine->getChannelStripBank().dsp(1);
    // Channel 1 never played: after 2 s at Fast the horn is near 1 - e^(-2 / 0.9)
    // of its target 6.67 and the drum near 1 - e^(-2 / 3.2) of 5.67.
    EXPECT_NEAR(silent.getHornSpeed(), 6.67 * (1.0 - std::exp(-2.0 / 0.9)), 0.35);
    EXPECT_NEAR(silent.getDrumSpeed(), 5.67 * (1.0 - std::exp(-2.0 / 3.2)), 0.25);
    const double phase = silent.getHornPhase();
    rig.run();
    EXPECT_NE(silent.getHornPhase(), phase);
    // A channel without a sound has no strip rotary: its rotors stay at rest.
    EXPECT_EQ(rig.engine->getChannelStripBank().dsp(5).getHornSpeed(), 0.0);
    EXPECT_EQ(rig.engine->getChannelStripBank().dsp(5).getDrumPhase(), juce::MathConstants<double>::halfPi);
}

INSTANTIATE_TEST_SUITE_P(Setups, StripUnitsEngine,
                         ::testing::Values(UnitsSetup { 44100.0, 64 }, UnitsSetup { 48000.0, 128 }, UnitsSetup { 96000.0, 333 }));

TEST(StripUnitsEngineSingle, AmpEqReachesTheEffectsChain)
{
    UnitsRig rig(48000.0, 128, 0.0f, 1);
    const auto& p = rig.engine->channelParameters(0);
    setParameterValue(p.nAmpEqOn, 1.0f);
    setParameterValue(p.nAmpBass, 4.0f);
    setParameterValue(p.nAmpMid, -3.0f);
    setParameterValue(p.nAmpTreble, 2.0f);
    setParameterValue(p.nAmpMidHz, 1200.0f);
    const auto& idle = rig.engine->channelParameters(6);
    setParameterValue(idle.nAmpEqOn, 1.0f);
    setParameterValue(idle.nAmpTreble, -5.0f);
    rig.renderLeft(0.1);
    const auto& eq = rig.engine->getChannelStripBank().effectsChain(0).getEqualizer();
    EXPECT_TRUE(eq.on);
    EXPECT_FLOAT_EQ(eq.bass, 4.0f);
    EXPECT_FLOAT_EQ(eq.mid, -3.0f);
    EXPECT_FLOAT_EQ(eq.treble, 2.0f);
    EXPECT_NEAR(eq.midHz, 1200.0f, 1.0f);
    // An idle channel gets its amp EQ as well.
    const auto& idleEq = rig.engine->getChannelStripBank().effectsChain(6).getEqualizer();
    EXPECT_TRUE(idleEq.on);
    EXPECT_FLOAT_EQ(idleEq.treble, -5.0f);
    // An amp of type 8 or above takes the mid band out; a morphed mid frequency wins.
    auto& chain = rig.engine->getChannelStripBank().effectsChain(0);
    chain.ampOn = 1;
    chain.ampType = 8;
    chain.setFxState(NordLayerFxState {}, 120.0);
    chain.ampMidMorphed = true;
    chain.ampMidHz = 12000.0f;
    rig.engine->pushNordAmpEq(0);
    EXPECT_EQ(chain.getEqualizer().mid, 0.0f);
    EXPECT_EQ(chain.getEqualizer().midHz, 8000.0f);
    rig.engine->pushNordAmpEq(14); // no such channel: nothing happens
}

TEST(StripUnitsEngineSingle, AutoEqOnChangesTheVoice)
{
    UnitsRig flat(48000.0, 128, 0.0f, 1, false), eq(48000.0, 128, 0.0f, 1, true);
    flat.engine->channelLifecycle().setChannelCategory(0, "PADS");
    eq.engine->channelLifecycle().setChannelCategory(0, "PADS");
    const auto a = flat.renderLeft(0.5), b = eq.renderLeft(0.5);
    double diff = 0.0, energy = 0.0;
    for (size_t i = a.size() / 2; i < a.size(); ++i)
    {
        ASSERT_TRUE(std::isfinite(b[i]));
        diff += (double) (a[i] - b[i]) * (a[i] - b[i]);
        energy += (double) a[i] * a[i];
    }
    EXPECT_GT(diff, 1e-4 * energy);
}

TEST(StripUnitsEngineSingle, NoAllocationWithEveryStripUnitOn)
{
    UnitsRig rig(48000.0, 128, 1.0f, 2, true);
    for (int c = 0; c < 14; ++c)
    {
        const auto& p = rig.engine->channelParameters(c);
        setParameterValue(p.eqLow, 6.0f);
        setParameterValue(p.nAmpEqOn, 1.0f);
        setParameterValue(p.nAmpBass, 3.0f);
    }
    rig.renderLeft(0.5); // warm-up
    long allocations = 0;
    for (int k = 0; k < 400; ++k)
    {
        if (k % 100 == 50)
            setParameterValue(rig.engine->channelParameters(0).rotMode, (float) (k / 100 % 3));
        const auto m = k % 50 == 0 ? juce::MidiMessage::noteOn(1, 60 + k % 7, (juce::uint8) 90)
                                   : juce::MidiMessage::noteOff(1, 60 + (k + 25) % 7);
        tavreltest::AllocationProbe probe;
        rig.run(k % 25 == 0 ? &m : nullptr);
        allocations += probe.count();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(StripUnitsEngineSingle, PanicSilencesTheEchoTail)
{
    // The strip's echo lives in the engine's per-channel render state, so the
    // engine's panic reaches it: no repeat sounds afterwards.
    for (bool panic : { false, true })
    {
        UnitsRig rig(48000.0, 128, 0.0f, 1);
        setParameterValue(rig.engine->channelParameters(0).dly, 0.8f);
        rig.renderLeft(0.3);
        const auto off = juce::MidiMessage::noteOff(1, 69);
        rig.run(&off);
        for (int k = 0; k < 375; ++k) // 1 s: past the voice's release, the echo still repeats
            rig.run();
        ASSERT_EQ(rig.engine->getVoiceAllocator().numActiveVoices(), 0);
        if (panic)
            rig.engine->channelLifecycle().panic();
        float late = 0.0f;
        for (int k = 0; k < 375; ++k) // 1 s
        {
            const auto& b = rig.run();
            if (k > 20)
                late = std::max(late, b.getMagnitude(0, 0, rig.block));
        }
        if (panic)
            EXPECT_LT(late, 1e-4f);
        else
            EXPECT_GT(late, 1e-2f); // the echo still repeats without the panic
    }
}
