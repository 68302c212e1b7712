/*
 * Drives a whole MasterProcessor block by block and judges its level, switches, latency, idling
 * and meters by the samples and values it gives back. Buffers are processed in place, and the
 * render helper cuts a long signal into blocks and collects both channels. Several tests feed two
 * or three processors the same input with different settings, so that a difference in output shows
 * one stage alone. Output lags input by the limiter's lookahead, 144 samples at 48 kHz, and
 * comparisons must shift by it. A switch set before prepareToPlay is in full effect from the first
 * sample, while one set afterwards ramps in.
 */
#include "master/MasterProcessor.h"
#include "master/MasterTestSignals.h"
#include "support/SignalMeasures.h"
#include "support/DspRobustness.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace
{
void run(MasterProcessor& m, juce::AudioBuffer<float>& buf)
{
    juce::MidiBuffer midi;
    m.processBlock(buf, midi);
}

// Renders left/right input through the processor in blocks; calls `before`
// with the start sample before each block (to switch things mid-render).
std::vector<std::vector<float>> render(MasterProcessor& m, const std::vector<float>& in, int block,
                                       const std::function<void(int)>& before = {})
{
    std::vector<std::vector<float>> out(2, std::vector<float>(in.size()));
    juce::AudioBuffer<float> buf(2, block);
    for (int start = 0; start < (int) in.size(); start += block)
    {
        const int n = std::min(block, (int) in.size() - start);
        // Runs before the block is filled, so a switch made here acts from sample `start` on. A
        // callback that waits for a given position sees it only if that position is a multiple of
        // the block size.
        if (before)
            before(start);
        // The last block may be shorter, and the processor must see just those samples. The final
        // flag keeps the memory already allocated.
        buf.setSize(2, n, false, false, true);
        for (int i = 0; i < n; ++i)
        {
            buf.setSample(0, i, in[(size_t) (start + i)]);
            // The sides differ in sign and level, so swapped or merged channels would show in
            // tests that check both.
            buf.setSample(1, i, -0.5f * in[(size_t) (start + i)]);
        }
        run(m, buf);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                out[(size_t) ch][(size_t) (start + i)] = buf.getSample(ch, i);
    }
    return out;
}

std::vector<float> noise(size_t n, float amp, int seed = 5)
{
    // The seed fixes the sequence: two calls with the same arguments give identical noise, within
    // plus or minus `amp`.
    juce::Random rng(seed);
    std::vector<float> v(n);
    for (auto& x : v)
        x = (rng.nextFloat() * 2.0f - 1.0f) * amp;
    return v;
}

using mastertest::constant;
} // namespace

TEST(MasterProcessor, NodeShapeAndParameter)
{
    MasterProcessor m;
    EXPECT_EQ(m.getName(), "Master");
    EXPECT_EQ(MasterProcessor::getInternalPluginId(), "internal:v1:master");
    EXPECT_EQ(m.getBus(true, 0)->getName(), "Entrada");
    EXPECT_EQ(m.getBus(false, 0)->getName(), "Saida");
    EXPECT_EQ(m.getTotalNumInputChannels(), 2);
    EXPECT_EQ(m.getTotalNumOutputChannels(), 2);
    ASSERT_EQ(m.getParameters().size(), 1);
    auto* p = dynamic_cast<juce::AudioParameterFloat*>(m.getParameters()[0]);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->getParameterID(), "masterdb");
    EXPECT_EQ(p->getName(100), "Master (dB)");
    EXPECT_EQ(p->range.start, -60.0f);
    EXPECT_EQ(p->range.end, 10.0f);
    EXPECT_FLOAT_EQ(p->range.interval, 0.1f);
    EXPECT_EQ(p->get(), 0.0f);
    EXPECT_FALSE(m.hasEditor());
    EXPECT_FALSE(m.acceptsMidi() || m.producesMidi() || m.isMidiEffect());
    // The samples held in the lookahead are reported as latency, not as a tail.
    EXPECT_EQ(m.getTailLengthSeconds(), 0.0);
    EXPECT_FALSE(m.isAutoEqEnabled());
    EXPECT_FALSE(m.isPunchEnabled());
}

