#pragma once

#include <juce_graphics/juce_graphics.h>

namespace tavreldaw::nord
{
struct PanelLayout;

// Where the drawn panel sits inside its component: the one-row picture at full
// width, or (in full-panel mode, when it shows the controls at least 15 % larger)
// two enlarged control rows above a full-width keyboard strip. Pure functions of
// the component's size and a few owner-set facts, so painting, hit mapping and the
// timer always agree. Any thread (no state).
namespace panelgeometry
{
// Design space: x 21..2151, y 97..641 (2130 x 544 units).
constexpr float designLeft = 21.0f, designTop = 97.0f;
constexpr float designWidth = 2130.0f, designHeight = 544.0f;
constexpr float aspect = 3.9154413f;
constexpr float keyboardBandTop = 350.0f, keyboardBandBottom = 617.0f;
constexpr float controlBandTop = 126.0f;
// The keyboard strip's top lies this many units below the picture's top.
constexpr float keyboardOffset = 253.0f;

struct LayoutInputs
{
    juce::Rectangle<float> bounds; // the component, in its own coordinates
    float deviceScale = 1.0f;      // physical pixels per component pixel, at least 1
    bool fullPanel = false;        // the owner's full-panel mode
    float leftReserve = 0.0f;      // pixels kept free at the left (the pedals)
    float obstacleRight = 0.0f;    // right edge of the placed pedals
    bool obstacleActive = false;   // the pedals were placed by the region search
};

PanelLayout computeLayout(const LayoutInputs& in);

// The design x range an enlarged control row shows (row 0 the upper, 1 the
// lower): its column widened by 3 units each side, as the row's clip.
juce::Range<float> rowDesignColumn(int row) noexcept;

// The rectangle of the keyboard strip (whole pixels covering it).
juce::Rectangle<int> keyboardRegion(const PanelLayout& layout, juce::Rectangle<float> bounds);

// The picture rectangle that shows design x (a component point's panel x).
juce::Rectangle<float> panelRectFor(const PanelLayout& layout, juce::Point<float> componentPoint);

// Component point → design point through a placed picture rectangle P (and a
// vertical squeeze about the keyboard top, for the keyboard strip).
juce::Point<float> toDesign(juce::Rectangle<float> picture, juce::Point<float> p) noexcept;
juce::Point<float> toComponent(juce::Rectangle<float> picture, juce::Point<float> designPoint) noexcept;

// Component rectangle → design rectangle through P (the culling rectangle).
juce::Rectangle<float> toPanelRect(juce::Rectangle<float> picture, juce::Rectangle<float> componentRect) noexcept;

// Design → component transform for a picture rectangle.
juce::AffineTransform designToComponent(juce::Rectangle<float> picture) noexcept;
} // namespace panelgeometry
} // namespace tavreldaw::nord
