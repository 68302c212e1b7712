// The panel's control table against placements worked by hand from the measured
// source units: X = (px − 132) × 1.4148 + 409, Y = (py − 193) × 1.4148 + 359.97,
// sizes × 1.4148.
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelParameterPairs.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

using namespace faithful;

namespace
{
// Coordinates here reach about 1000, where neighbouring floats lie roughly 6e-5 apart, and the
// expected decimals are rounded too, so an exact comparison could fail on rounding alone. A
// thousandth of a unit absorbs that and stays far below the smallest size checked, 4.81.
constexpr float tol = 1.0e-3f;

// For a round kind x and y are the centre, w is the radius and h stays 0; for the others x and y
// are the top left corner and w and h the size. Row 3 is the round one here.
struct RowCase
{
    int id;
    Kind kind;
    const char* label;
    float x, y, w, h; // worked by hand, design units
};

// Each row worked out on paper:
//   3  MASTER LEVEL (144.6, 53.4) centre, radius 7: 12.6 × 1.4148 + 409, −139.6 × 1.4148 + 359.97, 7 × 1.4148
//   4  ROTARY ORGAN (135.5, 116), light button default 18 × 10
//   9  ORGAN A fader (165.2, 45.6), default 3.4 × 53
//   33 fifth drawbar: x = 207 + 19.4 × 4 = 284.6, y 103, default 14 × 77
//   84 program button 7: column 2 → x = 523.6 + 38.6 = 562.2, lower row y 168.4
//   58 TIMBRE (393.1, 136.4), tall default 9.6 × 18.6
//   46 PEDAL NOISE (438.5, 75.3), 23 × 4.9 given
//   204 the keyboard, already in design units
const RowCase rows[] = {
    { 3, Kind::MasterKnob, "MASTER LEVEL", 426.82648f, 162.46392f, 9.9036f, 0.0f },
    { 4, Kind::LightButton, "ROTARY ORGAN  (bot\xc3\xa3o direito: CLOSE MIC)", 413.9518f, 251.0304f, 25.4664f, 14.148f },
    { 9, Kind::LevelFader, "ORGAN A", 455.97136f, 151.42848f, 4.81032f, 74.9844f },
    { 33, Kind::Drawbar, "DRAWBAR", 624.89848f, 232.638f, 19.8072f, 108.9396f },
    { 84, Kind::Button, "PROGRAMA", 1017.64696f, 325.16592f, 25.4664f, 14.148f },
    { 58, Kind::TallButton, "TIMBRE", 778.40428f, 279.89232f, 13.58208f, 26.31528f },
    { 46, Kind::Led, "PEDAL NOISE", 842.6362f, 193.44804f, 32.5404f, 6.93252f },
    { 204, Kind::Area, "TECLADO", 75.0f, 372.0f, 2024.0f, 231.0f },
};
} // namespace

TEST(PanelControlTable, RowsPlacedInDesignUnits)
{
    const auto& table = controlTable();
    for (const auto& r : rows)
    {
        // The id doubles as the index, so a row inserted or dropped in the table shifts the later
        // ones and shows up in the id check.
        const auto& c = table[(size_t) r.id];
        EXPECT_EQ(c.id, r.id);
        EXPECT_EQ(c.kind, r.kind) << r.id;
        // ASSERT leaves the whole test at once, so a null label here also ends the check of the
        // remaining rows.
        ASSERT_NE(c.label, nullptr) << r.id;
        EXPECT_STREQ(c.label, r.label);
        EXPECT_NEAR(c.x, r.x, tol) << r.id;
        EXPECT_NEAR(c.y, r.y, tol) << r.id;
        EXPECT_NEAR(c.w, r.w, tol) << r.id;
        EXPECT_NEAR(c.h, r.h, tol) << r.id;
    }
}

TEST(PanelControlTable, RoundControlBoundingBox)
{
    // MASTER LEVEL: centre (426.8265, 162.4639), radius 9.9036.
    const auto b = boundsOf(controlTable()[MasterLevel]);
    // The box starts one radius left of and above the centre and is a diameter wide: 426.8265 −
    // 9.9036 = 416.9229, width 19.8072.
    EXPECT_NEAR(b.x, 426.8265f - 9.9036f, tol);
    EXPECT_NEAR(b.y, 162.4639f - 9.9036f, tol);
    EXPECT_NEAR(b.w, 2.0f * 9.9036f, tol);
    EXPECT_NEAR(b.h, 2.0f * 9.9036f, tol);
    // A rectangle is its own box.
    const auto& rotary = controlTable()[4];
    const auto r = boundsOf(rotary);
    // No tolerance here: the box of a rectangle has to repeat the row's stored values exactly.
    EXPECT_EQ(r.x, rotary.x);
    EXPECT_EQ(r.h, rotary.h);
}

