// The organ editor's layout rules as tables: layout modes with header and
// navigation, the live page's cards, the drawbar drag law, the preset filter,
// and the percussion value text.
#include "organ/ui/LivePageLayout.h"
#include "organ/ui/LivePerformanceCard.h"
#include "organ/ui/PresetsEditingPage.h"
#include "organ/ui/TavrelOrganDrawbar.h"
#include "organ/ui/TavrelOrganEditorLayout.h"
#include "organ/ui/TavrelOrganWorshipLayers.h"

#include <gtest/gtest.h>

using namespace tavreldaw::organ;

// One window size with the mode index expected for it and the header and navigation heights in
// pixels. Several rows sit on either side of a limit: 1600 x 899 is still mode 3 while 1600 x 900
// is mode 4.
struct ModeRow
{
    int w, h, mode, header, nav;
    bool navAtBottom;
};

class OrganLayoutModes : public ::testing::TestWithParam<ModeRow>
{};

TEST_P(OrganLayoutModes, ModeHeaderAndNavigation)
{
    const auto r = GetParam();
    const auto l = TavrelOrganEditorLayout::compute({ 0, 0, r.w, r.h });
    EXPECT_EQ(l.mode, r.mode);
    EXPECT_EQ(l.header, juce::Rectangle<int>(0, 0, r.w, r.header));
    EXPECT_EQ(l.navigation.getHeight(), r.nav);
    EXPECT_EQ(l.navAtBottom, r.navAtBottom);
    // A bottom bar ends at the window's edge, for 390 x 844 at y = 844 - 54 = 790. Otherwise the
    // bar starts where the header ends, for 1366 x 768 at y = 72.
    EXPECT_EQ(l.navigation.getY(), r.navAtBottom ? r.h - r.nav : r.header);
    // Header, bar and content must add up to the window height wherever the bar sits: 768 - 72 -
    // 52 leaves 644.
    EXPECT_EQ(l.content.getHeight(), r.h - r.header - r.nav);
}

// 700 x 900 keeps the bar under the header and 740 wide puts it at the bottom,
// as the worked cases of the layout say.
INSTANTIATE_TEST_SUITE_P(
    Table, OrganLayoutModes,
    ::testing::Values(ModeRow { 1366, 768, 3, 72, 52, false }, ModeRow { 390, 844, 0, 58, 54, true },
                      ModeRow { 340, 700, 0, 54, 54, true }, ModeRow { 800, 480, 1, 44, 48, true },
                      ModeRow { 700, 900, 2, 64, 56, false }, ModeRow { 740, 900, 2, 64, 56, true },
                      ModeRow { 1000, 900, 2, 64, 56, false }, ModeRow { 580, 600, 0, 58, 54, true },
                      ModeRow { 590, 520, 2, 64, 56, false }, ModeRow { 1041, 900, 3, 72, 52, false },
                      ModeRow { 1600, 899, 3, 72, 52, false }, ModeRow { 1600, 900, 4, 82, 58, false },
                      ModeRow { 1920, 1080, 4, 82, 58, false }));

namespace
{
// Walks the mode's own card order and drops the hidden kinds, so the result is the order on the
// page rather than the order of the enum.
std::vector<int> shownKinds(const LivePageLayout& l, int mode)
{
    std::vector<int> kinds;
    for (int k : LivePageLayout::order(mode))
        if (l.visible[(size_t) k])
            kinds.push_back(k);
    return kinds;
}
} // namespace

TEST(OrganLivePageLayout, NarrowPortraitShowsSevenCardsLastSpanning)
{
    const auto l = LivePageLayout::compute({ 0, 0, 390, 600 }, 0);
    EXPECT_EQ(l.cardCount, 7);
    EXPECT_EQ(l.columns, 2);
    EXPECT_TRUE(l.twoRowDrawbars);
    // Seven cards in two columns leave one over, and that last card takes the full width between
    // the 6 px margins, from 6 to 384.
    const auto chorus = l.cards[chorusVibratoCard];
    EXPECT_EQ(chorus.getX(), 6);
    EXPECT_EQ(chorus.getRight(), 390 - 6); // spans both columns
    // The first two cards of the order share a row, so the rotary card has to end before the
    // worship blend begins.
    EXPECT_LT(l.cards[rotaryCard].getRight(), l.cards[worshipBlendCard].getX());
}

