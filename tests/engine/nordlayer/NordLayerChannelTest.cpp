// A stage-keyboard program's piano layer played on engine channels through
// processBlock, as a player hears it: at the engine's output.
#include "BlockRender.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordSessionFollow.h"
#include "engine/voice/NordLayerRender.h"
#include "engine/voice/SampleChannelRenderer.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/engine/layer/NordProgramVoices.h"
#include "nord/engine/layer/NordSynthSetLayerVoices.h"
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
            EXPECT_TRUE(engine->getNordSoundLoader().setNordLayer(c, layer, program.piano.layers[0].fx, program.tempo));
            tavrel::engine::setParameterValue(engine->channelParameters(c).on, 1.0f);
            engine->getChannelRouting().setMidiChannel(c, c + 1);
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
        return sessiontest::renderLeft(*engine, buffer, blocks, events);
    }
};

// Two renders of the same blocks agree within 1e-6 and are not silence.
void expectSameSound(const std::vector<float>& a, const std::vector<float>& b)
{
    ASSERT_EQ(a.size(), b.size());
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        worst = std::max(worst, (double) std::fabs(a[i] - b[i]));
    EXPECT_LE(worst, 1e-6);
    EXPECT_GT(tavreltest::rms(a), 1e-3);
}

} // namespace

TEST(NordLayerChannel, ProgramLayerIsHeardAtTheOutputAtTheKeysPitch)
{
    LayerEngine rig("0", { 2 });
    ASSERT_TRUE(rig.engine->nordLayers().isNordLayerChannel(2));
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
    rig.engine->getNordSoundLoader().setNordLayer(2, nullptr, {}, 120);
    const auto after = rig.run(40, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(3, 66, (juce::uint8) 100), 0);
        return m;
    });
    EXPECT_FALSE(rig.engine->nordLayers().isNordLayerChannel(2));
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
    expectSameSound(a, b);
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
    ASSERT_TRUE(rig.engine->getNordSoundLoader().setNordLayer(4, std::shared_ptr<NordLayerInstance>(tavreldaw::nord::createProgramPianoLayer(
                                                 layerProgram(127), 0, layerBank(), kLayerRate, kLayerBlock)),
                                         fx, 120));
    tavrel::engine::setParameterValue(rig.engine->channelParameters(4).on, 1.0f);
    rig.engine->getChannelRouting().setMidiChannel(4, 5);
    rig.run(2, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(5, 60, (juce::uint8) 100), 0);
        return m;
    });
    const auto& chain = rig.engine->getChannelStripBank().effectsChain(4);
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
    ASSERT_EQ(rig.engine->nordLayers().layer(3)->getSampleRate(), kLayerRate);
    rig.engine->prepareToPlay(96000.0, kLayerBlock);
    ASSERT_NE(rig.engine->nordLayers().layer(3), nullptr);
    EXPECT_EQ(rig.engine->nordLayers().layer(3)->getSampleRate(), 96000.0);
    EXPECT_TRUE(rig.engine->nordLayers().isNordLayerChannel(3));
}

// The loader changes a playing layer's settings while the engine renders it on
// its layer workers: every record crosses whole (ThreadSanitizer watches the
// hand-over in the sanitizer build).
TEST(NordLayerChannel, SettingsWrittenWhileTheEngineRendersCrossWhole)
{
    LayerEngine rig("3", { 0, 1, 2 });
    std::atomic<bool> done { false };
    auto* layer = rig.engine->nordLayers().layer(1);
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
    rig.engine->nordLayers().setKeyboardHold(0, true);
    const auto* layer = rig.engine->nordLayers().layer(0);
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
    rig.engine->nordLayers().setKeyboardHold(0, false);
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
    const auto* layer = rig.engine->nordLayers().layer(8);
    rig.run(2, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(9, 62, (juce::uint8) 100), 0);
        return m;
    });
    ASSERT_GT(heldVoices(*layer, 62), 0);
    rig.engine->getMidiPrePass().requestChannelReset(8);
    rig.run(1, [](int) { return juce::MidiBuffer(); });
    EXPECT_EQ(heldVoices(*layer, 62), 0);
}

