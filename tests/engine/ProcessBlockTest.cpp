// Offline blocks through the engine with a recording renderer at the seam where
// the render loop plugs in: what reaches the channels, and what leaves the engine.
#include "EngineTestSupport.h"

#include "engine/MidiPrePass.h"
#include "engine/OutputGuard.h"
#include "studio/PianoVisualState.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace enginetest;
using namespace tavrel::engine;

namespace
{
// Independent reference: the fixed curves as powers of v / 127, rounded half to even.
int referenceCurve(int mode, int v)
{
    const double exps[] = { 0.45, 0.65, 1.0, 1.6 };
    if (mode == 4)
        return 100;
    if (mode == 2)
        return v;
    const double r = 127.0 * std::pow(v / 127.0, exps[mode]);
    double i = std::floor(r);
    if (r - i > 0.5 || (r - i == 0.5 && std::fmod(i, 2.0) != 0.0))
        i += 1.0;
    return std::max(1, std::min(127, (int) i));
}
} // namespace

struct CurveCase
{
    int mode;
    int in;
    int out;
};

class VelocityCurveBlocks : public ::testing::TestWithParam<CurveCase>
{
};

TEST_P(VelocityCurveBlocks, NoteOnVelocityIsRewritten)
{
    const auto c = GetParam();
    OfflineEngine e;
    e.engine->keyboardResponse().setKeyboardResponse(c.mode);
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) c.in), 3));
    ASSERT_EQ(e.renderer->noteOnVelocities().size(), 1u);
    EXPECT_EQ(e.renderer->noteOnVelocities()[0], c.out);
    EXPECT_EQ(c.out, referenceCurve(c.mode, c.in));
    // Same sample position after the rewrite.
    for (const auto& ev : e.renderer->last())
    {
        if ((ev.bytes[0] & 0xF0) == 0x90)
        {
            EXPECT_EQ(ev.position, 3);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Engine, VelocityCurveBlocks,
                         ::testing::Values(CurveCase { 0, 64, 93 }, CurveCase { 3, 64, 42 }, CurveCase { 4, 64, 100 },
                                           CurveCase { 4, 1, 100 }, CurveCase { 3, 1, 1 }, CurveCase { 2, 77, 77 },
                                           CurveCase { 1, 64, referenceCurve(1, 64) },
                                           CurveCase { 0, 127, 127 }, CurveCase { 3, 127, 127 }));

TEST(ProcessBlock, VelocityZeroNoteOnIsNeverRewritten)
{
    OfflineEngine e;
    e.engine->keyboardResponse().setKeyboardResponse(4);
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 0)));
    bool found = false;
    for (const auto& ev : e.renderer->last())
        if (ev.bytes.size() == 3 && (ev.bytes[0] & 0xF0) == 0x90)
        {
            EXPECT_EQ(ev.bytes[2], 0);
            found = true;
        }
    EXPECT_TRUE(found);
}

TEST(ProcessBlock, DrawnCurveAndPresets)
{
    OfflineEngine e;
    // A straight line from 10 to 120.
    e.engine->keyboardResponse().buildVelocityTable(KeyboardResponse::parseVelocityPoints("1:10,127:120"));
    e.engine->keyboardResponse().setKeyboardResponse(5);
    struct Case { int in, out; };
    for (const auto c : { Case { 1, 10 }, Case { 127, 120 }, Case { 64, 65 } })
    {
        e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) c.in)));
        ASSERT_EQ(e.renderer->noteOnVelocities().size(), 1u);
        // 10 + (in - 1) * 110 / 126, rounded.
        EXPECT_EQ(e.renderer->noteOnVelocities()[0], (int) std::lround(10.0 + (c.in - 1) * 110.0 / 126.0));
    }

    const auto& g = e.engine->globalParameters();
    // Preset 0 ("Natural") switches the drawn curve off and sets velcurve 2.
    e.engine->keyboardResponse().applyKeyboardResponsePreset(0, {});
    EXPECT_EQ(readChoice(g.velcurve, -1), 2);
    EXPECT_FALSE(readBool(g.velcustomon));
    // Preset 4 ("Fixa"): every note 100.
    e.engine->keyboardResponse().applyKeyboardResponsePreset(4, {});
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 20)));
    EXPECT_EQ(e.renderer->noteOnVelocities()[0], 100);
    // Preset 10 ("Minha curva") installs the editor's points and keeps velcurve.
    e.engine->keyboardResponse().applyKeyboardResponsePreset(10, KeyboardResponse::parseVelocityPoints("1:127,127:127"));
    EXPECT_TRUE(readBool(g.velcustomon));
    EXPECT_EQ(readChoice(g.velcurve, -1), 4);
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 5)));
    EXPECT_EQ(e.renderer->noteOnVelocities()[0], 127);
}

