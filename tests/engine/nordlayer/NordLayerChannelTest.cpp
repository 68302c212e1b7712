// A stage-keyboard program's piano layer played on engine channels through
// processBlock, as a player hears it: at the engine's output.
#include "engine/TimbresProcessor.h"
#include "engine/voice/NordLayerRender.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/piano/SyntheticPianoBank.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using tavreldaw::nord::NordLayerInstance;

namespace
{
constexpr double kLayerRate = 48000.0;
constexpr int kLayerBlock = 256;

tavreldaw::nord::Stage4Program layerProgram(int level)
{
    nordtest::ProgramFile f;
    f.set(9, 2, 1, 1).set(9, 6, 7, (std::uint64_t) level); // piano A on panel A
    f.set(10, 0, 4, 5);                                     // the whole keyboard
    f.set(12, 0, 1, 0);                                     // its effects off
    const auto bytes = f.bytes();
    juce::String error;
    auto p = tavreldaw::nord::parseStage4Container(bytes.data(), bytes.size(), "Test Grand", &error);
    EXPECT_TRUE(p.ok) << error;
    return p;
}

std::shared_ptr<SyntheticPianoBank> layerBank()
{
    auto bank = std::make_shared<SyntheticPianoBank>();
    bank->build();
    return bank;
}

// An engine with the program's piano layer on some channels (channel on, full
// gain), prepared offline with a chosen count of layer workers.
struct LayerEngine
{
    tavreltest::ScopedEnv workersEnv;
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();
    juce::AudioBuffer<float> buffer { 2, kLayerBlock };

    LayerEngine(const char* workers, std::initializer_list<int> channels) : workersEnv("TAVRELDAW_PARALLEL_NORD", workers)
    {
        engine->prepareToPlay(kLayerRate, kLayerBlock);
        const auto program = layerProgram(127);
        for (int c : channels)
        {
            std::shared_ptr<NordLayerInstance> layer =
                tavreldaw::nord::createProgramPianoLayer(program, 0, layerBank(), kLayerRate, kLayerBlock);
            EXPECT_NE(layer, nullptr);
            EXPECT_TRUE(engine->setNordLayer(c, layer, program.piano.layers[0].fx, program.tempo));
            tavrel::engine::setParameterValue(engine->channelParameters(c).on, 1.0f);
            engine->setChannelMidiChannel(c, c + 1);
        }
    }
    ~LayerEngine() { engine->releaseResources(); }

    NordLayerRender& render()
    {
        auto* r = dynamic_cast<SampleChannelRenderer*>(engine->getChannelRenderer());
        EXPECT_NE(r, nullptr);
        return r->nordLayerRender();
    }

    // Renders `blocks` blocks; the MIDI of block b comes from `events(b)`. Returns the left output.
    std::vector<float> run(int blocks, const std::function<juce::MidiBuffer(int)>& events)
    {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b)
        {
            auto midi = events(b);
            buffer.clear();
            engine->processBlock(buffer, midi);
            out.insert(out.end(), buffer.getReadPointer(0), buffer.getReadPointer(0) + kLayerBlock);
        }
        return out;
    }
};

} // namespace

TEST(NordLayerChannel, ProgramLayerIsHeardAtTheOutputAtTheKeysPitch)
{
    LayerEngine rig("0", { 2 });
    ASSERT_TRUE(rig.engine->isNordLayerChannel(2));
    const auto silent = rig.run(4, [](int) { return juce::MidiBuffer(); });
    EXPECT_LT(tavreltest::rms(silent), 1e-7);

    // Key 66 is the root of one of the bank's zones: its stroke is a sine of
    // that key's equal-tempered frequency.
    const auto x = rig.run(60, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(3, 66, (juce::uint8) 100), 10);
        return m;
    });
    EXPECT_GT(tavreltest::rms(x, 4800, 14400), 1e-3);
    EXPECT_NEAR(tavreltest::strongestHz(x, kLayerRate, 4800, 9600, 300.0, 450.0), SyntheticPianoBank::keyHz(66), 1.0);

    // With the layer taken off the channel the same key stays quiet.
    rig.engine->setNordLayer(2, nullptr, {}, 120);
    const auto after = rig.run(40, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(3, 66, (juce::uint8) 100), 0);
        return m;
    });
    EXPECT_FALSE(rig.engine->isNordLayerChannel(2));
    EXPECT_LT(tavreltest::rms(after, 9600, 40 * kLayerBlock), 1e-4);
}