namespace
{
// A synth layer whose arpeggiator steps on the master clock (analog saw, no
// attack), as synth A of a program at 120 beats a minute.
tavreldaw::nord::Stage4Program arpSynthProgram(int arpMode, bool arpOn = true)
{
    tavreldaw::nord::Stage4Program p;
    p.tempo = 120;
    auto& l = p.synth.layers[0];
    l.onPanelA = 1;
    l.level = 127;
    l.oscIsAnalog = 1;
    l.oscKind = 1;
    l.arpOn = arpOn ? 1 : 0;
    l.arpTempoSync = 1;
    l.arpKbSync = 0;
    l.arpMode = arpMode;
    l.arpRate = 64;
    l.ampEnvAttack = 0;
    l.ampEnvRelease = 0;
    return p;
}

void putArpSynth(LayerEngine& rig, int channel, const tavreldaw::nord::Stage4Program& p)
{
    auto voices = std::make_unique<NordSynthSetLayerVoices>(tavreldaw::nord::buildSynthVoiceParameters(p.synth.layers[0], p.tempo));
    std::shared_ptr<NordLayerInstance> layer =
        tavreldaw::nord::createProgramSynthLayer(p, 0, std::move(voices), kLayerRate, kLayerBlock);
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(rig.engine->getNordSoundLoader().setNordLayer(channel, layer, p.synth.layers[0].fx, p.tempo));
    tavrel::engine::setParameterValue(rig.engine->channelParameters(channel).on, 1.0f);
    rig.engine->getChannelRouting().setMidiChannel(channel, channel + 1);
}

// The session binds `mask`; its synth channel follows the clock in `clockMode`.
// (The render's side of the session, written as the session publishes it.)
void startLayerSession(LayerEngine& rig, std::uint32_t mask, int synthChannel, int clockMode)
{
    auto& values = rig.engine->stageSession().values();
    for (auto& enabled : values.sectionEnabled)
        enabled.store(true);
    values.gainMask.store(mask);
    values.gainsValid.store(mask != 0);
    values.tempo.store(arpSynthProgram(0).tempo);
    values.clockMode.store(clockMode);
    values.tempoSyncMask.store(1u << synthChannel);
}

void endLayerSession(LayerEngine& rig)
{
    auto& values = rig.engine->stageSession().values();
    values.gainMask.store(0);
    values.gainsValid.store(false);
    values.tempoSyncMask.store(0);
}

int firstSoundAt(const std::vector<float>& x, int from)
{
    for (size_t i = (size_t) from; i < x.size(); ++i)
        if (std::fabs(x[i]) > 1e-3f)
            return (int) i;
    return -1;
}

// Channels that share a render slot with c this block (session channels only).
int sameSlotSessionLayers(LayerEngine& rig, std::uint32_t session, int c)
{
    int n = 0;
    for (int i = 0; i < tavrel::engine::kNumChannels; ++i)
        if (i != c && (session & (1u << i)) != 0 && rig.engine->nordLayers().layer(i) != nullptr
            && (rig.render().parallelSlot(c) == -1 || rig.render().parallelSlot(i) == rig.render().parallelSlot(c)))
            ++n;
    return n;
}
} // namespace

// 120 beats a minute at 48 kHz: the phase runs 1/24000 beat a sample. With
// the clock mode that restarts on every first key, the arpeggiator's first
// step sounds at the key's own sample; with the phase-only mode it waits for
// the running clock's next step.
TEST(NordLayerChannel, TheFirstKeyOfAPhraseRestartsTheSynthClockAtItsSample)
{
    for (const int mode : { 2, 0 })
    {
        LayerEngine rig("0", {});
        putArpSynth(rig, 0, arpSynthProgram(0));
        startLayerSession(rig, 0b1, 0, mode);
        const int keyBlock = 10, keyAt = 100, key = keyBlock * kLayerBlock + keyAt;
        const auto x = rig.run(70, [&](int b) {
            juce::MidiBuffer m;
            if (b == keyBlock)
                m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), keyAt);
            if (b == keyBlock + 1)
            {
                const auto& sync = rig.render().sync();
                EXPECT_DOUBLE_EQ(sync.beatsPerSample(), 1.0 / 24000.0);
            }
            return m;
        });
        EXPECT_LT(tavreltest::rms(x, 0, key), 1e-6) << mode;
        const int onset = firstSoundAt(x, 0);
        ASSERT_GE(onset, 0) << mode;
        // The arpeggiator steps in eighths: half a beat, 12000 samples.
        constexpr int step = 12000;
        if (mode == 2)
        {
            EXPECT_NEAR(onset, key, 4);
            int quiet = onset;
            while (quiet < (int) x.size() && tavreltest::rms(x, quiet, quiet + 64) > 1e-4)
                ++quiet;
            EXPECT_NEAR(firstSoundAt(x, quiet + 64), key + step, 4);
        }
        else
            EXPECT_NEAR(onset, step, 4); // the clock's first eighth after the key, counted from sample 0
    }
}