struct PedalCase
{
    const char* name;
    bool pluginHost;
    bool inverted;
    std::vector<juce::MidiMessage> in;
    std::vector<int> expectedPedalValues;
};

class PedalInversion : public ::testing::TestWithParam<PedalCase>
{
};

TEST_P(PedalInversion, SustainValuesReachingTheChannels)
{
    const auto& c = GetParam();
    if (c.pluginHost)
        juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_VST3);
    OfflineEngine e;
    juce::AudioProcessor::setTypeOfNextNewPlugin(juce::AudioProcessor::wrapperType_Undefined);
    e.set(e.engine->globalParameters().pedinv, c.inverted ? 1.0f : 0.0f);
    e.run(); // settles the inversion switch
    juce::MidiBuffer in;
    for (const auto& m : c.in)
        in.addEvent(m, 0);
    e.run(in);
    EXPECT_EQ(e.renderer->controllerValues(64), c.expectedPedalValues) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, PedalInversion,
    ::testing::Values(
        PedalCase { "plain down", false, false, { juce::MidiMessage::controllerEvent(1, 64, 127) }, { 127 } },
        PedalCase { "inverted down", false, true, { juce::MidiMessage::controllerEvent(1, 64, 127) }, { 0 } },
        PedalCase { "inverted up", false, true, { juce::MidiMessage::controllerEvent(1, 64, 0) }, { 127 } },
        // Standalone: a reset burst does not protect the pedal value.
        PedalCase { "standalone burst", false, true,
                    { juce::MidiMessage::controllerEvent(2, 64, 0), juce::MidiMessage::controllerEvent(2, 123, 0) }, { 127 } },
        // In a plug-in host, a CC64 0 that comes with CC121/120/123 on its channel stays 0.
        PedalCase { "host burst 123", true, true,
                    { juce::MidiMessage::controllerEvent(2, 64, 0), juce::MidiMessage::controllerEvent(2, 123, 0) }, { 0 } },
        PedalCase { "host burst 121", true, true,
                    { juce::MidiMessage::controllerEvent(3, 121, 0), juce::MidiMessage::controllerEvent(3, 64, 0) }, { 0 } },
        PedalCase { "host other channel", true, true,
                    { juce::MidiMessage::controllerEvent(2, 64, 0), juce::MidiMessage::controllerEvent(5, 120, 0) }, { 127 } },
        PedalCase { "host plain inverted", true, true, { juce::MidiMessage::controllerEvent(1, 64, 127) }, { 0 } }));

TEST(ProcessBlock, SwitchingInversionResendsTheRestingPedalOnce)
{
    OfflineEngine e;
    e.run(oneMessage(juce::MidiMessage::controllerEvent(4, 64, 127)));
    e.run();
    e.set(e.engine->globalParameters().pedinv, 1.0f);
    e.run();
    EXPECT_EQ(e.renderer->controllerValues(64), std::vector<int>({ 0 })); // 127 re-sent, inverted
    EXPECT_EQ(e.renderer->last()[0].bytes[0], 0xB3);
    e.run();
    EXPECT_TRUE(e.renderer->controllerValues(64).empty());

    // With a CC64 already in the block nothing extra is sent.
    e.set(e.engine->globalParameters().pedinv, 0.0f);
    e.run(oneMessage(juce::MidiMessage::controllerEvent(4, 64, 10)));
    EXPECT_EQ(e.renderer->controllerValues(64), std::vector<int>({ 10 }));
    // CC121 on the remembered channel empties the memory.
    e.run(oneMessage(juce::MidiMessage::controllerEvent(4, 121, 0)));
    e.set(e.engine->globalParameters().pedinv, 1.0f);
    e.run();
    EXPECT_TRUE(e.renderer->controllerValues(64).empty());
}