TEST(NordLayerChannel, LayerWorkersMatchTheSingleThreadedRender)
{
    const auto events = [](int b) {
        juce::MidiBuffer m;
        if (b % 10 == 0)
            for (int c = 0; c < 4; ++c)
                m.addEvent(juce::MidiMessage::noteOn(c + 1, 48 + 5 * c + b / 10, (juce::uint8) (60 + 10 * c)), 7 * c);
        if (b % 10 == 6)
            for (int c = 0; c < 4; ++c)
                m.addEvent(juce::MidiMessage::noteOff(c + 1, 48 + 5 * c + b / 10), 30 + c);
        if (b == 15)
            m.addEvent(juce::MidiMessage::controllerEvent(2, 64, 127), 100);
        return m;
    };
    LayerEngine single("0", { 0, 1, 2, 3 });
    LayerEngine parallel("3", { 0, 1, 2, 3 });
    const auto a = single.run(50, events);
    const auto b = parallel.run(50, events);
    EXPECT_EQ(single.render().parallelBlocks.load(), 0u);
    EXPECT_GT(parallel.render().parallelBlocks.load(), 0u);
    ASSERT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, (double) std::fabs(a[i] - b[i]));
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(tavreltest::rms(a), 1e-3);
}

TEST(NordLayerChannel, HalfPedalSteps)
{
    struct Step { int value, level; };
    int previous = -1, level = 0;
    for (const auto s : { Step { 0, 0 }, { 30, 1 }, { 70, 2 }, { 60, 2 }, { 90, 3 }, { 127, 4 }, { 100, 4 }, { 70, 3 },
                          { 30, 2 }, { 10, 1 }, { 0, 0 } })
    {
        level = NordLayerRender::halfPedalLevel(s.value, previous, level);
        EXPECT_EQ(level, s.level) << s.value;
        previous = s.value;
    }
}

TEST(NordLayerChannel, BlocksAllocateNothingAfterPrepare)
{
    LayerEngine rig("0", { 0, 5 });
    const auto events = [](int b) {
        juce::MidiBuffer m;
        m.ensureSize(1024);
        m.addEvent(juce::MidiMessage::noteOn(1, 50 + b, (juce::uint8) 90), 3);
        m.addEvent(juce::MidiMessage::noteOn(6, 60 + b, (juce::uint8) 90), 9);
        m.addEvent(juce::MidiMessage::controllerEvent(1, 1, 20 + b), 40);
        m.addEvent(juce::MidiMessage::pitchWheel(6, 8192 + 100 * b), 50);
        return m;
    };
    rig.run(8, events); // warm up
    std::vector<juce::MidiBuffer> prepared;
    for (int b = 0; b < 8; ++b)
        prepared.push_back(events(b));
    tavreltest::AllocationProbe probe;
    for (int b = 0; b < 8; ++b)
    {
        rig.buffer.clear();
        rig.engine->processBlock(rig.buffer, prepared[(size_t) b]);
    }
    EXPECT_EQ(probe.count(), 0);
}