TEST(NordLayerChannel, TheRestartPointIsTheKeysSampleInItsBlock)
{
    LayerEngine rig("0", {});
    putArpSynth(rig, 0, arpSynthProgram(0));
    startLayerSession(rig, 0b1, 0, 2);
    rig.run(3, [](int) { return juce::MidiBuffer(); });
    EXPECT_NEAR(rig.render().syncPhaseAt(kLayerBlock), 3.0 * kLayerBlock / 24000.0, 1e-12);
    rig.run(1, [](int) {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 60, (juce::uint8) 110), 77);
        return m;
    });
    ASSERT_EQ(rig.render().sync().restartCount(), 1);
    EXPECT_EQ(rig.render().sync().restartPoint(0), 77);
    EXPECT_NEAR(rig.render().syncPhaseAt(kLayerBlock), (kLayerBlock - 77) / 24000.0, 1e-12);

    // Without the session nothing runs the clock.
    endLayerSession(rig);
    rig.run(1, [](int) {
        juce::MidiBuffer m;
        m.addEvent(juce::MidiMessage::noteOn(1, 64, (juce::uint8) 110), 5);
        return m;
    });
    EXPECT_EQ(rig.render().sync().beatsPerSample(), 0.0);
    EXPECT_EQ(rig.render().sync().restartCount(), 0);
}

TEST(NordLayerChannel, CostEstimatesCountTheEventsThatReachTheLayer)
{
    LayerEngine rig("0", { 0 });
    putArpSynth(rig, 1, arpSynthProgram(0));
    putArpSynth(rig, 2, arpSynthProgram(1));
    putArpSynth(rig, 3, arpSynthProgram(0, false));
    rig.run(1, [](int) { return juce::MidiBuffer(); });
    auto& render = rig.render();
    juce::MidiBuffer m;
    for (int k = 0; k < 3; ++k)
        m.addEvent(juce::MidiMessage::noteOn(1, 60 + k, (juce::uint8) 90), k);
    m.addEvent(juce::MidiMessage::noteOn(1, 70, (juce::uint8) 0), 4); // a note off
    m.addEvent(juce::MidiMessage::controllerEvent(5, 64, 127), 5);
    m.addEvent(juce::MidiMessage::controllerEvent(5, 64, 0), 6);
    m.addEvent(juce::MidiMessage::noteOn(2, 60, (juce::uint8) 90), 7);
    m.addEvent(juce::MidiMessage::noteOn(2, 62, (juce::uint8) 90), 8);
    m.addEvent(juce::MidiMessage::noteOn(3, 62, (juce::uint8) 90), 9);
    m.addEvent(juce::MidiMessage::noteOn(3, 64, (juce::uint8) 90), 10);
    m.addEvent(juce::MidiMessage::noteOn(4, 64, (juce::uint8) 90), 11);
    const auto cost = [&](int c) { return render.estimateNordLayerCost(c, *rig.engine->nordLayers().layer(c), &m, kLayerBlock); };
    // Piano: 4 per note on (3) + 2 + one per pedal event (2) + note offs (1).
    EXPECT_EQ(cost(0), 12 + 4 + 1);
    // Arpeggiators: b = 1 + 11 events; f = b + int(100 x 256 / 48000) + 1 = 13;
    // single notes add f once, chords f per note (2 played + 0 held).
    EXPECT_EQ(cost(1), 2 + 13);
    EXPECT_EQ(cost(2), 2 + 13 * 2);
    EXPECT_EQ(cost(3), 1); // no arpeggiator: its note ons
    for (const int reset : { 120, 121, 123 })
    {
        juce::MidiBuffer r = m;
        r.addEvent(juce::MidiMessage::controllerEvent(16, reset, 0), 20);
        EXPECT_EQ(render.estimateNordLayerCost(0, *rig.engine->nordLayers().layer(0), &r, kLayerBlock), -1) << reset;
    }
    // Keys the keyboard hold keeps sounding count one each.
    rig.engine->nordLayers().setKeyboardHold(0, true);
    rig.run(1, [](int) {
        juce::MidiBuffer k;
        k.addEvent(juce::MidiMessage::noteOn(1, 50, (juce::uint8) 90), 0);
        k.addEvent(juce::MidiMessage::noteOn(1, 52, (juce::uint8) 90), 1);
        k.addEvent(juce::MidiMessage::noteOff(1, 50), 2);
        k.addEvent(juce::MidiMessage::noteOff(1, 52), 3);
        return k;
    });
    const juce::MidiBuffer none;
    EXPECT_EQ(render.estimateNordLayerCost(0, *rig.engine->nordLayers().layer(0), &none, kLayerBlock), 2 + 2);
}