TEST(MasterProcessor, LayoutsOtherThanStereoAreRefused)
{
    MasterProcessor m;
    using Set = juce::AudioChannelSet;
    // Builds a layout with one input and one output bus. The second and fourth cases below each
    // have one stereo side and must still be refused.
    auto layout = [](Set in, Set out) {
        juce::AudioProcessor::BusesLayout l;
        l.inputBuses.add(in);
        l.outputBuses.add(out);
        return l;
    };
    EXPECT_TRUE(m.checkBusesLayoutSupported(layout(Set::stereo(), Set::stereo())));
    EXPECT_FALSE(m.checkBusesLayoutSupported(layout(Set::mono(), Set::stereo())));
    EXPECT_FALSE(m.checkBusesLayoutSupported(layout(Set::create5point1(), Set::create5point1())));
    EXPECT_FALSE(m.checkBusesLayoutSupported(layout(Set::stereo(), Set::mono())));
}

TEST(MasterProcessor, SetMasterDbClampsIgnoresNanAndAnnounces)
{
    MasterProcessor m;
    struct Listener : juce::ChangeListener
    {
        int count = 0;
        void changeListenerCallback(juce::ChangeBroadcaster*) override { ++count; }
    } listener;
    m.addChangeListener(&listener);
    m.setMasterGainDb(-12.0f);
    EXPECT_NEAR(m.getMasterDb(), -12.0f, 1e-4f);
    // Change messages are asynchronous; this delivers a pending one at once, so the count can be
    // checked without a running message loop.
    m.dispatchPendingMessages();
    EXPECT_EQ(listener.count, 1);
    // A NaN must leave the old level in place and send nothing, hence the unchanged count below.
    m.setMasterDb(std::numeric_limits<float>::quiet_NaN());
    EXPECT_NEAR(m.getMasterDb(), -12.0f, 1e-4f);
    m.dispatchPendingMessages();
    EXPECT_EQ(listener.count, 1);
    m.setMasterDb(25.0f);
    EXPECT_EQ(m.getMasterDb(), 10.0f);
    m.setMasterDb(-300.0f);
    EXPECT_EQ(m.getMasterDb(), -60.0f);
    m.setAutoEqEnabled(true);
    m.dispatchPendingMessages();
    // Messages still pending from the two clamped levels may merge with the one for the switch, so
    // the test keeps this count as a base and expects no exact number.
    const int afterEq = listener.count;
    m.setAutoEqEnabled(true); // unchanged: no message
    m.dispatchPendingMessages();
    EXPECT_EQ(listener.count, afterEq);
    // The listener is destroyed before the processor, being declared later, so it has to be
    // removed while it still exists.
    m.removeChangeListener(&listener);
}

TEST(MasterProcessor, LatencyIsTheLookahead)
{
    struct Case
    {
        double rate;
        int latency;
    };
    for (const auto c : {Case{44100.0, 133}, Case{48000.0, 144}, Case{96000.0, 288}})
        for (int block : {32, 512, 333})
        {
            MasterProcessor m;
            m.prepareToPlay(c.rate, block);
            EXPECT_EQ(m.getLatencySamples(), c.latency);
            std::vector<float> in(4000, 0.0f);
            // At 0.5 the impulse is below the limiter's ceiling and comes out unchanged, only
            // later. Blocks of 32 are shorter than the lookahead, so the delay line must carry
            // over several calls.
            in[1000] = 0.5f;
            const auto out = render(m, in, block);
            // If the output stays silent this remains 0, and the comparison below fails with
            // -1000.
            size_t at = 0;
            for (size_t i = 0; i < out[0].size(); ++i)
                if (out[0][i] != 0.0f)
                {
                    at = i;
                    break;
                }
            EXPECT_EQ((int) at - 1000, c.latency) << c.rate << " " << block;
            EXPECT_EQ(out[0][at], 0.5f);
        }
}

