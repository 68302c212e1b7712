// The organ editor's sink on the real engine: reads and writes of the channel's
// organ, the rotary mapping kept in step with the channel's rotary choice,
// presets that keep or cut held notes, and quality changes that never leave
// the organ silent.
#include "OrganEngineRig.h"

#include "engine/EngineParameters.h"
#include "organ/engine/TavrelOrganParameterSet.h"
#include "organ/ui/TimbresTavrelOrganUiSink.h"

using organtest::OrganEngineRig;
using namespace tavreldaw::organ;

namespace
{
struct OrganSink : OrganEngineRig
{};
} // namespace

TEST_F(OrganSink, ChannelWithoutOrganReportsTheConstructorRecordUnpowered)
{
    engine->prepareToPlay(organtest::kRate, organtest::kBlock);
    TimbresTavrelOrganUiSink sink(*engine, 5);
    const auto s = sink.getState();
    EXPECT_FALSE(s.powered);
    EXPECT_FLOAT_EQ(s.cpuPercent, 14.0f);
    EXPECT_EQ(s.drawbars, (std::array<std::int32_t, 9> { 7, 3, 8, 6, 2, 3, 1, 0, 1 }));
    EXPECT_EQ(s.presetId, "soft-worship"); // the cached record's preset
    sink.setDrawbar(0, 2);                 // nothing to write: no organ
    EXPECT_EQ(sink.getState().drawbars[0], 7);
}

