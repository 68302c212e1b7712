// The audio-thread calls of the DSP units must not allocate: a counting global
// operator new, switched on only around those calls.
#include "engine/dsp/TavrelReverb.h"
#include "engine/dsp/VoiceFilter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The replacements below pair malloc with free on purpose.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif

namespace
{
std::atomic<bool> counting{ false };
std::atomic<int> allocations{ 0 };
} // namespace

void* operator new(std::size_t size)
{
    if (counting.load(std::memory_order_relaxed))
        allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

TEST(NoAllocation, ReverbProcessResetAndPresetSwitches)
{
    TavrelReverb r;
    r.prepare(48000.0, 256);
    juce::AudioBuffer<float> bus(2, 256);
    counting = true;
    allocations = 0;
    for (int b = 0; b < 400; ++b)
    {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 256; ++i)
                bus.setSample(ch, i, b < 100 ? 0.3f * std::sin(0.01f * float(i + b * 256)) : 0.0f);
        r.presetIndex = (b / 40) % kNumReverbPresets;
        r.decay = (b % 7) / 7.0f;
        r.tone = (b % 5) / 5.0f;
        r.hold = b % 50 < 10;
        r.process(bus);
    }
    r.reset();
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}

TEST(NoAllocation, VoiceFilterDesignAndProcess)
{
    VoiceFilter f;
    f.prepare(44100.0);
    counting = true;
    allocations = 0;
    for (int type = 0; type <= 6; ++type)
    {
        f.design(type, 500.0f + 100.0f * type, 0.5f, type % 4);
        for (int i = 0; i < 256; ++i)
        {
            float l = std::sin(0.1f * i), r = std::cos(0.1f * i);
            f.processStereo(l, r);
            f.processMono(l);
        }
        f.clearState();
    }
    counting = false;
    EXPECT_EQ(allocations.load(), 0);
}