TEST(MasterProcessor, NanBlockBecomesSilenceAndResets)
{
    MasterProcessor m;
    m.prepareToPlay(48000.0, 256);
    for (int k = 0; k < 4; ++k)
    {
        auto b = constant(2, 256, 0.3f);
        run(m, b);
        EXPECT_EQ(b.getSample(0, 255), 0.3f);
    }
    auto bad = constant(2, 256, 0.3f);
    // One bad sample on one side is enough: the whole block is silenced on both channels and
    // counted once.
    bad.setSample(1, 17, std::numeric_limits<float>::quiet_NaN());
    run(m, bad);
    EXPECT_EQ(bad.getMagnitude(0, 256), 0.0f);
    EXPECT_EQ(m.getNonFiniteBlockCount(), 1u);
    // The next finite block starts with an empty lookahead: a reset limiter.
    auto next = constant(2, 256, 0.3f);
    run(m, next);
    EXPECT_EQ(next.getSample(0, 143), 0.0f);
    EXPECT_EQ(next.getSample(0, 144), 0.3f);
    EXPECT_EQ(m.getNonFiniteBlockCount(), 1u);
}

TEST(MasterProcessor, PeakGuardScalesTo24)
{
    // At -40 dB the limiter stays transparent and shows what reached it.
    MasterProcessor m;
    m.setMasterDb(-40.0f);
    m.prepareToPlay(48000.0, 512);
    auto b = constant(2, 512, 48.0f);
    run(m, b);
    // The input of 48 is scaled to 24, and -40 dB is a factor of 0.01, which gives 0.24. Without
    // the scaling 0.48 would come out, also below the limiter's ceiling.
    EXPECT_NEAR(b.getSample(0, 511), 0.24f, 1e-4f);
    EXPECT_FALSE(m.isClipLatched()); // 0.24 entering the limiter
}

TEST(MasterProcessor, LevelExtremes)
{
    {
        MasterProcessor m;
        // The bottom of the range mutes. As a plain gain, -60 dB would leave 0.7 x 0.001 = 0.0007,
        // yet the output must be exactly zero.
        m.setMasterDb(-60.0f);
        m.prepareToPlay(48000.0, 512);
        for (int k = 0; k < 4; ++k)
        {
            auto b = constant(2, 512, 0.7f);
            run(m, b);
            EXPECT_EQ(b.getMagnitude(0, 512), 0.0f);
        }
    }
    {
        MasterProcessor m;
        // A gain of 10 dB is a factor of about 3.16, so noise that reaches 1 arrives at the
        // limiter far above its ceiling and keeps it reducing.
        m.setMasterDb(10.0f);
        m.prepareToPlay(48000.0, 512);
        const auto in = noise(48000, 1.0f);
        const auto out = render(m, in, 512);
        for (const auto& ch : out)
            for (float v : ch)
                ASSERT_LE(std::abs(v), MasterLimiter::safetyCeiling);
        EXPECT_LT(m.getGainReductionDb(), -5.0f);
        EXPECT_GE(m.getGainReductionDb(), -100.0f);
    }
}

