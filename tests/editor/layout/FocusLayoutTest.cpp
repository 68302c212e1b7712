/*
 * Checks the rectangles, choices and texts computed for the view that shows one channel at a time,
 * as plain values with no widgets. Whole-layout cases build an input with focusInput, adjust its
 * session or channel facts, and pass it to runFocus, which hands back the focus part, the strips
 * and the master column together. The channel order is an input of its own, derived from the
 * session, so a case that changes the session must derive the order again. The card size and the
 * choice of channel are also tested by direct calls.
 */
#include "editor/layout/EditorLayout.h"
#include "editor/layout/FocusLayout.h"

#include <gtest/gtest.h>

using namespace tavrel::editor::layout;

namespace
{
// layoutFocusView returns the first part and writes the other two through references, so one run
// is kept whole and a test can compare all three.
struct FocusRun
{
    FocusLayout focus;
    std::array<StripLayout, channelCount> strips;
    MasterColumnLayout master;
};

FocusRun runFocus(FocusLayoutInput in)
{
    // An active session can rightly leave no channel visible, so an empty order is then passed on
    // as given. Without a session it is taken to mean that the caller set none.
    if (in.order.count == 0 && !in.session.active)
        in.order = visibleChannelOrder(in.session);
    FocusRun r;
    r.focus = layoutFocusView(in, r.strips, r.master);
    return r;
}

FocusLayoutInput focusInput(Rect content, int selected)
{
    FocusLayoutInput in;
    in.content = content;
    in.selectedChannel = selected;
    // This order belongs to the default session and does not follow a later change of in.session.
    in.order = visibleChannelOrder({});
    return in;
}
} // namespace

TEST(FocusCardSize, AreaOf1280x720GivesA1000x600CardAnd899KeepsTheArea)
{
    // The card is centred: (1280 - 1000) / 2 = 140 and (720 - 600) / 2 = 60. The next two lines
    // show that one short side cancels the limit on both sides: 899 wide keeps all 720 of the
    // height, and 599 high keeps all 1280 of the width.
    EXPECT_EQ(focusCard({0, 0, 1280, 720}), Rect(140, 60, 1000, 600));
    EXPECT_EQ(focusCard({0, 0, 899, 720}), Rect(0, 0, 899, 720));
    EXPECT_EQ(focusCard({0, 0, 1280, 599}), Rect(0, 0, 1280, 599));
    EXPECT_EQ(focusCard({10, 20, 950, 600}), Rect(10, 20, 950, 600));
}

TEST(FocusTabs, NoOrOneVisibleChannelLeavesTheRestToTheMasterTab)
{
    auto none = focusInput({0, 0, 800, 500}, -1);
    // The mask 0x3fff has the bits of all fourteen channels set. Masked channels other than the
    // main one leave the order, so a main channel of -1 empties it and a main channel of 5 leaves
    // just that one.
    none.session = {true, -1, 0x3fff};
    none.order = visibleChannelOrder(none.session);
    ASSERT_EQ(none.order.count, 0);
    const auto a = runFocus(none);
    EXPECT_EQ(a.focus.selectedChannel, 0);
    EXPECT_EQ(a.focus.masterButton.bounds, Rect(0, 0, 800, 56));
    EXPECT_EQ(a.focus.masterChipArea, Rect(0, 0, 800, 56));

    auto one = focusInput({0, 0, 800, 500}, -1);
    one.session = {true, 5, 0x3fff};
    one.order = visibleChannelOrder(one.session);
    ASSERT_EQ(one.order.count, 1);
    const auto b = runFocus(one);
    EXPECT_EQ(b.focus.selectedChannel, 5); // the session's main channel has content
    // Two tabs and one gap of 3 share 800: (800 - 3) / 2 = 398, rounded down. The master tab
    // starts at 398 + 3 = 401 and runs to the edge, so it takes the odd pixel and is 399 wide.
    EXPECT_EQ(b.focus.channelButtons[5].bounds, Rect(0, 0, 398, 56));
    EXPECT_EQ(b.strips[5].chipArea, Rect(0, 0, 398, 56));
    EXPECT_EQ(b.focus.masterButton.bounds, Rect(401, 0, 399, 56));

    // Fourteen tabs of (1280 - 42) / 15 = 82 and 3 apart.
    const auto all = runFocus(focusInput({0, 0, 1280, 720}, 0));
    EXPECT_EQ(all.focus.channelButtons[1].bounds, Rect(85, 0, 82, 56));
    EXPECT_EQ(all.focus.masterButton.bounds.getX(), 14 * 85);
}

