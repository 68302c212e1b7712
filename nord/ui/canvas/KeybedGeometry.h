#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// The 88-key keybed of the drawn panel in panel units: where each white and
// black key lies, which MIDI note it plays, and the perspective that narrows the
// keybed towards the back. The static art, the key-state layer and the pointer's
// note lookup all use these, so a key is drawn where it is hit.
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord::keybed
{
constexpr int whiteKeyCount = 52; // A0 to C8
constexpr int blackKeyCount = 36;
constexpr float perspectiveCentreX = 1086.0f;

// Right edge of white key n (key n spans edge n − 1 to edge n); 75 below the
// keybed, 2099 beyond its last edge.
float whiteKeyEdgeX(int n) noexcept;

// Centre of black key j (0 is A#0).
float blackKeyCentreX(int j) noexcept;

// MIDI notes of the keys (white 0 = A0 = 21, white 51 = C8 = 108, black 0 = 22);
// -1 outside the keybed.
int whiteKeyNote(int i) noexcept;
int blackKeyNote(int j) noexcept;

// The key of a note: {white, index} or {black, index}; index -1 outside 21..108.
struct KeyOfNote
{
    bool black = false;
    int index = -1;
};
KeyOfNote keyOfNote(int note) noexcept;

// How much x is pulled towards the centre at a keybed height y (372..603).
float perspectiveFactor(float y) noexcept;
// A keybed point as drawn: x moved towards 1086 by the factor of its y.
juce::Point<float> perspective(float x, float y) noexcept;

// The drawn outline of white key i from yTop to yBottom with a gap on each side.
juce::Path whiteKeyOutline(int i, float gap, float yTop = 372.0f, float yBottom = 603.0f);

// The visible top of white key i: narrow between its black neighbours from 372 to
// 514, full width from 514 to 603.
juce::Path whiteKeyPressShape(int i, float gap);

// The note of the key drawn under a panel point: black keys (their bodies, y 376
// to 514) before the white keys under them; -1 off the keybed.
int noteAt(juce::Point<float> panelPoint) noexcept;

// The eleven split points sit on these white-key boundaries (C2, F2, … C7).
constexpr std::array<int, 11> splitPointWhiteKeys { 8, 11, 15, 18, 22, 25, 29, 32, 36, 39, 43 };
constexpr float splitPointY = 351.41046f;
// x of split point k (0..10) on the panel edge above the keys.
float splitPointX(int k) noexcept;
} // namespace tavreldaw::nord::keybed
