#include "main/MainLayout.h"

#include <gtest/gtest.h>

using namespace mainlayout;
using R = juce::Rectangle<int>;

namespace
{
// One window size with the places worked out by hand from the layout rules
// (band heights, margins, rail button formula, navigation weights).
struct LayoutCase
{
    int width, height;
    bool desktop, rail, compact, narrow;
    int header, bar, slotBand;
    R content, save, statusBlock, statusPill, deviceInfoBar, safetyDock, live, audio, masterArea;
};

std::ostream& operator<<(std::ostream& os, const LayoutCase& c)
{
    return os << c.width << "x" << c.height;
}

class MainLayoutSizes : public ::testing::TestWithParam<LayoutCase>
{
};

const LayoutCase cases[] = {
    // Desktop with the 84 px rail; 76 px dock band; one centred card (slots 1..3 empty).
    { 1280, 720, true, true, false, true, 56, 30, 236, R(84, 0, 1196, 644), R(1170, 9, 92, 38), R(),
      R(1022, 15, 136, 26), R(304, 4, 560, 48), R(4, 432, 76, 94), R(0, 26, 84, 46), R(0, 586, 84, 46),
      R(1090, 96, 190, 216) },
    // One pixel too narrow for desktop: compact two-line header, nine buttons touching.
    { 899, 580, false, false, true, true, 82, 60, 118, R(0, 0, 899, 580), R(), R(619, 4, 176, 34), R(),
      R(316, 4, 293, 34), R(803, 4, 88, 34), R(316, 44, 43, 34), R(805, 44, 86, 34), R(731, 152, 168, 98) },
    // Exactly desktop, no rail: two header rows, the dock at the first row's right end.
    { 900, 580, true, false, true, true, 100, 30, 118, R(0, 0, 900, 504), R(698, 9, 86, 38), R(480, 4, 208, 48), R(),
      R(194, 4, 268, 48), R(794, 6, 88, 44), R(147, 58, 70, 38), R(789, 58, 93, 38), R(732, 140, 168, 98) },
    // Rail from 984 wide; not compact at 600 high; rail buttons at their 34 px minimum.
    { 984, 600, true, true, false, true, 56, 30, 236, R(84, 0, 900, 524), R(880, 9, 86, 38), R(), R(748, 15, 124, 26),
      R(278, 4, 462, 48), R(4, 342, 76, 94), R(0, 26, 84, 34), R(0, 478, 84, 34), R(794, 96, 190, 216) },
    // Rail and compact (599 high).
    { 1000, 599, true, true, true, true, 56, 30, 118, R(84, 0, 916, 523), R(896, 9, 86, 38), R(), R(764, 15, 124, 26),
      R(278, 4, 478, 48), R(4, 341, 76, 94), R(0, 26, 84, 34), R(0, 477, 84, 34), R(832, 96, 168, 98) },
};
} // namespace

TEST_P(MainLayoutSizes, PlacesBandsHeaderAndNavigation)
{
    const auto& c = GetParam();
    Input in;
    in.width = c.width;
    in.height = c.height;
    const auto r = compute(in);
    EXPECT_EQ(r.desktopShell, c.desktop);
    EXPECT_EQ(r.railMode, c.rail);
    EXPECT_EQ(r.compact, c.compact);
    EXPECT_EQ(r.narrow, c.narrow);
    EXPECT_EQ(r.content, c.content);
    EXPECT_EQ(r.header.getHeight(), c.header);
    EXPECT_EQ(r.bar.getHeight(), c.bar);
    EXPECT_EQ(r.slotBand.getHeight(), c.slotBand);
    EXPECT_EQ(r.pageArea.getBottom(), c.content.getBottom());
    EXPECT_EQ(r.bottomDock.isEmpty(), !c.desktop);
    if (c.desktop)
        EXPECT_EQ(r.bottomDock, R(0, c.height - 76, c.width, 76));
    EXPECT_EQ(r.rail.isEmpty(), !c.rail);
    EXPECT_EQ(r.saveButton, c.save);
    EXPECT_EQ(r.statusBlock, c.statusBlock);
    EXPECT_EQ(r.statusPill, c.statusPill);
    EXPECT_EQ(r.deviceInfoBar, c.deviceInfoBar);
    EXPECT_EQ(r.safetyDock, c.safetyDock);
    EXPECT_EQ(r.nav[navLive], c.live);
    EXPECT_EQ(r.nav[navAudio], c.audio);
    EXPECT_EQ(r.masterArea, c.masterArea);
    // "Cenas" keeps its place in the desktop row but shows there only with the
    // console; the rail lists it under "TOCAR" always.
    EXPECT_EQ(r.navShown[navScenes], c.rail);
    EXPECT_TRUE(r.navShown[navAudio]);
}

