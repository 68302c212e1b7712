// The sink's rotary choice and the engine's render pass forwarding rotary
// changes: the remembered choice is exchanged by the audio thread while the
// editor writes it, so both sides must use atomic accesses (ThreadSanitizer
// runs this binary too).
#include "engine/EngineAudioThread.h"
#include "organ/ui/TimbresTavrelOrganUiSink.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OrganSinkRotaryRace, EditorRotaryWritesDuringRenderingStayConsistent)
{
    tavreltest::TempDir data;
    tavreltest::ScopedEnv dataEnv { "TAVRELDAW_QA_DATA_DIR", data.file().getFullPathName() };
    tavreltest::ScopedEnv settingsEnv { "TAVRELDAW_QA_SETTINGS_DIR", data.file().getChildFile("settings").getFullPathName() };
    TimbresProcessor engine;
    engine.prepareToPlay(48000.0, 128);
    ASSERT_TRUE(engine.loadOrganIntoChannel(0, 0, nullptr, true));
    TimbresTavrelOrganUiSink sink(engine, 0);
    {
        enginetest::AudioThread audio(engine);
        for (int i = 0; i < 400; ++i)
        {
            sink.setRotarySpeed(i % 4);
            if (i % 50 == 0)
                std::this_thread::yield();
        }
        while (audio.blocks.load() < 20)
            std::this_thread::yield();
    }
    // The last speed asked was BRAKE on a tonewheel organ; the render pass
    // leaves it in place because the choice it remembers is the current one.
    juce::AudioBuffer<float> buf(2, 128);
    juce::MidiBuffer midi;
    engine.processBlock(buf, midi);
    EXPECT_FLOAT_EQ(engine.getChannel(0)->organ->getParameter(44), 3.0f);
    engine.releaseResources();
}
