#pragma once

#include "engine/ChannelCount.h"

#include <juce_graphics/juce_graphics.h>

#include <array>
#include <cstdint>
#include <optional>

// Plain values the editor layouts take and give back. Nothing here refers to a
// component: the editor copies its state in and applies the results to its
// children. Thread: message thread (plain values, no sharing).
namespace tavrel::editor::layout
{
using Rect = juce::Rectangle<int>;

constexpr int channelCount = tavrel::engine::kNumChannels;

// What a pass decides about one child: its bounds (empty when the layout does
// not place it) and, where the layout decides it, whether it is shown.
enum class Show : std::uint8_t
{
    keep,
    show,
    hide
};

struct Place
{
    Rect bounds;
    Show show = Show::keep;
};

// Slider style decisions; `keep` leaves what the child has.
struct SliderLook
{
    enum class Style : std::uint8_t { keep, linearVertical, linearHorizontal, rotary, incDecButtons };
    enum class TextBox : std::uint8_t { keep, none, below, above, left };
    Style style = Style::keep;
    TextBox box = TextBox::keep;
    int boxWidth = 0, boxHeight = 0;
    bool boxReadOnly = false;
};

// A font the layout sets; `set` false leaves the label's font alone.
// skinFace >= 0 means the live skin's typeface of that index at `height`.
struct FontSpec
{
    bool set = false;
    float height = 0.0f;
    bool bold = false;
    float kerning = 0.0f;
    int skinFace = -1;
};

enum class Justify : std::uint8_t { keep, centred, centredLeft };

// The stage-keyboard session as the layouts need it.
struct SessionInfo
{
    bool active = false;
    int mainChannel = -1;
    std::uint16_t channelMask = 0; // channels its program occupies, bit c for channel c
};

// The facts of one channel the layouts read from the engine.
struct ChannelFacts
{
    bool hasDisplayName = false;   // sound name not empty
    bool hostedInstrument = false; // holds an instrument plug-in
    bool organ = false;            // the internal organ
    bool soundFont = false;
    bool stageLayer = false;            // carries a stage-keyboard session layer
    bool stagePianoOrSampleLayer = false; // a stage-keyboard piano or sample layer
    bool padLike = false;
    bool loading = false;
    bool rotary = false;     // the engine's rotary flag
    bool showEqPage = false; // the strip's knob page
    bool hasMeter = true;    // the strip owns a level meter
};

// Visible channels in display order.
struct ChannelOrder
{
    std::array<int, channelCount> channels{};
    int count = 0;

    // Position of channel c in the order, -1 when it is not listed.
    int positionOf(int c) const noexcept
    {
        for (int i = 0; i < count; ++i)
            if (channels[(size_t) i] == c)
                return i;
        return -1;
    }
};

// Knob slots in the strip's declaration order.
enum Knob : int { knobComp, knobReverb, knobDelay, knobRotary, knobAttack, knobRelease, knobLow, knobMid, knobHigh, knobCount };
} // namespace tavrel::editor::layout
