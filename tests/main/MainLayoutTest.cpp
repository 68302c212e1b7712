#include "main/MainLayout.h"

#include "editor/layout/EditorLayout.h"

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
    R content, save, statusBlock, statusPill, deviceInfoBar, safetyDock, live, audio, masterArea, brevox;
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
    // Brevox 84 wide 12 px left of the pill; the device bar keeps its 560.
    { 1280, 720, true, true, false, true, 56, 30, 236, R(84, 0, 1196, 644), R(1170, 9, 92, 38), R(),
      R(1022, 15, 136, 26), R(304, 4, 560, 48), R(4, 412, 76, 94), R(0, 26, 84, 46), R(0, 586, 84, 46),
      R(1090, 96, 190, 216), R(926, 9, 84, 38) },
    // One pixel too narrow for desktop: compact two-line header, nine buttons touching.
    // Brevox 76 wide 10 px left of the status block; the device bar ends 10 px before it.
    { 899, 580, false, false, true, true, 82, 60, 118, R(0, 0, 899, 580), R(), R(619, 4, 176, 34), R(),
      R(316, 4, 207, 34), R(803, 4, 88, 34), R(316, 44, 43, 34), R(805, 44, 86, 34), R(731, 152, 168, 98),
      R(533, 4, 76, 34) },
    // Exactly desktop, no rail: two header rows, the dock at the first row's right end.
    // Brevox 76 wide (tight) 8 px left of the status block; the bar ends 18 px before it.
    { 900, 580, true, false, true, true, 100, 30, 118, R(0, 0, 900, 504), R(698, 9, 86, 38), R(480, 4, 208, 48), R(),
      R(194, 4, 184, 48), R(794, 6, 88, 44), R(147, 58, 70, 38), R(789, 58, 93, 38), R(732, 140, 168, 98),
      R(396, 9, 76, 38) },
    // Rail from 984 wide; not compact at 600 high; rail buttons at their 34 px minimum.
    { 984, 600, true, true, false, true, 56, 30, 236, R(84, 0, 900, 524), R(880, 9, 86, 38), R(), R(748, 15, 124, 26),
      R(278, 4, 378, 48), R(4, 322, 76, 94), R(0, 26, 84, 34), R(0, 478, 84, 34), R(794, 96, 190, 216),
      R(664, 9, 76, 38) },
    // Rail and compact (599 high).
    { 1000, 599, true, true, true, true, 56, 30, 118, R(84, 0, 916, 523), R(896, 9, 86, 38), R(), R(764, 15, 124, 26),
      R(278, 4, 394, 48), R(4, 321, 76, 94), R(0, 26, 84, 34), R(0, 477, 84, 34), R(832, 96, 168, 98),
      R(680, 9, 76, 38) },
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
    {
        EXPECT_EQ(r.bottomDock, R(0, c.height - 76, c.width, 76));
    }
    EXPECT_EQ(r.rail.isEmpty(), !c.rail);
    EXPECT_EQ(r.saveButton, c.save);
    EXPECT_EQ(r.statusBlock, c.statusBlock);
    EXPECT_EQ(r.statusPill, c.statusPill);
    EXPECT_EQ(r.deviceInfoBar, c.deviceInfoBar);
    EXPECT_EQ(r.safetyDock, c.safetyDock);
    EXPECT_EQ(r.nav[navLive], c.live);
    EXPECT_EQ(r.nav[navAudio], c.audio);
    EXPECT_EQ(r.masterArea, c.masterArea);
    EXPECT_TRUE(r.brevoxShown);
    EXPECT_EQ(r.brevoxButton, c.brevox);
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
                {
                    EXPECT_FALSE(r.nav[(size_t) a].intersects(r.nav[(size_t) b])) << a << " " << b;
                }
        }
    }
}

// The master saturator's switch has a place of its own in the header at every
// window size the layouts know (rail, desktop, narrow and wide, compact, the
// smallest window), clear of everything else the header shows; learn mode
// keeps the header to learning and gives it none.
TEST(MainLayout, TheBrevoxSwitchHasAPlaceInTheHeaderOfEveryWindow)
{
    const juce::Point<int> sizes[] = { { 1920, 1080 }, { 1280, 720 }, { 1000, 599 }, { 984, 600 }, { 960, 640 },
                                       { 900, 580 },   { 899, 700 },  { 899, 580 },  { 1200, 560 }, { 1920, 570 },
                                       { 800, 500 },   { 760, 480 } };
    for (const auto size : sizes)
        for (const bool console : { false, true })
        {
            SCOPED_TRACE(size.toString() + (console ? " console" : " mixer"));
            Input in;
            in.width = size.x;
            in.height = size.y;
            in.pageShown = in.consoleShown = console;
            const auto r = compute(in);
            ASSERT_TRUE(r.brevoxShown);
            const auto b = r.brevoxButton;
            EXPECT_TRUE(r.header.contains(b)) << b.toString() << " in " << r.header.toString();
            EXPECT_GE(b.getWidth(), 76);
            EXPECT_GE(b.getHeight(), 30);
            for (const auto& other : { r.brand, r.deviceInfoBar, r.statusBlock, r.statusPill, r.saveButton, r.safetyDock })
            {
                EXPECT_FALSE(b.intersects(other)) << b.toString() << " meets " << other.toString();
            }
            for (int n = 0; n < navButtonCount; ++n)
                if (r.navShown[(size_t) n])
                {
                    EXPECT_FALSE(b.intersects(r.nav[(size_t) n])) << n;
                }

            in.learnMode = in.visualLearnMode = true;
            EXPECT_FALSE(compute(in).brevoxShown);
        }
}

