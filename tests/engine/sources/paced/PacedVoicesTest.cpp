// 96 held notes of a library timbre whose samples are longer than their preloaded
// heads, played in real time through the engine: sample files written here, loaded by
// the library loader, the engine's own stream thread, its voices and render loop.
#include "engine/TimbresProcessor.h"
#include "engine/sources/LibraryTimbreLoader.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include "../SampleFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

TEST(PacedVoices, NinetySixStreamedVoicesHaveNoMisses)
{
    const double rate = 48000.0;
    const int block = 64;
    tavreltest::TempDir dir;
    TimbreEntry timbre;
    timbre.name = "Coro";
    timbre.path = dir.file().getFullPathName();
    int n = 0;
    for (const char* note : { "C3", "E3", "G3", "C4" })
    {
        // 6 s each: 0.75 s is preloaded, the rest streams.
        const auto file = dir / ("Coro-" + juce::String(note) + "-V127-1.wav");
        ASSERT_TRUE(tavreltest::writeSampleFile(file, tavreltest::sineBuffer(2, (int) (6 * rate), rate, 110.0 * ++n, 0.2f),
                                                rate, 16));
        timbre.files.add(file.getFullPathName());
    }

    auto engine = std::make_unique<TimbresProcessor>();
    engine->getTimbreLoader().startTimbreLoadWorker(0, timbre, true);
    ASSERT_TRUE(tavreltest::pumpUntil([&] { return engine->getTimbreLoader().pendingLoads() == 0; }, 20000));
    const auto& zones = engine->getChannel(0)->zones;
    ASSERT_EQ(zones.size(), 4u);
    for (const auto& z : zones)
        ASSERT_TRUE(z->streamed);
    tavrel::engine::setParameterValue(engine->globalParameters().rvbon, 0.0f);
    engine->prepareToPlay(rate, block);
    auto& voices = engine->getVoiceAllocator();
    const auto missesBefore = voices.streamMisses.load();

    // Keys 54..77 on MIDI channels 1..4, all struck in the first block: pitches from
    // 0.7 to 1.33 times the recorded ones around the four roots.
    juce::MidiBuffer first;
    for (int i = 0; i < 96; ++i)
        first.addEvent(juce::MidiMessage::noteOn(1 + i / 24, 54 + i % 24, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> out(2, block);
    const int blocks = (int) (4.0 * rate / block);
    const double start = juce::Time::getMillisecondCounterHiRes();
    double slowest = 0.0, peak = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        // Real-time pacing gives the stream thread its time, as a sound card would.
        const double due = start + b * block * 1000.0 / rate;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::yield();
        const double began = juce::Time::getMillisecondCounterHiRes();
        out.clear();
        juce::MidiBuffer midi;
        if (b == 0)
            midi = first;
        engine->processBlock(out, midi);
        slowest = std::max(slowest, juce::Time::getMillisecondCounterHiRes() - began);
        peak = std::max(peak, (double) out.getMagnitude(0, block));
        if (b == 0)
        {
            ASSERT_EQ(voices.numActiveVoices(), 96);
        }
    }
    const auto misses = voices.streamMisses.load() - missesBefore;
    std::cout << "slowest block " << slowest << " ms of " << block * 1000.0 / rate << " ms\n";
    EXPECT_EQ(misses, 0u) << "stream_misses=" << misses;
    // Every voice is still sounding and has played well past its head.
    int streaming = 0;
    for (const auto& v : voices.voices)
        streaming += v.active && v.zone != nullptr && v.position > v.zone->frameCount() + rate ? 1 : 0;
    EXPECT_EQ(streaming, 96);
    EXPECT_GT(peak, 0.1);
    engine->releaseResources();
}
