/*
 * Builds three constant tables that describe the printed face of the panel: its LEDs, its captions
 * and its label plates. Lengths and positions measured in source units are converted while a table
 * is built; plates are listed in design units already. The captions lean on the other data: some
 * are placed on a plate, some on an entry of the control table, and some repeat the coordinates of
 * an LED, so moving an item can mean changing two places. An accessor at the end builds its table
 * on the first call, keeps it in a function-local static and then returns the same const
 * reference. The rows hold position and look, not whether an LED is lit.
 */
#include "nord/ui/canvas/PanelDecorations.h"

#include "nord/panel/PanelControlTable.h"

namespace tavreldaw::nord::panelart
{
// Named (not anonymous) so that unity builds never merge these helpers with
// another file's.
namespace decorations_detail
{
// Source-unit entries, converted to design units when the tables are built.
struct SourceLed
{
    // Together with index this names one LED; no pair occurs twice. The ids of the choice grids
    // (17 to 22, 50 to 55 and so on) do not appear in this table, so buildLeds adds no LED twice.
    std::int32_t controlId;
    // The number of the LED within its control. Numbers may have gaps: control 4 has 0 and 2, and
    // control 105 has only 1. Code that looks up an LED must therefore compare the number, not
    // count rows.
    std::int32_t index;
    // The LED's position in source units. Captions that belong to an LED are centred on the same
    // px, for example 284.76 for the first LED of control 23, and those captions carry their own
    // copy of the number.
    float px, py;
    // One of the colour constants below. Grid LEDs have no such field, because buildLeds makes
    // them all red.
    std::uint32_t colour;
    // Round for all rows here except those of control 23, whose upper three LEDs point up and
    // lower three point down. Left and Right are given only to grid LEDs.
    LedShape shape;
};

using Shape = LedShape;
// Short names that keep the rows of the LED table narrow; they have the same type as the colour
// field, so no conversion takes place.
constexpr std::uint32_t red = ledRed, green = ledGreen, amber = ledAmber, yellow = ledYellow;

// The LEDs of every control that is not a choice grid, as measured on the panel.
const SourceLed controlLeds[] = {
    { 5, 0, 156.18f, 82.99f, red, Shape::Round },     { 4, 0, 137.41f, 112.01f, red, Shape::Round },
    { 4, 2, 136.21f, 129.58f, red, Shape::Round },    { 6, 0, 136.21f, 137.97f, red, Shape::Round },
    { 7, 0, 134.88f, 161.92f, green, Shape::Round },  { 7, 1, 148.85f, 161.92f, red, Shape::Round },
    { 7, 2, 137.41f, 179.5f, red, Shape::Round },     { 8, 0, 218.6f, 39.73f, red, Shape::Round },
    { 8, 1, 201.83f, 39.73f, amber, Shape::Round },   { 11, 0, 166.16f, 109.2f, green, Shape::Round },
    { 11, 1, 164.83f, 126.65f, red, Shape::Round },   { 11, 2, 180.53f, 103.49f, red, Shape::Round },
    { 12, 0, 189.45f, 109.2f, green, Shape::Round },  { 12, 1, 188.12f, 126.65f, red, Shape::Round },
    { 12, 2, 203.83f, 103.49f, red, Shape::Round },   { 13, 0, 177.61f, 138.63f, red, Shape::Round },
    { 14, 0, 175.21f, 180.5f, green, Shape::Round },  { 14, 1, 180.76f, 180.5f, green, Shape::Round },
    { 14, 2, 186.31f, 180.5f, green, Shape::Round },  { 14, 3, 191.86f, 180.5f, green, Shape::Round },
    { 23, 0, 284.76f, 62.75f, red, Shape::Up },       { 23, 1, 290.42f, 62.75f, red, Shape::Up },
    { 23, 2, 296.27f, 62.75f, red, Shape::Up },       { 23, 3, 284.76f, 66.65f, red, Shape::Down },
    { 23, 4, 290.42f, 66.65f, red, Shape::Down },     { 23, 5, 296.27f, 66.65f, red, Shape::Down },
    { 24, 0, 268.39f, 86.05f, red, Shape::Round },    { 25, 0, 314.44f, 58.1f, red, Shape::Round },
    { 25, 1, 314.44f, 75.67f, red, Shape::Round },    { 26, 0, 335.74f, 58.1f, red, Shape::Round },
    { 27, 0, 357.04f, 58.1f, red, Shape::Round },     { 28, 0, 352.51f, 86.05f, red, Shape::Round },
    { 38, 0, 446.89f, 39.5f, red, Shape::Round },     { 38, 1, 429.98f, 39.5f, amber, Shape::Round },
    { 41, 0, 394.18f, 108.95f, green, Shape::Round }, { 41, 1, 392.84f, 126.52f, red, Shape::Round },
    { 41, 2, 408.68f, 103.3f, red, Shape::Round },    { 42, 0, 417.6f, 108.95f, green, Shape::Round },
    { 42, 1, 416.27f, 126.52f, red, Shape::Round },   { 42, 2, 431.98f, 103.3f, red, Shape::Round },
    { 44, 0, 440.36f, 54.51f, red, Shape::Round },    { 45, 0, 440.36f, 60.1f, red, Shape::Round },
    { 46, 0, 440.23f, 77.67f, red, Shape::Round },    { 47, 0, 472.18f, 59.96f, red, Shape::Round },
    { 47, 1, 472.18f, 54.37f, red, Shape::Round },    { 48, 0, 448.62f, 88.85f, red, Shape::Round },
    { 48, 1, 448.62f, 94.44f, red, Shape::Round },    { 49, 0, 472.2f, 94.31f, red, Shape::Round },
    { 49, 1, 472.2f, 88.71f, red, Shape::Round },     { 58, 0, 416.94f, 139.56f, red, Shape::Round },
    { 58, 1, 416.94f, 145.15f, red, Shape::Round },   { 58, 2, 416.94f, 150.88f, red, Shape::Round },
    { 59, 0, 402.69f, 180.5f, green, Shape::Round },  { 59, 1, 408.28f, 180.5f, green, Shape::Round },
    { 59, 2, 413.87f, 180.5f, green, Shape::Round },  { 59, 3, 419.46f, 180.5f, green, Shape::Round },
    { 61, 0, 495.87f, 39.46f, green, Shape::Round },  { 62, 0, 514.91f, 39.46f, red, Shape::Round },
    { 63, 0, 531.68f, 39.46f, red, Shape::Round },    { 64, 0, 558.83f, 39.4f, red, Shape::Round },
    { 64, 1, 566.69f, 39.4f, yellow, Shape::Round },  { 64, 2, 574.54f, 39.4f, red, Shape::Round },
    { 65, 0, 583.59f, 39.33f, red, Shape::Round },    { 65, 1, 584.79f, 57.03f, red, Shape::Round },
    { 66, 0, 609.02f, 39.33f, red, Shape::Round },    { 68, 0, 496.54f, 65.15f, red, Shape::Round },
    { 77, 0, 522.49f, 72.61f, red, Shape::Round },    { 77, 1, 522.49f, 82.46f, red, Shape::Round },
    { 69, 0, 536.47f, 68.22f, red, Shape::Round },    { 70, 0, 554.31f, 68.22f, red, Shape::Round },
    { 71, 0, 572.14f, 68.22f, red, Shape::Round },    { 75, 0, 494.67f, 136.63f, red, Shape::Round },
    { 75, 1, 495.74f, 154.2f, red, Shape::Round },    { 76, 0, 495.74f, 162.86f, red, Shape::Round },
    { 76, 1, 495.74f, 180.43f, red, Shape::Round },   { 78, 0, 532.6f, 144.1f, red, Shape::Round },
    { 79, 0, 551.9f, 144.1f, red, Shape::Round },     { 80, 0, 571.2f, 144.1f, red, Shape::Round },
    { 81, 0, 590.5f, 144.1f, red, Shape::Round },     { 82, 0, 532.6f, 164.45f, red, Shape::Round },
    { 83, 0, 551.9f, 164.45f, red, Shape::Round },    { 84, 0, 571.2f, 164.45f, red, Shape::Round },
    { 85, 0, 590.5f, 164.45f, red, Shape::Round },    { 86, 0, 611.15f, 84.99f, red, Shape::Round },
    { 87, 0, 609.55f, 109.08f, red, Shape::Round },   { 90, 0, 716.3f, 39.2f, red, Shape::Round },
    { 90, 1, 699.4f, 39.2f, amber, Shape::Round },    { 94, 0, 640.03f, 108.81f, green, Shape::Round },
    { 94, 1, 638.57f, 126.38f, red, Shape::Round },   { 94, 2, 654.41f, 103.09f, red, Shape::Round },
    { 95, 0, 663.46f, 108.81f, green, Shape::Round }, { 95, 1, 659.73f, 126.38f, red, Shape::Round },
    { 95, 2, 677.83f, 103.09f, red, Shape::Round },   { 96, 0, 686.88f, 108.81f, green, Shape::Round },
    { 96, 2, 701.26f, 103.09f, red, Shape::Round },   { 97, 0, 638.57f, 135.97f, red, Shape::Round },
    { 97, 1, 637.5f, 153.54f, red, Shape::Round },    { 98, 0, 662.13f, 135.97f, red, Shape::Round },
    { 98, 1, 662.13f, 153.54f, red, Shape::Round },   { 99, 0, 649.21f, 180.35f, green, Shape::Round },
    { 99, 1, 654.85f, 180.35f, green, Shape::Round }, { 99, 2, 660.49f, 180.35f, green, Shape::Round },
    { 99, 3, 666.13f, 180.35f, green, Shape::Round }, { 106, 0, 797.77f, 53.71f, red, Shape::Round },
    { 107, 0, 797.77f, 59.43f, red, Shape::Round },   { 105, 1, 797.1f, 77.0f, red, Shape::Round },
    { 110, 0, 801.63f, 91.11f, red, Shape::Round },   { 111, 0, 827.18f, 79.8f, red, Shape::Round },
    { 111, 1, 827.18f, 74.07f, red, Shape::Round },   { 112, 0, 860.4f, 62.09f, red, Shape::Round },
    { 112, 1, 860.4f, 56.24f, red, Shape::Round },    { 112, 2, 851.81f, 79.66f, red, Shape::Round },
    { 113, 1, 877.5f, 74.07f, red, Shape::Round },    { 114, 0, 903.59f, 53.84f, red, Shape::Round },
    { 114, 1, 901.32f, 80.2f, red, Shape::Round },    { 115, 0, 826.52f, 96.57f, red, Shape::Round },
    { 115, 1, 826.52f, 102.16f, red, Shape::Round },  { 115, 2, 826.38f, 119.73f, red, Shape::Round },
    { 115, 3, 837.17f, 119.73f, red, Shape::Round },  { 117, 0, 889.0f, 92.18f, red, Shape::Round },
    { 117, 1, 889.0f, 97.77f, red, Shape::Round },    { 117, 2, 889.0f, 103.36f, red, Shape::Round },
    { 118, 0, 903.32f, 95.37f, red, Shape::Round },   { 119, 0, 688.48f, 131.58f, red, Shape::Round },
    { 119, 1, 687.95f, 149.15f, red, Shape::Round },  { 120, 1, 721.49f, 153.27f, red, Shape::Round },
    { 121, 0, 692.74f, 179.36f, red, Shape::Round },  { 121, 1, 692.74f, 173.64f, red, Shape::Round },
    { 122, 0, 728.81f, 161.79f, red, Shape::Round },  { 122, 1, 728.81f, 167.52f, red, Shape::Round },
    { 123, 0, 753.44f, 132.64f, red, Shape::Round },  { 123, 1, 751.18f, 150.21f, red, Shape::Round },
    { 124, 0, 786.18f, 132.64f, red, Shape::Round },  { 124, 1, 786.05f, 150.21f, red, Shape::Round },
    { 125, 1, 752.24f, 178.3f, red, Shape::Round },   { 126, 1, 786.05f, 178.3f, red, Shape::Round },
    { 127, 0, 818.13f, 132.64f, red, Shape::Round },  { 127, 1, 816.93f, 150.21f, red, Shape::Round },
    { 128, 0, 844.09f, 132.64f, red, Shape::Round },  { 128, 1, 844.09f, 150.21f, red, Shape::Round },
    { 129, 1, 870.71f, 150.61f, red, Shape::Round },  { 130, 1, 821.73f, 178.16f, red, Shape::Round },
    { 131, 1, 851.14f, 178.3f, red, Shape::Round },   { 132, 0, 878.03f, 160.19f, red, Shape::Round },
    { 133, 0, 897.2f, 132.51f, red, Shape::Round },   { 133, 1, 900.53f, 152.34f, red, Shape::Round },
    { 133, 2, 911.17f, 152.34f, red, Shape::Round },  { 134, 0, 905.45f, 167.78f, red, Shape::Round },
    { 134, 1, 905.45f, 162.32f, red, Shape::Round },  { 135, 0, 995.57f, 38.93f, red, Shape::Round },
    { 137, 0, 933.14f, 60.1f, amber, Shape::Round },  { 138, 0, 929.14f, 93.11f, amber, Shape::Round },
    { 138, 1, 937.0f, 93.11f, amber, Shape::Round },  { 139, 0, 925.68f, 126.5f, amber, Shape::Round },
    { 139, 1, 933.14f, 126.5f, amber, Shape::Round }, { 139, 2, 940.33f, 126.5f, amber, Shape::Round },
    { 141, 0, 953.24f, 79.66f, red, Shape::Round },   { 141, 1, 953.24f, 74.07f, red, Shape::Round },
    { 142, 1, 984.78f, 73.94f, red, Shape::Round },   { 143, 0, 1007.68f, 74.74f, red, Shape::Round },
    { 144, 0, 1047.35f, 57.97f, red, Shape::Round },  { 151, 1, 953.1f, 111.3f, red, Shape::Round },
    { 152, 1, 984.52f, 111.2f, red, Shape::Round },   { 153, 0, 1007.68f, 111.08f, red, Shape::Round },
    { 154, 0, 1047.21f, 94.57f, red, Shape::Round },  { 161, 0, 950.44f, 125.72f, red, Shape::Round },
    { 161, 1, 953.1f, 146.75f, red, Shape::Round },   { 162, 1, 985.05f, 146.62f, red, Shape::Round },
    { 166, 0, 1012.34f, 147.42f, red, Shape::Round }, { 167, 0, 1047.08f, 153.27f, red, Shape::Round },
    { 174, 0, 1061.72f, 82.72f, red, Shape::Round },  { 174, 1, 1061.72f, 77.13f, red, Shape::Round },
    { 181, 0, 1097.66f, 57.57f, red, Shape::Round },  { 183, 0, 1097.66f, 63.16f, red, Shape::Round },
    { 185, 0, 1097.66f, 68.88f, red, Shape::Round },  { 177, 0, 1089.14f, 86.45f, red, Shape::Round },
    { 175, 1, 1119.36f, 68.88f, red, Shape::Round },  { 186, 0, 1125.35f, 79.0f, red, Shape::Round },
    { 188, 0, 1125.35f, 84.59f, red, Shape::Round },  { 178, 0, 1137.73f, 95.1f, red, Shape::Round },
    { 179, 0, 1061.72f, 112.41f, red, Shape::Round }, { 179, 1, 1061.72f, 94.84f, red, Shape::Round },
    { 176, 1, 1087.68f, 117.2f, red, Shape::Round },  { 180, 0, 1116.3f, 111.74f, red, Shape::Round },
    { 180, 1, 1121.22f, 120.0f, red, Shape::Round },  { 189, 0, 1058.13f, 129.71f, red, Shape::Round },
    { 190, 0, 1061.06f, 157.27f, red, Shape::Round }, { 191, 0, 1056.66f, 171.11f, red, Shape::Round },
    { 191, 1, 1061.72f, 179.36f, red, Shape::Round }, { 192, 0, 1089.8f, 129.85f, red, Shape::Round },
    { 193, 0, 1089.8f, 135.57f, red, Shape::Round },  { 201, 0, 1136.8f, 151.94f, red, Shape::Round },
    { 202, 1, 1088.74f, 179.36f, red, Shape::Round }, { 203, 0, 1116.03f, 171.11f, red, Shape::Round },
    { 203, 1, 1121.09f, 179.36f, red, Shape::Round },
};

// Anchors of the six choice grids (their LED sits just outside the printed
// column, pointing at its caption).
struct GridAnchor
{
    // The control id of the top left choice. The other five ids must follow it without a gap,
    // because LED i gets firstId + i: the grid that starts at 17 covers 17 to 22.
    std::int32_t firstId;
    // ax is the line midway between the two LED columns, and ay is the line of the first row. Both
    // are in source units, and the rows below and the two columns are worked out from them.
    float ax, ay;
};
// The same six pairs of coordinates are typed again in the calls to grid in buildLegends. Change
// both together, or the captions drift away from their LEDs.
const GridAnchor gridAnchors[] = {
    { 17, 233.7f, 60.9f },   { 50, 460.2f, 119.2f },   { 145, 1020.4f, 52.5f },
    { 155, 1020.4f, 88.8f }, { 168, 1025.0f, 125.4f }, { 195, 1124.5f, 129.7f },
};

// Lists the six LEDs of each grid first and then the rows of controlLeds, all in design units.
// Within a grid the order is left, right, then down a row, which is the order of the ids and also
// of the captions in LegendBuilder::grid.
std::vector<PanelLed> buildLeds()
{
    std::vector<PanelLed> leds;
    // Six grids of six LEDs make 36, and controlLeds has 195 rows, 231 in all. The number only
    // saves reallocation; a wrong value would not lose rows.
    leds.reserve(231);
    // Grid LEDs are computed rather than listed, so a whole grid moves by changing its one anchor.
    for (const auto& g : gridAnchors)
        for (int i = 0; i < 6; ++i)
        {
            // Even positions form the left column and odd ones the right, while i / 2 gives the
            // row 0 to 2.
            const bool right = (i % 2) != 0;
            // For the grid at 233.7, 60.9 and i = 3, the LED is in the right column of row 1: px
            // is 233.7 + 1.85 = 235.55 and py is 60.9 + 5.85 = 66.75.
            const float px = g.ax + (right ? 1.85f : -1.85f);
            // The integer division must happen before the cast: i = 3 has to give row 1, not 1.5,
            // or the right column would sit half a row lower than the left.
            const float py = g.ay + 5.85f * (float) (i / 2);
            // The LED number is 0 because each choice is a control of its own with a single LED.
            // With firstId 17 and i = 3 the control is 20.
            leds.push_back({ g.firstId + i, faithful::designX(px), faithful::designY(py), 0, red,
                             right ? Shape::Right : Shape::Left });
        }
    // The fields are matched by position, and the LED number moves from second place in the source
    // row to fourth place here, behind the coordinates.
    for (const auto& l : controlLeds)
        leds.push_back({ l.controlId, faithful::designX(l.px), faithful::designY(l.py), l.index, l.colour, l.shape });
    return leds;
}

// ---- Legends ----------------------------------------------------------------

constexpr float unit = faithful::sourceToDesignScale;
// With Left, x is where the text begins; with Centre it is the middle of the text; with Right it
// is where the text ends. The offsets used below only make sense together with the alignment they
// are passed with.
constexpr auto L = LegendAlign::Left;
constexpr auto C = LegendAlign::Centre;
constexpr auto R = LegendAlign::Right;

// Collects caption rows in the order of the calls. Each helper reduces to add, which converts from
// source units, or addDesign, which stores its numbers unchanged. In both, y is the top of the
// text, which is why helpers that centre a caption on a line subtract half the text size.
class LegendBuilder
{
public:
    // A legend given in source units (size and box width too).
    void add(float px, float py, const char* text, float size, LegendAlign align = L, std::uint8_t style = 0,
             float box = 0.0f)
    {
        // Positions go through designX and designY, while the text size and the box width are
        // lengths and are only multiplied by the scale. A position passed where a length is
        // expected, or the other way round, would still compile.
        rows.push_back({ faithful::designX(px), faithful::designY(py), text, size * unit, align, style, box * unit });
    }