TEST_F(OrganSink, WritesReachTheLayerAndReadBack)
{
    prepareWithOrgan(0, 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    sink.setPercussionHarmonic(3);
    EXPECT_FLOAT_EQ(organ(0)->getParameter(27), 1.0f);
    EXPECT_EQ(sink.getState().percussionHarmonic, 3);
    sink.setPercussionHarmonic(2);
    EXPECT_EQ(sink.getState().percussionHarmonic, 2);

    sink.setControlValue(11, 1.7f); // editor-only AMPLIFIER
    EXPECT_FLOAT_EQ(sink.getState().controls[11], 1.0f);
    sink.setControlValue(0, 0.5f); // DRIVE: organ.drive.amount at mid-range
    const auto& d = descriptor(41);
    EXPECT_NEAR(organ(0)->getParameter(41), 0.5f * (d.minimum + d.maximum), 1e-4f);
    EXPECT_NEAR(sink.getState().controls[0], 0.5f, 1e-4f);

    sink.setDrawbar(3, 12);
    sink.setDrawbar(9, 1); // ignored
    EXPECT_EQ(sink.getState().drawbars[3], 8);
    sink.setScannerMode(9);
    EXPECT_EQ(sink.getState().scannerMode, 6);
    EXPECT_TRUE(sink.getState().powered);
    sink.setPower(false);
    EXPECT_FALSE(sink.getState().powered);
}

// Speed -> organ.rotary.mode and the channel's rotary choice (0 Slow, 1 Stop,
// 2 Fast) with the remembered choice, starting from the organ's Slow default.
struct RotaryRow
{
    int family, speed, engineValue, choice, remembered;
};

class OrganSinkRotary : public OrganEngineRig, public ::testing::WithParamInterface<RotaryRow>
{};

TEST_P(OrganSinkRotary, SpeedMapsToEngineAndChoice)
{
    const auto row = GetParam();
    prepareWithOrgan(0, row.family);
    render(2);
    auto* rotMode = engine->channelParameters(0).rotMode;
    ASSERT_EQ(rotMode->getIndex(), 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    sink.setRotarySpeed(row.speed);
    EXPECT_FLOAT_EQ(organ(0)->getParameter(44), (float) row.engineValue);
    EXPECT_EQ(rotMode->getIndex(), row.choice);
    EXPECT_EQ(engine->getChannelStripBank().renderState(0).rotaryMarker.load(), row.remembered);
    // The render pass sees nothing new to forward: the sink's value stays.
    render(2);
    EXPECT_FLOAT_EQ(organ(0)->getParameter(44), (float) row.engineValue);
    EXPECT_EQ(sink.getState().rotarySpeed, row.engineValue);
}

INSTANTIATE_TEST_SUITE_P(Table, OrganSinkRotary,
                         ::testing::Values(RotaryRow { 0, 0, 0, 1, 1 }, RotaryRow { 0, 1, 1, 0, 0 },
                                           RotaryRow { 0, 2, 2, 2, 2 }, RotaryRow { 0, 3, 3, 0, 0 },
                                           RotaryRow { 3, 3, 3, 0, 0 }, RotaryRow { 2, 3, 3, 1, 1 },
                                           RotaryRow { 1, 3, 3, 1, 1 }, RotaryRow { 0, 9, 0, 0, 0 }));

TEST_F(OrganSink, SameFamilyPresetKeepsHeldNotesAnotherFamilyReloads)
{
    prepareWithOrgan(0, 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    render(20, 60);
    ASSERT_GT(voices(0), 0);
    const auto* before = organ(0);

    sink.selectPreset("gospel-fire"); // tonewheel, as the channel
    EXPECT_GT(voices(0), 0);
    const auto held = render(20);
    EXPECT_GT(tavreltest::rms(held, held.size() - 2048), 1e-3);
    EXPECT_EQ(sink.getState().presetId, "gospel-fire");
    EXPECT_EQ(sink.getState().drawbars, (std::array<std::int32_t, 9> { 8, 6, 8, 7, 5, 6, 4, 3, 3 }));
    EXPECT_EQ(sink.getState().rotarySpeed, 2);

    sink.selectPreset("transistor-sun"); // another family: reloaded, notes cut
    EXPECT_EQ(organ(0), before);
    EXPECT_EQ(organ(0)->getFamily(), 1);
    EXPECT_EQ(engine->getChannel(0)->organFamily, 1);
    EXPECT_EQ(sink.getState().family, 1);
    EXPECT_EQ(sink.getState().presetName, "Transistor Sun");
    const auto after = render(40);
    EXPECT_EQ(voices(0), 0);
    EXPECT_LT(tavreltest::rms(after, after.size() - 2048), 1e-4);
}

TEST_F(OrganSink, SameFamilyPresetWhileTheEngineIsBusyGoesThroughTheLoader)
{
    engine->prepareToPlay(organtest::kRate, organtest::kBlock);
    ASSERT_TRUE(engine->loadOrganIntoChannel(0, 0, nullptr, true));
    ASSERT_TRUE(engine->isBusyLoading()); // the sound list has not arrived yet
    TimbresTavrelOrganUiSink sink(*engine, 0);
    EXPECT_EQ(sink.getState().presetId, "velvet-chapel"); // family 0's default preset
    render(20, 60);
    ASSERT_GT(voices(0), 0);
    sink.selectPreset("gospel-fire");
    EXPECT_EQ(voices(0), 0);
    EXPECT_EQ(sink.getState().presetId, "gospel-fire");
}

TEST_F(OrganSink, QualityChangeResumesTheLayer)
{
    prepareWithOrgan(0, 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    ASSERT_TRUE(sink.setQuality(2));
    TavrelOrganStatus st;
    organ(0)->getStatus(st);
    EXPECT_FALSE(st.suspended);
    EXPECT_EQ(sink.getState().quality, 2);
    const auto out = render(20, 60);
    EXPECT_GT(tavreltest::rms(out, out.size() - 2048), 1e-3);
}

namespace
{
// The organ refuses any tree that changes its quality (as when the organ cannot
// be prepared again at the new quality).
class RefusingSink : public TimbresTavrelOrganUiSink
{
public:
    using TimbresTavrelOrganUiSink::TimbresTavrelOrganUiSink;
    int attempts = 0;

protected:
    bool applyOrganTree(TavrelOrganLayer& layer, const juce::ValueTree& tree) override
    {
        ++attempts;
        if ((int) tree.getProperty("quality") != (int) std::lround(layer.getParameter(1)))
            return false;
        return TimbresTavrelOrganUiSink::applyOrganTree(layer, tree);
    }
};
} // namespace

TEST_F(OrganSink, FailedQualityChangeIsReportedAndTheOrganKeepsPlaying)
{
    prepareWithOrgan(0, 0);
    RefusingSink sink(*engine, 0);
    sink.setDrawbar(2, 8);
    EXPECT_FALSE(sink.setQuality(2));
    EXPECT_GE(sink.attempts, 1);
    TavrelOrganStatus st;
    organ(0)->getStatus(st);
    EXPECT_FALSE(st.suspended);
    EXPECT_TRUE(st.prepared);
    EXPECT_EQ(sink.getState().quality, 1);
    EXPECT_EQ(sink.getState().statusText, TimbresTavrelOrganUiSink::qualityFailureText());
    const auto out = render(20, 60);
    EXPECT_GT(tavreltest::rms(out, out.size() - 2048), 1e-3);
}

TEST_F(OrganSink, DrawbarWriteChangesTheSoundAtTheTap)
{
    prepareWithOrgan(0, 0);
    TimbresTavrelOrganUiSink sink(*engine, 0);
    sink.setPercussionEnabled(false);
    for (int i = 0; i < 9; ++i)
        sink.setDrawbar(i, 0);
    const auto silent = render(30, 60);
    sink.setDrawbar(2, 8);
    const auto sounding = render(30);
    EXPECT_LT(tavreltest::rms(silent, silent.size() - 2048), 1e-4);
    EXPECT_GT(tavreltest::rms(sounding, sounding.size() - 2048), 1e-3);
}
