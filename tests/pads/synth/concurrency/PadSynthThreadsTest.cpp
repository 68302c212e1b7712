// The synth pad's threads meeting: an audio thread playing blocks while the
// message thread switches the engine, changes programs and parameters,
// restores a state, raises the all-notes-off request and takes the output
// peak. Also run under ThreadSanitizer.
#include "pads/PadSynthProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The panel-free synth is shared by both threads, while the test's own cross-thread traffic goes
// through three atomics: stop towards the audio thread, blocks and loudest back from it.
TEST(PadSynthThreads, MessageThreadChangesWhileTheAudioThreadPlays)
{
    PadSynthProcessor p;
    p.prepareToPlay(48000.0, 128);
    // Saved before the audio thread starts, so each later restore brings back the state the synth
    // had at the outset.
    juce::MemoryBlock saved;
    p.getStateInformation(saved);
    std::atomic<bool> stop { false };
    std::atomic<int> blocks { 0 };
    // A flag rather than a level: it stays 0 unless a sample is infinite or NaN, which sets it to
    // 1e9 and fails the check against 1.
    std::atomic<float> loudest { 0.0f };
    std::thread audio([&] {
        juce::AudioBuffer<float> buffer(2, 128);
        juce::MidiBuffer midi;
        midi.ensureSize(4096);
        int i = 0;
        while (!stop.load())
        {
            midi.clear();
            // Every eighth block starts a note, for example key 48 at i = 8 and 42 at i = 32; this
            // loop sends no note-offs.
            if (i % 8 == 0)
                midi.addEvent(juce::MidiMessage::noteOn(1, 40 + i % 30, (juce::uint8) 100), 0);
            p.processBlock(buffer, midi);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < buffer.getNumSamples(); ++s)
                    if (!std::isfinite(buffer.getSample(ch, s)))
                        loudest.store(1e9f);
            ++i;
            blocks.fetch_add(1);
        }
    });
    float peaks = 0.0f;
    for (int round = 0; round < 200; ++round)
    {
        // Off in rounds 0, 3, 6 and so on, then on for two rounds.
        p.setEngineEnabled(round % 3 != 0);
        p.setCurrentProgram(round % 16);
        p.getParameterSet().find("padGateEnabled")->setValueNotifyingHost((float) (round % 2));
        p.getParameterSet().find("padL1Cutoff")->setValueNotifyingHost((float) (round % 10) / 10.0f);
        if (round % 25 == 0)
            p.setStateInformation(saved.getData(), (int) saved.getSize());
        if (round % 10 == 0)
            p.releaseAllRequest.store(true);
        peaks = std::max(peaks, p.takeOutputPeak());
        (void) p.getCurrentProgram();
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    // Must come before join, which would otherwise wait forever on the loop.
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_LT(loudest.load(), 1.0f) << "every sample stayed finite";
    EXPECT_GT(peaks, 0.0f) << "the pad sounded while the controls moved";
}