INSTANTIATE_TEST_SUITE_P(Sizes, MainLayoutSizes, ::testing::ValuesIn(cases));

TEST(MainLayout, EveryShownNavigationButtonLiesInsideTheWindowAndNoneOverlap)
{
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        Input in;
        in.width = c.width;
        in.height = c.height;
        const auto r = compute(in);
        for (int a = 0; a < navButtonCount; ++a)
        {
            if (!r.navShown[(size_t) a])
                continue;
            EXPECT_TRUE(R(0, 0, c.width, c.height).contains(r.nav[(size_t) a])) << a;
            for (int b = a + 1; b < navButtonCount; ++b)
                if (r.navShown[(size_t) b])
                    EXPECT_FALSE(r.nav[(size_t) a].intersects(r.nav[(size_t) b])) << a << " " << b;
        }
    }
}

// Learn mode keeps the two learn buttons and, between them, the way to the
// mapping page ("Mapeamentos"); nothing else of the navigation.
TEST(MainLayout, LearnModeKeepsTheLearnButtonsAndTheMappingsBetweenThem)
{
    Input in;
    in.width = 899;
    in.height = 700;
    in.learnMode = in.visualLearnMode = true;
    auto r = compute(in);
    EXPECT_FALSE(r.desktopShell);
    for (int b = 0; b < navButtonCount; ++b)
        EXPECT_EQ(r.navShown[(size_t) b], b == navClear || b == navMappings || b == navMidi) << b;
    // One line in learn mode: clear 96, mappings 104 and MIDI 92 share the row by weight.
    EXPECT_EQ(r.nav[navClear].getY(), r.nav[navMidi].getY());
    EXPECT_EQ(r.nav[navMappings].getY(), r.nav[navMidi].getY());
    EXPECT_EQ(r.nav[navClear].getRight(), r.nav[navMappings].getX());
    EXPECT_EQ(r.nav[navMappings].getRight(), r.nav[navMidi].getX());
    EXPECT_GT(r.nav[navMappings].getWidth(), r.nav[navClear].getWidth());

    // The rail's tools group holds the three, stacked in that order.
    in.width = 1280;
    in.height = 720;
    r = compute(in);
    ASSERT_TRUE(r.railMode);
    EXPECT_EQ(r.nav[navMappings].getY(), r.nav[navClear].getBottom() + 2);
    EXPECT_EQ(r.nav[navMidi].getY(), r.nav[navMappings].getBottom() + 2);
    EXPECT_EQ(r.nav[navMappings].getX(), r.rail.getX());

    // Outside learn mode it has no place.
    in.learnMode = in.visualLearnMode = false;
    EXPECT_FALSE(compute(in).navShown[navMappings]);
}

TEST(MainLayout, ConsoleShownGivesTheConsoleBandAndDropsTheMixer)
{
    Input in;
    in.width = 1280;
    in.height = 720;
    in.pageShown = in.consoleShown = true;
    const auto r = compute(in);
    EXPECT_TRUE(r.consoleBandShown);
    EXPECT_EQ(r.bar.getHeight(), 52);
    EXPECT_TRUE(r.slotBand.isEmpty());
    EXPECT_TRUE(r.navShown[navScenes]);
    // Master area of the band: clamp(0.239 x 1196, 232, 292) = 285 at the right end.
    EXPECT_EQ(r.masterBandArea, R(1280 - 285, 56, 285, 52));
    EXPECT_TRUE(r.undoShown);
    EXPECT_EQ(r.undoButton.getX(), 84 + 88);
}

TEST(MainLayout, FourEffectColumnsWhenAnySlotBeyondTheFirstIsUsed)
{
    Input in;
    in.width = 1280;
    in.height = 720;
    in.singleEngine = false;
    const auto r = compute(in);
    EXPECT_EQ(r.slotBand.getHeight(), 168);
    for (int s = 0; s < 4; ++s)
        EXPECT_TRUE(r.slotCardShown[(size_t) s]);
    EXPECT_EQ(r.slotCards[1].getX() - r.slotCards[0].getRight(), 12);
}

TEST(MainLayout, NarrowCompactWindowsShortenTheLabelsFlag)
{
    Input in;
    in.width = 760;
    in.height = 599;
    EXPECT_TRUE(compute(in).narrowCompact);
    in.width = 761;
    EXPECT_FALSE(compute(in).narrowCompact);
}
