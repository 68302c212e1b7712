// Which panel commands a MIDI control may be bound to, case by case against
// the rows of the panel's own control table and pair table.
#include "nord/panel/LearnableNordControl.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/panel/PanelDisplayNames.h"
#include "nord/panel/PanelParameterPairs.h"

#include <gtest/gtest.h>

using namespace faithful;

namespace
{
bool hasPair(int number)
{
    for (const auto& p : controlParameterPairs())
        if (p.parameterNumber == number)
            return true;
    return false;
}

struct Case
{
    int argument;
    bool learnable;
    const char* why;
};
} // namespace

TEST(LearnableNordControl, CommandsSuitTheControlTheyName)
{
    // The facts each case rests on, read from the tables, so a row cannot pass
    // for the wrong reason.
    ASSERT_FALSE(hasPair(1));  // pitch stick: no parameter number
    ASSERT_FALSE(hasPair(77)); // program area: no parameter number
    ASSERT_TRUE(hasPair(4) && hasPair(5) && hasPair(7) && hasPair(57) && hasPair(72) && hasPair(9) && hasPair(29));
    const auto& table = controlTable();
    ASSERT_EQ(table[7].kind, Kind::Button);
    ASSERT_TRUE(controlLabel(7).isEmpty());
    ASSERT_EQ(table[4].kind, Kind::LightButton);
    ASSERT_EQ(controlLabel(4), "CLOSE MIC");
    ASSERT_EQ(table[5].kind, Kind::Knob);
    ASSERT_EQ(table[57].kind, Kind::StepDial);
    ASSERT_EQ(table[72].kind, Kind::StepDial);
    ASSERT_EQ(table[9].kind, Kind::LevelFader);
    ASSERT_EQ(table[29].kind, Kind::Drawbar);

    const Case cases[] = {
        { 0, false, "below the range" },
        { -1, false, "below the range" },
        { 4000, false, "above the range" },
        { 1000, false, "parameter number 0" },
        { 2000, false, "parameter number 0" },
        { 1, false, "a number without a control" },
        { 1077, false, "a number without a control" },
        { 7, true, "a plain button pressed" },
        { 4, true, "a light button pressed" },
        { 1007, false, "button form of a control with an empty label" },
        { 1005, false, "button form of a knob with an empty label" },
        { 1004, true, "button form of a labelled button" },
        { 5, false, "a knob is continuous, learned as a parameter" },
        { 9, false, "a level fader is continuous" },
        { 29, false, "a drawbar is continuous" },
        { 3, false, "the master knob is continuous" },
        { 57, false, "a step dial is not pressed" },
        { 72, false, "a step dial is not pressed" },
        { 2057, true, "a step dial one step down" },
        { 3057, true, "a step dial one step up" },
        { 2072, true, "a step dial one step down" },
        { 3072, true, "a step dial one step up" },
        { 2007, false, "step form of a button" },
        { 3004, false, "step form of a light button" },
        { 3005, false, "step form of a knob" },
    };
    for (const auto& c : cases)
    {
        NordControlCommand out;
        EXPECT_EQ(isLearnableNordControl(c.argument, &out), c.learnable) << c.argument << ": " << c.why;
        if (c.learnable)
        {
            EXPECT_EQ(out.parameterNumber, c.argument % 1000);
            EXPECT_EQ(out.controlId, c.argument % 1000); // the pairs number controls by their own id
            EXPECT_EQ(out.section, 1 + c.argument / 1000);
        }
    }
}

TEST(LearnableNordControl, EveryLearnableCommandNamesAPairedControl)
{
    int learnable = 0;
    for (int argument = -2; argument <= 4002; ++argument)
    {
        NordControlCommand out;
        if (!isLearnableNordControl(argument, &out))
            continue;
        ++learnable;
        EXPECT_TRUE(hasPair(out.parameterNumber)) << argument;
        EXPECT_GE(out.section, 1);
        EXPECT_LE(out.section, 4);
    }
    // Far fewer than the 3996 numbers the range alone would let through.
    EXPECT_GT(learnable, 100);
    EXPECT_LT(learnable, 3996);
}
