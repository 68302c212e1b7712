// The audio-thread calls of the DSP units must not allocate: the allocation
// probe counts around those calls.
#include "engine/dsp/TavrelReverb.h"
#include "engine/dsp/VoiceFilter.h"
#include "support/AllocationProbe.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>


TEST(NoAllocation, ReverbProcessResetAndPresetSwitches)
{
    TavrelReverb r;
    r.prepare(48000.0, 256);
    juce::AudioBuffer<float> bus(2, 256);
    // Constructed after prepare() and the bus, so what they allocate stays out of the count.
    tavreltest::AllocationProbe probe(tavreltest::AllocationProbe::Scope::allThreads);
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                bus.setSample(ch, i, b < 100 ? 0.3f * std::sin(0.01f * float(i + b * 256)) : 0.0f);
        // A new preset every 40 blocks, so blocks 0 to 399 ask for 0 to 9 in turn. 40 blocks are
        // 10240 samples, longer than the 6960 of debounce plus crossfade, so each switch can
        // finish. From block 100 the input is silent, and later switches act on a tail.
        r.presetIndex = (b / 40) % kNumReverbPresets;
        r.decay = (b % 7) / 7.0f;
        r.tone = (b % 5) / 5.0f;
        r.hold = b % 50 < 10;
        r.process(bus);
    }
    r.reset();
    EXPECT_EQ(probe.count(), 0);
}

TEST(NoAllocation, VoiceFilterDesignAndProcess)
{
    VoiceFilter f;
    f.prepare(44100.0);
    tavreltest::AllocationProbe probe(tavreltest::AllocationProbe::Scope::allThreads);
    for (int type = 0; type <= 6; ++type)
    {
        // Type 0 is designed at 500 Hz and type 6 at 1100 Hz; the last argument cycles 0 to 3.
        f.design(type, 500.0f + 100.0f * type, 0.5f, type % 4);
        for (int i = 0; i < 256; ++i)
        {
            float l = std::sin(0.1f * i), r = std::cos(0.1f * i);
            f.processStereo(l, r);
            f.processMono(l);
        }
        f.clearState();
    }
    EXPECT_EQ(probe.count(), 0);
}