// The automatic EQ cross-fades in over 10 ms: with the limiter transparent,
// out = dry + (eq - dry) g with g rising linearly to 1 over 480 samples at 48 kHz.
// Turned off, it fades out and the output becomes bit-identical to the dry path.
TEST(MasterProcessor, AutoEqRampsInAndOut)
{
    // The low level keeps the limiter at unity gain, so the only difference between the three
    // renders is the EQ.
    const auto in = noise(24000, 0.1f);
    MasterProcessor dry, wet, switched;
    wet.setAutoEqEnabled(true);
    dry.prepareToPlay(48000.0, 128);
    wet.prepareToPlay(48000.0, 128);
    switched.prepareToPlay(48000.0, 128);
    // Set after prepareToPlay, unlike on `wet`, so this one starts its fade at the first sample.
    switched.setAutoEqEnabled(true);
    const int offAt = 12800;
    const auto a = render(dry, in, 128);
    const auto c = render(wet, in, 128);
    const auto b = render(switched, in, 128, [&](int start) {
        if (start == offAt)
            switched.setAutoEqEnabled(false);
    });
    const int L = 144;
    int checked = 0;
    for (int n = 0; n < 600; ++n)
    {
        const float diff = c[0][(size_t) (n + L)] - a[0][(size_t) (n + L)];
        // Where EQ and dry signal nearly agree, the division below would magnify rounding errors,
        // so those samples are passed over.
        if (std::abs(diff) < 2e-3f)
            continue;
        const float g = (b[0][(size_t) (n + L)] - a[0][(size_t) (n + L)]) / diff;
        // The first sample already has 1/480 of the EQ, sample 239 has one half and sample 479 all
        // of it.
        const float expected = std::min(1.0f, (float) (n + 1) / 480.0f);
        ASSERT_NEAR(g, expected, 0.01f) << n;
        ++checked;
    }
    // Keeps the test from passing merely because nearly every sample was passed over.
    EXPECT_GT(checked, 100);
    // Fully faded out 10 ms after the switch: identical to the dry path.
    for (size_t i = (size_t) (offAt + 480 + L); i < in.size(); ++i)
        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ(b[(size_t) ch][i], a[(size_t) ch][i]) << i;
    // Still fading just after the switch.
    bool differs = false;
    // These 400 samples lie inside the 480-sample fade, so part of the EQ must still be heard.
    for (size_t i = (size_t) (offAt + L); i < (size_t) (offAt + L + 400); ++i)
        differs |= b[0][i] != a[0][i];
    EXPECT_TRUE(differs);
}

TEST(MasterProcessor, PunchAddsMakeupAndParallelPathThenLeavesCleanly)
{
    std::vector<float> in(36000);
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = (float) (0.05 * std::sin(2 * tavreltest::kPi * 1000.0 * (double) i / 48000.0));
    MasterProcessor plain, punched;
    plain.prepareToPlay(48000.0, 256);
    punched.prepareToPlay(48000.0, 256);
    // Both positions are multiples of the 256-sample block (16 x 256 and 94 x 256); otherwise the
    // callback would never meet them.
    const int onAt = 4096, offAt = 24064;
    const auto a = render(plain, in, 256);
    const auto b = render(punched, in, 256, [&](int start) {
        if (start == onAt)
            punched.setPunchEnabled(true);
        if (start == offAt)
            punched.setPunchEnabled(false);
    });
    auto rms = [](const std::vector<float>& v, size_t from, size_t to) {
        double s = 0;
        for (size_t i = from; i < to; ++i)
            s += (double) v[i] * v[i];
        return std::sqrt(s / (double) (to - from));
    };
    // The window starts long after the switch-on at 4096 and ends before the switch-off at 24064,
    // so it holds the settled state only. A 1 kHz cycle is 48 samples, and the 9000 samples span
    // 375 whole half-cycles, which keeps the RMS free of phase effects.
    const double ratioDb = 20.0 * std::log10(rms(b[0], 14000, 23000) / rms(a[0], 14000, 23000));
    // +1 dB makeup plus the in-phase parallel path.
    EXPECT_GT(ratioDb, 1.0);
    EXPECT_LT(ratioDb, 12.0);
    // Before the switch: identical.
    for (size_t i = 0; i < (size_t) (onAt + 144); ++i)
        ASSERT_EQ(b[0][i], a[0][i]);
    // 5 ms after switching off (plus the lookahead): identical again.
    for (size_t i = (size_t) (offAt + 240 + 144); i < in.size(); ++i)
        ASSERT_EQ(b[0][i], a[0][i]) << i;
}