TEST(PanelControlTable, OrganModelGridRunsLeftRightFromTheTop)
{
    // Anchor (233.7, 60.9), columns 13 and 13.6 wide: left x 220.7, right x 233.7;
    // rows at 57.975, 63.825, 69.675, 5.85 high. In design units:
    const float leftX = 534.49276f, rightX = 552.88516f;
    // Each row starts where the one above ends: 5.85 × 1.4148 = 8.27658, and 168.93663 + 8.27658 =
    // 177.21321.
    const float rowY[] = { 168.93663f, 177.21321f, 185.48979f };
    // The left cells end exactly where the right ones begin: 534.49276 + 18.3924 = 552.88516.
    const float leftW = 18.3924f, rightW = 19.24128f, h = 8.27658f;
    const auto& table = controlTable();
    for (int i = 0; i < 6; ++i)
    {
        // Ids run across before down: i = 3 gives id 20, odd and so on the right, and 3 / 2 = 1,
        // the middle row.
        const auto& c = table[(size_t) (17 + i)];
        const bool right = (i % 2) == 1;
        EXPECT_EQ(c.id, 17 + i);
        EXPECT_EQ(c.kind, Kind::Led);
        EXPECT_STREQ(c.label, "ORGAN MODEL");
        EXPECT_NEAR(c.x, right ? rightX : leftX, tol) << c.id;
        EXPECT_NEAR(c.y, rowY[i / 2], tol) << c.id;
        EXPECT_NEAR(c.w, right ? rightW : leftW, tol) << c.id;
        EXPECT_NEAR(c.h, h, tol) << c.id;
    }
}

TEST(PanelControlTable, EmptyRowsAndIdsAsIndices)
{
    const auto& table = controlTable();
    // Ids 0 to 204 need 205 rows. The loops below index up to 204, so the test must stop here if
    // the table is shorter.
    ASSERT_EQ(table.size(), 205u);
    for (int id : { 0, 108, 109, 136 })
    {
        const auto& c = table[(size_t) id];
        EXPECT_EQ(c.id, 0) << id;
        // An empty row still reads as Kind::Button, so the kind alone cannot tell it from a real
        // button; the id 0 or the null label can.
        EXPECT_EQ(c.kind, Kind::Button) << id;
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.w, 0.0f);
        EXPECT_EQ(c.h, 0.0f);
        EXPECT_EQ(c.label, nullptr) << id;
    }
    for (int id = 1; id < 205; ++id)
        if (id != 108 && id != 109 && id != 136)
        {
            EXPECT_EQ(table[(size_t) id].id, id);
            EXPECT_NE(table[(size_t) id].label, nullptr) << id;
        }
    // Round kinds keep h at 0; every other filled row has an area.
    for (const auto& c : table)
        if (c.id != 0)
        {
            if (isRound(c.kind))
                EXPECT_EQ(c.h, 0.0f) << c.id;
            else
                EXPECT_GT(c.w * c.h, 0.0f) << c.id;
        }
}

TEST(PanelControlTable, KindsOfTheListedControls)
{
    // Counted from the list of controls: 9 drawbars, 7 section faders, 3 encoders,
    // 2 large knobs, 2 step dials, one master knob.
    std::map<Kind, int> counts;
    // Without the id test the four empty rows would be counted as buttons.
    for (const auto& c : controlTable())
        if (c.id != 0)
            ++counts[c.kind];
    EXPECT_EQ(counts[Kind::Drawbar], 9);
    EXPECT_EQ(counts[Kind::LevelFader], 7);
    EXPECT_EQ(counts[Kind::Encoder], 3);
    EXPECT_EQ(counts[Kind::LargeKnob], 2);
    EXPECT_EQ(counts[Kind::StepDial], 2);
    EXPECT_EQ(counts[Kind::MasterKnob], 1);
    EXPECT_EQ(controlTable()[57].kind, Kind::StepDial);
    EXPECT_EQ(controlTable()[72].kind, Kind::StepDial);
}

TEST(PanelParameterPairs, EveryEditableControlHasItsOwnNumber)
{
    const auto& pairs = controlParameterPairs();
    // Ids 3 to 203 are 201 numbers, less the five in the set below: 196.
    ASSERT_EQ(pairs.size(), 196u);
    // 77 and 101 have filled rows in the control table but no parameter number; 108, 109 and 136
    // are its empty rows.
    const std::set<int> without { 77, 101, 108, 109, 136 };
    int expectedId = 3;
    for (const auto& p : pairs)
    {
        // A loop and not a single step, because 108 and 109 are neighbours: after 107 the expected
        // id has to move on to 110.
        while (without.count(expectedId) != 0)
            ++expectedId;
        EXPECT_EQ(p.controlId, expectedId);
        EXPECT_EQ(p.parameterNumber, p.controlId);
        ++expectedId;
    }
    // One past the last pair, so 203 is the last control with a number.
    EXPECT_EQ(expectedId, 204);
    // The lookup answers 0 for an id without a pair, so 0 cannot serve as a real parameter number.
    for (int id : { 0, 1, 2, 77, 101, 108, 109, 136, 204 })
        EXPECT_EQ(parameterNumberOf(id), 0) << id;
    EXPECT_EQ(parameterNumberOf(68), 68);
}

