#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every part of the continuous pad panel goes for a given size: the
// close button, the title, the key area with its banner and twelve cells,
// and the control row with the two knobs, "Parar" and "Editar". A plain
// function of the size and the look, so the panel and the tests that click
// on a running program's panel agree on it. Thread: any.
namespace padpanellayout
{
struct Result
{
    bool compact = false;
    juce::Rectangle<int> outer, closeHitArea, closeButton, inner, title, keyArea, controlRow;
    juce::Rectangle<int> volumeKnob, volumeLabel, cutoffKnob, cutoffLabel, stopButton, editButton;
    juce::Rectangle<float> banner;                   // empty when there is no room for it
    std::array<juce::Rectangle<float>, 12> keyCells; // index = pitch class, 0 = C
    int cellGap = 0;
};

// Panels smaller than this in either direction use the compact margins.
constexpr int compactWidth = 470, compactHeight = 360;

Result compute(int width, int height, bool desktopShell);

// The banner's top line while a tone plays: "TOM" at the left, the playing
// state ("● TOCANDO") at the right, as wide as its text, and the Nord pad's
// name between them, ending a gap before the state so the two never meet.
// `stateTextWidth` is the state text's width in the font it is drawn with.
// The name's area is empty when the banner is too low or too narrow for it.
struct PlayingCaption
{
    juce::Rectangle<int> tom, name, state;
};
PlayingCaption playingCaption(juce::Rectangle<float> banner, int stateTextWidth);

// The height of the panel's top strip whose presses move the panel instead of
// selecting a cell.
inline int dragStripHeight(bool compact)
{
    return compact ? 48 : 58;
}
} // namespace padpanellayout