TEST(MasterProcessor, PunchMakeupRampsOneDbOver5ms)
{
    tavrel::master::detail::PunchStage stage;
    stage.prepare(48000.0, 8192, false);
    stage.setTarget(true);
    // With an input of 1 the output samples are the gain itself.
    auto b = constant(1, 512, 1.0f);
    stage.applyMakeup(b);
    const float full = std::pow(10.0f, 1.0f / 20.0f);
    // The ramp is linear in decibels over 240 samples: sample 0 has 1/240 dB, sample 119 has 0.5
    // dB, and from sample 239 on the gain stays at 1 dB, a factor of about 1.122.
    EXPECT_NEAR(b.getSample(0, 0), std::pow(10.0f, (1.0f / 240.0f) / 20.0f), 1e-5f);
    EXPECT_NEAR(b.getSample(0, 119), std::pow(10.0f, 0.5f / 20.0f), 1e-4f);
    EXPECT_NEAR(b.getSample(0, 239), full, 1e-5f);
    EXPECT_NEAR(b.getSample(0, 511), full, 1e-6f);
    // The side chain's tanh is accurate to about 1e-4 over its clamped range.
    for (float x = -5.0f; x <= 5.0f; x += 0.01f)
        ASSERT_NEAR(tavrel::master::detail::PunchStage::padeTanh(x), std::tanh(x), 2e-4f);
}

TEST(MasterProcessor, IdleAfterSilence)
{
    struct Case
    {
        double rate;
        int limit;
    };
    // The first two limits are 0.35 s of silence: 48000 x 0.35 = 16800 and 44100 x 0.35 = 15435.
    // At 4000 Hz that would be 1400 samples, but 2048 are expected.
    for (const auto c : {Case{48000.0, 16800}, Case{44100.0, 15435}, Case{4000.0, 2048}})
    {
        MasterProcessor m;
        m.prepareToPlay(c.rate, 100);
        auto loud = constant(2, 100, 2.0f);
        for (int k = 0; k < 20; ++k)
        {
            // Processing overwrites the buffer, so the loud input is made anew for each block.
            loud = constant(2, 100, 2.0f);
            run(m, loud);
        }
        EXPECT_LT(m.getGainReductionDb(), -1.0f);
        int silent = 0;
        // The cap ends the loop if the processor never goes idle; the count below then fails.
        while (!m.isIdle() && silent < 100000)
        {
            auto zero = constant(2, 100, 0.0f);
            run(m, zero);
            silent += 100;
        }
        // Idling is seen at block ends only, so the limit is rounded up to a multiple of 100:
        // 15435 becomes 15500 and 2048 becomes 2100.
        EXPECT_EQ(silent, (c.limit + 99) / 100 * 100) << c.rate;
        EXPECT_EQ(m.getGainReductionDb(), 0.0f);
        // Empties the peaks left by the loud blocks, so the reading below covers the idle block
        // alone.
        m.takePeak(0, 0);
        m.takePeak(1, 0);
        auto zero = constant(2, 100, 0.0f);
        run(m, zero);
        EXPECT_EQ(m.takePeak(0, 0), 0.0f);
        EXPECT_TRUE(m.isIdle());
        // Tiny but above the floor: processing resumes with a fresh limiter.
        auto tiny = constant(2, 100, 0.0f);
        tiny.setSample(0, 0, 2e-7f);
        run(m, tiny);
        EXPECT_FALSE(m.isIdle());
    }
}

TEST(MasterProcessor, SettingChangeWakesIdleNode)
{
    MasterProcessor m;
    m.prepareToPlay(48000.0, 512);
    // 40 blocks of 512 are 20480 samples, more than the 16800 needed to go idle at 48 kHz.
    for (int k = 0; k < 40; ++k)
    {
        auto z = constant(2, 512, 0.0f);
        run(m, z);
    }
    EXPECT_TRUE(m.isIdle());
    // The block that follows is silent too, so the change of level is the only thing that can wake
    // the processor.
    m.setMasterDb(-6.0f);
    auto z = constant(2, 512, 0.0f);
    run(m, z);
    EXPECT_FALSE(m.isIdle());
}

TEST(MasterProcessor, ClipLatchAboveFour)
{
    // The comparison is strict and uses the magnitude: exactly 4.0 does not latch, while 4.0001
    // and -4.0001 do.
    for (const auto& [level, latched] : {std::pair{4.0f, false}, std::pair{4.0001f, true}, std::pair{-4.0001f, true}})
    {
        MasterProcessor m;
        m.prepareToPlay(48000.0, 256);
        auto b = constant(2, 256, level);
        run(m, b);
        EXPECT_EQ(m.isClipLatched(), latched) << level;
        for (int ch = 0; ch < 2; ++ch)
            EXPECT_LE(b.getMagnitude(ch, 0, 256), MasterLimiter::safetyCeiling);
        m.clearClipLatch();
        EXPECT_FALSE(m.isClipLatched());
    }
}

