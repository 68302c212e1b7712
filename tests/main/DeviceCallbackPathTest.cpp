/*
 * Drives the device callback by hand, block by block, and checks what comes out of the graph, test
 * tone, limiter bank and tap chain. A stub graph writes a constant level, so a change in the
 * output comes from the later stages. The path has to be told that the device is about to start
 * before it passes sound, and it goes silent again once stopped. The limiter bank and the test
 * tone are also exercised on their own, the tone by rendering it into zeroed buffers and measuring
 * level, fades and pitch.
 */
#include "main/DeviceCallbackPath.h"

#include "FakeAudioDevice.h"
#include "studio/AudioTap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
// Stands in for the graph player: records what it was given, writes a constant.
struct RecordingGraph : juce::AudioIODeviceCallback
{
    float value = 0.0f;
    // Starts at -1 so that 0 means the graph was called without inputs, not that it was never
    // called.
    int lastInputs = -1;
    const float* const* lastInputPointers = nullptr;
    int started = 0, stopped = 0;

    void audioDeviceIOCallbackWithContext(const float* const* in, int numIn, float* const* out, int numOut, int n,
                                          const juce::AudioIODeviceCallbackContext&) override
    {
        lastInputs = numIn;
        lastInputPointers = in;
        for (int c = 0; c < numOut; ++c)
            if (out[c] != nullptr)
                juce::FloatVectorOperations::fill(out[c], value, n);
    }
    void audioDeviceAboutToStart(juce::AudioIODevice*) override { ++started; }
    void audioDeviceStopped() override { ++stopped; }
};

// Output or input channels of equal length, plus the raw pointer array a device callback takes.
// The pointers refer to the vectors in data, so those must not be resized, and a copied Buffers
// would still point into its source.
struct Buffers
{
    Buffers(int channels, int frames) : data((size_t) channels, std::vector<float>((size_t) frames, 0.0f))
    {
        for (auto& d : data)
            ptrs.push_back(d.data());
    }
    std::vector<std::vector<float>> data;
    std::vector<float*> ptrs;
    float peak() const
    {
        // A NaN sample does not raise the peak, since std::max keeps p when the comparison with
        // NaN is false.
        float p = 0.0f;
        for (const auto& d : data)
            for (float v : d)
                p = std::max(p, std::abs(v));
        return p;
    }
};

const juce::AudioIODeviceCallbackContext noContext {};

// Processes one block as long as the first channel, so out needs at least one channel. The buffer
// is not cleared between calls and still holds the previous block on entry.
void run(DeviceCallbackPath& path, Buffers& out, const float* const* in = nullptr, int numIn = 0)
{
    path.process(in, numIn, out.ptrs.data(), (int) out.ptrs.size(), (int) out.data[0].size(), noContext);
}
} // namespace

TEST(DeviceCallbackPath, SilentUntilTheLimiterBankIsPrepared)
{
    RecordingGraph graph;
    graph.value = 0.3f;
    DeviceCallbackPath path(graph, tavrelstudio::makeAudioTap());
    Buffers out(2, 256);
    run(path, out);
    EXPECT_EQ(out.peak(), 0.0f);
    EXPECT_EQ(path.lastAudibleMs.load(), 0.0);

    path.deviceAboutToStart(nullptr);
    EXPECT_EQ(graph.started, 1);
    // 40 blocks of 256 are 10240 samples; the last sample is then read at the graph's own 0.3,
    // which the limiter leaves unchanged.
    for (int i = 0; i < 40; ++i) // past the limiter's lookahead
        run(path, out);
    EXPECT_NEAR(out.data[0][255], 0.3f, 1e-4f);
    EXPECT_GT(path.lastAudibleMs.load(), 0.0);

    path.deviceStopped();
    EXPECT_EQ(graph.stopped, 1);
    // The buffer still holds 0.3 from the earlier blocks, so a zero peak means the stopped path
    // wrote silence over it.
    run(path, out);
    EXPECT_EQ(out.peak(), 0.0f);
}

