// The scene strip: how chips share a narrowing width (table of worked cases),
// what a click on the icon, the invitation and the chips does through the
// real pointer path, chips cut at the right end, and its painting.
#include "scenes/SceneStrip.h"
#include "SceneViewRig.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

using sceneviewrig::recorded;

namespace
{
// The framework opens the display once per process, the first time anything
// asks for the screens, and the headless page and panel tests ask first: the
// test display is in place before the first test of this binary, so its
// window tests still get their windows when the whole binary runs at once.
struct DisplayFirst : ::testing::Environment
{
    void SetUp() override { tavreltest::ensureDisplay(); }
};
[[maybe_unused]] auto* const displayFirst = ::testing::AddGlobalTestEnvironment(new DisplayFirst);
} // namespace

namespace scenestriptest
{
struct Strip
{
    juce::ScopedJuceInitialiser_GUI gui;
    SceneStrip strip;
    std::vector<int> recalls;
    int opens = 0;
    Strip()
    {
        strip.onRecallScene = [this](int i) {
            recalls.push_back(i);
            return SceneResult::Ok;
        };
        strip.onOpenScenesPage = [this] { ++opens; };
    }
};
} // namespace scenestriptest

using namespace scenestriptest;

TEST(SceneStripWidths, ActiveKeepsItsWidthLongestShortNamesStayExpanded)
{
    SceneStripSizing s;
    s.compact = 30;
    s.activeMinimum = 50;
    s.shareMinimum = 100;
    s.lastMinimum = 70;
    s.spacing = 5;
    struct Case
    {
        std::vector<int> desired;
        int active, W;
        std::vector<int> widths;
        std::vector<bool> expanded;
    };
    const Case cases[] = {
        // Everything fits.
        { { 100, 120, 80 }, -1, 400, { 100, 120, 80 }, { true, true, true } },
        // Shared: the active chip whole, the shortest name whole, the longest gets the rest.
        { { 150, 200, 120 }, 0, 420, { 150, 140, 120 }, { true, true, true } },
        // Sharing would go below the bound: others compact, the room expands the next one in scene order.
        { { 150, 200, 120 }, 0, 300, { 150, 110, 30 }, { true, true, false } },
        // No room: the active chip is compact too.
        { { 150, 200, 120 }, 0, 110, { 30, 30, 30 }, { false, false, false } },
        // No active chip: the hand-out starts at the first chip.
        { { 150, 200, 120 }, -1, 250, { 150, 30, 30 }, { true, false, false } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE("W=" + juce::String(c.W) + " active=" + juce::String(c.active));
        const auto out = shareSceneStripWidths(c.desired, c.active, c.W, s);
        EXPECT_EQ(out.widths, c.widths);
        EXPECT_EQ(out.expanded, c.expanded);
    }
}

TEST(SceneStrip, WithoutScenesTheIconAndTheInvitationOpenThePage)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Strip s;
    sceneviewrig::OnDesktop desk(s.strip, 500, 36, 0.8f);
    EXPECT_EQ(s.strip.hitTest(juce::Point<int>(10, 18)), SceneStrip::openTarget);
    EXPECT_EQ(s.strip.hitTest(juce::Point<int>(300, 18)), SceneStrip::openTarget);
    desk.click({ 300, 18 });
    desk.click({ 10, 18 });
    EXPECT_EQ(s.opens, 2);
    EXPECT_TRUE(s.recalls.empty());
    desk.move({ 10, 18 });
    EXPECT_EQ(s.strip.getHoverIndex(), SceneStrip::openTarget);
}

TEST(SceneStrip, AChipRecallsItsSceneTheActiveChipDoesNothing)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Strip s;
    SceneSlots slots {};
    slots[0] = recorded("Hino");
    slots[3] = recorded("Ceia");
    s.strip.setScenes(slots, 0);
    sceneviewrig::OnDesktop desk(s.strip, 500, 36, 0.8f);
    const auto l = s.strip.computeLayout();
    ASSERT_EQ(l.cells.size(), 2u);
    EXPECT_TRUE(l.cells[0].expanded && l.cells[1].expanded);
    desk.click(l.cells[0].bounds.getCentre());
    EXPECT_TRUE(s.recalls.empty()) << "the scene on air is not recalled again";
    desk.click(l.cells[1].bounds.getCentre());
    EXPECT_EQ(s.recalls, std::vector<int>({ 3 }));
    desk.click({ l.text.getRight() - 2, 18 });
    EXPECT_EQ(s.recalls.size(), 1u);
    EXPECT_EQ(s.opens, 0);

    juce::Image image(juce::Image::ARGB, 500, 36, true);
    {
        juce::Graphics g(image);
        s.strip.paintEntireComponent(g, false);
    }
    const auto active = l.cells[0].bounds;
    EXPECT_EQ(image.getPixelAt(active.getX() + 4, active.getBottom() - 3), juce::Colour(0xffd92b40));
    const auto other = l.cells[1].bounds;
    EXPECT_EQ(image.getPixelAt(other.getX() + 5, other.getBottom() - 4), juce::Colour(0xff14141a));
    sceneviewrig::keepPicture(image, "scene-strip-painted.png");
}

TEST(SceneStrip, ChipsAreCutAtTheRightEndAndANarrowStripOnlyOpensThePage)
{
    if (!tavreltest::ensureDisplay())
        GTEST_SKIP() << "no X display (Xvfb) available";
    Strip s;
    SceneSlots slots {};
    for (int i = 0; i < kSceneSlots; ++i)
        slots[(size_t) i] = recorded("Louvor numero " + juce::String(i + 1));
    s.strip.setScenes(slots, 4);
    s.strip.getProperties().set("tavrelU", 0.8);
    // Room for every number and one name: the chip on air keeps its name.
    s.strip.setSize(500, 36);
    auto l = s.strip.computeLayout();
    ASSERT_EQ(l.cells.size(), (size_t) kSceneSlots);
    for (const auto& c : l.cells)
        EXPECT_EQ(c.expanded, c.index == 4) << c.index;
    EXPECT_LE(l.cells.back().bounds.getRight(), 500);
    // Not even room for the numbers: the last chip is cut and the rest left out.
    s.strip.setSize(260, 36);
    l = s.strip.computeLayout();
    ASSERT_FALSE(l.cells.empty());
    EXPECT_LT(l.cells.size(), (size_t) kSceneSlots) << "chips with no room are left out";
    EXPECT_EQ(l.cells.back().bounds.getRight(), 260);

    s.strip.setSize(36 + 5 + 20, 36);
    EXPECT_TRUE(s.strip.computeLayout().cells.empty());
    EXPECT_EQ(s.strip.hitTest(juce::Point<int>(50, 18)), SceneStrip::openTarget);
}
