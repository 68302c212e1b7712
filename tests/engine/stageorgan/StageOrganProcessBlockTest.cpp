// A channel holding an organ plays the stage organ model of its organ word
// through the engine's processBlock instead of its organ layer, and goes back
// to the organ layer when the word is handed back.
#include "StageOrganRig.h"
#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "support/AllocationProbe.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr double kStagePbRate = 48000.0;
constexpr int kStagePbBlock = 256;

struct StageOrganEngine : ::testing::Test
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR",
                                        data.file().getChildFile("settings").getFullPathName() };
    std::unique_ptr<TimbresProcessor> engine = std::make_unique<TimbresProcessor>();

    void TearDown() override
    {
        engine->releaseResources();
        engine.reset();
    }

    std::vector<float> play(int key, double seconds)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, kStagePbBlock);
        for (int b = 0; b < (int) (seconds * kStagePbRate / kStagePbBlock); ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, key, (juce::uint8) 100), 10);
            buf.clear();
            engine->processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + kStagePbBlock);
        }
        return out;
    }
};
} // namespace

TEST_F(StageOrganEngine, EveryModelSoundsThroughProcessBlock)
{
    struct Case
    {
        int model;
        std::array<int, 9> drawbars;
        int key;
        double hz;
    };
    const Case cases[] = {
        { 0, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 }, { 1, { 0, 8, 0, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
        { 2, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 }, { 3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 },
        { 4, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }, 69, 440.0 }, { 5, { 0, 8, 0, 0, 0, 0, 0, 0, 0 }, 45, 110.0 }
    };
    for (const auto& c : cases)
    {
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kStagePbRate, kStagePbBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(4, 0, nullptr, true));
        engine->stageSession().applyNordOrganDrawbars(4, stageorgantest::sectionFor(c.model, c.drawbars), 0, true);
        ASSERT_TRUE(engine->stageOrgans().channel(4).isActive());
        const auto x = play(c.key, 1.0);
        SCOPED_TRACE(c.model);
        EXPECT_GT(tavreltest::rms(x, 24000), 1e-3);
        EXPECT_NEAR(tavreltest::strongestHz(x, kStagePbRate, 24000, 19200, 60.0, 1000.0), c.hz, c.hz * 0.003);
    }
}

TEST_F(StageOrganEngine, TheOrganLayerIsSilentWhileTheStageModelPlaysAndReturnsAfterAHandBack)
{
    engine->prepareToPlay(kStagePbRate, kStagePbBlock);
    ASSERT_TRUE(engine->loadOrganIntoChannel(1, 0, nullptr, true));
    // A Farfisa with every tab off: nothing sounds, although the organ layer would.
    auto s = stageorgantest::sectionFor(2, { 3, 3, 3, 3, 3, 3, 3, 3, 3 });
    engine->stageSession().applyNordOrganDrawbars(1, s, 0, true);
    EXPECT_LT(tavreltest::rms(play(69, 0.5)), 1e-7);
    s.layers[0].model = 6; // back to the channel's own organ
    engine->stageSession().applyNordOrganDrawbars(1, s, 0, false);
    EXPECT_FALSE(engine->stageOrgans().channel(1).isActive());
    EXPECT_GT(tavreltest::rms(play(60, 0.8), 19200), 1e-3);
    // The word is unpacked the other way for the saved state.
    tavreldaw::nord::Stage4OrganLayer layer;
    tavreldaw::nord::Stage4OrganSection section;
    tavrel::stageorgan::unpackIntoLayer(engine->stageOrgans().channel(1).word(), 0, layer, section);
    EXPECT_EQ(layer.model, 2);
    EXPECT_EQ(layer.drawbars[4], 3);
    // Loading an organ into the channel leaves the stage model as well.
    s.layers[0].model = 3;
    engine->stageSession().applyNordOrganDrawbars(1, s, 0, false);
    EXPECT_TRUE(engine->stageOrgans().channel(1).isActive());
    ASSERT_TRUE(engine->loadOrganIntoChannel(1, 1, nullptr, true));
    EXPECT_FALSE(engine->stageOrgans().channel(1).isActive());
}

TEST_F(StageOrganEngine, ProcessBlockAllocatesNothingWhileTheModelsPlay)
{
    engine->prepareToPlay(kStagePbRate, kStagePbBlock);
    for (int c = 0; c < 6; ++c)
    {
        ASSERT_TRUE(engine->loadOrganIntoChannel(c, 0, nullptr, true));
        auto s = stageorgantest::sectionFor(c, { 8, 8, 8, 8, 8, 8, 8, 8, 8 });
        s.layers[0].vibratoOn = 1;
        engine->stageSession().applyNordOrganDrawbars(c, s, 0, true);
    }
    juce::AudioBuffer<float> buf(2, kStagePbBlock);
    juce::MidiBuffer keys, none;
    keys.ensureSize(4096);
    for (int k = 0; k < 10; ++k)
        keys.addEvent(juce::MidiMessage::noteOn(1, 48 + 3 * k, (juce::uint8) 100), k);
    engine->processBlock(buf, keys); // the first block applies the words
    for (int b = 0; b < 4; ++b)
        engine->processBlock(buf, none);
    tavreltest::AllocationProbe probe;
    for (int b = 0; b < 40; ++b)
    {
        buf.clear();
        engine->processBlock(buf, none);
    }
    EXPECT_EQ(probe.count(), 0);
    EXPECT_GT(tavreltest::rms(buf.getReadPointer(0), 0, kStagePbBlock), 1e-3);
}

