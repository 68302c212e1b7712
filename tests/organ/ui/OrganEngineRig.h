#pragma once

// A prepared engine with an organ on one channel, rendered offline block by
// block; the left output is the audio tap the tests measure.
#include "engine/TimbresProcessor.h"
#include "organ/TavrelOrganLayer.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace organtest
{
constexpr double kRate = 48000.0;
constexpr int kBlock = 256;

struct OrganEngineRig : ::testing::Test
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

    void prepareWithOrgan(int channel, int family)
    {
        engine->prepareToPlay(kRate, kBlock);
        ASSERT_TRUE(engine->loadOrganIntoChannel(channel, family, nullptr, true));
        // As once the program's sound list has arrived: the engine is not busy.
        engine->soundList().supersedeScansInFlight();
    }

    // Renders `blocks` blocks; a key goes down (velocity > 0) or up at the first.
    std::vector<float> render(int blocks, int key = -1, bool down = true)
    {
        std::vector<float> out;
        juce::AudioBuffer<float> buf(2, kBlock);
        for (int b = 0; b < blocks; ++b)
        {
            juce::MidiBuffer midi;
            if (b == 0 && key >= 0)
                midi.addEvent(down ? juce::MidiMessage::noteOn(1, key, (juce::uint8) 100)
                                   : juce::MidiMessage::noteOff(1, key),
                              4);
            buf.clear();
            engine->processBlock(buf, midi);
            out.insert(out.end(), buf.getReadPointer(0), buf.getReadPointer(0) + kBlock);
        }
        return out;
    }

    tavreldaw::organ::TavrelOrganLayer* organ(int c) { return engine->getChannel(c)->organ.get(); }
    int voices(int c)
    {
        TavrelOrganStatus s;
        organ(c)->getStatus(s);
        return s.activeVoices;
    }
};
} // namespace organtest
