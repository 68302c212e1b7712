/*
 * Checks editor layout arithmetic by exact pixel values: a test fills an EditorLayoutInput with a
 * size and channel states, passes it to computeEditorLayout and compares the returned rectangles
 * and show flags. Helpers such as stripColumns, weightedStripWidths, visibleChannelOrder and
 * clampScroll are also called directly, so a wrong number can be traced either to the helper or to
 * the pass over the full frame. Strips in the result are indexed by channel, while their position
 * counts visible channels from 1. The live skin is tested apart from the geometry, as a remembered
 * on/off state and a table of looks.
 */
#include "editor/layout/EditorLayout.h"

#include <gtest/gtest.h>

using namespace tavrel::editor::layout;

namespace
{
// Everything but the size keeps its default, so a test states just the fields it depends on;
// without further changes all channels are empty and no session hides any.
EditorLayoutInput frameInput(int w, int h)
{
    EditorLayoutInput in;
    in.width = w;
    in.height = h;
    return in;
}

// A display name makes a channel count as occupied, so with this no strip is narrowed and the
// expected positions are plain multiples of the strip width.
void occupyAll(EditorLayoutInput& in)
{
    for (auto& c : in.channels)
        c.hasDisplayName = true;
}

// w and h are the whole editor's size, before margins are taken off.
struct BreakpointCase
{
    int w, h;
    bool wide, tall;
};

class EditorBreakpoints : public ::testing::TestWithParam<BreakpointCase>
{
};
} // namespace

TEST_P(EditorBreakpoints, WideNarrowTallShortFollowTheThresholds)
{
    const auto c = GetParam();
    const auto out = computeEditorLayout(frameInput(c.w, c.h));
    EXPECT_EQ(out.wide, c.wide);
    EXPECT_EQ(out.tall, c.tall);
    EXPECT_EQ(out.wideMixerLayout, c.wide);
    // A narrow layout gives up 32 pixels at the top for a title row of 26 and a gap of 6. For 859
    // x 380 the content is therefore x 12, y 44, 835 wide and 324 high.
    const int margin = c.wide ? 8 : 12;
    const int header = c.wide ? 0 : 26 + 6;
    EXPECT_EQ(out.content, Rect(margin, margin + header, c.w - 2 * margin, c.h - 2 * margin - header));
    EXPECT_EQ(out.titleLabel.show, c.wide ? Show::hide : Show::show);
    if (!c.wide)
    {
        EXPECT_EQ(out.titleLabel.bounds, Rect(12, 12, 180, 26));
        EXPECT_EQ(out.focusButton.bounds, Rect(c.w - 12 - 112, 13, 112, 24));
        // The status text fills what is left between title and focus button: at width 859 it
        // starts at 200 and is 535 wide, ending at 735 where the button begins.
        EXPECT_EQ(out.statusLabel.bounds, Rect(12 + 180 + 8, 12, c.w - 24 - 180 - 8 - 112, 26));
    }
    LiveSkinState skin;
    EXPECT_EQ(skin.update(out.wide), c.wide); // the skin starts off: only a wide layout switches it
}

// Sizes one pixel apart pin both limits. Wide needs 860 and 380 together, so 860 x 379 is narrow
// though still tall; tall changes between heights 359 and 360.
INSTANTIATE_TEST_SUITE_P(Thresholds, EditorBreakpoints,
                         ::testing::Values(BreakpointCase{860, 380, true, true}, BreakpointCase{859, 380, false, true},
                                           BreakpointCase{860, 379, false, true}, BreakpointCase{700, 360, false, true},
                                           BreakpointCase{700, 359, false, false}, BreakpointCase{1280, 720, true, true}));

TEST(EditorLayoutFrame, LiveSkinSwitchesOnlyWhenTheWideFlagChanges)
{
    LiveSkinState skin;
    // Each pair is the flag passed in and whether update must report a switch. Repeating a flag
    // reports nothing, so a caller can restyle on true alone.
    const std::pair<bool, bool> steps[] = {{false, false}, {false, false}, {true, true}, {true, false}, {false, true}, {false, false}};
    for (const auto& [wide, switches] : steps)
    {
        EXPECT_EQ(skin.update(wide), switches);
        EXPECT_EQ(skin.isOn(), wide);
    }
}