// The console page has a way out at every window size: "Fechar" in the
// console band, clear of the band's other controls; none while the band gives
// way to learn mode. Without the console it is not offered, and the mixer's
// slot cards carry their chooser between the name and the open button.
TEST(MainLayout, TheConsoleBandOffersItsCloseButtonAndTheMixerItsChoosers)
{
    const juce::Point<int> sizes[] = { { 1280, 720 }, { 984, 600 }, { 960, 640 }, { 900, 580 },
                                       { 899, 700 },  { 899, 580 }, { 1200, 560 }, { 760, 480 } };
    for (const auto size : sizes)
    {
        SCOPED_TRACE(size.toString());
        Input in;
        in.width = size.x;
        in.height = size.y;
        in.pageShown = in.consoleShown = true;
        in.singleEngine = false;
        auto r = compute(in);
        ASSERT_TRUE(r.consoleBandShown);
        const auto close = r.consoleCloseButton;
        EXPECT_TRUE(r.bar.contains(close)) << close.toString() << " in " << r.bar.toString();
        EXPECT_GE(close.getWidth(), 60);
        EXPECT_GE(close.getHeight(), 20);
        for (const auto& other : { r.consoleTitle, r.undoButton, r.redoButton, r.notesButton })
        {
            EXPECT_FALSE(close.intersects(other)) << other.toString();
        }
        if (r.sceneStripShown)
        {
            EXPECT_FALSE(close.intersects(r.sceneStrip));
        }

        in.learnMode = in.visualLearnMode = true;
        EXPECT_TRUE(compute(in).consoleCloseButton.isEmpty());

        in.learnMode = in.visualLearnMode = false;
        in.pageShown = in.consoleShown = false;
        r = compute(in);
        EXPECT_TRUE(r.consoleCloseButton.isEmpty());
        for (size_t s = 0; s < 4; ++s)
        {
            ASSERT_TRUE(r.slotCardShown[s]);
            EXPECT_TRUE(r.slotCards[s].contains(r.slotChoosers[s])) << s;
            EXPECT_LT(r.slotLabels[s].getY(), r.slotChoosers[s].getY());
            EXPECT_LE(r.slotChoosers[s].getBottom(), r.slotOpenButtons[s].getY());
        }
    }
}