TEST_F(StageOrganEngine, PrepareMakesTheRenderersApplyTheirWordsAgain)
{
    engine->prepareToPlay(kStagePbRate, kStagePbBlock);
    ASSERT_TRUE(engine->loadOrganIntoChannel(0, 0, nullptr, true));
    engine->stageSession().applyNordOrganDrawbars(0, stageorgantest::sectionFor(3, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }), 0, true);
    play(69, 0.1);
    EXPECT_EQ(engine->stageOrgans().channel(0).state.lastChangeCount, engine->stageOrgans().channel(0).changeCount());
    engine->prepareToPlay(96000.0, kStagePbBlock);
    EXPECT_EQ(engine->stageOrgans().channel(0).state.lastChangeCount, -1);
    EXPECT_EQ(engine->stageOrgans().channel(0).state.tail, 0);
    EXPECT_DOUBLE_EQ(engine->stageOrgans().channel(0).pipe()->hostRate(), 96000.0);
}

// An organ channel bound to the stage-keyboard session plays as the session's
// main channel says: the main channel's switch lets its notes start and its
// `transp` moves them (key 57 with the main channel at +12 sounds 440 Hz),
// whatever the organ channel's own switch and `transp` are.
TEST_F(StageOrganEngine, ASessionOrganFollowsTheMainChannelsSwitchAndTranspose)
{
    struct Case
    {
        const char* what;
        bool session;
        float mainOn, ownOn;
        double hz; // 0: silent
    };
    const Case cases[] = {
        { "session, main on, own off", true, 1.0f, 0.0f, 440.0 },
        { "session, main off, own on", true, 0.0f, 1.0f, 0.0 },
        { "no session: own switch and transpose", false, 0.0f, 1.0f, 220.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kStagePbRate, kStagePbBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(4, 0, nullptr, true));
        engine->stageSession().applyNordOrganDrawbars(4, stageorgantest::sectionFor(0, { 0, 0, 8, 0, 0, 0, 0, 0, 0 }), 0, true);
        const auto& main = engine->channelParameters(3);
        const auto& own = engine->channelParameters(4);
        tavrel::engine::setParameterValue(main.on, c.mainOn);
        tavrel::engine::setParameterValue(main.transp, 12.0f);
        tavrel::engine::setParameterValue(own.on, c.ownOn);
        tavrel::engine::setParameterValue(own.transp, 0.0f);
        auto& values = engine->stageSession().values();
        values.gainChannel.store(3);
        values.gainMask.store((1u << 3) | (1u << 4));
        values.gainsValid.store(c.session);
        const auto x = play(57, 1.0);
        if (c.hz == 0.0)
            EXPECT_LT(tavreltest::rms(x, 24000), 1e-6);
        else
        {
            EXPECT_GT(tavreltest::rms(x, 24000), 1e-3);
            EXPECT_NEAR(tavreltest::strongestHz(x, kStagePbRate, 24000, 19200, 60.0, 1000.0), c.hz, c.hz * 0.003);
        }
    }
}

// A key let go while the sustain pedal holds it, on every stage organ model,
// then the engine's panic with the pedal still down: the host sends the held
// pedal again behind the panic's reset, and the old key must not come back
// with it. From 50 ms after the panic on, the channel is silent.
TEST_F(StageOrganEngine, ThePanicEndsAPedalHeldKeyOfEveryModel)
{
    for (int model = 0; model < 6; ++model)
    {
        SCOPED_TRACE(model);
        engine = std::make_unique<TimbresProcessor>();
        engine->prepareToPlay(kStagePbRate, kStagePbBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(0, 0, nullptr, true));
        engine->stageSession().applyNordOrganDrawbars(0, stageorgantest::sectionFor(model, { 8, 8, 8, 8, 0, 0, 0, 0, 0 }),
                                                      0, true);
        ASSERT_TRUE(engine->stageOrgans().channel(0).isActive());
        juce::AudioBuffer<float> buf(2, kStagePbBlock);
        auto run = [&](double seconds, std::vector<juce::MidiMessage> first) {
            float peak = 0.0f;
            for (int b = 0; b < (int) (seconds * kStagePbRate / kStagePbBlock); ++b)
            {
                juce::MidiBuffer midi;
                if (b == 0)
                    for (const auto& m : first)
                        midi.addEvent(m, 0);
                buf.clear();
                engine->processBlock(buf, midi);
                peak = std::max(peak, buf.getMagnitude(0, kStagePbBlock));
            }
            return peak;
        };
        run(0.3, { juce::MidiMessage::controllerEvent(1, 64, 127), juce::MidiMessage::noteOn(1, 57, (juce::uint8) 100) });
        run(0.3, { juce::MidiMessage::noteOff(1, 57) });
        ASSERT_GT(run(0.2, {}), 1.0e-3f) << "the pedal holds the key";
        engine->channelLifecycle().panic();
        // Whatever the model kept (keys, pedal, tails), it starts the next
        // block from power-on, not only from the reset's MIDI.
        EXPECT_TRUE(engine->stageOrgans().channel(0).resetRequested());
        run(0.05, { juce::MidiMessage::controllerEvent(1, 64, 127) });
        EXPECT_FALSE(engine->stageOrgans().channel(0).resetRequested());
        EXPECT_LT(run(0.5, {}), 1.0e-5f) << "the key held before the panic sounds on";
    }
}