TEST(NordLayerChannel, TheLayersEffectSettingsReachTheChannelChain)
{
    LayerEngine rig("0", { 4 });
    auto fx = layerProgram(127).piano.layers[0].fx;
    fx.reverbOn = 1;
    fx.reverbAmount = 100;
    fx.reverbAmountMorph = { -127, 0, 0 };
    ASSERT_TRUE(rig.engine->setNordLayer(4, std::shared_ptr<NordLayerInstance>(tavreldaw::nord::createProgramPianoLayer(
                                                 layerProgram(127), 0, layerBank(), kLayerRate, kLayerBlock)),
                                         fx, 120));
    tavrel::engine::setParameterValue(rig.engine->channelParameters(4).on, 1.0f);
    rig.engine->setChannelMidiChannel(4, 5);
    rig.run(2, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100), 0);
        return m;
    });
    const auto& chain = rig.engine->getChannelEffectsChain(4);
    EXPECT_EQ(chain.getParameters().reverbActive, 1);
    EXPECT_FLOAT_EQ(chain.getParameters().reverbAmountValue, 100.0f / 127.0f);
    // The mod wheel played on the layer's MIDI channel morphs the chain too:
    // at full wheel the amount 100 - 127 clamps to 0 and the reverb stops.
    rig.run(2, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::controllerEvent(5, 1, 127), 0);
        return m;
    });
    EXPECT_NEAR(chain.getMorphSources().x, 1.0f, 1e-6f);
    EXPECT_EQ(chain.getParameters().reverbActive, 0);
}

TEST(NordLayerChannel, AllSoundOffFadesTheLayersLastOutputInsteadOfClicking)
{
    LayerEngine rig("0", { 1 });
    auto x = rig.run(20, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(2, 66, (juce::uint8) 120), 0);
        return m;
    });
    float peak = 0.0f;
    for (float v : x)
        peak = std::max(peak, std::fabs(v));
    ASSERT_GT(peak, 1e-3f);
    // Play on until a block ends far from zero, then cut the sound at the next block's start.
    for (int b = 0; b < 200 && std::fabs(x.back()) < 0.5f * peak; ++b)
        x = rig.run(1, [](int) { return juce::MidiBuffer(); });
    const float last = x.back();
    ASSERT_GE(std::fabs(last), 0.5f * peak);
    const auto cut = rig.run(1, [](int) {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::allSoundOff(2), 0);
        return m;
    });
    EXPECT_LT(std::fabs(cut[0] - last), 0.5f * std::fabs(last));
    const auto after = rig.run(20, [](int) { return juce::MidiBuffer(); });
    EXPECT_LT(tavreltest::rms(after, 10 * kLayerBlock, 20 * kLayerBlock), 1e-5);
}

TEST(NordLayerChannel, ANewRateMakesTheLayerAgainForThatRate)
{
    LayerEngine rig("0", { 3 });
    ASSERT_EQ(rig.engine->getNordLayer(3)->getSampleRate(), kLayerRate);
    rig.engine->prepareToPlay(96000.0, kLayerBlock);
    ASSERT_NE(rig.engine->getNordLayer(3), nullptr);
    EXPECT_EQ(rig.engine->getNordLayer(3)->getSampleRate(), 96000.0);
    EXPECT_TRUE(rig.engine->isNordLayerChannel(3));
}

// The loader changes a playing layer's settings while the engine renders it on
// its layer workers: every record crosses whole (ThreadSanitizer watches the
// hand-over in the sanitizer build).
TEST(NordLayerChannel, SettingsWrittenWhileTheEngineRendersCrossWhole)
{
    LayerEngine rig("3", { 0, 1, 2 });
    std::atomic<bool> done { false };
    auto* layer = rig.engine->getNordLayer(1);
    ASSERT_NE(layer, nullptr);
    std::thread loader([&] {
        auto s = layer->getSettings();
        for (int k = 1; k <= 400; ++k)
        {
            s.level = 0.5f + 0.001f * (float) k;
            s.tempo = k;
            s.morphTargets[kLevelMorph] = { k % 100, 0, 0 };
            layer->setSettings(s);
            std::this_thread::yield();
        }
        done = true;
    });
    int blocks = 0;
    while (!done.load() || blocks < 20)
    {
        rig.run(1, [blocks](int) {
            juce::MidiBuffer m;
            for (int c = 0; c < 3; ++c)
                m.addEvent(juce::MidiMessage::noteOn(c + 1, 40 + (blocks + 7 * c) % 40, (juce::uint8) 90), c);
            m.addEvent(juce::MidiMessage::controllerEvent(2, 1, blocks % 128), 20);
            return m;
        });
        ++blocks;
    }
    loader.join();
    rig.run(1, [](int) { return juce::MidiBuffer(); });
    EXPECT_EQ(layer->activeSettings().tempo, 400);
    EXPECT_EQ(layer->activeSettings().morphTargets[kLevelMorph].wheel, 400 % 100);
}