TEST(DeviceCallbackPath, InputWithheldWhenForwardingIsOff)
{
    RecordingGraph graph;
    DeviceCallbackPath path(graph, nullptr);
    path.deviceAboutToStart(nullptr);
    Buffers in(2, 64), out(2, 64);
    const float* inPtrs[] = { in.ptrs[0], in.ptrs[1] };
    for (int i = 0; i < 3; ++i)
        run(path, out, inPtrs, 2);
    // With forwarding off the graph still runs, but gets zero channels and a null pointer. Each of
    // the three withheld blocks is counted, along with the widest input seen.
    EXPECT_EQ(graph.lastInputs, 0);
    EXPECT_EQ(graph.lastInputPointers, nullptr);
    EXPECT_EQ(path.blockedInputCallbacks.load(), 3u);
    EXPECT_EQ(path.maxBlockedInputChannels.load(), 2);

    path.inputForwarding = true;
    run(path, out, inPtrs, 2);
    EXPECT_EQ(graph.lastInputs, 2);
    EXPECT_EQ(path.blockedInputCallbacks.load(), 3u);
}

// The limiter runs after the graph and the test tone, and the tap sees the
// limited signal: a loud graph output and the tone never pass the ceiling.
TEST(DeviceCallbackPath, StagesRunInOrderGraphToneLimiterTap)
{
    RecordingGraph graph;
    graph.value = 4.0f;
    auto tap = tavrelstudio::makeAudioTap();
    tap->metering = true;
    DeviceCallbackPath path(graph, tap);
    path.deviceAboutToStart(nullptr);
    path.getTestTone().request(OutputTestTone::play);
    Buffers out(2, 512);
    // 20 blocks of 512 are 10240 samples, well short of the one-second tone at the usual device
    // rates, so the tone is still playing when checked.
    for (int i = 0; i < 20; ++i)
        run(path, out);
    EXPECT_TRUE(path.getTestTone().isPlaying());
    EXPECT_LE(out.peak(), MasterLimiter::safetyCeiling + 1e-6f);
    const float tapPeak = tap->takePeak();
    EXPECT_GT(tapPeak, 0.5f);
    EXPECT_LE(tapPeak, MasterLimiter::safetyCeiling + 1e-6f);
    // A gain below -6 dB, about half, shows that the limiter really worked on the graph's 4.0.
    EXPECT_LT(path.getLimiterBank().getLowestGainDb(), -6.0f);
}

TEST(DeviceCallbackPath, LimiterBankOnePerPairAndSurplusChannelsSilent)
{
    struct Case { int outputs; int limiters; };
    // An odd channel left over gets a limiter of its own: 5 outputs need 3.
    for (const auto c : { Case { 6, 3 }, Case { 5, 3 }, Case { 2, 1 }, Case { 1, 1 } })
    {
        RecordingGraph graph;
        graph.value = 0.2f;
        DeviceCallbackPath path(graph, nullptr);
        maintest::FakeAudioDevice device(48000.0, 128, c.outputs);
        path.deviceAboutToStart(&device);
        EXPECT_EQ(path.getLimiterBank().getNumLimiters(), c.limiters) << c.outputs;

        // With 5 outputs the three limiters could cover a sixth channel, yet that channel must
        // stay silent: the limit is the prepared channel count, not the limiters' capacity.
        Buffers out(c.outputs + 1, 128); // one more channel than prepared
        for (int i = 0; i < 10; ++i)
            run(path, out);
        EXPECT_EQ(path.getLimiterBank().getSurplusChannelCallbacks(), 10u);
        for (float v : out.data.back())
            EXPECT_EQ(v, 0.0f);
        EXPECT_NEAR(out.data[(size_t) c.outputs - 1][127], 0.2f, 1e-4f);
    }
}

TEST(DeviceCallbackPath, InvalidRateOrTooManyChannelsKeepsOutputSilent)
{
    OutputLimiterBank bank;
    EXPECT_FALSE(bank.prepare(4000.0, 128, 2));
    EXPECT_FALSE(bank.prepare(std::nan(""), 128, 2));
    EXPECT_FALSE(bank.prepare(48000.0, 128, 257));
    // Filled with 0.5 beforehand, so the zero peak proves that an unprepared bank overwrites the
    // buffer instead of leaving it alone.
    Buffers out(2, 64);
    for (auto& d : out.data)
        std::fill(d.begin(), d.end(), 0.5f);
    bank.process(out.ptrs.data(), 2, 64);
    EXPECT_EQ(out.peak(), 0.0f);
}

