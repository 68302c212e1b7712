/*
 * Checks how the master column divides its height and places its controls, in a wide, a narrow and
 * a low form. masterFor builds one input, runs layoutMasterColumn on a fresh result and returns
 * it, so no case depends on another. In the wide and narrow forms the bus section gets what the
 * effects, the utility section and the gaps leave over, which means that a change to one section's
 * height moves the expected rectangles of the others.
 */
#include "editor/layout/MasterColumnLayout.h"

#include <gtest/gtest.h>

using namespace tavrel::editor::layout;

namespace
{
// The defaults stand for a standalone build with empty insert slots, so a case names just what
// differs. The wide and tall flags are passed in and not derived from the rectangle, so a case
// must choose a pair that suits its size.
MasterColumnLayout masterFor(Rect inner, bool wide, bool tall, bool plugin = false,
                             std::array<juce::String, 2> texts = {}, std::array<bool, 2> plugins = {})
{
    MasterColumnInput in;
    in.inner = inner;
    in.wide = wide;
    in.tall = tall;
    in.pluginBuild = plugin;
    in.insertChooserTexts = texts;
    in.insertHasPlugin = plugins;
    MasterColumnLayout out;
    layoutMasterColumn(in, out);
    return out;
}
} // namespace

TEST(MasterColumnWide, InnerHeight600StandaloneGivesTheWorkedSections)
{
    const auto s = wideMasterSections(600, false, 0);
    EXPECT_EQ(s.rowHeight, 30);
    EXPECT_EQ(s.fx, 171);
    EXPECT_EQ(s.utility, 99);
    EXPECT_EQ(s.panic, 0);
    EXPECT_EQ(s.gap, 8);

    const auto m = masterFor({0, 0, 262, 600}, true, true);
    // The bus gets the remainder: 600 - 171 - 99 - 2 * 8 = 314. The utility section starts at 314
    // + 8 = 322 and the effects at 322 + 99 + 8 = 429, which ends exactly at 600.
    EXPECT_EQ(m.masterBusArea, Rect(0, 0, 262, 314));
    EXPECT_EQ(m.liveUtilityArea, Rect(0, 322, 262, 99));
    EXPECT_EQ(m.masterFxArea, Rect(0, 429, 262, 171));
    EXPECT_EQ(m.panicButton.show, Show::hide);
    EXPECT_TRUE(m.panicButton.bounds.isEmpty());
    EXPECT_EQ(m.pedalInvertButton.show, Show::hide);
    EXPECT_EQ(m.pedalInvertText.value_or(""), "Inv.");
    // Sustain, Auto EQ and Peso share one row of three cells of 78.
    EXPECT_EQ(m.globalSustainButton.bounds, Rect(8, 385, 78, 30));
    EXPECT_EQ(m.masterAutoEqButton.bounds, Rect(92, 385, 78, 30));
    EXPECT_EQ(m.masterPunchButton.bounds, Rect(176, 385, 78, 30));
    EXPECT_TRUE(m.toggleAsButton);
    EXPECT_EQ(m.desktopShell.value_or(false), true);
    EXPECT_EQ(m.transposeLabelText.value_or(""), juce::String(juce::CharPointer_UTF8("Transposi\xc3\xa7\xc3\xa3o")));
    // Effects rows: 28 high, 6 apart, the return row 30.
    EXPECT_EQ(m.masterSlotLabels[0].bounds, Rect(8, 456, 58, 28));
    // With no plug-in in the slot there are no buttons beside the chooser, so it runs from 70 to
    // the right margin at 254. The reverb row does have its button: 58 wide from 196, with the
    // chooser ending 4 before it.
    EXPECT_EQ(m.masterInsertChoosers[0].bounds, Rect(70, 456, 184, 28));
    EXPECT_EQ(m.masterInsertEditButtons[0].show, Show::hide);
    EXPECT_EQ(m.masterInsertModeButtons[0].show, Show::hide);
    EXPECT_EQ(m.reverbEditButton.bounds, Rect(196, 524, 58, 28));
    EXPECT_EQ(m.reverbPresetChooser.bounds, Rect(70, 524, 122, 28));
    EXPECT_EQ(m.reverbReturnLabel.bounds, Rect(8, 558, 58, 30));
    EXPECT_EQ(m.reverbReturnSlider.bounds, Rect(70, 558, 184, 30));
    EXPECT_EQ(m.returnLabelText.value_or(""), "Retorno");
    EXPECT_EQ(m.masterFaderComponentId.value_or(""), "masterFader");
}