TEST(EditorLayoutFrame, ContentOf1200GivesSixStripsOf152AndAMasterOf288)
{
    const auto cols = stripColumns(1200, 14);
    EXPECT_EQ(cols.masterWidth, 287);
    // 913 / 6 is cut to 152, which leaves one pixel over; the master cell takes it and grows from
    // 287 to 288.
    EXPECT_EQ(cols.stripsWidth, 913);
    EXPECT_EQ(cols.count, 6);
    EXPECT_EQ(cols.stripWidth, 152);

    // A wide editor of 1216 x 600 has a content width of 1200.
    auto in = frameInput(1216, 600);
    occupyAll(in);
    const auto out = computeEditorLayout(in);
    ASSERT_EQ(out.content.getWidth(), 1200);
    EXPECT_EQ(out.visibleStripCount, 6);
    for (int c = 0; c < 6; ++c)
    {
        // A strip is inset 2 pixels on each side of its 152 cell, giving 148; the height is 600
        // less two margins of 8.
        EXPECT_EQ(out.strips[(size_t) c].bounds, Rect(8 + 152 * c + 2, 8, 148, 584)) << c;
        EXPECT_EQ(out.strips[(size_t) c].position, c + 1);
    }
    for (int c = 6; c < 14; ++c)
    {
        EXPECT_FALSE(out.strips[(size_t) c].visible);
        EXPECT_TRUE(out.strips[(size_t) c].bounds.isEmpty());
    }
    // Master cell 1200 - 6 x 152 = 288 wide, the panel 5 in on each side.
    EXPECT_EQ(out.master.masterPanelArea, Rect(8 + 912 + 5, 8, 278, 584));
}

TEST(EditorLayoutFrame, EmptyStripsAreNarrowedAndOccupiedOnesShareTheRest)
{
    // 6 strips of 152, the second and fifth empty: empty width round(91.2) = 91, raised to 94;
    // the occupied four share 724 and end at 181, 362, 543, 724.
    const std::array<bool, 8> occupied{true, false, true, true, false, true};
    const auto widths = weightedStripWidths(occupied, 6, 152);
    EXPECT_EQ(widths, (std::array<int, 8>{181, 94, 181, 181, 94, 181, 0, 0}));

    const std::array<bool, 8> none{};
    // With no occupied strip there is nobody to take the freed width, so the strips stay equal.
    EXPECT_EQ(weightedStripWidths(none, 6, 152), (std::array<int, 8>{152, 152, 152, 152, 152, 152, 0, 0}));

    // Uneven share: 3 occupied of 4 strips of 150, one empty.
    // empty = round(600 x 0.6 / (0.6 + 3.6)) = 86 -> 94; S = 600 - 94 = 506; ends 169 (168.67), 337 (337.33), 506.
    const std::array<bool, 8> three{true, true, false, true};
    // The running ends are rounded, not the single widths, so the widths still add up to exactly
    // 600: 169 + 168 + 94 + 169.
    EXPECT_EQ(weightedStripWidths(three, 4, 150), (std::array<int, 8>{169, 168, 94, 169, 0, 0, 0, 0}));

    auto in = frameInput(1216, 600);
    for (int c : {0, 2, 3, 5})
        in.channels[(size_t) c].hasDisplayName = true;
    const auto out = computeEditorLayout(in);
    // The cells start at 8 and add up the weighted widths. The last ends at 739 + 181 = 920, the
    // same as six equal strips, so narrowing never moves the master panel.
    const int xs[] = {8, 189, 283, 464, 645, 739};
    const int ws[] = {181, 94, 181, 181, 94, 181};
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(out.strips[(size_t) c].bounds, Rect(xs[c] + 2, 8, ws[c] - 4, 584)) << c;
    EXPECT_EQ(out.master.masterPanelArea.getX(), 8 + 912 + 5);

    // Narrow layouts keep equal strips whatever the content.
    in.height = 379;
    // Height 379 alone turns the wide layout off. Strip 1 is empty here, yet it keeps the common
    // width less an inset of 10.
    const auto narrow = computeEditorLayout(in);
    EXPECT_EQ(narrow.strips[1].bounds.getWidth(), narrow.stripWidth - 10);
}