TEST(ProcessBlock, ResetBurstAfterPanic)
{
    OfflineEngine e;
    juce::MidiBuffer in;
    in.addEvent(juce::MidiMessage::controllerEvent(3, 11, 90), 0);
    in.addEvent(juce::MidiMessage::controllerEvent(7, 11, 5), 0);
    in.addEvent(juce::MidiMessage::controllerEvent(7, 7, 100), 0);
    e.run(in);
    e.engine->channelLifecycle().panic();
    e.run();
    const auto& ev = e.renderer->last();
    // The engine's burst (per channel CC64 0, CC121, wheel centre, CC123, CC120, then
    // one CC11 per channel with an expression) as the MIDI safety pass hands it on:
    // each CC121 is followed by a centre on all 16 channels; the CC123/CC120 of the
    // same sample are held back and sent last as one burst: 16 centres, then per
    // channel all-sound-off and all-notes-off.
    std::vector<std::vector<juce::uint8>> expected;
    for (int ch = 0; ch < 16; ++ch)
    {
        const juce::uint8 cc = (juce::uint8) (0xB0 | ch);
        expected.push_back({ cc, 64, 0 });
        expected.push_back({ cc, 121, 0 });
        for (int k = 0; k < 16; ++k)
            expected.push_back({ (juce::uint8) (0xE0 | k), 0, 64 });
        expected.push_back({ (juce::uint8) (0xE0 | ch), 0, 64 }); // 8192
    }
    expected.push_back({ 0xB2, 11, 90 });
    expected.push_back({ 0xB6, 11, 5 });
    for (int k = 0; k < 16; ++k)
        expected.push_back({ (juce::uint8) (0xE0 | k), 0, 64 });
    for (int ch = 0; ch < 16; ++ch)
    {
        expected.push_back({ (juce::uint8) (0xB0 | ch), 120, 0 });
        expected.push_back({ (juce::uint8) (0xB0 | ch), 123, 0 });
    }
    ASSERT_EQ(ev.size(), expected.size());
    for (size_t i = 0; i < ev.size(); ++i)
        EXPECT_EQ(ev[i].bytes, expected[i]) << i;
    for (const auto& x : ev)
        EXPECT_EQ(x.position, 0);
    // One-shot: the next block carries nothing.
    e.run();
    EXPECT_TRUE(e.renderer->last().empty());
}

TEST(ProcessBlock, CapturesVolumeAndExpression)
{
    OfflineEngine e;
    auto& pp = e.engine->getMidiPrePass();
    juce::MidiBuffer in;
    in.addEvent(juce::MidiMessage::controllerEvent(2, 7, 100), 0);
    in.addEvent(juce::MidiMessage::controllerEvent(2, 11, 64), 1);
    e.run(in);
    EXPECT_EQ(pp.capturedVolume[1].load(), 101);
    EXPECT_EQ(pp.capturedVolume[16].load(), 101);
    EXPECT_EQ(pp.capturedExpression[1].load(), 65);
    e.run(oneMessage(juce::MidiMessage::controllerEvent(2, 121, 0)));
    EXPECT_EQ(pp.capturedExpression[1].load(), 0);
    EXPECT_EQ(pp.capturedExpression[16].load(), 0);
    EXPECT_EQ(pp.capturedVolume[1].load(), 101); // volume is kept
}