TEST(DeviceCallbackPath, NonFiniteOutputNeverReachesDeviceOrTap)
{
    RecordingGraph graph;
    graph.value = std::numeric_limits<float>::quiet_NaN();
    auto tap = tavrelstudio::makeAudioTap();
    tap->recording = true;
    DeviceCallbackPath path(graph, tap);
    path.deviceAboutToStart(nullptr);
    Buffers out(2, 256);
    for (int i = 0; i < 4; ++i)
        run(path, out);
    // Each sample is tested by itself because peak() would pass over a NaN.
    for (const auto& d : out.data)
        for (float v : d)
            EXPECT_TRUE(std::isfinite(v));
}

TEST(OutputTestTone, OneSecondSineWithFadesAtEveryRate)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        OutputTestTone tone;
        tone.prepare(rate);
        // Lengths are rounded, not truncated: at 44100 Hz the stop ramp is 220.5 samples and
        // becomes 221. At 48000 Hz the four lengths are 48000, 4800, 12000 and 240.
        EXPECT_EQ(tone.getLengthSamples(), (int) std::lround(rate));
        EXPECT_EQ(tone.getFadeInSamples(), (int) std::lround(0.1 * rate));
        EXPECT_EQ(tone.getFadeOutSamples(), (int) std::lround(0.25 * rate));
        EXPECT_EQ(tone.getStopRampSamples(), (int) std::lround(0.005 * rate));
        tone.request(OutputTestTone::play);
        const int total = (int) rate + 1000;
        std::vector<float> left((size_t) total, 0.0f);
        float* ptrs[] = { left.data() };
        // 333 does not divide the tone's length, so its end falls inside a block. At 48000 Hz the
        // last call gets the remaining 49 of 49000 samples.
        for (int offset = 0; offset < total; offset += 333) // odd block size
        {
            float* p[] = { left.data() + offset };
            tone.addTo(p, 1, std::min(333, total - offset));
        }
        juce::ignoreUnused(ptrs);
        EXPECT_FALSE(tone.isPlaying());
        // Peak 0.5 in the steady part; zero after one second.
        float steady = 0.0f;
        // From 0.2 s to 0.7 s the level is steady: the fade-in ends at 0.1 s and the fade-out
        // starts at 0.75 s.
        for (int i = (int) (0.2 * rate); i < (int) (0.7 * rate); ++i)
            steady = std::max(steady, std::abs(left[(size_t) i]));
        EXPECT_NEAR(steady, 0.5f, 1e-3f);
        EXPECT_EQ(left[(size_t) rate + 10], 0.0f);
        EXPECT_LT(std::abs(left[1]), 0.01f); // fade-in
        // Pitch by zero crossings over the steady half second.
        int crossings = 0;
        for (int i = (int) (0.2 * rate); i < (int) (0.7 * rate); ++i)
            if ((left[(size_t) i - 1] < 0.0f) != (left[(size_t) i] < 0.0f))
                ++crossings;
        // Two crossings make one cycle, so 440 crossings in half a second give 440 / 2 / 0.5 = 440
        // Hz. One miscounted crossing shifts the result by 1 Hz.
        EXPECT_NEAR(crossings / 2.0 / 0.5, 440.0, 2.0);
    }
}

TEST(OutputTestTone, SecondRequestRestartsAfterShortRamp)
{
    OutputTestTone tone;
    tone.prepare(48000.0);
    tone.request(OutputTestTone::play);
    std::vector<float> a(24000, 0.0f);
    float* pa[] = { a.data() };
    // Half a second in, the tone is at full level, so the second request has to ramp down from
    // there.
    tone.addTo(pa, 1, 24000);
    tone.request(OutputTestTone::play);
    std::vector<float> b(480, 0.0f);
    float* pb[] = { b.data() };
    tone.addTo(pb, 1, 480);
    EXPECT_TRUE(tone.isPlaying());
    // The old tone ramps out over 240 samples, then a new one fades in from 0.
    EXPECT_LT(std::abs(b[241]), 0.01f);
    float rampPeak = 0.0f;
    for (int i = 200; i < 240; ++i)
        rampPeak = std::max(rampPeak, std::abs(b[(size_t) i]));
    // At sample 200 of the 240-sample ramp 40/240 of the level is left; 41 allows one sample of
    // offset, which puts the bound near 0.5 x 41 / 240 = 0.085.
    EXPECT_LT(rampPeak, 0.5f * 41.0f / 240.0f + 1e-3f);
}