TEST(FocusSelection, LayerMemberGivesWayToTheMainChannelAndNoSelectionTakesContent)
{
    std::array<ChannelFacts, channelCount> facts{};
    const SessionInfo session{true, 2, (1u << 2) | (1u << 3)};
    const auto order = visibleChannelOrder(session);
    // Channel 3 is in the mask but is not the main channel, so the choice moves to 2. Channel 7 is
    // outside the mask and stays.
    EXPECT_EQ(focusSelection(3, order, session, facts), 2);
    EXPECT_EQ(focusSelection(7, order, session, facts), 7);
    facts[4].hasDisplayName = true;
    // With nothing selected, the channel that has content wins; with no content at all the answer
    // falls back to channel 0.
    EXPECT_EQ(focusSelection(-1, visibleChannelOrder({}), {}, facts), 4);
    EXPECT_EQ(focusSelection(-1, visibleChannelOrder({}), {}, {}), 0);

    auto in = focusInput({0, 0, 800, 500}, 3);
    in.session = session;
    in.order = order;
    const auto r = runFocus(in);
    EXPECT_TRUE(r.focus.selectionChanged);
    EXPECT_EQ(r.focus.publishedSelection, 2);
    // The fallback 0 matches neither colour, so a label whose colour was not set fails the check
    // instead of throwing. Channel 3 gets the unselected colour although the order leaves it out.
    EXPECT_EQ(r.strips[2].channelLabelColour.value_or(0), 0xffffffffu);
    EXPECT_EQ(r.strips[3].channelLabelColour.value_or(0), 0xffa3a1adu);
    EXPECT_EQ(r.strips[2].channelLabelText.value_or(""), "Canal 3"); // position in the order, not the channel number
}

TEST(FocusKnobs, SixKnobsTakeTwoRowsOnlyWhenNarrowAndHighEnough)
{
    auto in = focusInput({0, 0, 360, 700}, 0);
    in.channels[0].hasDisplayName = true;
    in.channels[0].rotary = true;
    const auto tight = runFocus(in);
    const auto& s = tight.strips[0];
    // The width is the content's 360 less 16 on each side.
    EXPECT_EQ(s.knobArea, Rect(16, 290, 328, 342));
    EXPECT_EQ(s.faderLook.style, SliderLook::Style::linearHorizontal);
    const int upper = s.knobs[knobComp].bounds.getY();
    EXPECT_EQ(s.knobs[knobReverb].bounds.getY(), upper);
    EXPECT_EQ(s.knobs[knobDelay].bounds.getY(), upper);
    for (Knob k : {knobRotary, knobAttack, knobRelease})
        EXPECT_GT(s.knobs[(size_t) k].bounds.getY(), upper) << k;
    EXPECT_FALSE(s.rotarySpeedChooser.bounds.isEmpty());
    EXPECT_EQ(s.knobCaptionTexts.value()[knobAttack], "ATK");
    EXPECT_EQ(s.autoEqText.value_or(""), "AUTO EQ");

    in.content = {0, 0, 900, 700};
    const auto wide = runFocus(in);
    const auto& w = wide.strips[0];
    EXPECT_EQ(w.faderLook.style, SliderLook::Style::linearVertical);
    // One row of six cells, left to right; the rotary knob's cell gives its bottom to the speed chooser.
    for (Knob k : {knobReverb, knobDelay, knobAttack, knobRelease})
        EXPECT_EQ(w.knobs[(size_t) k].bounds.getY(), w.knobs[knobComp].bounds.getY()) << k;
    // The left-to-right order is spelled out here so that the check does not lean on the enum's
    // values. Comparing with getRight() also demands a gap between neighbours.
    const Knob rowOrder[] = {knobComp, knobReverb, knobDelay, knobRotary, knobAttack, knobRelease};
    for (size_t i = 1; i < 6; ++i)
        EXPECT_GT(w.knobs[(size_t) rowOrder[i]].bounds.getX(), w.knobs[(size_t) rowOrder[i - 1]].bounds.getRight());
    EXPECT_LT(w.knobs[knobRotary].bounds.getY(), w.rotarySpeedChooser.bounds.getY());

    // A plug-in instrument has no envelope knobs and an Abrir button.
    in.channels[0].hostedInstrument = true;
    // The speed chooser goes with the rotary flag, so clearing the flag is what empties it below.
    in.channels[0].rotary = false;
    const auto hosted = runFocus(in);
    EXPECT_TRUE(hosted.strips[0].knobs[knobAttack].bounds.isEmpty());
    EXPECT_FALSE(hosted.strips[0].knobs[knobDelay].bounds.isEmpty());
    EXPECT_FALSE(hosted.strips[0].openButton.bounds.isEmpty());
    EXPECT_TRUE(hosted.strips[0].rotarySpeedChooser.bounds.isEmpty());
}