// The session's piano layers share one voice budget: they render apart when
// their work is far below it and the block resets nothing, and together (on
// one thread, linked) otherwise. A layer outside the session is never linked.
TEST(NordLayerChannel, SessionLayersStayTogetherNearTheirBudgetOrOnAReset)
{
    struct Case { const char* name; int notesEach; bool reset; bool together; };
    for (const auto& c : { Case { "few notes", 1, false, false }, Case { "a reset", 1, true, true },
                           Case { "near the budget", 15, false, true } })
    {
        LayerEngine rig("3", { 0, 1, 2 });
        startLayerSession(rig, 0b011, -1, 0);
        rig.run(1, [&](int) {
            juce::MidiBuffer m;
            for (int k = 0; k < c.notesEach; ++k)
                for (int ch = 0; ch < 3; ++ch)
                    m.addEvent(juce::MidiMessage::noteOn(ch + 1, 40 + 3 * k, (juce::uint8) 90), k);
            if (c.reset)
                m.addEvent(juce::MidiMessage::controllerEvent(16, 123, 0), 200);
            return m;
        });
        auto& render = rig.render();
        ASSERT_GE(render.parallelSlot(0), 0) << c.name;
        EXPECT_EQ(render.parallelSlot(0) == render.parallelSlot(1), c.together) << c.name;
        EXPECT_EQ(render.linkedCount(0), c.together ? 1 : 0) << c.name;
        EXPECT_EQ(render.linkedCount(1), c.together ? 1 : 0) << c.name;
        EXPECT_EQ(render.linkedCount(2), 0) << c.name;
        EXPECT_NE(render.parallelSlot(2), render.parallelSlot(0)) << c.name;
    }
    // Without workers every session layer renders on the audio thread, all linked.
    LayerEngine alone("0", { 0, 1, 2 });
    startLayerSession(alone, 0b111, -1, 0);
    alone.run(1, [](int) { return juce::MidiBuffer(); });
    EXPECT_EQ(alone.render().parallelSlot(0), -1);
    EXPECT_EQ(alone.render().linkedCount(1), 2);
}

namespace
{
// A busy stretch for session layers: chords on every channel, pedal down and
// up, now and then a reset, so the session's pianos go past their shared
// budget and steal from each other. Keys are never let go, so a key's ninth
// note on resets its layer, whose last output then fades out through the
// channel's residual.
juce::MidiBuffer linkedLayerEvents(int b)
{
    juce::MidiBuffer m;
    for (int ch = 0; ch < 6; ++ch)
        for (int k = 0; k < (b % 7 == 0 ? 9 : 2); ++k)
            m.addEvent(juce::MidiMessage::noteOn(ch + 1, 30 + (b * 5 + 11 * ch + 7 * k) % 70, (juce::uint8) (50 + (b + k) % 70)),
                       (17 * k + 3 * ch + b) % kLayerBlock);
    if (b % 9 == 4)
        for (int ch = 0; ch < 6; ++ch)
            m.addEvent(juce::MidiMessage::controllerEvent(ch + 1, 64, b % 2 == 0 ? 127 : 0), 60);
    if (b % 25 == 24)
        m.addEvent(juce::MidiMessage::controllerEvent(16, 123, 0), 128);
    return m;
}
} // namespace

