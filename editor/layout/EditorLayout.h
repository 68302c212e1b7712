#pragma once

#include "editor/layout/FocusLayout.h"
#include "editor/layout/MasterColumnLayout.h"
#include "editor/layout/StripLayout.h"

// The instrument editor's layout pass as one pure function: editor size, view
// flags, page and channel facts in; every rectangle and decision out. It never
// touches a component, so it runs in tests as tables and costs a few
// microseconds per pass.
//
// How TimbresEditor::resized uses it: fill an EditorLayoutInput (getWidth and
// getHeight, focusMode, masterShown, firstVisibleIndex, selectedChannel, the
// engine's stage-keyboard session, per channel the ChannelFacts read from the
// engine plus the strip's showEqPage and whether its meter exists,
// pluginBuild = !JUCEApplicationBase::isStandaloneApp(), the two master insert
// choosers' texts and whether each slot holds a plug-in, whether masterMeter
// and limiterMeter exist) and call computeEditorLayout. Apply the result:
// (1) the three masterSlotLabels get empty bounds first, tavrelToggleAsButton
// is removed from globalSustainButton and pedalInvertButton, each open overlay
// gets getLocalBounds(); (2) a LiveSkinState member replaces the live-skin
// flag: when liveSkin.update(result.wide) is true, applyLiveSkin applies
// liveSkinLook(result.wide) (below) to every strip's power/mute/solo buttons,
// the meters and panicButton; (3) store focusLayoutActive and wideMixerLayout,
// and in the mixer (not focus mode) visibleStripCount, firstVisibleIndex and
// stripArea; when focus.selectionChanged store focus.selectedChannel and
// publish focus.publishedSelection to the engine's selected-channel atomic;
// (4) applyPlace (LayoutApply.h: setBounds, and setVisible when show is not
// keep) titleLabel, statusLabel, focusButton, previousArrow and nextArrow (to
// previousChannelsButton/nextChannelsButton, also setEnabled(shown) and
// toFront(false) when shown), focus.channelButtons[c] and focus.masterButton;
// masterChipArea := focus.masterChipArea; (5) for each channel c copy the
// rectangles of strips[c] (bounds, chipArea, heroArea, footerArea, knobArea,
// midiGroupArea, effectsGroupArea, separatorLines; glyphCentre cleared when
// clearGlyphCentre) into ChannelStrip c and applyPlace every Place of
// StripLayout to the ChannelStrip member of the same name (knobs[i] and
// knobCaptions[i] in Knob order COMP ... HIGH; meter when it exists);
// applySliderLook faderLook, octaveLook, transposeLook to fader, octaveSlider,
// transposeSlider; applyText channelLabelText, autoEqText (autoEqButton),
// clearButtonText and knobCaptionTexts; addButtonTooltip as the add button's
// tooltip; applyProperty(clearButton, "tavrelBtnIcon", clearButtonIcon);
// midiChannelAllText as item 1 and nothing-selected text of
// midiChannelChooser; applyFont and applyJustify for channelLabel, nameLabel
// and the knob captions (a skin face through TavrelLiveSkin::font);
// channelLabelColour as channelLabel's text colour; (6) the same for `master`:
// its Places to the members of the same name (arrays by index), its
// rectangles and masterArtworkName to the editor's members, masterFaderLook
// and transposeKnobLook, masterFaderComponentId as masterFader's component ID,
// applyFlagProperty tavrelDesktopShell on the sustain, pedal-invert, Auto EQ
// and Punch buttons, tavrelToggleAsButton = true on sustain and pedal invert
// when toggleAsButton, autoEqLabel() when refreshAutoEqLabel, then the texts
// and fonts that are set; (7) last, also when a step threw, bring the open
// overlays and the picker to the front without focus. Every component the
// result does not place has empty bounds in it, so applying every Place on
// every pass is enough.
namespace tavrel::editor::layout
{
struct EditorLayoutInput
{
    int width = 0, height = 0;
    bool focusMode = false, masterShown = false;
    int firstVisibleIndex = 0;
    int selectedChannel = -1;
    SessionInfo session;
    std::array<ChannelFacts, channelCount> channels{};
    bool pluginBuild = false;
    std::array<juce::String, 2> insertChooserTexts;
    std::array<bool, 2> insertHasPlugin{};
    bool hasMasterMeter = true, hasLimiterMeter = true;
};

struct EditorLayout
{
    bool wide = false, tall = true;
    Rect content, stripArea;
    bool focusLayoutActive = false, wideMixerLayout = false;

    Place titleLabel, statusLabel, focusButton;

    int visibleStripCount = 8, firstVisibleIndex = 0, stripWidth = 0;
    ChannelOrder order;
    Place previousArrow, nextArrow;

    std::array<StripLayout, channelCount> strips;
    MasterColumnLayout master;
    FocusLayout focus; // tabs always; selection and card in focus mode
};

// The channels that get a strip: every channel in order, less the members of an
// active stage-keyboard session's layer group other than its main channel.
ChannelOrder visibleChannelOrder(const SessionInfo& session) noexcept;

// A channel counts as occupied when it has a sound name, a hosted instrument or
// is the session's main channel.
bool isOccupied(int channel, const ChannelFacts& facts, const SessionInfo& session) noexcept;

// firstVisibleIndex kept within 0 ... max(1, n) - visibleStripCount (0 when no strips).
int clampScroll(int firstVisibleIndex, int visibleStripCount, int orderCount) noexcept;

// Wide layout needs at least 860 x 380; tall strips at least 360 high.
bool isWideLayout(int width, int height) noexcept;
bool isTallLayout(int height) noexcept;

// Strip count and widths for a content width W and n visible channels.
struct StripColumns
{
    int masterWidth = 0, stripsWidth = 0, count = 0, stripWidth = 0;
};
StripColumns stripColumns(int contentWidth, int orderCount) noexcept;

// Widths of the k visible strips of a wide layout: empty channels narrow, the
// occupied ones sharing the rest without drift.
std::array<int, 8> weightedStripWidths(const std::array<bool, 8>& occupied, int k, int stripWidth) noexcept;

// The live-stage skin follows the wide flag but is switched only when it changes.
class LiveSkinState
{
public:
    // True when the skin must be switched to `wide` now.
    bool update(bool wide) noexcept
    {
        if (wide == on)
            return false;
        on = wide;
        return true;
    }
    bool isOn() const noexcept { return on; }

private:
    bool on = false;
};

// What the live-stage skin sets on the strips' buttons, the meters and the
// panic button when switched on or off. An empty skin name removes the
// property; liveLookAndFeel false restores the default look and feel.
struct LiveSkinLook
{
    bool liveLookAndFeel = false;
    juce::String powerSkin, muteSkin, soloSkin, panicStyle;
    float powerU = 0.0f, muteU = 0.0f, soloU = 0.0f, panicU = 0.0f;
    bool powerNoLabel = false;
    bool compactMeters = false;
    float meterScale = 0.55f;
};
LiveSkinLook liveSkinLook(bool on);

// The whole layout pass.
EditorLayout computeEditorLayout(const EditorLayoutInput& in);
} // namespace tavrel::editor::layout