TEST(ProcessBlock, PanelQueueDrainsAtPositionZeroInOrder)
{
    OfflineEngine e;
    e.run();
    e.engine->handleNordPanelMidi(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    e.engine->handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 1, 127));
    e.engine->handleNordPanelMidi(juce::MidiMessage(0xF0, 0x01, 0x02, 0x03)); // 4 bytes: not queued
    EXPECT_FLOAT_EQ(e.engine->getControllerDisplay().modulation.load(), 1.0f);
    e.run();
    const auto& ev = e.renderer->last();
    ASSERT_EQ(ev.size(), 2u);
    EXPECT_EQ(ev[0].bytes, std::vector<juce::uint8>({ 0x90, 60, 90 }));
    EXPECT_EQ(ev[1].bytes, std::vector<juce::uint8>({ 0xB0, 1, 127 }));
    EXPECT_TRUE(e.engine->getPianoVisualState()->isKeyDown(60));

    // A full queue drops the message instead of blocking.
    int accepted = 0;
    for (int i = 0; i < 300; ++i)
        accepted += e.engine->getMidiPrePass().pushUserInterfaceMidi(std::array<juce::uint8, 3> { 0x90, 61, 1 }.data(), 3) ? 1 : 0;
    EXPECT_LE(accepted, 256);
    EXPECT_GE(accepted, 255);
}

TEST(ProcessBlock, HostMidiIsConsumed)
{
    OfflineEngine e;
    auto in = oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    e.midi = in;
    e.engine->processBlock(e.buffer, e.midi);
    EXPECT_TRUE(e.midi.isEmpty());
}

struct GuardCase
{
    const char* name;
    float value;       // written into sample 10 of both channels
    float expectPeak;  // peak after the guard
    int invalidAdded;
};

class OutputGuards : public ::testing::TestWithParam<GuardCase>
{
};

TEST_P(OutputGuards, BlockLeavesTheEngineSafe)
{
    const auto c = GetParam();
    OfflineEngine e;
    e.renderer->writer = [&](juce::AudioBuffer<float>& out, const ChannelRenderContext&) {
        for (int ch = 0; ch < 2; ++ch)
        {
            out.setSample(ch, 10, c.value);
            out.setSample(ch, 11, c.value * 0.5f);
        }
    };
    const auto before = e.engine->getInvalidBlockCount();
    e.run();
    EXPECT_EQ(e.engine->getInvalidBlockCount() - before, (std::uint32_t) c.invalidAdded) << c.name;
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < e.buffer.getNumSamples(); ++i)
        {
            ASSERT_TRUE(std::isfinite(e.buffer.getSample(ch, i))) << c.name;
            peak = std::max(peak, std::abs(e.buffer.getSample(ch, i)));
        }
    EXPECT_NEAR(peak, c.expectPeak, 1e-4f) << c.name;
    if (c.invalidAdded > 0)
    {
        // Hosted inserts are asked to reset.
        EXPECT_TRUE(e.engine->getHostedPluginSlots().insertSlots().get(0)->resetRequest.load());
        EXPECT_TRUE(e.engine->getHostedPluginSlots().insertSlots().get(57)->resetRequest.load());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Engine, OutputGuards,
    ::testing::Values(GuardCase { "nan", std::numeric_limits<float>::quiet_NaN(), 0.0f, 1 },
                      GuardCase { "inf", std::numeric_limits<float>::infinity(), 0.0f, 1 },
                      GuardCase { "-inf", -std::numeric_limits<float>::infinity(), 0.0f, 1 },
                      GuardCase { "peak 48", 48.0f, 24.0f, 0 }, GuardCase { "peak -100", -100.0f, 24.0f, 0 },
                      GuardCase { "peak 24", 24.0f, 24.0f, 0 }, GuardCase { "normal", 0.5f, 0.5f, 0 }));

TEST(ProcessBlock, PeakGuardScalesTheWholeBlock)
{
    OfflineEngine e;
    e.renderer->writer = [](juce::AudioBuffer<float>& out, const ChannelRenderContext&) {
        out.setSample(0, 0, 48.0f);
        out.setSample(1, 5, 12.0f);
    };
    e.run();
    EXPECT_FLOAT_EQ(e.buffer.getSample(0, 0), 24.0f);
    EXPECT_FLOAT_EQ(e.buffer.getSample(1, 5), 6.0f);
}