// Linked layers share their voices: they render on one thread only, every
// block (ThreadSanitizer watches the workers in the sanitizer build).
TEST(NordLayerChannel, LinkedPianoLayersNeverRenderOnTwoThreads)
{
    LayerEngine rig("3", { 0, 1, 2, 3, 4, 5 });
    const std::uint32_t session = 0b001111;
    startLayerSession(rig, session, -1, 0);
    int together = 0, apart = 0;
    for (int b = 0; b < 300; ++b)
    {
        rig.run(1, [b](int) { return linkedLayerEvents(b); });
        auto& render = rig.render();
        for (int c = 0; c < 6; ++c)
        {
            const int expected = (session & (1u << c)) != 0 ? sameSlotSessionLayers(rig, session, c) : 0;
            ASSERT_EQ(render.linkedCount(c), expected) << "block " << b << " channel " << c;
        }
        (render.linkedCount(0) > 0 ? together : apart) += 1;
    }
    EXPECT_GT(rig.render().parallelBlocks.load(), 0u);
    EXPECT_GT(together, 0);
    EXPECT_GT(apart, 0);
}

// Session layers linked and a synth layer on the clock: the workers still
// render exactly what the audio thread alone renders, also when a reset
// layer's residual fades out on its channel (the workers have finished
// before the residual is mixed into the channel's buffer).
TEST(NordLayerChannel, LinkedAndSyncedLayersMatchTheSingleThreadedRender)
{
    const auto setUp = [](LayerEngine& rig) {
        putArpSynth(rig, 6, arpSynthProgram(0));
        startLayerSession(rig, 0b1000111, 6, 2);
    };
    const auto events = [](int b) {
        auto m = linkedLayerEvents(b);
        if (b % 12 == 0)
            m.addEvent(juce::MidiMessage::noteOn(7, 60 + b % 12, (juce::uint8) 100), 90);
        if (b % 12 == 8)
            m.addEvent(juce::MidiMessage::noteOff(7, 60 + (b - 8) % 12), 30);
        return m;
    };
    LayerEngine single("0", { 0, 1, 2, 3, 4, 5 });
    LayerEngine parallel("3", { 0, 1, 2, 3, 4, 5 });
    setUp(single);
    setUp(parallel);
    const auto a = single.run(120, events);
    const auto b = parallel.run(120, events);
    EXPECT_GT(parallel.render().parallelBlocks.load(), 0u);
    expectSameSound(a, b);
}

