#pragma once

#include "editor/paint/EditorPaintModel.h"

#include <juce_gui_basics/juce_gui_basics.h>

// How the instrument editor calls this painter. TimbresEditor owns one
// `editorpaint::EditorPainter painter` and one `editorpaint::EditorPaintModel
// paintModel`, and both paint() and paintOverChildren() first run a private
// fillPaintModel() and then call `painter.paint (g, paintModel)` or
// `painter.paintOverChildren (g, paintModel)`. fillPaintModel() copies:
// localBounds = getLocalBounds(); wideMixerLayout, focusLayoutActive,
// masterShown and selectedChannel as they are; anySoloActive =
// TimbresProcessor::anySoloActive(); for each channel c, into strips[c], the
// ChannelStrip's bounds, chipArea, knobArea, midiGroupArea, effectsGroupArea,
// footerArea, separatorLines, glyphCentre (with hasGlyphCentre when set) and
// showEqPage, the getBounds() of its addButton, gainLabel, nameLabel and
// powerButton, showsSound (the strip refresh's flag), muted, soloed and
// powerOn (parameter value >= 0.5), chipNumber (position in
// visibleChannelOrder() + 1, or 1 when unlisted), chipHasFocus =
// channelButtons[c].hasKeyboardFocus (false) and fader = unityMarkFor
// (strip.fader, 1.0, *this); then a ChannelFacts read from the engine under its
// channel lock (sound name, instrument plug-in name and presence, whether c is
// the active session's main channel with a non-empty mask, the session's
// program name, getChannelColour (c)) gives occupied = isOccupied (facts),
// accent = channelAccentColour (facts) and chipName = focusChipName (facts)
// (ChannelPaintRules.h; channelAccentColour (c) on the editor forwards there
// too); then the master rectangles (masterPanelArea, masterFxArea,
// masterBusArea, liveUtilityArea, masterArtworkArea, masterDividerArea,
// masterChipArea), masterArtworkName, masterChipHasFocus =
// masterButton.hasKeyboardFocus (false), status = statusDotFor (statusLabel,
// statusColour), masterFaderMark = unityMarkFor (masterFader, 0.0, *this), and
// in openOverlays the bounds of organOverlay, nordEditor, zoneEditor and
// timbrePicker when each exists, is visible and is a direct child (else empty).
//
// The painter keeps no state: every call draws from the model alone, skipping
// strips, the master panel and the status dot whose rectangles do not meet the
// graphics context's clip, so a repaint of one strip draws only that strip.
// Thread contract: message thread only.
namespace editorpaint
{
class EditorPainter
{
public:
    // Background, texture, focus chips, strip cards, master column, status
    // dot and the 0 dB marks: everything behind the children.
    void paint (juce::Graphics& g, const EditorPaintModel& model) const;

    // Darkens the cards of switched-off channels that show a sound, all but
    // their power switch, leaving open overlays untouched.
    void paintOverChildren (juce::Graphics& g, const EditorPaintModel& model) const;

    // The rounded panel of strip cards and of the master column. tight is
    // accepted for callers that pass it; the panel looks the same either way.
    static void paintEditorPanel (juce::Graphics& g, juce::Rectangle<float> r, float corner,
                                  bool highlighted, bool empty, bool alternate, bool tight);

    // The mark of value on slider, in editor's coordinates (slider may sit
    // anywhere below editor); not visible when the slider is hidden or has no size.
    static UnityMark unityMarkFor (const juce::Slider& slider, double value, const juce::Component& editor);

    // The status dot's inputs from the header's status label (a direct child
    // of the editor): its bounds when visible, its text width in its font.
    static StatusDot statusDotFor (const juce::Label& statusLabel, juce::Colour statusColour);
};
} // namespace editorpaint