TEST(OrganLivePageLayout, SmallPortraitShowsFiveCardsInOrder)
{
    const auto l = LivePageLayout::compute({ 0, 0, 320, 520 }, 0);
    EXPECT_EQ(l.cardCount, 5);
    EXPECT_EQ(shownKinds(l, 0),
              (std::vector<int> { rotaryCard, worshipBlendCard, driveCard, reverbCard, expressionCard }));
    // From the five cards at 320 x 520, either more width or more height is enough for a sixth, so
    // each limit is checked with the other dimension left as it was.
    EXPECT_EQ(LivePageLayout::compute({ 0, 0, 341, 520 }, 0).cardCount, 6);
    EXPECT_EQ(LivePageLayout::compute({ 0, 0, 320, 540 }, 0).cardCount, 6);
}

TEST(OrganLivePageLayout, ShortLandscapePutsDrawbarsLeftWithoutPercussionAndScanner)
{
    const auto l = LivePageLayout::compute({ 0, 0, 800, 320 }, 1);
    EXPECT_EQ(l.cardCount, 5);
    EXPECT_FALSE(l.visible[percussionCard]);
    EXPECT_FALSE(l.visible[chorusVibratoCard]);
    // The inner width is 800 - 2 x 6 = 788, and 0.58 of it rounds to 457, so the cap of 430
    // decides. The height is 320 - 12 = 308.
    EXPECT_EQ(l.drawbarPanel, juce::Rectangle<int>(6, 6, 430, 308)); // min(round(0.58 x 788), 430)
    // The cards begin one 6 px gap after the drawbar panel, at x = 442.
    EXPECT_EQ(l.cards[rotaryCard].getX(), 6 + 430 + 6);
    EXPECT_FALSE(l.twoRowDrawbars); // inner width 788 >= 700
}

TEST(OrganLivePageLayout, WideModesOrderAndColumns)
{
    const auto l = LivePageLayout::compute({ 0, 0, 1366, 600 }, 3);
    EXPECT_EQ(l.columns, 4);
    EXPECT_EQ(shownKinds(l, 3), (std::vector<int> { percussionCard, rotaryCard, worshipBlendCard, expressionCard,
                                                    chorusVibratoCard, driveCard, reverbCard }));
    // Expression is fourth in the order, so sharing percussion's row shows that four cards really
    // stand side by side.
    EXPECT_EQ(l.cards[percussionCard].getY(), l.cards[expressionCard].getY());
    // The second row holds only three cards, yet its last one still reaches the 12 px margin at
    // 1354: a short row is stretched, not left with a hole.
    EXPECT_EQ(l.cards[reverbCard].getRight(), 1366 - 12);
    // In mode 2 the third column appears at exactly 760 px.
    EXPECT_EQ(LivePageLayout::compute({ 0, 0, 760, 700 }, 2).columns, 3);
    EXPECT_EQ(LivePageLayout::compute({ 0, 0, 759, 700 }, 2).columns, 2);
}

// The page the main window gives the editor on a 1920x1080 screen (1196x350
// at its 1.5 scale) and a lower one: the drawbars give way before a card row
// gets lower than 66 px (26 of heading and margins over the worship blend's
// 22 px value box, its 4 px gap and 13 px layer strip), as long as they keep 80.
TEST(OrganLivePageLayout, ShortPagesKeepTheCardRowsTallEnoughForTheirValueBoxes)
{
    for (const auto size : { juce::Point<int>(1196, 350), juce::Point<int>(1196, 341), juce::Point<int>(900, 330) })
        for (const int mode : { 2, 3, 4 })
        {
            // The mode is passed in rather than derived from the size, so each size is tried in
            // all three modes, whichever one the editor would pick for it.
            const auto l = LivePageLayout::compute({ 0, 0, size.x, size.y }, mode);
            for (int k = 0; k < numLiveCards; ++k)
                if (l.visible[(size_t) k])
                {
                    EXPECT_GE(l.cards[(size_t) k].getHeight(), 66) << size.toString() << " mode " << mode << " card " << k;
                }
            EXPECT_GE(l.drawbarPanel.getHeight(), 80) << size.toString() << " mode " << mode;
        }
    // 1196x350 in mode 3: 326 inside the margins, two rows of 66 and their gaps
    // of 12 leave the drawbars 326 - 2 x (66 + 12) = 170.
    EXPECT_EQ(LivePageLayout::compute({ 0, 0, 1196, 350 }, 3).drawbarPanel.getHeight(), 170);
}

// A drag of half the travel from 3 gives 7; further up stops at 8.
struct DragRow
{
    // The drawbar's height in pixels and the drag distance that covers the full travel of 8 steps.
    // In the table, heights of 200 and 400 give the height less 63, while 100, 107 and 108 all
    // give 110.
    int height, sensitivity;
    double start;
    float dy; // upwards, pixels
    int value;
};

class OrganDrawbarDragLaw : public ::testing::TestWithParam<DragRow>
{};

