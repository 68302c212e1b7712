#pragma once

#include "editor/layout/FocusLayout.h"
#include "editor/layout/MasterColumnLayout.h"
#include "editor/layout/StripLayout.h"

// The instrument editor's layout pass as one pure function: editor size, view
// flags, page and channel facts in; every rectangle and decision out. It never
// touches a component, so it runs in tests as tables and costs a few
// microseconds per pass.
//
// How TimbresEditor::resized uses it: fill an EditorLayoutInput from the editor
// (getWidth/getHeight, focusMode, masterShown, firstVisibleIndex,
// selectedChannel, the session from the engine, per channel the ChannelFacts
// and `occupied` read from the engine and the strip's showEqPage and meter,
// JUCEApplicationBase::isStandaloneApp() == false as pluginBuild, the two
// master insert choosers' texts and whether each slot holds a plug-in, whether
// masterMeter/limiterMeter exist), call computeEditorLayout, then apply:
// if liveSkin.update(result.wide) returned true, run applyLiveSkin(result.wide);
// store focusLayoutActive and wideMixerLayout, in the mixer (not focus mode)
// also visibleStripCount, firstVisibleIndex and stripArea, and (when focus.selectionChanged) selectedChannel plus the
// engine's selected-channel atomic := focus.publishedSelection; apply the
// header Places to titleLabel/statusLabel/focusButton, previousArrow/nextArrow
// to previousChannelsButton/nextChannelsButton (setEnabled = shown, toFront
// without focus when shown), focus.channelButtons[c] and focus.masterButton to
// channelButtons[c]/masterButton; then for each channel c copy the rectangles
// of strips[c] (bounds, chipArea, heroArea, footerArea, knobArea,
// midiGroupArea, effectsGroupArea, separatorLines; glyphCentre cleared when
// clearGlyphCentre) into ChannelStrip c, and for every Place member of
// StripLayout call setBounds(place.bounds) on the ChannelStrip member of the
// same name (knobs[i]/knobCaptions[i] in Knob order comp ... high) and
// setVisible(show == Show::show) when show != Show::keep; apply the looks
// (SliderLook on fader/octaveSlider/transposeSlider), texts, fonts,
// justification and colour that are set. Do the same for `master`: its Places
// to the master members of the same name (masterSlotLabels, masterInsert*
// arrays by index), its rectangles and masterArtworkName to the editor's
// members, the properties (tavrelDesktopShell, tavrelToggleAsButton), and when
// refreshAutoEqLabel is set call autoEqLabel() before the set texts. Give each
// open overlay getLocalBounds() and, last (also on an exception), bring the
// overlays and the picker to the front without focus. Any component the result
// does not place gets empty bounds, so applying every Place each pass is
// enough.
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

// The whole layout pass.
EditorLayout computeEditorLayout(const EditorLayoutInput& in);
} // namespace tavrel::editor::layout