    // A legend already in design units.
    void addDesign(float x, float y, const char* text, float size, LegendAlign align, std::uint8_t style)
    {
        // Nothing is scaled here, so a caller that thinks in source sizes must multiply by unit
        // first, as the helpers below do with 2.0f * unit. The box width is fixed at 0.
        rows.push_back({ x, y, text, size, align, style, 0.0f });
    }

    // The six captions of a choice grid, beside the LED column they belong to;
    // rows are centred on the grid's row lines.
    void grid(float ax, float ay, const char* const (&names)[6], std::uint8_t style = 0)
    {
        // In source units; add scales it. The same number is used below to centre the text on the
        // row, so a new size keeps the captions in line with their LEDs.
        const float size = 2.0f;
        for (int i = 0; i < 6; ++i)
        {
            // The loop still counts the skipped name, so the names after it keep their own row and
            // column.
            if (names[i] == nullptr) // printed on a label plate instead
                continue;
            const bool right = (i % 2) != 0;
            // Half the text size is taken off because y is the top of the text. For the grid at
            // 60.9 and i = 3 the row line is 66.75, so the caption starts at 65.75 and ends at
            // 67.75.
            const float y = ay + 5.85f * (float) (i / 2) - size * 0.5f;
            // The text starts or ends 4.3 from the middle line while the LEDs sit at 1.85, which
            // leaves 2.45 between an LED's position and its caption. Left captions are
            // right-aligned, so long names grow away from the LEDs.
            if (right)
                add(ax + 4.3f, y, names[i], size, L, style);
            else
                add(ax - 4.3f, y, names[i], size, R, style);
        }
    }

