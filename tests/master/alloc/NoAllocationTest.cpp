/*
 * Runs the processors and the limiter on prepared buffers and requires that the allocation count
 * over their processing calls is zero. The first test shows that the probe does count, since a
 * zero from a dead counter would prove nothing. Setup, signal generation and parameter changes
 * happen while no probe is alive, so they don't add to the totals.
 */
#include "support/AllocationProbe.h"
#include "master/BrevoxProcessor.h"
#include "master/MasterLimiter.h"
#include "master/MasterProcessor.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>

namespace
{
// Counts every thread's allocations while alive: the processors may not hand
// work to other threads that allocate either.
struct Counted : tavreltest::AllocationProbe
{
    Counted() : tavreltest::AllocationProbe(Scope::allThreads) {}
};
} // namespace

TEST(MasterNoAllocation, CounterSeesAllocations)
{
    long seen = 0;
    {
        Counted c;
        // Two allocations: the vector object itself and its storage for 100 ints.
        auto* v = new std::vector<int>(100);
        delete v;
        seen = c.count();
    }
    EXPECT_GE(seen, 2);
}

TEST(MasterNoAllocation, ProcessBlockAllocatesNothing)
{
    for (int block : {128, 64, 4096, 10000})
    {
        MasterProcessor master;
        BrevoxProcessor brevox;
        brevox.setBypassed(false);
        master.prepareToPlay(48000.0, block);
        brevox.prepareToPlay(48000.0, block);
        juce::AudioBuffer<float> buf(2, block);
        juce::MidiBuffer midi;
        juce::Random rng(1);

        long total = 0;
        for (int k = 0; k < 600; ++k)
        {
            // Switches and level move between blocks (message thread work, not counted).
            if (k % 50 == 0)
            {
                // At k = 0 this gives EQ on, punch off, 8 dB; at k = 50, EQ off, punch on, -3 dB.
                master.setAutoEqEnabled(k % 100 == 0);
                master.setPunchEnabled(k % 150 != 0);
                master.setMasterDb(k % 200 == 0 ? 8.0f : -3.0f);
                brevox.setDrive(1.0f + (float) (k % 4));
            }
            // Each kind lasts 40 blocks, so NaN runs from k = 40 to 79 and silence from 80 to 119,
            // then the cycle repeats after 160.
            const int kind = (k / 40) % 4; // loud, NaN, silence (goes idle), quiet
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < block; ++i)
                    buf.setSample(ch, i, kind == 0 ? (rng.nextFloat() * 2 - 1) * 6.0f
                                         : kind == 3 ? 0.01f * std::sin(0.02f * (float) i)
                                                     : 0.0f);
            if (kind == 1)
                buf.setSample(1, block / 2, std::numeric_limits<float>::quiet_NaN());
            {
                Counted c;
                master.processBlock(buf, midi);
                brevox.processBlock(buf, midi);
                total += c.count();
            }
        }
        EXPECT_EQ(total, 0) << "block " << block;
        // Proves that the NaN blocks were noticed, so the zero above covers that path too.
        EXPECT_GT(master.getNonFiniteBlockCount(), 0u);
    }
}

TEST(MasterNoAllocation, LimiterProcessAllocatesNothing)
{
    MasterLimiter lim;
    lim.prepare(96000.0);
    juce::AudioBuffer<float> buf(2, 512);
    juce::Random rng(2);
    long total = 0;
    for (int k = 0; k < 200; ++k)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
                buf.setSample(ch, i, (rng.nextFloat() * 2 - 1) * 100.0f);
        // Created after the fill, so only process and reset are counted.
        Counted c;
        lim.process(buf);
        lim.reset();
        total += c.count();
    }
    EXPECT_EQ(total, 0);
}
