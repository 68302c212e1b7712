#pragma once

#include "editor/layout/LayoutTypes.h"

#include <juce_core/juce_core.h>

// Inner layout of one channel strip card in the mixer, and the rectangles it
// leaves for painting. Thread: message thread (pure function of its input).
namespace tavrel::editor::layout
{
// Everything one strip decides in a pass. Components the pass does not place
// keep empty bounds; texts, fonts and looks left empty are not touched.
struct StripLayout
{
    bool visible = false;
    int position = 0; // 1-based position in the visible order (the number shown)

    Rect bounds, chipArea, heroArea, footerArea, knobArea, midiGroupArea, effectsGroupArea;
    std::array<int, 3> separatorLines{};
    bool clearGlyphCentre = false; // hidden strip: its glyph centre is cleared

    Place channelLabel, nameLabel, infoLabel, octaveLabel, gainLabel, timbreGlyph, activityBar;
    Place instrumentChooser, midiInputChooser, midiChannelChooser, zoneChooser;
    Place fader, transposeSlider, octaveSlider;
    Place muteButton, soloButton, powerButton, autoEqButton, eqPageButton, openButton, addButton,
        zoneEditButton, extraActionButton, clearButton;
    Place rotarySpeedChooser, meter;
    std::array<Place, knobCount> knobs, knobCaptions;

    SliderLook faderLook, octaveLook, transposeLook;

    std::optional<juce::String> channelLabelText, autoEqText, clearButtonText, addButtonTooltip;
    std::optional<juce::String> clearButtonIcon; // "" removes the property
    std::optional<juce::String> midiChannelAllText; // item 1 and the nothing-selected text
    std::optional<std::array<juce::String, knobCount>> knobCaptionTexts;
    FontSpec channelLabelFont, nameLabelFont, knobCaptionFont;
    Justify channelLabelJustify = Justify::keep;
    std::optional<juce::uint32> channelLabelColour;
};

struct StripLayoutInput
{
    Rect card;  // the strip card (`bounds`)
    Rect inner; // the card reduced by 11 (wide) or 10 (narrow)
    bool wide = false, tall = true;
    int position = 1;
    int editorHeight = 0;
    bool occupied = false;
    ChannelFacts facts;
};

// A sound the channel's own editor can open (organ, SoundFont, plug-in, a load
// in progress, a stage-keyboard layer or a pad).
bool hasEditableSource(const ChannelFacts& f) noexcept;

// Row height of a wide card's rows and footer.
int wideRowHeight(int cardHeight) noexcept;

// Height of a wide strip's glyph row for an editor of the given height.
int wideGlyphRowHeight(int editorHeight) noexcept;

// Lays out a visible strip into `out` (bounds, position, card-level settings
// and the inner components; `out` should start default).
void layoutStrip(const StripLayoutInput& in, StripLayout& out);

// The two knob cell layouts of the grid.
void placeKnobWithCaption(bool wide, Rect cell, Place& knob, Place& caption);
void placeCompactKnobWithCaption(Rect cell, Place& knob, Place& caption);

// Two-digit position text ("01" ... "14").
juce::String twoDigitPosition(int position);
} // namespace tavrel::editor::layout