TEST(FocusCards, EmptyChannelShowsOnlyTheAddButtonAndTheMasterCardItsRows)
{
    const auto empty = runFocus(focusInput({0, 0, 800, 500}, 1));
    const auto& s = empty.strips[1];
    // No fact is set for channel 1, which makes it empty. Its power button stays, unlike in the
    // strip layout, where an empty channel loses it.
    EXPECT_EQ(s.addButton.bounds.getHeight(), 58);
    EXPECT_EQ(s.addButton.bounds.getWidth(), 360);
    EXPECT_TRUE(s.fader.bounds.isEmpty());
    EXPECT_TRUE(s.instrumentChooser.bounds.isEmpty());
    EXPECT_FALSE(s.powerButton.bounds.isEmpty());
    EXPECT_EQ(empty.master.reverbPresetChooser.show, Show::hide);
    EXPECT_TRUE(empty.master.masterPanelArea.isEmpty());

    auto in = focusInput({0, 0, 800, 500}, 1);
    in.masterShown = true;
    const auto m = runFocus(in).master;
    // Card (0, 62, 800, 438): column 760 wide from x 20, rows from y 62 + 12 + 4.
    EXPECT_EQ(m.masterPanelArea, Rect(0, 62, 800, 438));
    EXPECT_EQ(m.masterLabel.bounds, Rect(20, 78, 760, 32));
    EXPECT_EQ(m.masterLabelText.value_or(""), "MASTER");
    // The label ends at 78 + 32 = 110 and a gap of 6 gives 116. The next row follows at 116 + 48 +
    // 6 = 170, so the effects area is 48 + 6 + 48 = 102 high.
    EXPECT_EQ(m.reverbPresetChooser.bounds, Rect(20, 116, 760, 48));
    EXPECT_EQ(m.reverbReturnLabel.bounds, Rect(20, 170, 76, 48));
    EXPECT_EQ(m.masterFxArea, Rect(20, 116, 760, 102));
    EXPECT_EQ(m.masterDividerArea, Rect(20, 229, 760, 1));
    EXPECT_EQ(m.masterBusArea, Rect(20, 241, 760, 56));
    // The last 30 pixels of the bus row belong to the meter, which sits 3 in from either side and
    // 1 from top and bottom. The fader stops 6 before them: 760 - 30 - 6 = 724.
    EXPECT_EQ(m.masterMeter.bounds, Rect(20 + 760 - 30 + 3, 242, 24, 54));
    EXPECT_EQ(m.masterFader.bounds, Rect(20, 241, 724, 56));
    EXPECT_EQ(m.panicButton.bounds, Rect(20, 311, 760, 54));
    // Two cells with a gap of 8: (760 - 8) / 2 = 376, and the second starts at 20 + 376 + 8 = 404.
    EXPECT_EQ(m.globalSustainButton.bounds, Rect(20, 373, 376, 48));
    EXPECT_EQ(m.pedalInvertButton.bounds, Rect(404, 373, 376, 48));
    EXPECT_EQ(m.masterAutoEqButton.bounds.getWidth(), 376);
    EXPECT_EQ(m.liveUtilityArea.getY(), 311);
    EXPECT_EQ(m.punchText.value_or(""), "PUNCH / PESO");
    EXPECT_EQ(m.masterFaderLook.style, SliderLook::Style::linearHorizontal);
    EXPECT_EQ(m.limiterMeter.show, Show::hide);
    EXPECT_EQ(m.masterInsertChoosers[0].show, Show::hide);
}