TEST(ProcessBlock, NanBlockIsCountedOnceAndTheNextBlockIsClean)
{
    OfflineEngine e;
    int blocks = 0;
    e.renderer->writer = [&](juce::AudioBuffer<float>& out, const ChannelRenderContext&) {
        if (blocks++ == 1)
            out.setSample(0, 3, std::nanf(""));
        else
            out.setSample(0, 3, 0.25f);
    };
    e.run();
    e.run();
    EXPECT_EQ(e.engine->getInvalidBlockCount(), 1u);
    EXPECT_EQ(e.buffer.getMagnitude(0, e.blockSize), 0.0f);
    e.run();
    EXPECT_EQ(e.engine->getInvalidBlockCount(), 1u);
    EXPECT_FLOAT_EQ(e.buffer.getSample(0, 3), 0.25f);
}

// The return ramp: a send of constant 1.0 through a reverb that has nothing to
// output is not mixed; a hosted-reverb-free engine mixes the wet signal with the
// smoothed return. Checked directly on the mixing routine with worked numbers.
TEST(ProcessBlock, ReturnRampInterpolatesAcrossTheBlock)
{
    juce::AudioBuffer<float> out(2, 8), send(2, 8);
    out.clear();
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < 8; ++i)
            send.setSample(ch, i, 1.0f);
    output::mixReturn(out, send, 8, 0.0f, 0.8f);
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(out.getSample(0, i), 0.1f * i, 1e-6f); // g0 + n (g1 - g0) / N
    juce::AudioBuffer<float> out2(2, 8);
    out2.clear();
    output::mixReturn(out2, send, 8, 0.5f, 0.5f);
    EXPECT_FLOAT_EQ(out2.getSample(1, 7), 0.5f);
}

TEST(ProcessBlock, ReverbReturnFollowsTheParameterWithARamp)
{
    OfflineEngine e(48000.0, 480);
    e.set(e.engine->globalParameters().rvbon, 1.0f);
    e.set(e.engine->globalParameters().rvbreturn, 0.0f);
    int block = 0;
    e.renderer->writer = [&](juce::AudioBuffer<float>& out, const ChannelRenderContext& ctx) {
        juce::ignoreUnused(out);
        if (block++ < 40)
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < ctx.numSamples; ++i)
                    ctx.reverbSend->setSample(ch, i, (i % 50 == 0) ? 0.5f : 0.0f);
    };
    // With the return at 0 (after its 40 ms ramp from 0.72 has finished) nothing comes back.
    for (int i = 0; i < 10; ++i)
        e.run();
    EXPECT_LT(e.buffer.getMagnitude(0, e.blockSize), 1e-6f);
    e.set(e.engine->globalParameters().rvbreturn, 1.0f);
    float firstHalf = 0.0f, later = 0.0f;
    e.run();
    firstHalf = e.buffer.getMagnitude(0, 0, e.blockSize / 4);
    for (int i = 0; i < 10; ++i)
        e.run();
    later = e.buffer.getMagnitude(0, e.blockSize);
    EXPECT_GT(later, 0.0f);
    EXPECT_LT(firstHalf, later); // ramped, not switched
}

TEST(ProcessBlock, PanicStopsEverythingAndSendsTheResetBurst)
{
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 256);
    enginetest::installSineZone(*engine, 0);
    juce::AudioBuffer<float> buffer(2, 256);
    auto midi = oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    engine->processBlock(buffer, midi);
    EXPECT_GT(engine->getVoiceAllocator().numActiveVoices(), 0);
    EXPECT_GT(buffer.getMagnitude(0, 256), 0.0f);
    engine->channelLifecycle().panic();
    EXPECT_EQ(engine->getVoiceAllocator().numActiveVoices(), 0);
    EXPECT_TRUE(engine->getMidiPrePass().allChannelsReset.load());
    juce::MidiBuffer none;
    engine->processBlock(buffer, none);
    EXPECT_FALSE(engine->getMidiPrePass().allChannelsReset.load());
    // The cut voices' last output decays (x 0.9858 per sample) instead of clicking:
    // under 1e-5 of full scale after 768 samples, then nothing at all.
    EXPECT_LT(buffer.getMagnitude(0, 128, 128), 0.1f);
    for (int i = 0; i < 3; ++i)
        engine->processBlock(buffer, none);
    EXPECT_EQ(buffer.getMagnitude(0, 256), 0.0f);
    EXPECT_FALSE(engine->isSuspended());
    engine->releaseResources();
}