TEST(EditorLayoutFrame, SessionHidesItsLayerChannelsAndStripsAreNumberedByPosition)
{
    // The arguments are active, main channel 2 and a mask of channels 1, 2 and 3. The main channel
    // stays visible although its bit is set, so two channels drop out and 12 remain.
    SessionInfo session{true, 2, (1u << 1) | (1u << 2) | (1u << 3)};
    const auto order = visibleChannelOrder(session);
    ASSERT_EQ(order.count, 12);
    EXPECT_EQ(order.channels[0], 0);
    EXPECT_EQ(order.channels[1], 2);
    EXPECT_EQ(order.channels[2], 4);
    EXPECT_EQ(visibleChannelOrder({}).count, 14);

    auto in = frameInput(1216, 600);
    in.session = session;
    const auto out = computeEditorLayout(in);
    EXPECT_EQ(out.strips[2].position, 2);
    EXPECT_EQ(out.strips[2].channelLabelText.value_or(""), "02"); // the session's main channel counts as occupied
    EXPECT_EQ(out.strips[4].position, 3);
    const auto& hidden = out.strips[1];
    EXPECT_FALSE(hidden.visible);
    EXPECT_TRUE(hidden.clearGlyphCentre);
    // A hidden strip must have its children's bounds emptied too, not just its own.
    for (const Place* p : {&hidden.channelLabel, &hidden.addButton, &hidden.fader, &hidden.meter, &hidden.knobs[0], &hidden.powerButton})
        EXPECT_TRUE(p->bounds.isEmpty());
    EXPECT_EQ(hidden.fader.show, Show::hide);
}

TEST(EditorLayoutFrame, PageArrowsAndScrollClampFollowThePage)
{
    // The last valid start is total less visible, 14 - 8 = 6. A page of no strips or a list of no
    // channels gives 0 rather than a start past the end or below zero.
    EXPECT_EQ(clampScroll(100, 8, 14), 6);
    EXPECT_EQ(clampScroll(-3, 6, 14), 0);
    EXPECT_EQ(clampScroll(4, 0, 14), 0);
    EXPECT_EQ(clampScroll(2, 4, 0), 0);

    auto in = frameInput(1216, 600);
    const auto first = computeEditorLayout(in);
    EXPECT_EQ(first.previousArrow.show, Show::hide);
    EXPECT_TRUE(first.previousArrow.bounds.isEmpty());
    EXPECT_EQ(first.nextArrow.show, Show::show);
    // The arrow lies inside the strip area, flush with its right edge at 920, and is centred on
    // the content height.
    EXPECT_EQ(first.nextArrow.bounds, Rect(8 + 152 * 6 - 14, 8 + 584 / 2 - 23, 14, 46));

    in.firstVisibleIndex = 20;
    const auto last = computeEditorLayout(in);
    EXPECT_EQ(last.firstVisibleIndex, 8);
    EXPECT_EQ(last.previousArrow.bounds, Rect(8, 8 + 584 / 2 - 23, 14, 46));
    EXPECT_EQ(last.nextArrow.show, Show::hide);
    EXPECT_EQ(last.strips[8].position, 9);
    // Channel 8 is now first on the page, so it takes the leftmost cell: margin 8 plus inset 2.
    EXPECT_EQ(last.strips[8].bounds.getX(), 10);

    // 8 strips fit a content of 1350: the last page starts at position 6; with all visible no arrow.
    auto eight = frameInput(1366, 600);
    eight.firstVisibleIndex = 100;
    const auto e = computeEditorLayout(eight);
    EXPECT_EQ(e.visibleStripCount, 8);
    EXPECT_EQ(e.firstVisibleIndex, 6);
    // Six hidden channels leave eight, exactly one full page, which is the limit case for showing
    // no arrow.
    eight.session = {true, 0, 0x3f00}; // hides channels 8 ... 13
    eight.firstVisibleIndex = 0;
    const auto few = computeEditorLayout(eight);
    ASSERT_LE(few.order.count, few.visibleStripCount);
    EXPECT_EQ(few.previousArrow.show, Show::hide);
    EXPECT_EQ(few.nextArrow.show, Show::hide);
}