TEST(MasterColumnWide, PluginBuildPutsPanicAtTheBottomAndTwoRowsOfTwo)
{
    const auto m = masterFor({0, 0, 262, 600}, true, true, true, {}, {false, true});
    // Panic takes the bottom 42 and adds a third gap of 8. The utility section grows by one row
    // and its gap, 99 + 30 + 6 = 135, so the bus shrinks to 600 - 42 - 171 - 135 - 24 = 228.
    EXPECT_EQ(m.panicButton.bounds, Rect(0, 558, 262, 42));
    EXPECT_EQ(m.panicButton.show, Show::show);
    EXPECT_EQ(m.masterFxArea, Rect(0, 379, 262, 171));
    EXPECT_EQ(m.liveUtilityArea, Rect(0, 236, 262, 135));
    EXPECT_EQ(m.masterBusArea, Rect(0, 0, 262, 228));
    EXPECT_EQ(m.globalSustainButton.bounds.getY(), m.masterAutoEqButton.bounds.getY());
    EXPECT_EQ(m.masterPunchButton.bounds.getY(), m.pedalInvertButton.bounds.getY());
    EXPECT_GT(m.masterPunchButton.bounds.getY(), m.globalSustainButton.bounds.getY());
    // Two cells in a row: (246 - 6) / 2 = 120.
    EXPECT_EQ(m.globalSustainButton.bounds.getWidth(), 120);
    EXPECT_EQ(m.pedalInvertButton.bounds.getWidth(), 120);
    EXPECT_EQ(m.pedalInvertText.value_or(""), "Inverter pedal");
    EXPECT_EQ(m.pedalInvertButton.show, Show::show);
    // The second slot holds a plug-in: Editar and the mode button are shown.
    EXPECT_EQ(m.masterInsertEditButtons[1].show, Show::show);
    EXPECT_EQ(m.masterInsertModeButtons[1].show, Show::show);
    EXPECT_EQ(m.masterInsertEditButtons[1].bounds.getWidth(), 50);
    EXPECT_EQ(m.masterInsertModeButtons[1].bounds.getWidth(), 34);
}

TEST(MasterColumnNarrow, BudgetOf400GivesTheWorkedSections)
{
    // Inner 448 high: the MASTER label row and its gap take 32, leaving a budget of 416 - 16 = 400.
    const auto m = masterFor({0, 0, 250, 448}, false, true);
    EXPECT_EQ(m.masterLabel.bounds, Rect(0, 4, 250, 22));
    // The three sections use up the budget, 108 + 198 + 94 = 400, and the two gaps of 8 bring the
    // last one to the bottom edge at 448.
    EXPECT_EQ(m.masterFxArea, Rect(0, 32, 250, 108));
    EXPECT_EQ(m.masterBusArea, Rect(0, 148, 250, 198));
    EXPECT_EQ(m.liveUtilityArea, Rect(0, 354, 250, 94));
    // Utility: panic 36 at the bottom; 14 left after the sustain row, so Auto EQ and the caption go.
    EXPECT_EQ(m.panicButton.bounds, Rect(8, 408, 234, 36));
    EXPECT_EQ(m.globalSustainButton.bounds, Rect(8, 368, 114, 18));
    EXPECT_EQ(m.pedalInvertButton.bounds, Rect(128, 368, 114, 18));
    EXPECT_EQ(m.masterAutoEqButton.show, Show::hide);
    EXPECT_EQ(m.globalTransposeLabel.show, Show::hide);
    // The knob is a square as high as the 14 that are left, centred across the column: (250 - 14)
    // / 2 = 118.
    EXPECT_EQ(m.globalTransposeKnob.bounds, Rect(118, 389, 14, 14));
    EXPECT_EQ(m.returnLabelText.value_or(""), "RETORNO");
    // Narrow: a slot without a plug-in hides Editar but keeps its mode button.
    EXPECT_EQ(m.masterInsertEditButtons[0].show, Show::hide);
    EXPECT_EQ(m.masterInsertModeButtons[0].show, Show::show);
    EXPECT_TRUE(m.masterSlotLabels[0].bounds.isEmpty());
}