// A key pressed in the block that carries a panic's reset (a scene recall stops
// every voice, and the player goes on playing) reaches the voices after every
// reset message of that block, so it is played rather than cut at once.
TEST(ProcessBlock, AKeyInTheBlockAfterAPanicComesAfterTheReset)
{
    OfflineEngine e;
    e.engine->channelLifecycle().panic();
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100)));
    const auto& ev = e.renderer->last();
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().bytes, (std::vector<juce::uint8> { 0x90, 69, 100 }));
    size_t resets = 0;
    for (const auto& x : ev)
        resets += x.bytes.size() == 3 && (x.bytes[0] & 0xF0) == 0xB0 && (x.bytes[1] == 120 || x.bytes[1] == 123) ? 1 : 0;
    EXPECT_EQ(resets, 32u);
}

TEST(ProcessBlock, SuspendedEngineOutputsSilenceAndLeavesMidi)
{
    OfflineEngine e;
    e.engine->suspendProcessing(true);
    e.buffer.setSample(0, 0, 1.0f);
    e.midi = oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 90));
    e.engine->processBlock(e.buffer, e.midi);
    EXPECT_EQ(e.buffer.getMagnitude(0, e.blockSize), 0.0f);
    EXPECT_EQ(e.midi.getNumEvents(), 1);
    e.engine->suspendProcessing(false);
}

TEST(ProcessBlock, GlobalSustainHoldsAndReleasesVoices)
{
    auto engine = std::make_unique<TimbresProcessor>();
    engine->prepareToPlay(48000.0, 128);
    enginetest::installSineZone(*engine, 0);
    juce::AudioBuffer<float> buffer(2, 128);
    setParameterValue(engine->globalParameters().gsus, 1.0f);
    auto midi = oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100));
    engine->processBlock(buffer, midi);
    midi = oneMessage(juce::MidiMessage::noteOff(1, 60));
    engine->processBlock(buffer, midi);
    auto& voices = engine->getVoiceAllocator();
    int releasing = 0, held = 0;
    for (auto& v : voices.voices)
        if (v.active)
            (v.released ? releasing : held)++;
    EXPECT_EQ(held, 1);
    setParameterValue(engine->globalParameters().gsus, 0.0f);
    juce::MidiBuffer none;
    engine->processBlock(buffer, none);
    releasing = held = 0;
    for (auto& v : voices.voices)
        if (v.active)
            (v.released ? releasing : held)++;
    EXPECT_EQ(held, 0);
    EXPECT_EQ(releasing, 1);
    engine->releaseResources();
}

TEST(ProcessBlock, VelocityMonitorCountsNoteOns)
{
    OfflineEngine e;
    e.engine->getMidiPrePass().setVelocityMonitorEnabled(true);
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 77)));
    EXPECT_EQ(e.engine->getMidiPrePass().getVelocityMonitorWord(), 256u + 77u);
    e.run(oneMessage(juce::MidiMessage::noteOn(1, 61, (juce::uint8) 12)));
    EXPECT_EQ(e.engine->getMidiPrePass().getVelocityMonitorWord(), 512u + 12u);
}

TEST(ProcessBlock, ResetControllerMask)
{
    juce::MidiBuffer b;
    b.addEvent(juce::MidiMessage::controllerEvent(10, 123, 0), 0);
    b.addEvent(juce::MidiMessage::controllerEvent(1, 122, 0), 0);
    EXPECT_EQ(channelsWithResetControllers(b), 0x0200);
}

// The reconciliation runs only in a block without notes from the host or the panel.
struct ReconcileCase
{
    const char* name;
    bool hostNote;
    bool panelMessage;
    int expectedNoteOffs;
};