TEST(EditorLayoutFrame, FocusModeLaysOutNoMixerStripAndShowsTheTabs)
{
    auto in = frameInput(1296, 736);
    occupyAll(in);
    const auto mixer = computeEditorLayout(in);
    EXPECT_EQ(mixer.focus.masterButton.show, Show::hide);
    EXPECT_EQ(mixer.focus.channelButtons[3].show, Show::hide);
    EXPECT_FALSE(mixer.focusLayoutActive);

    in.focusMode = true;
    in.selectedChannel = 3;
    const auto focus = computeEditorLayout(in);
    EXPECT_TRUE(focus.focusLayoutActive);
    // The size is still wide, but focus mode turns the mixer layout off, so this flag can't be
    // read as the plain width test.
    EXPECT_FALSE(focus.wideMixerLayout);
    EXPECT_EQ(focus.previousArrow.show, Show::hide);
    EXPECT_EQ(focus.nextArrow.show, Show::hide);
    EXPECT_EQ(focus.focus.masterButton.show, Show::show);
    for (int c = 0; c < 14; ++c)
    {
        EXPECT_EQ(focus.focus.channelButtons[(size_t) c].show, Show::show);
        // Only the selected channel gets a card, while chip areas are laid out for all 14 because
        // the tabs need them.
        EXPECT_EQ(focus.strips[(size_t) c].bounds.isEmpty(), c != 3) << c;
        EXPECT_FALSE(focus.strips[(size_t) c].chipArea.isEmpty());
    }
    // The content 1280 x 720 less the 56 tab row and its gap of 6 leaves 1280 x 658: the card is 1000 x 600 centred.
    EXPECT_EQ(focus.content, Rect(8, 8, 1280, 720));
    // x is 8 + (1280 - 1000) / 2 = 148; y is 8 + 56 + 6 = 70, plus half of the spare 58.
    EXPECT_EQ(focus.strips[3].bounds, Rect(148, 70 + 29, 1000, 600));
    EXPECT_TRUE(focus.master.masterPanelArea.isEmpty());

    // Running the pass twice gives the same result.
    const auto again = computeEditorLayout(in);
    EXPECT_EQ(again.strips[3].fader.bounds, focus.strips[3].fader.bounds);
    EXPECT_EQ(again.focus.masterChipArea, focus.focus.masterChipArea);
}

TEST(EditorLayoutFrame, LiveSkinLookSetsTheSwitchesOnAndRemovesThemOff)
{
    const auto on = liveSkinLook(true);
    EXPECT_TRUE(on.liveLookAndFeel);
    EXPECT_EQ(on.powerSkin, "switch");
    EXPECT_FLOAT_EQ(on.powerU, 0.6f);
    EXPECT_EQ(on.muteSkin, "mute");
    EXPECT_EQ(on.soloSkin, "solo");
    EXPECT_FLOAT_EQ(on.soloU, 0.55f);
    EXPECT_TRUE(on.powerNoLabel);
    EXPECT_TRUE(on.compactMeters);
    EXPECT_FLOAT_EQ(on.meterScale, 0.55f);
    EXPECT_EQ(on.panicStyle, "panic");
    const auto off = liveSkinLook(false);
    EXPECT_FALSE(off.liveLookAndFeel);
    EXPECT_TRUE(off.powerSkin.isEmpty());
    EXPECT_FALSE(off.powerNoLabel);
    EXPECT_FALSE(off.compactMeters);
    // The meter scale is the same with the skin off; compactMeters is what differs.
    EXPECT_FLOAT_EQ(off.meterScale, 0.55f);
}