TEST(MasterColumnArtwork, RecognisedInsertReservesTheRowOnlyFromTheBudget)
{
    // Either slot can supply the name, capitals do not matter, and the text comes back as it was
    // written. A text that is not recognised gives an empty name.
    EXPECT_EQ(masterArtworkNameFor({"Nenhum", "BigSky Reverb"}), "BigSky Reverb");
    EXPECT_EQ(masterArtworkNameFor({"PIANOTEQ 8", "x"}), "PIANOTEQ 8");
    EXPECT_TRUE(masterArtworkNameFor({"Valhalla", ""}).isEmpty());

    struct Case
    {
        bool wide;
        int innerHeight, artwork;
    };
    // Each pair sits on both sides of a limit. For the narrow form, 548 - 32 - 16 leaves a budget
    // of 500, the least that still gets the row.
    for (const auto c : {Case{true, 566, 32}, Case{true, 565, 0}, Case{false, 548, 44}, Case{false, 547, 0}})
    {
        const auto m = masterFor({0, 0, 262, c.innerHeight}, c.wide, true, false, {"BIGSKY", ""});
        EXPECT_EQ(m.masterArtworkArea.getHeight(), c.artwork) << c.innerHeight;
        // The name is reported even when there is no room, so the empty area, not the name, tells
        // that no artwork is drawn.
        EXPECT_EQ(m.masterArtworkName, "BIGSKY");
    }
    // At 700 high there is ample room, so the area is empty here only because no insert was
    // recognised.
    const auto none = masterFor({0, 0, 262, 700}, true, true);
    EXPECT_TRUE(none.masterArtworkArea.isEmpty());
    EXPECT_TRUE(none.masterArtworkName.isEmpty());
}

TEST(MasterColumnShort, LowWindowStacksTheCompactColumn)
{
    const auto m = masterFor({0, 0, 200, 300}, false, false);
    EXPECT_EQ(m.sustainText.value_or(""), "SUS");
    EXPECT_EQ(m.pedalInvertText.value_or(""), "Inv.");
    EXPECT_EQ(m.autoEqText.value_or(""), "EQ");
    EXPECT_EQ(m.punchText.value_or(""), "PESO");
    EXPECT_EQ(m.masterFaderLook.box, SliderLook::TextBox::none);
    EXPECT_EQ(m.masterLabel.bounds, Rect(0, 3, 200, 16));
    EXPECT_EQ(m.masterFxLabel.bounds, Rect(0, 21, 200, 10));
    // The rows are 2 apart: the caption ends at 21 + 10 = 31, the first chooser takes 33 to 53 and
    // the second starts at 55.
    EXPECT_EQ(m.masterInsertChoosers[0].bounds, Rect(0, 33, 122, 20));
    EXPECT_EQ(m.masterInsertChoosers[1].bounds, Rect(0, 55, 122, 20));
    EXPECT_EQ(m.reverbPresetChooser.bounds, Rect(0, 77, 160, 18));
    EXPECT_EQ(m.reverbReturnLabel.bounds, Rect(0, 97, 36, 16));
    EXPECT_EQ(m.masterDividerArea, Rect(0, 116, 200, 1));
    EXPECT_EQ(m.limiterMeter.show, Show::hide);
    // Right column min(200, 120, 64) = 64; the left part 200 - 64 - 4 = 132, meter 23 at its right.
    EXPECT_EQ(m.panicButton.bounds, Rect(136, 120, 64, 18));
    EXPECT_EQ(m.masterMeter.bounds, Rect(109, 120, 23, 180));
    // The fader ends 2 before the meter, at 107, and both run from 120 down to the bottom edge at
    // 300.
    EXPECT_EQ(m.masterFader.bounds, Rect(0, 120, 107, 180));
    EXPECT_EQ(m.globalTransposeKnob.bounds, Rect(150, 141, 36, 36));
    // The column of 64 less a gap of 3 leaves 61, which does not halve evenly: the first button
    // gets 30 and the second 31, so the pair still ends at 200.
    EXPECT_EQ(m.masterAutoEqButton.bounds, Rect(136, 226, 30, 18));
    EXPECT_EQ(m.masterPunchButton.bounds, Rect(169, 226, 31, 18));
}