// On the rail the safety dock stands between the "FERRAMENTAS" buttons and the
// "SISTEMA" title, clear of both.
TEST(MainLayout, TheRailDockCoversNeitherTheSystemTitleNorAButton)
{
    for (const auto& c : cases)
    {
        if (!c.rail)
            continue;
        SCOPED_TRACE(c.width);
        Input in;
        in.width = c.width;
        in.height = c.height;
        const auto r = compute(in);
        EXPECT_LE(r.safetyDock.getBottom(), r.sectionTitles[2].getY());
        for (int b = 0; b < navButtonCount; ++b)
            if (r.navShown[(size_t) b])
            {
                EXPECT_FALSE(r.safetyDock.intersects(r.nav[(size_t) b])) << b;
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

namespace
{
// The console page at a window size, worked out by hand: the page area under
// the header and the console band (rail 84, dock band 76, headers 56 / 100 /
// 96 / 82, console band 52 in desktop mode and 28 elsewhere), the console's
// minimum height (480 in desktop mode, none in compact windows), the scroll
// bar it then needs (8 px off its width), and what the editor's own layout
// makes of that size: wide or narrow (860 x 380), the strip count
// (content less round(0.239 x content) clamped 232..292, by 132), and the
// "Editar som" button of the narrow header.
struct ConsoleCase
{
    int width, height;
    R viewport;
    int pageWidth, pageHeight;
    bool scrollBar, wide, tall;
    int strips;
};

std::ostream& operator<<(std::ostream& os, const ConsoleCase& c)
{
    return os << c.width << "x" << c.height;
}

class ConsolePageSizes : public ::testing::TestWithParam<ConsoleCase>
{};

const ConsoleCase consoleCases[] = {
    // Rail: 1196 x (644 - 56 - 52); content 1180, master 282, 898 / 132 = 6 strips.
    { 1280, 720, R(84, 108, 1196, 536), 1196, 536, false, true, true, 6 },
    // A larger window: 1836 x (1004 - 108); content 1820, master 292, 1528 / 132 -> 8.
    { 1920, 1080, R(84, 108, 1836, 896), 1836, 896, false, true, true, 8 },
    // Rail, 600 high: the page area is 416, under the minimum of 480, so it
    // scrolls and the console is 8 narrower (content 1172, master 280, 6 strips).
    { 1280, 600, R(84, 108, 1196, 416), 1188, 480, true, true, true, 6 },
    // Smallest rail window: 900 wide page, 396 high -> 480 and a scroll bar;
    // 892 is still wide (content 876, master 232, 4 strips).
    { 984, 580, R(84, 108, 900, 396), 892, 480, true, true, true, 4 },
    // Desktop without the rail: header 100, so 352 -> 480.
    { 900, 580, R(0, 152, 900, 352), 892, 480, true, true, true, 4 },
    // One pixel under desktop: compact, no minimum height; header 82, band 28.
    { 899, 580, R(0, 110, 899, 470), 899, 470, false, true, true, 4 },
    // Under 860 wide the console takes its narrow layout, with "Editar som";
    // header 96 (not compact), content 816 - 232 = 584 -> 4 strips.
    { 840, 640, R(0, 124, 840, 516), 840, 516, false, false, true, 4 },
    // Compact and short: 360 high keeps the tall strips ...
    { 840, 470, R(0, 110, 840, 360), 840, 360, false, false, true, 4 },
    // ... 350 gives the short ones.
    { 840, 460, R(0, 110, 840, 350), 840, 350, false, false, false, 4 },
    // A wide window too short for desktop mode: header 46; a 380 high page is wide.
    { 1200, 454, R(0, 74, 1200, 380), 1200, 380, false, true, true, 6 },
    { 1200, 453, R(0, 74, 1200, 379), 1200, 379, false, false, true, 6 },
};
} // namespace

TEST_P(ConsolePageSizes, TheConsoleFillsThePageAreaWithTheMinimumHeight)
{
    const auto& c = GetParam();
    Input in;
    in.width = c.width;
    in.height = c.height;
    in.pageShown = in.consoleShown = true;
    const auto r = compute(in);
    EXPECT_EQ(r.viewport, c.viewport);
    EXPECT_EQ(r.consolePage.width, c.pageWidth);
    EXPECT_EQ(r.consolePage.height, c.pageHeight);
    EXPECT_EQ(r.consolePage.verticalScrollBar, c.scrollBar);

    namespace el = tavrel::editor::layout;
    el::EditorLayoutInput editor;
    editor.width = r.consolePage.width;
    editor.height = r.consolePage.height;
    const auto e = el::computeEditorLayout(editor);
    EXPECT_EQ(e.wide, c.wide);
    EXPECT_EQ(e.tall, c.tall);
    EXPECT_EQ(e.visibleStripCount, c.strips);
    // The narrow header holds "Editar som"; the wide layout has none.
    EXPECT_EQ(e.focusButton.show, c.wide ? el::Show::hide : el::Show::show);
    if (!c.wide)
    {
        EXPECT_EQ(e.focusButton.bounds, R(c.pageWidth - 12 - 112, 13, 112, 24));
    }
    // Everything the strips and the master column take lies inside the page.
    EXPECT_TRUE(R(0, 0, c.pageWidth, c.pageHeight).contains(e.master.masterPanelArea))
        << e.master.masterPanelArea.toString();
    EXPECT_EQ(e.master.masterPanelArea.getRight(), c.pageWidth - (c.wide ? 8 : 12) - 5);
}

INSTANTIATE_TEST_SUITE_P(WindowSizes, ConsolePageSizes, ::testing::ValuesIn(consoleCases));

// The minimum heights alone: 480 in desktop mode, 400 in other windows that
// are not compact, none in compact ones; a scroll bar only below them.
TEST(MainLayout, ConsolePageMinimumHeights)
{
    const struct
    {
        R viewport;
        bool desktop, compact;
        int width, height;
        bool scrollBar;
    } cases[] = {
        { R(0, 0, 1000, 479), true, false, 992, 480, true },  { R(0, 0, 1000, 480), true, false, 1000, 480, false },
        { R(0, 0, 1000, 300), true, true, 992, 480, true },   { R(0, 0, 800, 399), false, false, 792, 400, true },
        { R(0, 0, 800, 400), false, false, 800, 400, false }, { R(0, 0, 800, 250), false, true, 800, 250, false },
        { R(0, 0, 800, 0), false, true, 800, 0, false },      { R(0, 0, 4, 100), true, false, 0, 480, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.viewport.toString() + (c.desktop ? " desktop" : "") + (c.compact ? " compact" : ""));
        const auto page = consolePageFor(c.viewport, c.desktop, c.compact);
        EXPECT_EQ(page.width, c.width);
        EXPECT_EQ(page.height, c.height);
        EXPECT_EQ(page.verticalScrollBar, c.scrollBar);
    }
}

TEST(MainLayout, NoConsolePageWithoutTheConsole)
{
    Input in;
    in.width = 1280;
    in.height = 720;
    in.pageShown = true; // a plug-in's own editor
    const auto r = compute(in);
    EXPECT_EQ(r.consolePage.width, 0);
    EXPECT_EQ(r.consolePage.height, 0);
}