TEST_P(OrganDrawbarDragLaw, RelativeDragSnapsToWholeSteps)
{
    const auto r = GetParam();
    EXPECT_EQ(TavrelOrganDrawbar::dragSensitivityFor(r.height), r.sensitivity);
    // Screen y grows downwards, so an upward drag of dy ends at 300 - dy. The value is start + 8 x
    // dy / sensitivity, rounded and kept within 0 to 8.
    EXPECT_EQ(TavrelOrganDrawbar::dragValue(r.start, 300.0f, 300.0f - r.dy, r.sensitivity), r.value);
}

// The rows for height 400 pin the rounding: 42 px make 8 x 42 / 337 = 0.997 and give 1, while 21
// px make 0.499 and stay at 0. The 400 px and -110 px drags reach the two ends.
INSTANTIATE_TEST_SUITE_P(Table, OrganDrawbarDragLaw,
                         ::testing::Values(DragRow { 200, 137, 3, 68.5f, 7 }, DragRow { 200, 137, 3, 400.0f, 8 },
                                           DragRow { 100, 110, 3, 55.0f, 7 }, DragRow { 107, 110, 8, -110.0f, 0 },
                                           DragRow { 108, 110, 4, -13.0f, 3 }, DragRow { 400, 337, 0, 42.0f, 1 },
                                           DragRow { 400, 337, 0, 21.0f, 0 }, DragRow { 200, 137, 5, 0.0f, 5 }));

TEST(OrganPresetFilter, SearchAndCategory)
{
    const auto presets = builtInOrganPresets();
    // Collects the names that pass in the order of the preset list, so the comparisons below check
    // the order too.
    auto names = [&](const juce::String& query, const juce::String& category) {
        juce::StringArray out;
        for (const auto& p : presets)
            if (PresetsEditingPage::matches(p, query, category))
                out.add(p.name);
        return out;
    };
    // The name "Open Heavens" does not contain the query, so the match also looks at other text of
    // the preset.
    EXPECT_EQ(names("air", "Todas"), juce::StringArray { "Open Heavens" });
    // Blanks around the query and its case make no difference.
    EXPECT_EQ(names("  AIR ", "Todas"), juce::StringArray { "Open Heavens" });
    // An empty query matches everything, so the category alone narrows the list here.
    EXPECT_EQ(names("", "Favoritos"), (juce::StringArray { "Soft Worship", "Open Heavens" }));
    EXPECT_EQ(names("", "Worship"), (juce::StringArray { "Soft Worship", "Open Heavens" }));
    EXPECT_EQ(names("fast", "Gospel"), juce::StringArray { "Gospel Fire" });
    EXPECT_EQ(names("pipe", "Transistor").size(), 0);
    EXPECT_EQ(names("", "Todas").size(), 6);
}

TEST(OrganPercussionText, ProperOrdinals)
{
    EXPECT_EQ(LivePerformanceCard::percussionText(true, 2), "2nd");
    EXPECT_EQ(LivePerformanceCard::percussionText(true, 3), "3rd");
    // Off wins over the harmonic, which is still passed as 3.
    EXPECT_EQ(LivePerformanceCard::percussionText(false, 3), "Off");
}

TEST(OrganWorshipTiles, LitByThreshold)
{
    // Counts the lit tiles out of five; it does not tell which ones they are.
    auto lit = [](float x) {
        int n = 0;
        for (int t = 0; t < 5; ++t)
            n += TavrelOrganWorshipLayers::isTileLit(t, x) ? 1 : 0;
        return n;
    };
    EXPECT_EQ(lit(0.2f), 1);
    // Between 0.55 and 0.8 the count goes from four to all five, so the last tile's limit lies in
    // that span.
    EXPECT_EQ(lit(0.55f), 4);
    EXPECT_EQ(lit(0.8f), 5);
}

TEST(OrganControlTable, AvailabilityByFamily)
{
    // The first argument is the control id, the second the organ family from 0 to 3. Control 2
    // shows that the answer depends on both: it is missing in family 0 and present in family 3.
    EXPECT_TRUE(isOrganControlAvailable(0, 0));
    EXPECT_FALSE(isOrganControlAvailable(0, 1));
    EXPECT_FALSE(isOrganControlAvailable(2, 0));
    EXPECT_TRUE(isOrganControlAvailable(2, 3));
    // These ids are available in none of the four families.
    for (int id : { 9, 11, 12, 17, 20, 21, 26 })
        for (int f = 0; f < 4; ++f)
            EXPECT_FALSE(isOrganControlAvailable(id, f)) << id << " " << f;
    // Control ids and parameter numbers are separate numberings, so one must not be used in place
    // of the other.
    EXPECT_EQ(organControlParameter(29), 62);
    EXPECT_TRUE(isOrganControlEditorOnly(26));
}
