#include "master/BrevoxProcessor.h"
#include "master/MasterProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// The audio thread processes while the message thread moves the switches and
// drains the meters' values, as in the running program. Run under the thread
// sanitizer build too.
TEST(MasterConcurrency, MetersAndSwitchesWhileProcessing)
{
    MasterProcessor master;
    BrevoxProcessor brevox;
    master.prepareToPlay(48000.0, 128);
    brevox.prepareToPlay(48000.0, 128);
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        juce::AudioBuffer<float> buf(2, 128);
        juce::MidiBuffer midi;
        juce::Random rng(8);
        while (!stop.load())
        {
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 128; ++i)
                    buf.setSample(ch, i, (rng.nextFloat() * 2 - 1) * 5.0f);
            master.processBlock(buf, midi);
            brevox.processBlock(buf, midi);
            blocks.fetch_add(1);
        }
    });

    float maxPeak = 0.0f;
    bool sawReduction = false, sawClip = false;
    for (int k = 0; k < 3000 || blocks.load() < 200; ++k)
    {
        master.setAutoEqEnabled(k % 7 == 0);
        master.setPunchEnabled(k % 5 == 0);
        master.setMasterDb((float) (k % 20) - 10.0f);
        brevox.setBypassed(k % 3 == 0);
        for (int ch = 0; ch < 2; ++ch)
            for (int r = 0; r < 2; ++r)
                maxPeak = std::max(maxPeak, master.takePeak(ch, r));
        sawReduction |= master.getGainReductionDb() < -1.0f;
        sawClip |= master.isClipLatched();
        master.clearClipLatch();
        std::this_thread::yield();
    }
    stop = true;
    audio.join();
    EXPECT_GT(maxPeak, 0.1f);
    // The peaks are taken at the master output, after its limiter.
    EXPECT_LE(maxPeak, MasterLimiter::safetyCeiling);
    EXPECT_TRUE(sawReduction);
    EXPECT_TRUE(sawClip);
}
