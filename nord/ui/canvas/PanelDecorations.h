#pragma once

#include <cstdint>
#include <vector>

// The panel's fixed decorations besides its controls: the indicator LEDs that
// belong to controls, the printed legends (the silkscreen) and the small printed
// label plates. All positions are panel design units.
//
// Thread contract: each table is a function-local static built on its first call
// under thread-safe static initialisation; afterwards any thread reads it.
namespace tavreldaw::nord::panelart
{
enum class LedShape : std::uint8_t
{
    Round = 0,
    Left = 1,
    Right = 2,
    Up = 3,
    Down = 4,
};

// The LED colours printed on the panel.
constexpr std::uint32_t ledRed = 0xFFF25A52;
constexpr std::uint32_t ledGreen = 0xFF9BE02E;
constexpr std::uint32_t ledAmber = 0xFFFFB02A;
constexpr std::uint32_t ledYellow = 0xFFFFE03A;

constexpr float roundLedRadius = 2.05146f;
constexpr float triangleHalfLength = 1.7685f; // along the pointing axis
constexpr float triangleHalfWidth = 2.26368f; // across it

struct PanelLed
{
    std::int32_t controlId = 0; // the faithful::Id the LED belongs to
    float x = 0.0f, y = 0.0f;   // centre
    std::int32_t index = 0;     // which LED of that control, from 0
    std::uint32_t colour = ledRed;
    LedShape shape = LedShape::Round;
};

enum class LegendAlign : std::uint8_t
{
    Left = 0,
    Centre = 1,
    Right = 2,
};

// Text ink and plate of a legend: 0 captions, 1 second functions, 2 captions on
// the light plates, 3 SOLO captions, 4 group headings (on a plate), 5 block
// headings (on a darker plate), 6 section titles, 7 layer letters.
struct PanelLegend
{
    float x = 0.0f, y = 0.0f; // anchor (by align) and top of the text
    const char* text = "";    // UTF-8; control characters 1..5 are printed triangle marks
    float size = 0.0f;        // text height
    LegendAlign align = LegendAlign::Left;
    std::uint8_t style = 0;
    float boxWidth = 0.0f; // 0 keeps the natural width, else the text is fitted to it
};

enum class PlateKind : std::uint8_t
{
    Light = 0,
    Outline = 1,
    Red = 2,
};

struct PanelPlate
{
    float x = 0.0f, y = 0.0f, w = 0.0f, h = 0.0f;
    PlateKind kind = PlateKind::Light;
};

// 231 LEDs: six triangle LEDs per choice grid, then the LEDs of the other controls.
const std::vector<PanelLed>& ledTable();
const std::vector<PanelLegend>& legendTable();
// 22 printed label plates.
const std::vector<PanelPlate>& plateTable();

// Legends at or above this y sit in the connector strip and the section title
// band, which the enlarged control rows do not show.
constexpr float controlBandLegendTop = 130.065f;
} // namespace tavreldaw::nord::panelart
