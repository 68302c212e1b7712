// What the drawn panel shows in an area of its component, in both layouts: a
// control, a heading or the keybed under the area count; the space beside the
// enlarged rows and above the picture does not.
#include "nord/ui/canvas/PanelOccupancy.h"
#include "nord/panel/PanelControlTable.h"
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelDecorations.h"
#include "nord/ui/canvas/PanelGeometry.h"

#include <gtest/gtest.h>

#include <cstring>

namespace nord = tavreldaw::nord;
namespace panelgeometry = tavreldaw::nord::panelgeometry;

namespace paneloccupancy_test
{
juce::Rectangle<float> legendNamed(const char* text)
{
    for (const auto& legend : nord::panelart::legendTable())
        if (std::strcmp(legend.text, text) == 0)
            return { legend.x, legend.y, 1.0f, legend.size };
    ADD_FAILURE() << text;
    return {};
}

nord::PanelLayout layoutOf(float w, float h, bool fullPanel)
{
    panelgeometry::LayoutInputs in;
    in.bounds = { 0.0f, 0.0f, w, h };
    in.fullPanel = fullPanel;
    return panelgeometry::computeLayout(in);
}
} // namespace paneloccupancy_test

using namespace paneloccupancy_test;

TEST(PanelOccupancy, ControlsHeadingsAndKeysCountAndTheBareSpaceDoesNot)
{
    // One row, one pixel per design unit.
    const auto one = layoutOf(2130.0f, 544.0f, false);
    ASSERT_FALSE(one.split);
    const auto toOne = panelgeometry::designToComponent(one.panel);
    const auto library = faithful::boundsOf(faithful::controlTable()[69]);
    EXPECT_TRUE(nord::panelprint::holdsPrint(
        one, juce::Rectangle<float>(library.x + 1.0f, library.y + 1.0f, 2.0f, 2.0f).transformedBy(toOne), 1.0f));
    // Left of the heading's anchor, 3 units into its text line.
    const auto percussion = legendNamed("B3 PERCUSSION");
    EXPECT_TRUE(
        nord::panelprint::holdsPrint(one, percussion.withWidth(3.0f).transformedBy(toOne).reduced(0.0f, 0.5f), 1.0f));
    EXPECT_TRUE(nord::panelprint::holdsPrint(
        one, juce::Rectangle<float>(1000.0f, 500.0f, 4.0f, 4.0f).transformedBy(toOne), 1.0f))
        << "the keybed";
    // Above the picture of a taller component nothing is drawn.
    const auto tall = layoutOf(2130.0f, 800.0f, false);
    ASSERT_GT(tall.panel.getY(), 60.0f);
    EXPECT_FALSE(nord::panelprint::holdsPrint(tall, { 10.0f, 4.0f, 88.0f, 44.0f }, 1.0f));

    // Full Nord on a 1280 x 688 canvas: two rows in the middle, room beside them.
    const auto rows = layoutOf(1280.0f, 688.0f, true);
    ASSERT_TRUE(rows.split);
    ASSERT_GT(rows.upperClip.getX(), 100.0f);
    const juce::Rectangle<float> beside { 4.0f, 4.0f, rows.upperClip.getX() - 8.0f, 44.0f };
    EXPECT_FALSE(nord::panelprint::holdsPrint(rows, beside, 1.0f)) << beside.toString();
    const auto inRow = percussion.withWidth(3.0f).transformedBy(panelgeometry::designToComponent(rows.upperRow));
    ASSERT_TRUE(rows.upperClip.contains(inRow));
    EXPECT_TRUE(nord::panelprint::holdsPrint(rows, inRow.reduced(0.0f, 0.5f), 1.0f)) << inRow.toString();
    EXPECT_TRUE(nord::panelprint::holdsPrint(rows, { 600.0f, rows.keyboardTop + 20.0f, 10.0f, 10.0f }, 1.0f))
        << "the keyboard strip";
}
