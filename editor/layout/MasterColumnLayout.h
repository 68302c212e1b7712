#pragma once

#include "editor/layout/LayoutTypes.h"

#include <juce_core/juce_core.h>

// The master column at the right of the mixer (and the master card of the focus
// view, which fills the same record). Thread: message thread (pure functions).
namespace tavrel::editor::layout
{
struct MasterColumnLayout
{
    Rect masterPanelArea, masterBusArea, liveUtilityArea, masterFxArea, masterArtworkArea, masterDividerArea;
    juce::String masterArtworkName;

    Place masterLabel, masterFxLabel, masterFader, masterMeter, limiterMeter;
    Place globalTransposeKnob, globalTransposeLabel;
    Place globalSustainButton, pedalInvertButton, masterAutoEqButton, masterPunchButton, panicButton;
    Place reverbEditButton, reverbPresetChooser, reverbReturnLabel, reverbReturnSlider;
    std::array<Place, 2> masterInsertChoosers, masterInsertEditButtons, masterInsertModeButtons;
    std::array<Place, 3> masterSlotLabels;

    SliderLook masterFaderLook, transposeKnobLook;
    std::optional<juce::String> masterFaderComponentId;

    // Property `tavrelDesktopShell` on the four utility buttons: set true, or removed when false.
    std::optional<bool> desktopShell;
    // Property `tavrelToggleAsButton` on the sustain and pedal-invert buttons:
    // every pass removes it, the wide tall column sets it true.
    bool toggleAsButton = false;
    // Run the editor's Auto EQ label refresh before applying the texts below.
    bool refreshAutoEqLabel = false;

    std::optional<juce::String> masterLabelText, sustainText, pedalInvertText, autoEqText, punchText,
        transposeLabelText, returnLabelText;
    FontSpec transposeLabelFont, returnLabelFont;
    Justify transposeLabelJustify = Justify::keep;
};

struct MasterColumnInput
{
    Rect inner; // `masterPanelArea` reduced by 8 (wide) or 10 (narrow)
    bool wide = false, tall = true;
    bool pluginBuild = false;
    std::array<juce::String, 2> insertChooserTexts; // current text of each master insert chooser
    std::array<bool, 2> insertHasPlugin{};
    bool hasMasterMeter = true, hasLimiterMeter = true;
};

// Name of the first master insert whose chooser text names a plug-in with
// artwork ("bigsky", "pianoteq", "keyscape", any letter case); empty when none.
juce::String masterArtworkNameFor(const std::array<juce::String, 2>& insertChooserTexts);

// Section heights of the wide tall column for an inner height l.
struct WideMasterSections
{
    int rowHeight = 0, fx = 0, utility = 0, panic = 0, gap = 8;
};
WideMasterSections wideMasterSections(int innerHeight, bool pluginBuild, int artworkExtra) noexcept;

// Lays out the master column into `out` (which should start default).
void layoutMasterColumn(const MasterColumnInput& in, MasterColumnLayout& out);
} // namespace tavrel::editor::layout
