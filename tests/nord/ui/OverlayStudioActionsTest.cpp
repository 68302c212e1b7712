// The overlay's Studio widgets acting on a real engine: the drawbars heard at
// the engine's output, and the split, transpose and effect-unit rules checked
// on the session they write.
#include "OverlayRig.h"
#include "engine/TimbresProcessor.h"
#include "engine/session/NordProgramPlacement.h"
#include "nord/engine/Stage4TestWriter.h"
#include "nord/engine/formats/Stage4Container.h"
#include "nord/ui/NordStageEditorOverlay.h"
#include "support/KeyRender.h"
#include "support/MessagePump.h"
#include "support/SignalMeasures.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

namespace
{
using overlayrig::EditorOverlay;
constexpr int kBlock = overlayrig::blockSize;

struct StudioRig : overlayrig::OverlayRig
{
    // withOrgan: organ A alone, placed from channel 0 as a load places it;
    // otherwise an empty session that controls every layer.
    explicit StudioRig(bool withOrgan)
        : OverlayRig(withOrgan ? std::optional(overlayrig::organProgram(false, "Studio Organ")) : std::nullopt)
    {}

    // The left output with one key held for `blocks` blocks, then a quiet tail.
    std::vector<float> play(int blocks, int note = 60) { return tavreltest::playOneKey(*engine, blocks, kBlock, note); }
};

// Pulling every drawbar in on the Studio silences the organ at the output;
// one drawbar out again brings it back.
TEST(OverlayStudioActions, DrawbarsAreHeardAtTheOutput)
{
    StudioRig rig(true);
    const double playing = tavreltest::rms(rig.play(24), 1024);
    ASSERT_GT(playing, 1e-4);
    for (auto& d : rig.overlay->drawbars)
        d.setValue(0.0, juce::sendNotificationSync);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(rig.program().organ.layers[0].drawbars[(size_t) i], 0) << i;
    EXPECT_LT(tavreltest::rms(rig.play(24), 1024), 0.01 * playing);
    rig.overlay->drawbars[2].setValue(8.0, juce::sendNotificationSync);
    EXPECT_EQ(rig.program().organ.layers[0].drawbars[2], 8);
    EXPECT_GT(tavreltest::rms(rig.play(24), 1024), 0.1 * playing);
}

// Transpose steps: on from off, off again at 0, never past +-6.
TEST(OverlayStudioActions, TransposeStepsAndStopsAtSix)
{
    StudioRig rig(false);
    rig.overlay->transposeUpButton.triggerClick();
    tavreltest::pumpFor(5);
    EXPECT_EQ(rig.program().transposeOn, 1);
    EXPECT_EQ(rig.program().transpose, 1);
    rig.overlay->stepTranspose(-1);
    EXPECT_EQ(rig.program().transposeOn, 0);
    EXPECT_EQ(rig.program().transpose, 0);
    for (int i = 0; i < 9; ++i)
        rig.overlay->stepTranspose(-1);
    EXPECT_EQ(rig.program().transpose, -6);
    EXPECT_EQ(rig.program().transposeOn, 1);
}

struct SplitCase
{
    const char* name;
    int button;
    bool shift;
    std::array<int, 3> pointsBefore;
    std::array<int, 3> pointsAfter;
    std::array<int, 3> zonesAfter; // LOW MID HIGH on
};

class OverlaySplitButtons : public testing::TestWithParam<SplitCase>
{};

TEST_P(OverlaySplitButtons, PressWritesTheSplitRecord)
{
    const auto c = GetParam();
    StudioRig rig(false);
    rig.program().splitPoint = c.pointsBefore;
    rig.overlay->pressSplitButton(c.button, c.shift);
    EXPECT_EQ(rig.program().splitOn, 1);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(rig.program().splitPoint[i], c.pointsAfter[i]) << i;
        EXPECT_EQ((int) rig.program().splitPointOn[i], c.zonesAfter[i]) << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, OverlaySplitButtons,
                         testing::Values(
                             // SPLIT ON with no zone on switches MID on.
                             SplitCase { "SplitOnGivesMid", 0, false, { 2, 4, 6 }, { 2, 4, 6 }, { 0, 1, 0 } },
                             SplitCase { "LowToggles", 1, false, { 2, 4, 6 }, { 2, 4, 6 }, { 1, 0, 0 } },
                             // Shift+LOW at 10 wraps to 0; mid and high stay.
                             SplitCase { "ShiftLowWraps", 1, true, { 10, 10, 10 }, { 0, 10, 10 }, { 1, 0, 0 } },
                             // Shift+MID past the high point raises it.
                             SplitCase { "ShiftMidRaisesHigh", 2, true, { 2, 6, 6 }, { 2, 7, 7 }, { 0, 1, 0 } },
                             // Shift+HIGH wrapping lowers mid and low with it.
                             SplitCase { "ShiftHighWraps", 3, true, { 2, 4, 10 }, { 0, 0, 0 }, { 0, 0, 1 } }),
                         [](const testing::TestParamInfo<SplitCase>& info) { return std::string(info.param.name); });

// XFADE steps the width of all three points Off, 6 st, 12 st, Off.
TEST(OverlayStudioActions, CrossfadeCyclesAllThreePoints)
{
    StudioRig rig(false);
    for (const int expected : { 1, 2, 0 })
    {
        rig.overlay->pressSplitButton(4, false);
        for (size_t i = 0; i < 3; ++i)
            EXPECT_EQ(rig.program().splitFade[i], expected);
    }
}

// Effect units on the organ: switched on at 0 they take their default amount;
// the amount knob at 0 switches the unit off and above 0 on.
TEST(OverlayStudioActions, EffectUnitsTakeTheirDefaultsAndFollowTheKnob)
{
    StudioRig rig(false);
    rig.overlay->sectionTabs[0].triggerClick();
    tavreltest::pumpFor(5);
    ASSERT_EQ(rig.overlay->targetSection().first, 0);
    const auto& fx = rig.program().organ.fx;
    rig.overlay->toggleFxUnit(3);
    EXPECT_EQ(fx.compOn, 1);
    EXPECT_EQ(fx.compAmount, 58);
    rig.overlay->toggleFxUnit(4);
    EXPECT_EQ(fx.delayMix, 46);
    rig.overlay->toggleFxUnit(5);
    EXPECT_EQ(fx.reverbAmount, 54);
    rig.overlay->toggleFxUnit(0);
    EXPECT_EQ(fx.mod1Amount, 64);
    rig.overlay->toggleFxUnit(3);
    EXPECT_EQ(fx.compOn, 0);
    EXPECT_EQ(fx.compAmount, 58) << "an amount is kept when the unit goes off";

    rig.overlay->fxKnobs[4].setValue(0.0, juce::sendNotificationSync); // REVERB
    EXPECT_EQ(fx.reverbOn, 0);
    EXPECT_EQ(fx.reverbAmount, 0);
    rig.overlay->fxKnobs[4].setValue(50.0, juce::sendNotificationSync);
    EXPECT_EQ(fx.reverbOn, 1);
    EXPECT_EQ(fx.reverbAmount, 64); // round(0.5 x 127)
}

// EQ at +15 dB stores 60 quarter decibels; MID FREQ 8000 Hz stores 127, 200 Hz 0.
TEST(OverlayStudioActions, EqKnobsStoreQuarterDecibelsAndTheFrequencyControl)
{
    StudioRig rig(false);
    rig.overlay->sectionTabs[0].triggerClick();
    tavreltest::pumpFor(5);
    rig.overlay->eqBinding = { -1, -1, -1 };
    const auto& fx = rig.program().organ.fx;
    rig.overlay->eqKnobs[0].setValue(15.0, juce::sendNotificationSync);
    EXPECT_EQ(fx.eqBass, 60);
    rig.overlay->eqKnobs[2].setValue(8000.0, juce::sendNotificationSync);
    EXPECT_EQ(fx.eqMidFreq, 127);
    rig.overlay->eqKnobs[2].setValue(200.0, juce::sendNotificationSync);
    EXPECT_EQ(fx.eqMidFreq, 0);
}
// FM from SAMPLE gives FM type 2; pressed again on FM it alternates 3 and 2.
TEST(OverlayStudioActions, FmAlternatesBetweenTheTwoFmTypes)
{
    StudioRig rig(false);
    const auto& l = rig.program().synth.layers[0];
    ASSERT_EQ(l.oscIsAnalog, 0);
    for (const int expected : { 2, 3, 2 })
    {
        rig.overlay->synthEngineButtons[3].triggerClick();
        tavreltest::pumpFor(5);
        EXPECT_EQ(l.oscIsAnalog, 1);
        EXPECT_EQ(l.oscKind, expected);
    }
}
// The panel's amount knobs: below 0 the unit goes off at 0; above 0 it is on.
TEST(OverlayStudioActions, PanelNudgesMoveAmountsAndTheEq)
{
    StudioRig rig(false);
    rig.overlay->sectionTabs[0].triggerClick();
    tavreltest::pumpFor(5);
    rig.overlay->eqBinding = { -1, -1, -1 };
    const auto& fx = rig.program().organ.fx;
    rig.overlay->nudgeFxAmount(5, 0.25f);
    EXPECT_EQ(fx.reverbOn, 1);
    EXPECT_EQ(fx.reverbAmount, 32); // round(0.25 x 127)
    rig.overlay->nudgeFxAmount(5, -0.5f);
    EXPECT_EQ(fx.reverbOn, 0);
    EXPECT_EQ(fx.reverbAmount, 0);
    rig.overlay->eqKnobs[2].setValue(200.0, juce::sendNotificationSync);
    rig.overlay->nudgeEqKnob(2, 1.0f);
    EXPECT_NEAR(rig.overlay->eqKnobs[2].getValue(), 8000.0, 1.0);
    EXPECT_EQ(fx.eqMidFreq, 127);
}
// Without a layer instance the piano settings go to the session's piano
// section; RES LEVEL switches string resonance on only above 1 %.
TEST(OverlayStudioActions, PianoSettingsWriteTheSessionSection)
{
    StudioRig rig(false);
    auto& l = rig.program().piano.layers[0];
    l.stringResonance = 0;
    rig.overlay->pianoTimbreButtons[3].triggerClick();
    rig.overlay->kbTouchButtons[2].triggerClick();
    rig.overlay->dynCompButtons[1].triggerClick();
    rig.overlay->pedalNoiseButton.triggerClick();
    tavreltest::pumpFor(5);
    EXPECT_EQ(l.voicing, 3);
    EXPECT_EQ(l.kbTouch, 2);
    EXPECT_EQ(l.dynComp, 1);
    EXPECT_EQ(l.pedalNoise, 0) << "toggled from on";
    rig.overlay->resLevelKnob.setValue(0.5, juce::sendNotificationSync);
    EXPECT_EQ(l.stringResonance, 0);
    rig.overlay->resLevelKnob.setValue(2.0, juce::sendNotificationSync);
    EXPECT_EQ(l.stringResonance, 1);
}
} // namespace
