// The engine's panic and its non-finite output guard leave no filter memory in
// the channel strips: after loud noise through a channel with its three-band EQ
// and both cuts set, then the reset (and the panic's few milliseconds of fade),
// a silent source gives exact zeros at the engine's output. Without a reset the
// same silence still rings (checked too, so the case is not empty).
#include "tests/engine/voice/StubPluginFormat.h"
#include "engine/EngineParameters.h"

#include <gtest/gtest.h>

namespace
{
using stubhost::StubFormat;
using stubhost::Output;
using namespace tavrel::engine;

enum class Reset
{
    none,
    panic,
    nonFiniteOutput,
};

struct ResetCase
{
    const char* name;
    Reset reset;
    double rate;
    int block;
};

class StripFilterReset : public ::testing::TestWithParam<ResetCase>
{
protected:
    void SetUp() override
    {
        hosting.link(engine);
        engine.prepareToPlay(GetParam().rate, GetParam().block);
        engine.getHostedPluginSlots().setInsertSlotState(0, 0); // the master insert is an insert, never the hosted reverb
    }
    void TearDown() override { engine.releaseResources(); }

    // Renders `blocks` blocks; the largest magnitude and whether any sample was
    // not exactly zero or not finite.
    struct Result
    {
        float peak = 0.0f;
        bool anyNonZero = false;
        bool anyNonFinite = false;
    };
    Result run(int blocks)
    {
        Result r;
        juce::AudioBuffer<float> b(2, GetParam().block);
        for (int i = 0; i < blocks; ++i)
        {
            b.clear();
            juce::MidiBuffer m;
            engine.processBlock(b, m);
            for (int ch = 0; ch < 2; ++ch)
                for (int s = 0; s < b.getNumSamples(); ++s)
                {
                    const float x = b.getSample(ch, s);
                    r.anyNonFinite = r.anyNonFinite || !std::isfinite(x);
                    r.anyNonZero = r.anyNonZero || x != 0.0f;
                    if (std::isfinite(x))
                        r.peak = std::max(r.peak, std::abs(x));
                }
        }
        return r;
    }

    static constexpr int kChannel = 6;
    stubhost::Hosting hosting;
    TimbresProcessor engine;
};

TEST_P(StripFilterReset, SilenceAfterTheResetGivesExactZeros)
{
    const auto c = GetParam();
    ASSERT_EQ(stubhost::load(engine, true, kChannel, StubFormat::describe("synth1", true)), "");
    auto* source = hosting.format->last;
    ASSERT_EQ(stubhost::load(engine, false, 0, StubFormat::describe("fx1", false)), "");
    auto* master = hosting.format->last;
    ASSERT_NE(source, nullptr);
    ASSERT_NE(master, nullptr);
    ASSERT_NE(source, master);
    master->output.store(Output::halve);

    // Only the strip's filters hold memory: no reverb, echo, compressor, rotary
    // or auto EQ; the EQ bands and both cuts well away from flat.
    const auto& p = engine.channelParameters(kChannel);
    setParameterValue(engine.globalParameters().rvbon, 0.0f);
    setParameterValue(p.rvb, 0.0f);
    setParameterValue(p.dly, 0.0f);
    setParameterValue(p.comp, 0.0f);
    setParameterValue(p.aeq, 0.0f);
    setParameterValue(p.rotAmt, 0.0f);
    setParameterValue(p.eqLow, 9.0f);
    setParameterValue(p.eqMid, -6.0f);
    setParameterValue(p.eqHigh, 9.0f);
    setParameterValue(p.lcut, 0.6f);
    setParameterValue(p.hcut, 0.6f);

    source->output.store(Output::noise);
    const auto loud = run(juce::jmax(8, (int) (0.2 * c.rate) / c.block));
    ASSERT_GT(loud.peak, 0.05f);
    ASSERT_FALSE(loud.anyNonFinite);

    source->output.store(Output::silence);
    const auto before = engine.getInvalidBlockCount();
    switch (c.reset)
    {
        case Reset::none: break;
        case Reset::panic: engine.channelLifecycle().panic(); break;
        case Reset::nonFiniteOutput:
        {
            // A NaN reaches the output through the master insert: the guard
            // silences the block and resets the engine's DSP state.
            master->output.store(Output::nan);
            const auto bad = run(1);
            EXPECT_FALSE(bad.anyNonFinite);
            EXPECT_EQ(engine.getInvalidBlockCount(), before + 1);
            master->output.store(Output::halve);
            break;
        }
    }

    if (c.reset == Reset::panic)
    {
        // The panic's fade carries the output from its last value to what the
        // reset left; past it, the reset strips must give exact zeros.
        const int fade = engine.channelLifecycle().panicFade().fadeLength();
        const auto fading = run((fade + c.block - 1) / c.block);
        EXPECT_FALSE(fading.anyNonFinite);
        EXPECT_LE(fading.peak, loud.peak);
    }
    const auto after = run(3);
    EXPECT_FALSE(after.anyNonFinite);
    if (c.reset == Reset::none)
        EXPECT_TRUE(after.anyNonZero) << "the filters ring on without a reset";
    else
        EXPECT_FALSE(after.anyNonZero) << "peak " << after.peak;
}

INSTANTIATE_TEST_SUITE_P(
    Engine, StripFilterReset,
    ::testing::Values(ResetCase { "none_48k_256", Reset::none, 48000.0, 256 },
                      ResetCase { "panic_44k_64", Reset::panic, 44100.0, 64 },
                      ResetCase { "panic_48k_256", Reset::panic, 48000.0, 256 },
                      ResetCase { "panic_96k_odd", Reset::panic, 96000.0, 99 },
                      ResetCase { "guard_44k_64", Reset::nonFiniteOutput, 44100.0, 64 },
                      ResetCase { "guard_48k_256", Reset::nonFiniteOutput, 48000.0, 256 },
                      ResetCase { "guard_96k_odd", Reset::nonFiniteOutput, 96000.0, 99 }),
    [](const ::testing::TestParamInfo<ResetCase>& info) { return std::string(info.param.name); });
} // namespace