class EngineReconciliation : public ::testing::TestWithParam<ReconcileCase>
{
};

TEST_P(EngineReconciliation, LostNoteOffReachesTheChannels)
{
    const auto c = GetParam();
    OfflineEngine e;
    auto& tally = *e.tally;
    e.run();
    const int note = 100 + (int) (tally.inputGeneration.load() % 20); // the engine's own tally: always 100
    const auto quiet = juce::Time::getMillisecondCounter() - 1000;
    tally.record(juce::MidiMessage::noteOn(16, note, (juce::uint8) 90), quiet);
    e.run(oneMessage(juce::MidiMessage::noteOn(16, note, (juce::uint8) 90)));
    tally.record(juce::MidiMessage::noteOff(16, note), quiet); // lost on the way
    if (c.panelMessage)
        e.engine->handleNordPanelMidi(juce::MidiMessage::controllerEvent(1, 1, 10));
    e.run(c.hostNote ? oneMessage(juce::MidiMessage::noteOn(2, 10, (juce::uint8) 1)) : juce::MidiBuffer());
    int offs = 0;
    for (const auto& ev : e.renderer->last())
        offs += (ev.bytes.size() == 3 && ev.bytes[0] == 0x8F && ev.bytes[1] == note) ? 1 : 0;
    EXPECT_EQ(offs, c.expectedNoteOffs) << c.name;
    // A later quiet block always repairs it.
    e.run();
    e.run();
    EXPECT_EQ(e.engine->getReconciler().engineNoteOff[(size_t) (15 * 128 + note)],
              (std::int32_t) tally.inputNoteOff[(size_t) (15 * 128 + note)].load());
}

INSTANTIATE_TEST_SUITE_P(Engine, EngineReconciliation,
                         ::testing::Values(ReconcileCase { "quiet block", false, false, 1 },
                                           ReconcileCase { "host note in block", true, false, 0 },
                                           ReconcileCase { "panel message in block", false, true, 0 }));

// PANIC from a loud held sound: the output keeps its value at the join and
// falls to silence within a few milliseconds, never in one step. The sound is a
// 100 Hz sine at 0.27 of full scale (the level a pedalled chord with reverb
// reaches), phased so a block ends near its crest; the panic silences it. The
// largest sample-to-sample change across the whole recording must stay near
// the sine's own largest step, 2 pi f A / rate, far below the 0.27 of a cut.
struct PanicFadeCase
{
    double rate;
    int block;
    // Where the sine stands at the panic: at its crest (largest value) or
    // crossing zero (steepest slope).
    bool atCrest;
};

class PanicFadeJoin : public ::testing::TestWithParam<PanicFadeCase>
{
};