// The clock, the session's groups and links and the workers' lists are all
// fixed-size: the blocks still allocate nothing.
TEST(NordLayerChannel, SessionBlocksWithWorkersAllocateNothing)
{
    LayerEngine rig("3", { 0, 1, 2, 3 });
    putArpSynth(rig, 6, arpSynthProgram(1));
    startLayerSession(rig, 0b1000111, 6, 2);
    const auto events = [](int b) {
        auto m = linkedLayerEvents(b);
        m.ensureSize(4096);
        m.addEvent(juce::MidiMessage::noteOn(7, 60 + b % 5, (juce::uint8) 100), 90);
        m.addEvent(juce::MidiMessage::noteOff(7, 60 + (b + 3) % 5), 10);
        return m;
    };
    rig.run(30, events); // warm up
    std::vector<juce::MidiBuffer> prepared;
    for (int b = 30; b < 60; ++b)
        prepared.push_back(events(b));
    tavreltest::AllocationProbe probe(tavreltest::AllocationProbe::Scope::allThreads); // the workers too
    for (auto& m : prepared)
    {
        rig.buffer.clear();
        rig.engine->processBlock(rig.buffer, m);
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_GT(rig.render().parallelBlocks.load(), 0u);
}

namespace
{
// Channels 2 (the session's main channel) and 3 carry the session's layers;
// every section on, no section solo.
void bindPianoSession(LayerEngine& rig)
{
    auto& values = rig.engine->stageSession().values();
    for (auto& enabled : values.sectionEnabled)
        enabled.store(true);
    values.sectionSoloMask.store(0);
    values.gainChannel.store(2);
    values.gainMask.store((1u << 2) | (1u << 3));
    values.gainsValid.store(true);
}
} // namespace

// A session channel plays and transposes as the session's main channel says,
// its own section switch and the panel's section solo permitting; a channel
// outside the session follows its own `on` and `transp`.
TEST(NordLayerChannel, SessionChannelsFollowTheMainChannelsSwitchAndTranspose)
{
    LayerEngine rig("0", { 2, 3, 5 });
    auto& values = rig.engine->stageSession().values();
    const auto paramsOf = [&rig](int c) -> const tavrel::engine::ChannelParameters& {
        return rig.engine->channelParameters(c);
    };
    const auto playing = [&](int c) { return NordSessionFollow::isChannelPlaying(&values, c, paramsOf); };
    const auto transpose = [&](int c) { return NordSessionFollow::getChannelTranspose(&values, c, paramsOf); };
    const auto set = [&](int c, float on, float transp) {
        tavrel::engine::setParameterValue(rig.engine->channelParameters(c).on, on);
        tavrel::engine::setParameterValue(rig.engine->channelParameters(c).transp, transp);
    };
    struct Case
    {
        const char* name;
        bool session;
        float mainOn, ownOn;
        bool sectionOn;
        std::uint32_t solo;
        bool playing;
        int transpose;
    };
    const Case cases[] = {
        { "no session: own switch on", false, 0.0f, 1.0f, true, 0, true, -3 },
        { "no session: own switch off", false, 1.0f, 0.0f, true, 0, false, -3 },
        { "session: main on, own off", true, 1.0f, 0.0f, true, 0, true, 7 },
        { "session: main off, own on", true, 0.0f, 1.0f, true, 0, false, 7 },
        { "session: section off", true, 1.0f, 1.0f, false, 0, false, 7 },
        { "session: another section soloed", true, 1.0f, 1.0f, true, 1u << 2, false, 7 },
        { "session: its section soloed", true, 1.0f, 1.0f, true, 1u << 3, true, 7 },
    };
    for (const auto& c : cases)
    {
        bindPianoSession(rig);
        if (!c.session)
            values.gainsValid.store(false);
        values.sectionEnabled[3].store(c.sectionOn);
        values.sectionSoloMask.store(c.solo);
        set(2, c.mainOn, 7.0f);
        set(3, c.ownOn, -3.0f);
        EXPECT_EQ(playing(3), c.playing) << c.name;
        EXPECT_EQ(transpose(3), c.transpose) << c.name;
        // Channel 5 is outside the session whatever the session does.
        set(5, 1.0f, 4.0f);
        EXPECT_TRUE(playing(5)) << c.name;
        EXPECT_EQ(transpose(5), 4) << c.name;
    }
    EXPECT_FALSE(playing(-1));
    EXPECT_FALSE(playing(tavrel::engine::kNumChannels));
    // Without a session every channel follows itself.
    bindPianoSession(rig);
    EXPECT_EQ(NordSessionFollow::isChannelPlaying(nullptr, 3, paramsOf), tavrel::engine::readBool(paramsOf(3).on));
}

// Turning the main strip's transpose moves a member channel's layer: key 54
// on the member with the main channel at +12 sounds the bank's key 66.
TEST(NordLayerChannel, TheMainChannelsTransposeMovesTheWholeSession)
{
    LayerEngine rig("0", { 2, 3 });
    bindPianoSession(rig);
    tavrel::engine::setParameterValue(rig.engine->channelParameters(2).transp, 12.0f);
    tavrel::engine::setParameterValue(rig.engine->channelParameters(3).transp, 0.0f);
    const auto x = rig.run(60, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(4, 54, (juce::uint8) 100), 10);
        return m;
    });
    EXPECT_GT(tavreltest::rms(x, 4800, 14400), 1e-3);
    EXPECT_NEAR(tavreltest::strongestHz(x, kLayerRate, 4800, 9600, 300.0, 450.0), SyntheticPianoBank::keyHz(66), 1.0);
}

// A key pressed while a member's section is off starts nothing there: turning
// the section on while the key is still down leaves the channel silent, and
// the next key on it sounds.
TEST(NordLayerChannel, NotesNeverStartOnASectionThatIsSwitchedOff)
{
    LayerEngine rig("0", { 2, 3 });
    bindPianoSession(rig);
    auto& values = rig.engine->stageSession().values();
    values.sectionEnabled[3].store(false);
    rig.run(4, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(4, 66, (juce::uint8) 100), 10);
        return m;
    });
    values.sectionEnabled[3].store(true);
    const auto held = rig.run(40, [](int) { return juce::MidiBuffer(); });
    EXPECT_LT(tavreltest::rms(held), 1e-5);
    const auto next = rig.run(40, [](int b) {
        juce::MidiBuffer m;
        if (b == 0)
            m.addEvent(juce::MidiMessage::noteOn(4, 64, (juce::uint8) 100), 10);
        return m;
    });
    EXPECT_GT(tavreltest::rms(next, 2400, 9600), 1e-3);
}