namespace
{
// Voices of the layer still held (not released) for a key.
int heldVoices(const NordLayerInstance& layer, int key)
{
    int n = 0;
    for (int i = 0; i < NordPianoVoiceSet::kVoices; ++i)
    {
        const auto& v = layer.pianoVoices().voice(i);
        n += v.active && !v.released && !v.isReleaseStroke && v.midiKey == key ? 1 : 0;
    }
    return n;
}
} // namespace

TEST(NordLayerChannel, KeyboardHoldKeepsReleasedKeysUntilANewKeyGoesDown)
{
    LayerEngine rig("0", { 0 });
    rig.engine->setNordKeyboardHold(0, true);
    const auto* layer = rig.engine->getNordLayer(0);
    const auto play = [&rig](std::initializer_list<juce::MidiMessage> messages) {
        rig.run(1, [&messages](int) {
            juce::MidiBuffer m;
            int pos = 0;
            for (const auto& msg : messages)
                m.addEvent(msg, pos++);
            return m;
        });
    };
    play({ juce::MidiMessage::noteOn(1, 60, (juce::uint8) 100), juce::MidiMessage::noteOn(1, 64, (juce::uint8) 100),
           juce::MidiMessage::noteOn(1, 67, (juce::uint8) 100) });
    play({ juce::MidiMessage::noteOff(1, 60), juce::MidiMessage::noteOff(1, 64), juce::MidiMessage::noteOff(1, 67) });
    for (int k : { 60, 64, 67 })
        EXPECT_GT(heldVoices(*layer, k), 0) << k;
    play({ juce::MidiMessage::noteOn(1, 65, (juce::uint8) 100) });
    for (int k : { 60, 64, 67 })
        EXPECT_EQ(heldVoices(*layer, k), 0) << k;
    EXPECT_GT(heldVoices(*layer, 65), 0);

    // Switching the hold off lets go of the kept key at the next block.
    play({ juce::MidiMessage::noteOff(1, 65) });
    EXPECT_GT(heldVoices(*layer, 65), 0);
    rig.engine->setNordKeyboardHold(0, false);
    play({});
    EXPECT_EQ(heldVoices(*layer, 65), 0);
}

TEST(NordLayerChannel, ASingleLayerWithNothingElseStaysOnTheAudioThread)
{
    LayerEngine rig("3", { 6 });
    rig.run(6, [](int b) {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(7, 50 + b, (juce::uint8) 100), 0);
        return m;
    });
    EXPECT_EQ(rig.render().parallelBlocks.load(), 0u);
    EXPECT_EQ(rig.render().parallelSlot(6), -1);
}

TEST(NordLayerChannel, AChannelResetReleasesTheLayersNotes)
{
    LayerEngine rig("0", { 8 });
    const auto* layer = rig.engine->getNordLayer(8);
    rig.run(2, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(9, 62, (juce::uint8) 100), 0);
        return m;
    });
    ASSERT_GT(heldVoices(*layer, 62), 0);
    rig.engine->requestChannelReset(8);
    rig.run(1, [](int) { return juce::MidiBuffer(); });
    EXPECT_EQ(heldVoices(*layer, 62), 0);
}