TEST(PanelParameterPairs, MidiCodes)
{
    // A code is the control id plus 1000 times the form: 0 press, 1 secondary, 2 step down, 3 step
    // up. So 1068 is control 68 in its secondary form.
    const auto t = targetFromCode(1068);
    // Reading an empty optional is undefined, so the test has to stop here when no target came
    // back.
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->controlId, 68);
    EXPECT_EQ(t->variant, TargetVariant::Secondary);
    EXPECT_EQ(targetCode(*t), 1068);
    // 4000 and 4068 lie past the fourth form, 77 has no pair, and 1136 is the secondary form of
    // empty row 136.
    for (int bad : { 0, -1, 4000, 4068, 77, 1136 })
        EXPECT_FALSE(targetFromCode(bad).has_value()) << bad;
    // An id of 0 marks a code that must give no target.
    struct Case { int code; int id; TargetVariant v; };
    const Case cases[] = { { 4, 4, TargetVariant::Press }, { 2057, 57, TargetVariant::StepDown },
                           { 3072, 72, TargetVariant::StepUp }, { 3999, 0, TargetVariant::StepUp } };
    for (const auto& c : cases)
    {
        const auto r = targetFromCode(c.code);
        if (c.id == 0)
        {
            EXPECT_FALSE(r.has_value()) << c.code; // 999 names no control
            continue;
        }
        ASSERT_TRUE(r.has_value()) << c.code;
        EXPECT_EQ(r->controlId, c.id);
        EXPECT_EQ(r->variant, c.v);
        EXPECT_EQ(targetCode(*r), c.code);
    }
}

TEST(PanelControlTable, ToggleControlsAreTheContinuousKinds)
{
    // The controls a host or a learned controller sets to a level: exactly the
    // ids of the 45 host parameters.
    std::vector<int> toggles;
    // The scan starts below 0 and runs past 204, so ids outside the table have to answer false
    // too.
    for (int id = -1; id <= 206; ++id)
        if (isToggleControl(id))
            toggles.push_back(id);
    // Vector equality also compares order, and the scan collects ids upwards, so this list has to
    // stay ascending.
    const std::vector<int> listed { 3,   5,   9,   10,  29,  30,  31,  32,  33,  34,  35,  36,  37,  39,  40,
                                    91,  92,  93,  102, 103, 104, 111, 113, 116, 120, 121, 125, 126, 129, 130,
                                    131, 141, 142, 151, 152, 161, 162, 163, 164, 165, 174, 175, 176, 189, 202 };
    EXPECT_EQ(toggles, listed);
    EXPECT_FALSE(isToggleControl(57)); // a step dial is pressed
    EXPECT_FALSE(isToggleControl(108)); // empty row
}

TEST(PanelControlTable, SectionFadersAndTheirLayers)
{
    struct Case
    {
        int id, group, layer;
    };
    const Case cases[] = { { 9, 0, 0 }, { 10, 0, 1 }, { 39, 1, 0 }, { 40, 1, 1 },
                           { 91, 2, 0 }, { 92, 2, 1 }, { 93, 2, 2 } };
    for (const auto& c : cases)
    {
        // Starting at −1 exposes an output that was never written; from 0, control 9 with group 0
        // and layer 0 would pass by accident.
        int group = -1, layer = -1;
        ASSERT_TRUE(knobSection(c.id, group, layer)) << c.id;
        EXPECT_EQ(group, c.group) << c.id;
        EXPECT_EQ(layer, c.layer) << c.id;
        EXPECT_EQ(controlTable()[(size_t) c.id].kind, Kind::LevelFader);
    }
    // 11, 41 and 94 come straight after the three runs of faders; −1 and 300 lie outside the
    // table.
    for (int id : { 0, 3, 11, 41, 94, 204, -1, 300 })
    {
        // 7 is no group or layer in the cases above, so a write made before the refusal would
        // show. Both outputs must keep their values on a false result.
        int group = 7, layer = 7;
        EXPECT_FALSE(knobSection(id, group, layer)) << id;
        EXPECT_EQ(group, 7);
        EXPECT_EQ(layer, 7);
    }
}
