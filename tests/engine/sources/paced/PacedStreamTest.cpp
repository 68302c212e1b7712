// A paced run of many streamed voices in 64-frame blocks has no misses.
#include "engine/SampleStreamer.h"

#include "../SampleFiles.h"
#include "../StreamPlayer.h"

#include <gtest/gtest.h>

#include <iostream>

namespace
{
struct TempFolder
{
    juce::TemporaryFile tmp;
    juce::File dir = tmp.getFile();
    TempFolder() { dir.createDirectory(); }
    ~TempFolder() { dir.deleteRecursively(); }
};
} // namespace

TEST(SampleStreamer, PacedVoicesHaveNoMisses)
{
    // Real-time pacing: 96 voices, 64-frame blocks at 48 kHz, 4 s (the 60 s run is a benchmark).
    TempFolder t;
    const double rate = 48000.0;
    std::vector<SampleStreamer::Source> sources;
    for (int f = 0; f < 4; ++f)
    {
        const auto file = t.dir.getChildFile("Stream" + juce::String(f) + ".wav");
        ASSERT_TRUE(tavreltest::writeSampleFile(file, tavreltest::sineBuffer(2, 6 * 48000, rate, 100.0 + f, 0.3f), rate, 16));
        sources.push_back({ file, 6 * 48000, 2, 0 });
    }
    SampleStreamer streamer;
    streamer.restart(96);
    std::vector<tavreltest::StreamPlayer> players(96);
    const int head = (int) (0.75 * rate);
    // The slots' buffers are allocated on their first stream and kept: warm them first,
    // so that the run measures the steady state a performance reaches after one note.
    for (int v = 0; v < 96; ++v)
    {
        auto& slot = *streamer.slot(v);
        slot.beginSource(&sources[(size_t) v % 4]);
        slot.postRequest(head);
    }
    for (int v = 0; v < 96; ++v)
        for (int i = 0; i < 2000 && streamer.slot(v)->request.load() != -1; ++i)
            juce::Thread::sleep(1);
    for (int v = 0; v < 96; ++v)
        streamer.slot(v)->reset();
    for (int v = 0; v < 96; ++v)
        players[(size_t) v].start(*streamer.slot(v), sources[(size_t) v % 4], head);

    const int blocks = (int) (4.0 * rate / 64);
    const double start = juce::Time::getMillisecondCounterHiRes();
    for (int b = 0; b < blocks; ++b)
    {
        const double due = start + b * 64.0 * 1000.0 / rate;
        while (juce::Time::getMillisecondCounterHiRes() < due)
            juce::Thread::yield();
        for (auto& p : players)
            p.play(64);
    }
    int misses = 0;
    for (auto& p : players)
    {
        misses += p.misses;
        if (p.misses > 0)
            std::cout << "miss at " << p.firstMiss << " x" << p.misses << "\n";
        p.stop();
    }
    EXPECT_EQ(misses, 0) << "stream_misses=" << misses;
}
