#include "support/AllocationProbe.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <thread>

// The probe behind every "no allocation on the audio thread" test must see both
// ways a heap block is taken: operator new and the C allocator (the framework's
// audio buffers grow through malloc/realloc).
TEST(AllocationProbe, SeesOperatorNewAndTheCAllocatorOnThisThreadOnly)
{
    {
        tavreltest::AllocationProbe probe;
        auto p = std::make_unique<int[]>(64);
        EXPECT_GE(probe.count(), 1);
    }
    {
        juce::AudioBuffer<float> buffer(2, 16);
        tavreltest::AllocationProbe probe;
        buffer.setSize(2, 8192); // grows through the C allocator
        EXPECT_GE(probe.count(), 1);
    }
    {
        tavreltest::AllocationProbe probe;
        void* volatile p = std::malloc(100);
        std::free(p);
        EXPECT_GE(probe.count(), 1);
    }
    {
        tavreltest::AllocationProbe probe;
        std::thread other([] { juce::AudioBuffer<float> b(2, 4096); });
        const long before = probe.count(); // the thread object itself may allocate
        other.join();
        EXPECT_EQ(probe.count(), before);
    }
    {
        juce::AudioBuffer<float> buffer(2, 8192);
        tavreltest::AllocationProbe probe;
        buffer.setSize(2, 512, false, false, true); // shrinking within the allocation takes nothing
        buffer.clear();
        EXPECT_EQ(probe.count(), 0);
    }
}