    // A caption centred under a knob, between the ends of its printed scale.
    void underKnob(int id, const char* text, std::uint8_t style = 0)
    {
        // The id is used directly as an index, so it must lie within the control table, and the
        // entry at that place must be the control with that id. The same holds for overButton.
        const auto& c = faithful::controlTable()[(std::size_t) id];
        // The caption is centred on c.x itself, so for a knob the entry's x is its centre, unlike
        // a button, where overButton adds half the width. The distance down grows with the knob: a
        // width of 20 puts the top of the text 23 below c.y.
        addDesign(c.x, c.y + 1.15f * c.w, text, 2.0f * unit, C, style);
    }

    // A caption centred over a button.
    void overButton(int id, const char* text, std::uint8_t style = 0)
    {
        // Here the entry's x and y are the top left corner of the button, so only pass ids of
        // buttons; a knob's caption would land half a width too far right.
        const auto& c = faithful::controlTable()[(std::size_t) id];
        const float size = 2.0f * unit;
        // The size is subtracted because y is the top of the text; the caption's lower edge then
        // ends 1.1 design units above the button, whatever the text size.
        addDesign(c.x + 0.5f * c.w, c.y - size - 1.1f, text, size, C, style);
    }

    // A caption centred on one of the printed label plates.
    void onPlate(const PanelPlate& plate, const char* text, std::uint8_t style)
    {
        const float size = 2.0f * unit;
        // Centres the text both ways. A plate 5.518 high with text of size s leaves (5.518 - s) /
        // 2 above and below it. Plate and text size must both be in design units, hence the scaled
        // size above.
        addDesign(plate.x + 0.5f * plate.w, plate.y + 0.5f * (plate.h - size), text, size, C, style);
    }

