// A channel's own reverb level sends it to the engine's reverb: the tail is
// heard at the output after the note has ended, with the engine's reverb
// switch (the stage keyboard's pedal) off, as it is in a new setup.
#include "engine/TimbresProcessor.h"
#include "tests/engine/EngineTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double kTailRate = 48000.0;
constexpr int kTailBlock = 256;

struct TailMeasure
{
    bool voicesEnded = false;
    float peak = 0.0f; // the output's largest sample in the half second after the last voice ended
};

TailMeasure tailAfterANote(float channelReverb)
{
    TailMeasure m;
    auto engine = std::make_unique<TimbresProcessor>();
    enginetest::installSineZone(*engine, 0);
    tavrel::engine::setParameterValue(engine->channelParameters(0).rvb, channelReverb);
    tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 0.0f);
    engine->prepareToPlay(kTailRate, kTailBlock);
    juce::AudioBuffer<float> buffer(2, kTailBlock);
    juce::MidiBuffer midi;
    auto blocksOf = [](double seconds) { return (int) std::ceil(seconds * kTailRate / kTailBlock); };

    midi.addEvent(juce::MidiMessage::noteOn(1, 69, (juce::uint8) 100), 0);
    for (int b = 0; b < blocksOf(0.2); ++b)
    {
        engine->processBlock(buffer, midi);
        midi.clear();
    }
    midi.addEvent(juce::MidiMessage::noteOff(1, 69), 0);
    for (int b = 0; b < blocksOf(5.0) && !m.voicesEnded; ++b)
    {
        engine->processBlock(buffer, midi);
        midi.clear();
        m.voicesEnded = engine->getVoiceAllocator().numActiveVoices() == 0;
    }
    for (int b = 0; b < blocksOf(0.5); ++b)
    {
        engine->processBlock(buffer, midi);
        for (int ch = 0; ch < 2; ++ch)
            m.peak = std::max(m.peak, buffer.getMagnitude(ch, 0, kTailBlock));
    }
    engine->releaseResources();
    return m;
}
} // namespace

TEST(ChannelReverbSend, TheChannelsReverbLevelLeavesATailWithTheSwitchOff)
{
    const auto dry = tailAfterANote(0.0f);
    const auto wet = tailAfterANote(0.36f);
    ASSERT_TRUE(dry.voicesEnded);
    ASSERT_TRUE(wet.voicesEnded);
    // Without a send the output is silent once the voice has ended; with the
    // channel's level alone the reverb still rings.
    EXPECT_LT(dry.peak, 1e-5f);
    EXPECT_GT(wet.peak, 1e-3f) << "tail peak " << wet.peak;
}