TEST_P(PanicFadeJoin, NoStepAndSilentWithinAFewMilliseconds)
{
    const auto c = GetParam();
    OfflineEngine e(c.rate, c.block);
    constexpr double hz = 100.0;
    constexpr float amplitude = 0.27f;
    const double twoPi = juce::MathConstants<double>::twoPi;
    // Start the phase so the last sample of the fourth block is the crest or
    // the rising zero crossing.
    const int panicSample = 4 * c.block - 1;
    double phase = (c.atCrest ? juce::MathConstants<double>::halfPi : 0.0) - twoPi * hz * panicSample / c.rate;
    bool sounding = true;
    e.renderer->writer = [&](juce::AudioBuffer<float>& out, const ChannelRenderContext& ctx) {
        for (int i = 0; i < ctx.numSamples; ++i)
        {
            const float v = sounding ? amplitude * (float) std::sin(phase) : 0.0f;
            for (int ch = 0; ch < 2; ++ch)
                out.addSample(ch, i, v);
            phase += twoPi * hz / c.rate;
        }
    };
    // Nothing in the engine adds to the test's sine.
    e.set(e.engine->globalParameters().rvbon, 0.0f);

    std::vector<float> left;
    auto record = [&] {
        e.run();
        for (int i = 0; i < c.block; ++i)
            left.push_back(e.buffer.getSample(0, i));
    };
    for (int b = 0; b < 4; ++b)
        record();
    const size_t panicAt = left.size();
    if (c.atCrest)
        ASSERT_GT(std::abs(left.back()), 0.9f * amplitude) << "the block must end near the crest";
    else
        ASSERT_LT(std::abs(left.back()), 0.01f * amplitude) << "the block must end at the zero crossing";

    e.engine->channelLifecycle().panic();
    sounding = false;
    const int tenMs = (int) std::lround(0.010 * c.rate);
    while ((int) (left.size() - panicAt) < tenMs + c.block)
        record();

    const float sineStep = (float) (twoPi * hz * amplitude / c.rate);
    float largest = 0.0f;
    for (size_t i = 1; i < left.size(); ++i)
        largest = std::max(largest, std::abs(left[i] - left[i - 1]));
    EXPECT_LT(largest, 3.0f * sineStep + 0.01f) << "a step at the panic";
    // No corner either: the slope carries through the join, so the largest
    // second difference stays a small part of the sine's step per sample (a
    // join that only held the value would break the slope by a whole step at
    // the zero crossing, and by amplitude over fade length at the crest).
    float corner = 0.0f;
    for (size_t i = 2; i < left.size(); ++i)
        corner = std::max(corner, std::abs(left[i] - 2.0f * left[i - 1] + left[i - 2]));
    EXPECT_LT(corner, 0.25f * sineStep) << "a corner at the panic";

    // Silent (exactly) a few milliseconds after the panic: within 5 ms.
    const size_t fiveMs = panicAt + (size_t) std::lround(0.005 * c.rate);
    float after = 0.0f;
    for (size_t i = fiveMs; i < left.size(); ++i)
        after = std::max(after, std::abs(left[i]));
    EXPECT_EQ(after, 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Engine, PanicFadeJoin,
                         ::testing::Values(PanicFadeCase { 44100.0, 64, true }, PanicFadeCase { 48000.0, 128, true },
                                           PanicFadeCase { 96000.0, 99, true }, PanicFadeCase { 44100.0, 64, false },
                                           PanicFadeCase { 48000.0, 128, false },
                                           PanicFadeCase { 96000.0, 99, false }));

// PANIC while the pedal holds a released key on an organ of each family. The
// host sends the pedal still under the foot again right behind the panic's
// reset; by then the organ must have forgotten the old key (it starts again
// from power-on), or the pedal sent again would hold the old key on.
TEST(ProcessBlock, PanicLeavesNoOrganKeyForTheResentPedalToHold)
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv("TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName());
    tavreltest::ScopedEnv settingsEnv("TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName());
    const char* families[] = { "tonewheel", "transistor", "pipe", "worship hybrid" };
    for (int family = 0; family < 4; ++family)
    {
        auto engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(48000.0, 256);
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, family, nullptr, true)) << families[family];
        juce::AudioBuffer<float> buffer(2, 256);
        juce::MidiBuffer none;
        auto play = [&](int blocks, const juce::MidiMessage* first = nullptr) {
            float peak = 0.0f;
            for (int b = 0; b < blocks; ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0 && first != nullptr)
                    midi.addEvent(*first, 0);
                buffer.clear();
                engine->processBlock(buffer, midi);
                peak = std::max(peak, buffer.getMagnitude(0, 256));
            }
            return peak;
        };
        const auto keyOn = juce::MidiMessage::noteOn(1, 48, (juce::uint8) 110);
        const auto pedalDown = juce::MidiMessage::controllerEvent(1, 64, 127);
        const auto keyOff = juce::MidiMessage::noteOff(1, 48);
        play(10, &keyOn);
        play(10, &pedalDown);
        ASSERT_GT(play(60, &keyOff), 0.005f) << families[family] << ": the key sounds on under the pedal";

        engine->channelLifecycle().panic();
        play(12, &pedalDown); // 64 ms: the panic's fade, then the foot's pedal again
        EXPECT_LT(play(100), 1.0e-4f) << families[family] << ": the pedal sent again held an old key on";
        engine->releaseResources();
    }
}