    // Public so that buildLegends can reserve room before the first caption and take the finished
    // rows at the end.
    std::vector<PanelLegend> rows;
};

// Declared ahead because buildLegends needs the plates for their captions, while the plate list is
// defined after it.
std::vector<PanelPlate> buildPlates();

// Macros rather than constants, because the compiler joins neighbouring string literals into one,
// as in "SYNC" MARK1, and cannot do so with a variable. Each mark is a single character with a
// code from 1 to 5, so none of them ends the C string. They are undefined after buildLegends,
// which keeps the names out of other files in a unity build.
#define MARK1 "\x01"
#define MARK2 "\x02"
#define MARK3 "\x03"
#define MARK4 "\x04"
#define MARK5 "\x05"

// Writes the captions area by area and the plate captions last. Most positions are typed in source
// units; captions tied to a knob, a button or a plate take theirs from that item instead and
// follow it when it moves. All texts are string literals, so a pointer to one stays valid for the
// whole run.
std::vector<PanelLegend> buildLegends()
{
    LegendBuilder b;
    // Room for the rows in advance; adding captions beyond this number works and only costs a
    // reallocation.
    b.rows.reserve(405);

    // Rear connector strip: names printed along the top edge, one or two lines.
    struct Connector
    {
        // In source units, although the heights of the two lines below are given in design units.
        float px;
        const char* first;
        // Null when the name fits on one line.
        const char* second;
    };
    const Connector connectors[] = {
        { 175.1f, "MONITOR", "IN" },        { 190.3f, "HEADPHONES", nullptr },   { 208.1f, "OUT 1", nullptr },
        { 226.8f, "OUT 2", nullptr },       { 245.2f, "OUT 3", nullptr },        { 263.6f, "OUT 4", nullptr },
        { 282.05f, "CONTROL", "PEDAL" },    { 300.35f, "ORGAN", "SWELL" },       { 318.75f, "SUSTAIN", "PEDAL" },
        { 340.15f, "TRIPLE", "PEDAL" },     { 445.95f, "MIDI IN", nullptr },     { 469.5f, "MIDI OUT", nullptr },
        { 491.7f, "ROTOR PEDAL", nullptr }, { 510.2f, "USB", nullptr },          { 528.6f, "FOOT SWITCH", nullptr },
        { 747.8f, "AC IN", nullptr },       { 800.0f, "POWER ON/OFF", nullptr },
    };
    for (const auto& c : connectors)
    {
        // Only x is converted, since y and the size are design units already; that is why
        // addDesign is called and not add. The second line is 3.96 lower than the first, which
        // leaves about 1.1 between two lines of size 2.83.
        b.addDesign(faithful::designX(c.px), 124.2643f, c.first, 2.8296f, C, 0);
        if (c.second != nullptr)
            b.addDesign(faithful::designX(c.px), 128.2258f, c.second, 2.8296f, C, 0);
    }

    // Master level and rotary speaker.
    b.add(144.7f, 40.26f, "MASTER LEVEL", 2.26f, C);
    // A caption of two lines is made of two rows. The second starts 2.53 lower, a little more than
    // the text size of 2.0, and each has its own box width.
    b.add(144.6f, 76.07f, "ROTARY", 2.0f, C, 6, 16.5f);
    b.add(144.6f, 78.6f, "SPEAKER", 2.0f, C, 6, 19.3f);
    b.add(144.5f, 104.0f, "DRIVE", 2.26f, C);
    b.add(140.0f, 112.4f, "ORGAN", 2.26f);
    b.add(139.0f, 127.6f, "CLOSE MIC" MARK1, 2.0f, L, 1);
    b.add(139.5f, 138.5f, "STOP MODE", 2.26f);
    b.add(135.5f, 153.7f, "ANGLE", 2.0f, L, 1);
    b.add(137.6f, 162.6f, "SLOW", 2.26f);
    b.add(151.0f, 162.6f, "FAST", 2.26f);
    b.add(158.0f, 82.0f, "ON", 2.0f); // the drive's LED
    b.add(93.15f, 133.0f, "MORPH", 2.0f, C); // under the modulation wheel

    // Section titles, layer letters and their second functions: the same layout
    // repeats for each level fader.
    b.add(162.63f, 37.07f, "ORGAN", 3.33f, L, 6, 24.76f);
    b.add(390.93f, 37.07f, "PIANO", 3.33f, L, 6, 24.76f);
    b.add(637.13f, 37.07f, "SYNTH", 3.33f, L, 6, 24.76f);
    b.add(924.82f, 37.87f, "LAYER EFFECTS", 3.33f, L, 6, 55.11f);
    const float faderX[] = { 165.2f, 188.4f, 393.5f, 416.9f, 639.7f, 663.1f, 686.5f };
    const char* const letters[] = { "A", "B", "A", "B", "A", "B", "C" };
    for (int i = 0; i < 7; ++i)
    {
        // faderX and letters run in parallel: two organ layers, two piano layers, three synth
        // layers. The offsets move the left edge of each text, not its middle. For i = 2, the
        // piano's A, the letter starts at 393.5 - 2.84 = 390.66 and AUX KB at 396.13.
        b.add(faderX[i] - 2.84f, 103.62f, letters[i], 2.53f, L, 7, 3.4f);
        b.add(faderX[i] + 2.63f, 103.62f, "AUX KB", 2.0f, L, 1);
        b.add(faderX[i] - 2.2f, 124.6f, "ON/OFF" MARK2, 2.0f, L, 2);
    }
    // Under each section's octave buttons: the pedal and stick switches.
    for (float x : { 163.0f, 391.0f, 637.7f })
        b.add(x, 183.3f, "SUSTPED", 2.0f);
    b.add(181.0f, 183.3f, "PSTICK", 2.0f);
    b.add(409.0f, 183.3f, "PSTICK", 2.0f);
    b.add(656.0f, 183.3f, "PSTICK/RNG" MARK2, 2.0f);
    b.add(671.8f, 183.3f, "PAN" MARK2, 2.0f);
    b.add(180.4f, 138.9f, "PRESET", 2.26f);
    b.add(174.6f, 154.1f, "SYNC" MARK1, 2.0f, L, 1);
    // One x for each of the organ, piano and synth sections; both captions are centred on it.
    for (float x : { 174.4f, 402.2f, 648.8f })
    {
        // The spaces inside the literal are part of the caption and keep the marks off the words.
        // There is one on each side, so the words stay in the middle of the centred text.
        b.add(x, 159.8f, MARK3 " OCTAVE SHIFT " MARK4, 2.0f, C);
        b.add(x, 175.6f, MARK3 " KB ZONE " MARK4, 2.0f, C);
    }

    // Section buttons: the amber LED is the effect focus, the red one the section
    // on; a press with SHIFT solos the section.
    struct SectionButton
    {
        // bx and by are the reference point of the button, used for SOLO; amberX and redX are the
        // positions of its two LEDs, used for the captions around them.
        float bx, by, amberX, redX;
    };
    // The last two numbers of each row repeat the px of LEDs 1 and 0 of controls 8, 38 and 90 in
    // controlLeds. Keep them equal when an LED is moved.
    const SectionButton sectionButtons[] = { { 221.8f, 33.3f, 201.83f, 218.6f },
                                             { 450.2f, 33.2f, 429.98f, 446.89f },
                                             { 719.7f, 32.9f, 699.4f, 716.3f } };
    for (const auto& sb : sectionButtons)
    {
        // Right-aligned, so the word ends 2.6 left of the amber LED instead of running into it.
        b.add(sb.amberX - 2.6f, 38.7f, "SECTION", 2.0f, R, 2);
        b.add(sb.amberX, 34.8f, "FX FOCUS", 2.0f, C, 2);
        b.add(sb.redX, 34.8f, "ON", 2.0f, C, 2);
        // For the organ button this gives 221.8 + 9.0 = 230.8 and 33.3 + 11.2 = 44.5, placed from
        // the button rather than from an LED.
        b.add(sb.bx + 9.0f, sb.by + 11.2f, "SOLO" MARK2, 2.0f, C, 3);
    }

    // Organ: model choices, vibrato/chorus, percussion, drawbar footages and the
    // pipe-organ stops printed between the drawbars.
    b.add(233.7f, 48.4f, "ORGAN", 2.0f, C, 4);
    b.add(233.7f, 51.6f, "MODEL", 2.0f, C, 4);
    // Listed by rows, left then right: FARF and PIPE1 share the first row, B3 and B3 the last.
    // grid takes an array of exactly six names, so a list of another length does not compile.
    const char* const organModels[] = { "FARF", "PIPE1", "VOX", "PIPE2", "B3", "B3" };
    b.grid(233.7f, 60.9f, organModels);
    // The last two choices both read B3; this extra word, to the right of the right-hand one
    // (which starts at 238.0), tells them apart.
    b.add(241.2f, 71.7f - 1.0f, "BASS", 2.0f);
    // The vibrato and chorus settings over and under their LEDs.
    const float vibratoX[] = { 284.76f, 290.42f, 296.27f };
    const char* const vibratos[] = { "V1", "V2", "V3" };
    const char* const choruses[] = { "C1", "C2", "C3" };
    for (int i = 0; i < 3; ++i)
    {
        // The three x values are those of control 23's LEDs. V captions stand above LEDs 0 to 2,
        // and C captions below LEDs 3 to 5, so the chorus name at i belongs to LED i + 3.
        b.add(vibratoX[i], 58.6f, vibratos[i], 2.0f, C);
        b.add(vibratoX[i], 68.7f, choruses[i], 2.0f, C);
    }
    b.add(279.9f, 51.6f, "VIB/CHORUS", 2.0f, C, 4);
    b.add(280.0f, 76.0f, "ON", 2.26f, C);
    b.add(334.0f, 51.6f, "B3 PERCUSSION", 2.0f, C, 4);
    b.add(321.7f, 58.6f, "SOFT", 2.26f);
    b.add(343.0f, 58.6f, "FAST", 2.26f);
    b.add(364.3f, 58.6f, "THIRD", 2.26f);
    b.add(321.7f, 74.2f, "VOLUME", 2.0f, C, 1);
    b.add(343.0f, 74.2f, "DECAY", 2.0f, C, 1);
    b.add(364.3f, 74.2f, "HARMONIC", 2.0f, C, 1);
    b.add(364.2f, 76.0f, "ON", 2.26f, C);
    b.add(357.0f, 90.6f, "POLY" MARK1, 2.0f);
    // The fractions are written as escaped UTF-8 bytes, three to a character, so the text must be
    // read as UTF-8. A hex escape runs on for as long as hex digits follow; here the foot mark
    // after it ends it.
    const char* const footages[] = {
        "16'", "5\xe2\x85\x93'", "8'", "4'", "2\xe2\x85\x94'", "2'", "1\xe2\x85\x97'", "1\xe2\x85\x93'", "1'"
    };
    for (int n = 0; n < 9; ++n)
        b.add(214.0f + 19.4f * (float) n, 181.82f, footages[n], 2.26f, C);
    // These share the spacing of 19.4 with the footages but start 8.15 further right, which puts
    // each name beside the drawbar's footage instead of under it.
    const char* const pipeStops[] = {
        "BASS16", "STR16", "FLUTE8", "OBOE8", "TRMP8", "STR8", "FLUTE4", "STR4", "2 2/3"
    };
    // Only seven entries, so its loop stops at 7 while the row above runs to 9. The last two stops
    // have a single line.
    const char* const pipeSecondRow[] = { "16'", "8'", "4'", "2'", "II", "III", "IV" };
    for (int n = 0; n < 9; ++n)
        b.add(222.15f + 19.4f * (float) n, 97.55f, pipeStops[n], 2.05f, C);
    for (int n = 0; n < 7; ++n)
        b.add(222.15f + 19.4f * (float) n, 100.4f, pipeSecondRow[n], 2.05f, C);

    // Piano.
    b.add(460.2f, 110.6f, "PIANO SELECT", 2.0f, C, 4);
    // Same order as the LEDs of controls 50 to 55: ELECTRIC is 50, CLAV 51, and MISC 55.
    const char* const pianoTypes[] = { "ELECTRIC", "CLAV", "UPRIGHT", "DIGITAL", "GRAND", "MISC" };
    b.grid(460.2f, 119.2f, pianoTypes);
    b.add(448.7f, 48.6f, "ACOUSTICS", 2.26f, C);
    b.add(443.0f, 52.8f, "SOFT REL", 2.0f);
    b.add(443.0f, 58.4f, "STRING RES", 2.0f);
    b.add(443.0f, 76.0f, "PED NOISE" MARK1, 2.0f, L, 1);
    b.add(472.1f, 48.6f, "UNISON", 2.26f, C);
    b.add(448.7f, 85.0f, "KB TOUCH", 2.26f, C);
    b.add(472.2f, 85.0f, "DYN COMP", 2.26f, C);
    b.add(460.3f, 131.6f, "INFO", 2.26f, C);
    b.add(469.0f, 159.0f, "MODEL", 2.26f);
    b.add(397.9f, 132.8f, "TIMBRE", 2.26f, C);
    b.add(414.9f, 138.56f, "BRIGHT", 2.0f, R);
    b.add(414.9f, 144.15f, "MID", 2.0f, R);
    b.add(414.9f, 149.88f, "SOFT", 2.0f, R);
    b.add(446.6f, 87.85f, "MED", 2.0f, R);
    b.add(446.6f, 93.44f, "HEAVY", 2.0f, R);
    b.add(446.6f, 82.2f, "LIGHT", 2.0f, R);
    // Unison and dynamic compression: both LEDs lit is the third setting.
    for (float y : { 54.37f, 88.71f })
    {
        // y is the position of the upper LED, and subtracting 1.0 centres text of size 2.0 on it.
        // The lower LED is 5.6 further down, hence + 4.6, and the 3 sits halfway between them: 2.8
        // - 1.0 = 1.8.
        b.add(474.3f, y - 1.0f, "2", 2.0f, C);
        b.add(474.3f, y + 4.6f, "1", 2.0f, C);
        b.add(476.6f, y + 1.8f, "3", 2.0f, C);
    }
    b.add(419.0f, 138.56f, "DYNO1", 2.0f);
    b.add(419.0f, 144.15f, "DYNO2", 2.0f);

    // Program area.
    b.add(521.1f, 34.27f, "MORPH ASSIGN", 2.0f, C, 6, 31.68f);
    b.add(566.7f, 34.27f, "SPLIT", 2.0f, C, 6);
    b.add(592.1f, 34.27f, "MST CLK", 2.0f, C, 6);
    b.add(617.6f, 34.27f, "TRANSP", 2.0f, C, 6);
    b.add(494.1f, 40.0f, "WHEEL" MARK5, 2.0f);
    b.add(512.1f, 40.0f, "A.T." MARK5, 2.0f);
    b.add(530.1f, 40.0f, "CTRLPED" MARK5, 2.0f);
    b.add(561.63f, 63.96f, "PRESET LIBRARY", 2.0f, C, 5, 34.48f);
    b.add(536.5f, 69.6f, "ORGAN", 2.0f, L, 2);
    b.add(554.4f, 69.6f, "PIANO", 2.0f, L, 2);
    b.add(572.3f, 69.6f, "SYNTH", 2.0f, L, 2);
    b.add(503.0f, 65.0f, "STORE", 2.26f, C);
    b.add(503.0f, 80.2f, "STORE AS...", 2.0f, C, 1);
    b.add(617.5f, 60.5f, "PROG VIEW", 2.26f, C);
    b.add(498.1f, 137.0f, "LIVE MODE", 2.26f);
    b.add(498.1f, 163.3f, "SCENE II", 2.26f);
    b.add(561.9f, 140.0f, "PROGRAM", 2.0f, C, 6);
    b.add(617.5f, 85.4f, "SOLO", 2.26f, C);
    b.add(617.5f, 109.6f, "SECTION", 2.26f, C);
    b.add(617.4f, 131.0f, "MON/COPY", 2.26f, C);
    b.add(619.3f, 155.8f, "EXIT", 2.0f, C, 2);
    b.add(521.1f, 55.0f, "CLEAR MORPH", 2.0f, C);
    b.add(566.7f, 57.6f, "ON/SET" MARK2, 2.0f, C);
    b.add(587.0f, 54.7f, "TAP/SET" MARK2, 2.0f);
    b.add(587.0f, 58.0f, "PEDAL TAP", 2.0f);
    b.add(566.7f, 60.2f, "SET KEY", 2.0f, C);
    b.add(617.6f, 54.7f, "ON/SET" MARK2, 2.0f, C);
    b.add(617.5f, 78.0f, "PRESET NAME", 2.0f, C);
    b.add(503.0f, 83.0f, "PAGE NAME", 2.0f, C, 1);
    b.add(543.7f, 83.6f, "MIDI", 2.0f, C);
    b.add(561.6f, 83.6f, "SINGLE LAYER", 2.0f, C, 2);
    b.add(579.6f, 83.6f, "EXTERN", 2.0f, C);
    b.add(489.1f, 97.0f, "PROGRAM", 2.0f);
    b.add(507.1f, 132.6f, MARK3 "  BANK  " MARK4, 2.0f, C);
    b.add(498.1f, 154.4f, "LAYER", 2.0f);
    b.add(617.5f, 100.2f, "UNDO", 2.0f, C);
    b.add(609.5f, 124.2f, "EDIT" MARK5, 2.0f);
    b.add(617.5f, 127.0f, "LAYER INIT", 2.0f, C);
    b.add(619.3f, 152.9f, "SHIFT", 2.0f, C, 2);
    b.add(617.5f, 75.1f, "PANIC", 2.0f, C);
    b.add(507.1f, 130.0f, MARK3 " PAGE/CAT " MARK4, 2.0f, C);
    b.add(498.1f, 151.8f, "NUM PAD", 2.0f);
    b.add(498.1f, 178.0f, "PEDAL", 2.0f);
    // Program buttons 1 to 8: numbers beside their LEDs, second functions under them.
    const char* const upperFunctions[] = { "SYSTEM", "SOUND", "ORGANIZE", "AUX KB" };
    const char* const lowerFunctions[] = { "OUTPUT", "PEDAL", "MIDI", "EXTERN" };
    const char* const upperNumbers[] = { "1", "2", "3", "4" };
    const char* const lowerNumbers[] = { "5", "6", "7", "8" };
    for (int c = 0; c < 4; ++c)
    {
        // The captions follow from the LEDs of controls 78 to 85, which are at bx + 9.0: for c =
        // 1, bx is 542.9 and the LED is at 551.9. Functions are centred on that line, and numbers
        // start 2.5 to the right of it.
        const float bx = 523.6f + 19.3f * (float) c;
        b.add(bx + 9.0f, 159.4f, upperFunctions[c], 2.0f, C, 1);
        b.add(bx + 9.0f, 179.6f, lowerFunctions[c], 2.0f, C, 1);
        // The LEDs of this row are at 144.1 and those of the lower row at 164.45; each number
        // starts 1.0 higher, which centres text of size 2.0 on its LED.
        b.add(bx + 11.5f, 143.1f, upperNumbers[c], 2.0f);
        b.add(bx + 11.5f, 163.45f, lowerNumbers[c], 2.0f);
    }

    // Synth.
    b.add(806.4f, 47.6f, "MODE", 2.0f, C, 5);
    b.add(799.4f, 52.3f, "SAMPLES", 2.0f, L, 2);
    b.add(799.4f, 58.0f, "ANALOG", 2.0f, L, 2);
    b.add(809.6f, 92.0f, "WAVEFORM", 2.26f, C);
    b.add(868.0f, 47.6f, "ARPEGGIATOR/GATE", 2.0f, C, 4);
    b.add(833.98f, 72.6f, "RATE/TIME", 2.0f, C);
    b.add(887.2f, 72.9f, "RANGE", 2.0f, C);
    b.add(860.4f, 88.4f, "VOICE", 2.0f, C, 4);
    b.add(889.0f, 88.4f, "VIBRATO", 2.0f, C, 4);
    b.add(860.32f, 112.7f, "GLIDE", 2.0f, C);
    b.add(697.0f, 128.2f, "LFO", 2.0f, C, 5);
    b.add(770.0f, 128.2f, "OSCILLATORS", 2.0f, C, 5);
    b.add(834.0f, 128.2f, "FILTER", 2.0f, C, 5);
    b.add(905.4f, 128.2f, "AMP", 2.0f, C, 5);
    b.add(905.4f, 158.0f, "UNISON", 2.0f, C, 4);
    b.add(648.7f, 136.4f, "KB HOLD", 2.26f);
    b.add(858.4f, 55.24f, "POLY", 2.0f, R);
    b.add(858.4f, 61.09f, "ARP", 2.0f, R);
    b.add(829.0f, 95.57f, "MONO", 2.0f);
    b.add(829.0f, 101.16f, "LEGATO", 2.0f);
    b.add(828.9f, 121.6f, "LO" MARK1, 2.0f, C);
    b.add(839.7f, 121.6f, "HI" MARK1, 2.0f, C);
    b.add(887.0f, 91.18f, "WHL", 2.0f, R);
    b.add(887.0f, 96.77f, "DLY", 2.0f, R);
    b.add(887.0f, 102.36f, "ON", 2.0f, R);
    b.add(903.4f, 161.32f, "1", 2.0f, R, 2);
    b.add(903.4f, 166.78f, "2", 2.0f, R, 2);
    b.add(669.0f, 136.3f, "ARP RUN", 2.26f);
    b.add(639.5f, 152.6f, "EXCLUDE" MARK1, 2.0f);
    b.add(664.0f, 152.6f, "KB SYNC" MARK1, 2.0f);
    b.add(722.36f, 83.0f, "INFO", 2.0f, C);
    b.add(754.04f, 83.0f, "LIST", 2.0f, C);
    b.add(785.72f, 83.0f, "LIST", 2.0f, C);
    b.add(807.5f, 58.0f, "EXTERN", 2.0f, L, 2);
    b.add(809.6f, 115.4f, "KEEP EDITS" MARK2, 2.0f, C, 1);
    b.add(809.6f, 119.0f, "SOUND", 2.0f, C);
    b.add(809.6f, 121.8f, "INIT", 2.0f, C);
    b.add(853.8f, 78.7f, "PATTERN" MARK1, 2.0f);
    b.add(908.8f, 52.9f, "MENU", 2.0f, C);
    b.add(903.2f, 79.2f, "GROUP" MARK1, 2.0f);
    b.add(891.0f, 91.18f, "A.T.", 2.0f);
    b.add(891.0f, 96.77f, "PED", 2.0f);
    b.add(908.8f, 96.5f, "MENU", 2.0f, C);
    b.add(690.0f, 148.2f, "GROUP" MARK1, 2.0f, L, 2);
    b.add(726.9f, 160.79f, "OSC PITCH", 2.0f, R, 2);
    b.add(726.9f, 166.52f, "OSC CTRL", 2.0f, R, 2);
    b.add(730.7f, 166.52f, "FILTER", 2.0f, L, 2);
    b.add(753.2f, 149.2f, "ENV TO PITCH" MARK1, 2.0f, L, 2);
    b.add(788.0f, 149.2f, "VELOCITY" MARK1, 2.0f, L, 2);
    b.add(818.8f, 149.2f, "GROUP" MARK1, 2.0f, L, 2);
    b.add(846.0f, 149.2f, "VELOCITY" MARK1, 2.0f, L, 2);
    b.add(905.6f, 148.1f, "VELOCITY" MARK1, 2.0f, C, 2);
    b.add(888.0f, 171.6f, "ON", 2.0f, L, 2);
    const float unisonX[] = { 900.5f, 905.5f, 910.5f };
    const char* const unisons[] = { "2", "1", "3" };
    // Both arrays are read with the same i, and the numbers stand in the order 2, 1, 3 from left
    // to right, so do not sort one array alone.
    for (int i = 0; i < 3; ++i)
        b.add(unisonX[i], 183.2f, unisons[i], 2.0f, C);

    // Layer effects: the effect units' headings and choices.
    b.add(976.6f, 45.52f, "MOD 1", 2.0f, C, 4, 12.25f);
    // The null entries hold the places of the right column. Leaving them out would shift TREM and
    // A-PAN to other LEDs, besides making the list too short to compile.
    const char* const mod1[] = { "RM", nullptr, "TREM", nullptr, "A-PAN", nullptr };
    b.grid(1020.4f, 52.5f, mod1);
    b.add(976.6f, 81.82f, "MOD 2", 2.0f, C, 4);
    const char* const mod2[] = { "CHOR", "VIBE", "FLANG", "ENS", "PHAS", "SPIN" };
    b.grid(1020.4f, 88.8f, mod2);
    b.add(976.6f, 118.42f, "AMP SIM/EQ", 2.0f, C, 4);
    // As with MOD 1, only the left column is printed here, so the names belong to controls 168,
    // 170 and 172.
    const char* const amps[] = { "SMALL", nullptr, "JC", nullptr, "TWIN", nullptr };
    b.grid(1025.0f, 125.4f, amps);
    b.add(1098.0f, 45.52f, "DELAY", 2.0f, C, 4);
    b.add(1068.6f, 118.42f, "COMP", 2.0f, C, 4);
    b.add(1110.0f, 118.42f, "REVERB", 2.0f, C, 4);
    const char* const reverbs[] = { "ROOM", "STAGE", "BOOTH", "HALL", "SPRING", "CATH" };
    b.grid(1124.5f, 129.7f, reverbs);
    b.add(933.1f, 157.2f, "SHIFT", 2.0f, C, 2);
    b.add(933.1f, 154.4f, "EXIT", 2.0f, C, 2);
    b.add(981.5f, 35.0f, "FX FOCUS", 2.0f, L, 6);
    b.add(995.57f, 34.8f, "ON", 2.0f, C, 2);
    b.add(928.0f, 111.4f, "GROUP" MARK1, 2.0f);
    b.add(928.0f, 144.8f, "GROUP" MARK1, 2.0f);
    b.add(1011.3f, 79.7f, "VARIATION", 2.0f);
    b.add(1011.1f, 116.0f, "VARIATION" MARK1, 2.0f);
    b.add(1015.9f, 152.4f, "VARIATION" MARK1, 2.0f);
    b.add(1044.8f, 177.0f, "ON", 2.0f, C); // the amplifier's own switch, under AMP/EQ ON
    // The delay's effect choices, beside their LEDs.
    b.add(1095.9f, 56.6f, "CHOR", 2.0f, R);
    b.add(1095.9f, 62.2f, "VIBE", 2.0f, R);
    b.add(1095.9f, 67.9f, "ENS", 2.0f, R);
    b.add(1100.0f, 59.5f, "FLAM", 2.0f);
    b.add(1100.0f, 65.3f, "SPACE", 2.0f);
    b.add(1091.0f, 83.4f, "VARIATION" MARK1, 2.0f);
    b.add(1123.6f, 78.0f, "HP", 2.0f, R);
    b.add(1123.6f, 83.6f, "LP", 2.0f, R);
    b.add(1127.5f, 80.8f, "BP", 2.0f);
    b.add(1116.5f, 99.7f, "PING PONG" MARK1, 2.0f);
    b.add(1064.0f, 110.2f, "ANALOG" MARK1, 2.0f, L, 2);
    b.add(1060.0f, 128.8f, "ACTIVE", 2.0f);
    b.add(1063.0f, 156.3f, "FAST", 2.0f);
    b.add(1115.3f, 157.2f, "VAR | CHORALE" MARK1, 2.0f);
    // The effect focus buttons name the layers their amber LEDs stand for.
    b.add(933.3f, 52.8f, "ORGAN", 2.0f, C);
    // One caption for two layers, because control 137 has a single LED, and the text is centred on
    // it.
    b.add(933.14f, 55.6f, "A B", 2.0f, C);
    b.add(933.3f, 78.6f, "ALL FX OFF", 2.0f, C);
    b.add(933.2f, 85.8f, "PIANO", 2.0f, C);
    // From here the x values repeat the px of the LEDs of control 138 (two layers) and control 139
    // (three layers), so each letter stands over its own LED.
    b.add(929.14f, 88.6f, "A", 2.0f, C);
    b.add(937.0f, 88.6f, "B", 2.0f, C);
    b.add(933.1f, 119.2f, "SYNTH", 2.0f, C);
    b.add(925.68f, 122.0f, "A", 2.0f, C);
    b.add(933.14f, 122.0f, "B", 2.0f, C);
    b.add(940.33f, 122.0f, "C", 2.0f, C);
    // From here on, captions given by control id take their place from the control table and need
    // no change when the control moves there.
    b.underKnob(141, "RATE");
    b.underKnob(142, "AMOUNT");
    b.underKnob(151, "RATE");
    b.underKnob(152, "AMOUNT");
    b.underKnob(161, "DRIVE");
    b.underKnob(163, "BASS");
    b.underKnob(165, "TREBLE");
    b.underKnob(174, "TEMPO");
    b.underKnob(175, "FEEDBACK");
    b.underKnob(189, "AMOUNT");
    b.add(1090.6f, 115.0f, "DRY", 2.0f, C);
    b.add(1104.9f, 115.0f, "WET", 2.0f, C);
    b.add(1091.7f, 177.2f, "DRY", 2.0f, C);
    b.add(1106.0f, 177.2f, "WET", 2.0f, C);
    // These six buttons share one caption, each placed from its own width, so buttons of different
    // widths are still centred.
    for (int id : { 144, 154, 167, 180, 191, 203 })
        b.overButton(id, "ON");
    b.overButton(177, "EFFECTS");
    b.overButton(178, "FILTER");
    b.overButton(179, "TAP/SET" MARK2, 2);
    b.add(1092.4f, 128.85f, "BRIGHT", 2.0f);
    b.add(1092.4f, 134.57f, "DARK", 2.0f);

    // Synth knobs and buttons of the lower row.
    b.underKnob(120, "MOD AMT", 2);
    b.underKnob(121, "RATE/TIME", 2);
    b.underKnob(126, "ENV AMT", 2);
    b.underKnob(129, "ENV AMT", 2);
    b.underKnob(131, "RES/FREQ HP", 2);
    b.underKnob(125, "OSC CTRL");
    b.underKnob(130, "FREQ");
    b.overButton(119, "WAVEFORM", 2);
    b.overButton(123, "PITCH/SMP", 2);
    b.overButton(124, "ENVELOPE", 2);
    b.overButton(127, "TYPE", 2);
    b.overButton(128, "ENVELOPE", 2);
    b.overButton(133, "ENVELOPE", 2);
    b.overButton(132, "FILTER", 2);

    // Captions printed on the label plates (second functions and choices), in
    // the plate table's order.
    const char* const plateCaptions[] = {
        "GATE",    "ENV",     "WAH",       "PUMP",         "PED",          "LP FILTER",    "HP FILTER", "FREQ",
        "RES",     "LIST",    "LIST",      "SENS",         "A-WAH",        "PASTE" MARK5,  "MST CLK",   "MST CLK",
        "MST CLK", "MST CLK", "TO ROTARY", "GLOBAL" MARK1, "GLOBAL" MARK1, "GLOBAL" MARK1,
    };
    // A second, temporary copy of the plate list, built from the same function as plateTable and
    // therefore identical to it in content and order.
    const auto plates = buildPlates();
    // Caption i goes on plate i, and the loop runs to the number of plates, 22 in both lists. A
    // plate added without a caption at the same place would make the loop read past the end of
    // plateCaptions, and one inserted in the middle would shift all captions after it. Text on
    // Light plates gets style 2, on the other kinds 0.
    for (std::size_t i = 0; i < plates.size(); ++i)
        b.onPlate(plates[i], plateCaptions[i], plates[i].kind == PlateKind::Light ? 2 : 0);
    // EQ MID's own name stands left of its RES plate, and the mid frequency's
    // left of its FREQ plate; MOD 1's variation mark follows its PED plate.
    const auto leftOf = [&](const PanelPlate& plate, const char* text) {
        // Right-aligned, so the text ends 1.2 design units before the plate however long it is.
        // The vertical formula is the one onPlate uses, which puts both texts on one line.
        b.addDesign(plate.x - 1.2f, plate.y + 0.5f * (plate.h - 2.0f * unit), text, 2.0f * unit, R, 0);
    };
    // Plates are picked by their place in the list: 8 carries RES, 7 carries FREQ, and 4, used
    // below, carries PED. Reordering the list means changing these numbers as well as
    // plateCaptions.
    leftOf(plates[8], "MID");
    leftOf(plates[7], "FREQ");
    // The legend consists of the mark alone, starting 1.0 to the right of the plate's right edge,
    // because the plate's own caption is centred and would be pushed aside by a mark inside it.
    b.addDesign(plates[4].x + plates[4].w + 1.0f, plates[4].y + 0.5f * (plates[4].h - 2.0f * unit), MARK1,
                2.0f * unit, L, 0);
    return b.rows;
}

#undef MARK1
#undef MARK2
#undef MARK3
#undef MARK4
#undef MARK5

std::vector<PanelPlate> buildPlates()
{
    using K = PlateKind;
    // Each row is x and y of the top left corner, width, height and kind, in design units. The
    // first nine are Light, the next four Outline and the last nine Red. The order is not by
    // position on the panel, but buildLegends depends on it, so add new plates at the end together
    // with their caption.
    return {
        { 1442.936f, 168.265f, 11.460f, 5.518f, K::Light },   { 1482.267f, 189.062f, 9.055f, 5.659f, K::Light },
        { 1673.265f, 166.708f, 11.036f, 5.659f, K::Light },   { 1673.265f, 175.056f, 13.582f, 5.518f, K::Light },
        { 1674.114f, 198.541f, 9.196f, 5.518f, K::Light },    { 1679.632f, 269.776f, 20.515f, 5.447f, K::Light },
        { 1679.632f, 277.912f, 20.515f, 5.447f, K::Light },   { 1620.352f, 297.153f, 11.318f, 5.376f, K::Light },
        { 1626.152f, 336.626f, 9.338f, 5.518f, K::Light },    { 874.894f, 335.211f, 11.884f, 5.659f, K::Outline },
        { 945.209f, 239.853f, 12.309f, 5.801f, K::Outline },  { 1586.538f, 188.779f, 12.733f, 5.871f, K::Outline },
        { 1673.265f, 158.361f, 15.563f, 5.659f, K::Outline }, { 1122.413f, 276.355f, 25.820f, 6.225f, K::Red },
        { 1389.244f, 196.844f, 25.396f, 6.225f, K::Red },     { 1199.024f, 337.758f, 25.254f, 6.225f, K::Red },
        { 1567.580f, 196.702f, 25.466f, 6.225f, K::Red },     { 1721.086f, 201.017f, 25.466f, 6.225f, K::Red },
        { 1679.632f, 261.288f, 23.556f, 5.659f, K::Red },     { 1805.266f, 253.719f, 27.659f, 6.225f, K::Red },
        { 1721.086f, 337.758f, 27.659f, 6.225f, K::Red },     { 1805.125f, 337.758f, 27.659f, 6.225f, K::Red },
    };
}
} // namespace decorations_detail

const std::vector<PanelLed>& ledTable()
{
    // The static is initialised once, on the first call, and C++ makes other threads wait until
    // that is done. The reference stays valid until the program shuts down, so callers may keep
    // it.
    static const std::vector<PanelLed> table = decorations_detail::buildLeds();
    return table;
}

const std::vector<PanelLegend>& legendTable()
{
    // The first call also reads the control table, for the captions placed by control id.
    // Positions are copied into the rows at that moment, so a later change to a control would not
    // move its caption.
    static const std::vector<PanelLegend> table = decorations_detail::buildLegends();
    return table;
}

const std::vector<PanelPlate>& plateTable()
{
    // Built separately from the copy that buildLegends uses, so the two accessors can be called in
    // either order.
    static const std::vector<PanelPlate> table = decorations_detail::buildPlates();
    return table;
}
} // namespace tavreldaw::nord::panelart
