#pragma once

#include "engine/ChannelCount.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Everything the instrument editor's painting reads, as plain values: the
// rectangles the last layout stored, the per-channel state the engine reported
// and the few facts about child components (focus, text width, slider marks).
// Filled by the editor on the message thread just before it paints; the
// painter never reaches back into the editor or the engine.
namespace editorpaint
{
constexpr int kNumChannels = tavrel::engine::kNumChannels;

// A 0 dB mark beside a fader. position is the slider's own position of the
// marked value (pixels from its left edge, or from its top when vertical).
struct UnityMark
{
    bool visible = false;
    bool horizontal = false;
    juce::Rectangle<int> bounds;  // the slider, in editor coordinates
    float position = 0.0f;
};

// The green/amber/red dot left of the header's status text.
struct StatusDot
{
    juce::Rectangle<int> labelBounds;  // the status label; empty when hidden
    float textWidth = 0.0f;            // its text measured in its own font
    juce::Colour colour { 0xff6fcf6f };
};

// What the engine tells about one channel, the inputs of the accent colour,
// the occupied state and the focus-chip name (see ChannelPaintRules.h).
struct ChannelFacts
{
    juce::String soundName;
    juce::String pluginName;        // hosted instrument plug-in's name
    bool hasPlugin = false;         // a hosted instrument is present
    bool isSessionMain = false;     // main channel of an active stage-keyboard session (mask not empty)
    juce::String sessionProgramName;
    int colourIndex = -1;           // the user's colour choice; negative for none
};

// One channel strip as painting sees it.
struct StripPaint
{
    // Rectangles of the last layout (editor coordinates; empty when absent).
    juce::Rectangle<int> bounds, chipArea, knobArea, midiGroupArea, effectsGroupArea, footerArea;
    juce::Rectangle<int> addButton, gainLabel, nameLabel, powerButton;
    std::array<int, 3> separatorLines {};  // y of separator lines; 0 means none
    bool hasGlyphCentre = false;
    juce::Point<float> glyphCentre;
    bool showEqPage = false;

    // Channel state.
    bool occupied = false;
    bool showsSound = false;  // the strip refresh's "showing a sound" flag
    bool muted = false, soloed = false, powerOn = true;
    juce::Colour accent { 0xffa3a1ad };

    // Focus chip.
    int chipNumber = 1;        // position in the visible order + 1 (1 when unlisted)
    juce::String chipName;     // already passed through the display-name rule
    bool chipHasFocus = false; // the channel's chip button has the keyboard focus

    UnityMark fader;           // the strip fader's mark at value 1 (focus mode only)
};

struct EditorPaintModel
{
    juce::Rectangle<int> localBounds;

    bool wideMixerLayout = false;
    bool focusLayoutActive = false;
    bool masterShown = false;
    int selectedChannel = -1;
    bool anySoloActive = false;

    std::array<StripPaint, kNumChannels> strips {};

    juce::Rectangle<int> masterPanelArea, masterFxArea, masterBusArea, liveUtilityArea;
    juce::Rectangle<int> masterArtworkArea, masterDividerArea, masterChipArea;
    juce::String masterArtworkName;
    bool masterChipHasFocus = false;

    StatusDot status;
    UnityMark masterFaderMark;  // the master fader's mark at 0 dB

    // Overlays (organ, stage-keyboard, zone editor, timbre picker) that are
    // visible direct children: painting over children leaves them alone.
    std::array<juce::Rectangle<int>, 4> openOverlays {};
};
} // namespace editorpaint
