// Where the panel's parts go, worked by hand from the layout rules.
#include "editor/velocity/VelocityPanelLayout.h"

#include <gtest/gtest.h>

TEST(VelocityPanelLayout, WideSettingsCard)
{
    // The card the settings page gives the panel in a 1060 x 682 page.
    const auto l = VelocityPanelLayout::compute({ 0, 0, 1020, 650 });
    EXPECT_FALSE(l.compact);
    EXPECT_EQ(l.headerHeight, 84);
    EXPECT_EQ(l.closeButton, juce::Rectangle<int>(956, 22, 40, 40));
    EXPECT_EQ(l.title, juce::Rectangle<int>(24, 15, 932, 30));
    EXPECT_EQ(l.subtitle, juce::Rectangle<int>(24, 48, 932, 20));
    EXPECT_EQ(l.bottomBar, juce::Rectangle<int>(0, 582, 1020, 68));
    EXPECT_EQ(l.doneButton, juce::Rectangle<int>(876, 596, 120, 40));
    EXPECT_EQ(l.hint, juce::Rectangle<int>(24, 582, 836, 68));
    // Content 972 x 458 at (24, 104): wide, so the tile card (36 % = 349) is at the right.
    EXPECT_EQ(l.tileCard, juce::Rectangle<int>(647, 104, 349, 458));
    EXPECT_EQ(l.graphCard, juce::Rectangle<int>(24, 104, 607, 458));
    EXPECT_EQ(l.status, juce::Rectangle<int>(42, 528, 571, 20));
    EXPECT_EQ(l.description, juce::Rectangle<int>(42, 508, 571, 20));
    EXPECT_EQ(l.graph, juce::Rectangle<int>(42, 118, 571, 382));
    EXPECT_EQ(l.tileHeading, juce::Rectangle<int>(667, 122, 309, 28));
    EXPECT_EQ(l.addButton, juce::Rectangle<int>(667, 504, 99, 40));
    EXPECT_EQ(l.removeButton, juce::Rectangle<int>(772, 504, 99, 40));
    EXPECT_EQ(l.undoButton, juce::Rectangle<int>(877, 504, 99, 40));
    EXPECT_TRUE(l.shortRemoveLabel); // a share of 99 < 118
    // Tiles in 309 x 328: three columns of 97 x 76 (score 74 beats 48, 54, 42, 33).
    EXPECT_EQ(l.tileGrid, juce::Rectangle<int>(667, 162, 309, 328));
    EXPECT_EQ(l.tileColumns, 3);
    EXPECT_EQ(l.tiles[0], juce::Rectangle<int>(667, 162, 97, 76));
    EXPECT_EQ(l.tiles[5], juce::Rectangle<int>(877, 246, 97, 76));
    EXPECT_EQ(l.tiles[10], juce::Rectangle<int>(772, 414, 204, 76)); // reaches the right edge
}

TEST(VelocityPanelLayout, CompactBelowTheThresholds)
{
    struct Case
    {
        int w, h;
        bool compact;
    };
    for (const auto c :
         { Case { 800, 519, true }, Case { 800, 520, false }, Case { 699, 600, true }, Case { 700, 600, false } })
    {
        const auto l = VelocityPanelLayout::compute({ 0, 0, c.w, c.h });
        EXPECT_EQ(l.compact, c.compact) << c.w << "x" << c.h;
        EXPECT_EQ(l.headerHeight, c.compact ? 50 : 84);
        EXPECT_EQ(l.bottomBar.isEmpty(), c.compact);
        EXPECT_EQ(l.doneButton.isEmpty(), c.compact);
        EXPECT_EQ(l.tileHeading.isEmpty(), c.compact);
    }
    // Compact and wide: content 616 x 453, the tile card raised to 236 at the right.
    auto l = VelocityPanelLayout::compute({ 0, 0, 640, 519 });
    EXPECT_EQ(l.tileCard, juce::Rectangle<int>(392, 58, 236, 453));
    EXPECT_EQ(l.graphCard, juce::Rectangle<int>(12, 58, 370, 453));
    // Compact and tall: content 576 x 634, the tile card (42 % = 266) below the graph.
    l = VelocityPanelLayout::compute({ 0, 0, 600, 700 });
    EXPECT_EQ(l.tileCard, juce::Rectangle<int>(12, 426, 576, 266));
    EXPECT_EQ(l.graphCard, juce::Rectangle<int>(12, 58, 576, 358));
}

TEST(VelocityPanelLayout, TileColumnsGiveTheLargestTiles)
{
    // A 600 px wide grid, 300 high, gap 8: 2..6 columns score 43, 69, 94, 86, 71.
    EXPECT_EQ(VelocityPanelLayout::chooseTileColumns(600, 300, false), 4);
    std::array<juce::Rectangle<int>, VelocityPanelLayout::numTiles> tiles;
    int columns = 0;
    VelocityPanelLayout::placeTiles({ 0, 0, 600, 300 }, false, columns, tiles);
    EXPECT_EQ(columns, 4);
    EXPECT_EQ(tiles[3], juce::Rectangle<int>(456, 0, 144, 94));
    EXPECT_EQ(tiles[10], juce::Rectangle<int>(304, 204, 296, 94));
    // Equal scores keep the smaller count: every count reaches 40 here.
    EXPECT_EQ(VelocityPanelLayout::chooseTileColumns(400, 10, false), 2);
}