TEST(MasterProcessor, PeaksPerReaderTakenByExchange)
{
    MasterProcessor m;
    m.prepareToPlay(48000.0, 512);
    // The step at sample 200 leaves the limiter at 344, still inside this block, so one call is
    // enough for the output meters to see it.
    auto b = constant(2, 512, 0.0f);
    for (int i = 200; i < 512; ++i)
        b.setSample(0, i, 0.5f), b.setSample(1, i, -0.25f);
    run(m, b);
    EXPECT_EQ(m.takePeak(0, 0), 0.5f);
    EXPECT_EQ(m.takePeak(0, 0), 0.0f); // taken
    EXPECT_EQ(m.takePeak(0, 1), 0.5f); // the other reader still has it
    EXPECT_EQ(m.takePeak(5, 0), 0.25f); // channels above 1 read channel 1
    // Reader 1 has already taken channel 0 above, so a negative channel read as channel 0 gives
    // zero.
    EXPECT_EQ(m.takePeak(-3, 1), 0.0f);
}

TEST(MasterProcessor, MonoBufferIsProcessed)
{
    MasterProcessor m;
    m.setPunchEnabled(true);
    m.setAutoEqEnabled(true);
    m.prepareToPlay(48000.0, 512);
    for (int k = 0; k < 8; ++k)
    {
        juce::AudioBuffer<float> b(1, 512);
        // Adding k * 512 continues the sine across blocks without a jump.
        for (int i = 0; i < 512; ++i)
            b.setSample(0, i, 3.0f * std::sin(0.05f * (float) (i + k * 512)));
        run(m, b);
        EXPECT_LE(b.getMagnitude(0, 0, 512), MasterLimiter::safetyCeiling);
        // The first block opens with the silence of the lookahead, so only later blocks are held
        // to a lower bound.
        if (k > 0)
        {
            EXPECT_GT(b.getMagnitude(0, 0, 512), 0.1f);
        }
    }
}

TEST(MasterProcessor, Robust)
{
    for (bool extras : {false, true})
    {
        MasterProcessor m;
        m.setAutoEqEnabled(extras);
        m.setPunchEnabled(extras);
        // The second round turns everything on at the highest level, the first leaves the extras
        // off at 0 dB; the output bound is the same for both.
        m.setMasterDb(extras ? 10.0f : 0.0f);
        m.prepareToPlay(48000.0, 128);
        tavreltest::expectRobust([&](juce::AudioBuffer<float>& b) { run(m, b); }, 2, 128,
                                 MasterLimiter::safetyCeiling);
    }
}

// Blocks longer than the scratch are processed in pieces with the same result
// as many short blocks (every stage works per sample once the ramps settle).
TEST(MasterProcessor, BlocksLongerThanTheScratchAreSplit)
{
    const auto in = noise(20000, 1.5f, 11);
    MasterProcessor whole, pieces;
    for (auto* m : {&whole, &pieces})
    {
        // Both switches are set before prepareToPlay, so no fade is running that could make the
        // two renders differ.
        m->setAutoEqEnabled(true);
        m->setPunchEnabled(true);
        m->prepareToPlay(48000.0, 512);
    }
    // A single call with 20000 samples on a processor prepared for 512. The other render takes 40
    // calls of 500, and noise up to 1.5 keeps the limiter working in both.
    const auto a = render(whole, in, 20000);
    const auto b = render(pieces, in, 500);
    for (int ch = 0; ch < 2; ++ch)
        for (size_t i = 0; i < in.size(); ++i)
            ASSERT_NEAR(a[(size_t) ch][i], b[(size_t) ch][i], 1e-6f) << i;
    for (float v : a[0])
        ASSERT_LE(std::abs(v), MasterLimiter::safetyCeiling);
}
