// The on-screen reverb pedal on its own: the knob value texts worked by hand
// from their formulas, the wheel's detent and machine stepping, knob drags and
// double-clicks through real mouse events, the compact layout's arrows, the
// display's texts, polling, and body dragging inside its area.
#include "nord/ui/pedals/TavrelReverbPedal.h"

#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <vector>

using tavreldaw::nord::reverbKnobText;
using tavreldaw::nord::TavrelReverbPedal;

namespace
{
// JUCE's plain const char* constructor is meant for ASCII. CharPointer_UTF8 makes it decode the
// bytes as UTF-8, which the accented words and the multiplication and minus signs need.
juce::String rpUtf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

// ---------------------------------------------------------------- value texts

struct ReverbTextCase
{
    // The knob's index: 0 DECAY, 1 PRE-DELAY, 2 MIX, 3 TONE, 4 MOD. A number outside these has to
    // give an empty text, as the last two rows of the table check.
    int kind;
    float x;
    // Where a digit follows an escape, the literal is split in two: a hex escape takes in every
    // hex digit after it, so \x97 directly followed by 0,25 would be read as \x970.
    const char* text; // UTF-8
};

// GoogleTest finds this by argument-dependent lookup and prints it for a failing case in place of
// the struct's raw bytes, so it has to stay in the struct's namespace.
void PrintTo(const ReverbTextCase& c, std::ostream* os)
{
    *os << "kind " << c.kind << " x " << c.x;
}

class ReverbKnobText : public ::testing::TestWithParam<ReverbTextCase>
{};

// The text depends on kind and position alone, so no pedal is needed. TONE at 0.3 is -0.2 × 20 =
// -4, with the sign turned into the word "escuro"; MOD at 0.62 is 1.24, shown as 1,2. At exactly
// 0.5 words replace the number, except for MIX.
TEST_P(ReverbKnobText, TellsThePositionAgainstTheMachinesOwnSetting)
{
    const auto& c = GetParam();
    EXPECT_EQ(reverbKnobText(c.kind, c.x), rpUtf8(c.text));
}

// Worked by hand: DECAY 4^(2(x-0.5)) two decimals, PRE-DELAY -(1-2x)*100 % or
// +2(x-0.5)*140 ms, MIX 100x %, TONE (x-0.5)*20 steps, MOD 2x one decimal.
INSTANTIATE_TEST_SUITE_P(Table, ReverbKnobText,
                         ::testing::Values(ReverbTextCase { 0, 0.5f, "como a m\xc3\xa1quina" },
                                           ReverbTextCase { 1, 0.5f, "como a m\xc3\xa1quina" },
                                           ReverbTextCase { 4, 0.5f, "como a m\xc3\xa1quina" },
                                           ReverbTextCase { 3, 0.5f, "neutro" }, ReverbTextCase { 2, 0.5f, "50 %" },
                                           ReverbTextCase { 0, 0.0f,
                                                            "\xc3\x97"
                                                            "0,25" },
                                           ReverbTextCase { 1, 0.0f,
                                                            "\xe2\x88\x92"
                                                            "100 %" },
                                           ReverbTextCase { 3, 0.0f, "escuro 10" },
                                           ReverbTextCase { 4, 0.0f,
                                                            "\xc3\x97"
                                                            "0,0" },
                                           ReverbTextCase { 0, 1.0f,
                                                            "\xc3\x97"
                                                            "4,00" },
                                           ReverbTextCase { 1, 1.0f, "+140 ms" },
                                           ReverbTextCase { 3, 1.0f, "aberto 10" },
                                           ReverbTextCase { 4, 1.0f,
                                                            "\xc3\x97"
                                                            "2,0" },
                                           ReverbTextCase { 0, 0.75f,
                                                            "\xc3\x97"
                                                            "2,00" }, // 4^0.5
                                           ReverbTextCase { 0, 0.25f,
                                                            "\xc3\x97"
                                                            "0,50" },
                                           ReverbTextCase { 1, 0.25f,
                                                            "\xe2\x88\x92"
                                                            "50 %" },
                                           ReverbTextCase { 1, 0.75f, "+70 ms" }, ReverbTextCase { 2, 0.72f, "72 %" },
                                           ReverbTextCase { 2, 0.0f, "0 %" }, ReverbTextCase { 3, 0.3f, "escuro 4" },
                                           ReverbTextCase { 3, 0.62f, "aberto 2" },
                                           ReverbTextCase { 4, 0.62f,
                                                            "\xc3\x97"
                                                            "1,2" },
                                           ReverbTextCase { 5, 0.5f, "" }, ReverbTextCase { -1, 0.5f, "" }));

// ---------------------------------------------------------------- the pedal

struct ReverbPedalDisplayFirst
{
    ReverbPedalDisplayFirst() { tavreltest::ensureDisplay(); }
};

// The tests call the pedal's handlers directly with events they build; nothing goes on the desktop
// and no messages are pumped. Time belongs to the test as well: a poll happens when timerCallback
// is called, and the readout runs on clockMs. What the pedal reports is collected in the vectors.
struct ReverbPedal : ::testing::Test
{
    // Members are built in order of declaration, so this has to stay above the two components for
    // the display to be ready before they are made.
    ReverbPedalDisplayFirst display;
    juce::Component parent;
    TavrelReverbPedal pedal;
    std::vector<int> machines;
    std::vector<std::pair<int, float>> values;
    std::vector<bool> ons, holds;
    std::vector<juce::Point<int>> moves;
    // Moves on only when a test adds to it. wheelAt does not depend on it, as it takes its time as
    // an argument.
    double clockMs = 10000.0;

    void SetUp() override
    {
        pedal.stopTimer(); // the tests tick it themselves
        pedal.clock = [this] { return clockMs; };
        pedal.onMachineChanged = [this](int m) { machines.push_back(m); };
        pedal.onValueChanged = [this](int i, float v) { values.emplace_back(i, v); };
        pedal.onToggleOn = [this](bool b) { ons.push_back(b); };
        pedal.onToggleHold = [this](bool b) { holds.push_back(b); };
        pedal.onMoved = [this](juce::Point<int> p) { moves.push_back(p); };
        parent.setBounds(0, 0, 1000, 700);
        parent.addAndMakeVisible(pedal);
        pedal.setBounds(100, 100, 240, 360); // upright: body 226 x 342
    }

    // Positions are in the pedal's own coordinates, because the pedal is both the event's
    // component and its originator. downAt is where the press began, and a position that differs
    // from it marks the event as dragged.
    juce::MouseEvent event(juce::Point<float> at, juce::Point<float> downAt, int clicks = 1,
                           juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        const auto t = juce::Time::getCurrentTime();
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), at, mods, 1.0f, 0.0f, 0.0f, 0.0f,
                                0.0f, &pedal, &pedal, t, downAt, t, clicks, at != downAt);
    }
    void click(juce::Point<float> at)
    {
        pedal.mouseDown(event(at, at));
        pedal.mouseUp(event(at, at));
    }
    // A single move covers the whole distance. The release still carries the left button in its
    // modifiers, as JUCE does for mouseUp.
    void drag(juce::Point<float> from, juce::Point<float> to, bool shift = false)
    {
        juce::ModifierKeys mods { juce::ModifierKeys::leftButtonModifier };
        if (shift)
            mods = mods.withFlags(juce::ModifierKeys::shiftModifier);
        pedal.mouseDown(event(from, from, 1, mods));
        pedal.mouseDrag(event(to, from, 1, mods));
        pedal.mouseUp(event(to, from, 1, mods));
    }
    juce::Point<float> knob(int i) const { return pedal.layout().knobs[(size_t) i].getCentre(); }
    static juce::MouseWheelDetails wheel(float dy, bool smooth = false, bool inertial = false, bool reversed = false)
    {
        juce::MouseWheelDetails w {};
        w.deltaX = 0.0f;
        w.deltaY = dy;
        w.isReversed = reversed;
        w.isSmooth = smooth;
        w.isInertial = inertial;
        return w;
    }
};

TEST_F(ReverbPedal, StartsWithTheInitialStateAndReportsNothing)
{
    const auto& s = pedal.currentState();
    EXPECT_EQ(s.machine, 1);
    EXPECT_FLOAT_EQ(s.decay, 0.5f);
    EXPECT_FLOAT_EQ(s.mix, 0.72f);
    EXPECT_TRUE(s.on);
    EXPECT_FALSE(s.hold);
    EXPECT_TRUE(s.pluginName.isEmpty());
    EXPECT_FALSE(pedal.layout().compact);
    // SetUp has stopped the timer of the fixture's pedal, so a new one is needed to see that
    // construction starts the 50 ms poll.
    TavrelReverbPedal fresh;
    EXPECT_TRUE(fresh.isTimerRunning());
    EXPECT_EQ(fresh.getTimerInterval(), 50);
    EXPECT_TRUE(machines.empty() && values.empty());
}

TEST_F(ReverbPedal, WheelOnAKnobStopsAtTheMachinesSettingExceptMix)
{
    // One unit of deltaY turns a knob by 0.12. 0.45 + 0.12 = 0.57 would pass the middle, so the
    // step ends at 0.5; the next one starts on the middle and is free to reach 0.62.
    pedal.setValue(0, 0.45f, false);
    pedal.wheelAt(knob(0), wheel(1.0f), clockMs);
    EXPECT_FLOAT_EQ(pedal.currentState().decay, 0.5f);
    pedal.wheelAt(knob(0), wheel(1.0f), clockMs);
    EXPECT_NEAR(pedal.currentState().decay, 0.62f, 1e-6f);
    // Down across the middle stops there too; a reversed wheel turns the other way.
    pedal.setValue(3, 0.55f, false);
    // The reversed flag turns +0.12 into -0.12, and 0.55 - 0.12 = 0.43 would pass the middle, so
    // this step ends there as well.
    pedal.wheelAt(knob(3), wheel(1.0f, false, false, true), clockMs);
    EXPECT_FLOAT_EQ(pedal.currentState().tone, 0.5f);

    pedal.setValue(2, 0.45f, false);
    pedal.wheelAt(knob(2), wheel(1.0f), clockMs);
    // The same step that stopped DECAY at 0.5 carries MIX through to 0.57.
    EXPECT_NEAR(pedal.currentState().mix, 0.57f, 1e-6f);
    EXPECT_EQ(values.back().first, 2);
    EXPECT_EQ(pedal.readoutIndex(), 2);
    // The wheel over a knob never steps the machine.
    EXPECT_TRUE(machines.empty());
}

TEST_F(ReverbPedal, DraggingAKnobNearTheMiddleSnapsToItExceptMix)
{
    // Unit 226 px: 0.9 x 226 = 203.4 px per full turn; 20 px up from 0.4 gives 0.4983.
    for (int i : { 0, 1, 2, 3, 4 })
    {
        // Each round starts again from 0.4. The drag ends 0.0017 short of the middle, close enough
        // for four of the knobs to be pulled onto it, while MIX has to keep the exact figure.
        pedal.setValue(i, 0.4f, false);
        drag(knob(i), knob(i).translated(0.0f, -20.0f));
        SCOPED_TRACE(i);
        if (i == TavrelReverbPedal::mixIndex)
            EXPECT_NEAR(pedal.currentState().value(i), 0.4f + 20.0f / 203.4f, 1e-5f);
        else
            EXPECT_FLOAT_EQ(pedal.currentState().value(i), 0.5f);
    }
    // Shift turns a quarter as fast; down lowers the value; values stay in 0..1.
    pedal.setValue(0, 0.8f, false);
    drag(knob(0), knob(0).translated(0.0f, 40.0f), true);
    // 0.25 × 40 / 203.4 = 0.049, so the value falls to 0.751, too far from the middle to be
    // pulled. The next drag would add 2.46 and is held at 1.0, which is also the number reported.
    EXPECT_NEAR(pedal.currentState().decay, 0.8f - 0.25f * 40.0f / 203.4f, 1e-5f);
    drag(knob(0), knob(0).translated(0.0f, -500.0f));
    EXPECT_FLOAT_EQ(pedal.currentState().decay, 1.0f);
    EXPECT_EQ(values.back(), std::make_pair(0, 1.0f));
}

TEST_F(ReverbPedal, DoubleClickResetsMixTo72AndTheOthersToTheMiddle)
{
    pedal.setValue(2, 0.1f, false);
    pedal.setValue(4, 0.9f, false);
    // The handler is called by itself, without the presses and releases of a real double-click.
    // The value texts follow the reset at once, with no poll between.
    pedal.mouseDoubleClick(event(knob(2), knob(2), 2));
    pedal.mouseDoubleClick(event(knob(4), knob(4), 2));
    EXPECT_FLOAT_EQ(pedal.currentState().mix, 0.72f);
    EXPECT_FLOAT_EQ(pedal.currentState().mod, 0.5f);
    EXPECT_EQ(pedal.currentState().valueTexts[2], "72 %");
    EXPECT_EQ(pedal.currentState().valueTexts[4], rpUtf8("como a m\xc3\xa1quina"));
}

TEST_F(ReverbPedal, SetValueClampsAndSetMachineIgnoresOutOfRange)
{
    pedal.setValue(1, 1.7f, true);
    EXPECT_FLOAT_EQ(pedal.currentState().preDelay, 1.0f);
    EXPECT_EQ(pedal.currentState().valueTexts[1], "+140 ms");
    pedal.setValue(1, -3.0f, true);
    EXPECT_FLOAT_EQ(pedal.currentState().preDelay, 0.0f);
    // A knob value out of range is moved to the nearest end, but a machine number out of range is
    // dropped without a report. 12 and -1 are the first numbers past either end, and 11 is the
    // last valid one.
    pedal.setMachine(12);
    pedal.setMachine(-1);
    EXPECT_TRUE(machines.empty());
    pedal.setMachine(11);
    EXPECT_EQ(machines, std::vector<int>({ 11 }));
    EXPECT_EQ(pedal.currentState().machine, 11);
}

TEST_F(ReverbPedal, RegionsOfTheUprightLayout)
{
    // The region numbers are used as arithmetic: the knobs take 3 to 7 and the machine cells 8 to
    // 19, both in index order. Renumbering the regions breaks these sums.
    const auto l = pedal.layout();
    EXPECT_EQ(pedal.hitTestRegion(l.display.getCentre()), TavrelReverbPedal::displayRegion);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(pedal.hitTestRegion(l.knobs[(size_t) i].getCentre()), 3 + i);
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(pedal.hitTestRegion(l.machineCells[(size_t) m].getCentre()), 8 + m);
    EXPECT_EQ(pedal.hitTestRegion(l.onSwitch.getCentre()), TavrelReverbPedal::onSwitch);
    EXPECT_EQ(pedal.hitTestRegion(l.holdSwitch.getCentre()), TavrelReverbPedal::holdSwitch);
    EXPECT_EQ(pedal.hitTestRegion(l.brand.getCentre()), TavrelReverbPedal::bodyRegion);
    // Machines 0..5 in the left column, 6..11 in the right.
    EXPECT_LT(l.machineCells[5].getX(), l.machineCells[6].getX());
    EXPECT_FLOAT_EQ(l.machineCells[0].getX(), l.machineCells[5].getX());
    // The shadow margin lets clicks through.
    EXPECT_EQ(pedal.hitTestRegion({ 237.0f, 357.0f }), TavrelReverbPedal::outside);
    // The pedal is 240 × 360 but its body only 226 × 342, so this point falls in the strip at the
    // lower right. When hitTest returns false, JUCE offers the click to whatever lies behind.
    EXPECT_FALSE(pedal.hitTest(237, 357));
    EXPECT_TRUE(pedal.hitTest(120, 120));
    // Footswitches at 26 % and 74 % of their area, knob row in five columns.
    EXPECT_NEAR(l.onSwitch.getCentreX(), l.switchArea.getX() + 0.26f * l.switchArea.getWidth(), 0.01f);
    EXPECT_NEAR(l.holdSwitch.getCentreX(), l.switchArea.getX() + 0.74f * l.switchArea.getWidth(), 0.01f);
    EXPECT_NEAR(l.knobs[1].getCentreX() - l.knobs[0].getCentreX(), l.knobRow.getWidth() / 5.0f, 0.01f);
}

TEST_F(ReverbPedal, ClickingAMachineSelectsIt)
{
    click(pedal.layout().machineCells[9].getCentre());
    EXPECT_EQ(machines, std::vector<int>({ 9 }));
    EXPECT_EQ(pedal.currentState().machine, 9);
    EXPECT_EQ(pedal.displayTexts().main, "PLATE");
}

TEST_F(ReverbPedal, MachineMenuListsTheTwelveMachinesWithTheCurrentTicked)
{
    pedal.setMachine(4);
    // setMachine reports its change too, so that entry is cleared before the menu's own reports
    // are checked.
    machines.clear();
    const char* const names[] = { "BLOOM",       "CLOUD", "CHORALE", "SHIMMER", "MAGNETO", "NONLINEAR",
                                  "REFLECTIONS", "ROOM",  "HALL",    "PLATE",   "SPRING",  "SWELL" };
    const auto menu = pedal.machineMenu();
    int count = 0;
    for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
    {
        const auto& item = it.getItem();
        // An assertion that ends the test, because one item too many would read past the end of
        // names.
        ASSERT_LT(count, 12);
        // Item IDs are the machine index plus one, since JUCE returns 0 for a menu closed without
        // a choice. So result 12 selects machine 11, and 13 would mean index 12, which is out of
        // range.
        EXPECT_EQ(item.itemID, count + 1);
        EXPECT_EQ(item.text, names[count]);
        EXPECT_EQ(item.isTicked, count == 4) << count;
        ++count;
    }
    EXPECT_EQ(count, 12);
    // A dismissed menu (0) and unknown results change nothing.
    pedal.machineMenuResult(0);
    pedal.machineMenuResult(13);
    EXPECT_TRUE(machines.empty());
    pedal.machineMenuResult(12);
    EXPECT_EQ(machines, std::vector<int>({ 11 }));
    EXPECT_EQ(pedal.currentState().machine, 11);
}

TEST_F(ReverbPedal, CompactLayoutArrowsWrapAround)
{
    pedal.setBounds(100, 100, 420, 140); // body 406 x 122: wider than 1.6 x high
    const auto l = pedal.layout();
    ASSERT_TRUE(l.compact);
    // The compact unit comes from the body's height, 1.25 × 122 = 152.5, while the upright one is
    // the body's width.
    EXPECT_FLOAT_EQ(l.unit, 1.25f * 122.0f);
    EXPECT_EQ(pedal.hitTestRegion(l.previous.getCentre()), TavrelReverbPedal::previousArrow);
    EXPECT_EQ(pedal.hitTestRegion(l.next.getCentre()), TavrelReverbPedal::nextArrow);
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(pedal.hitTestRegion(l.machineCells[(size_t) m].getCentre()), 8 + m);

    pedal.setMachine(0);
    click(l.previous.getCentre());
    EXPECT_EQ(pedal.currentState().machine, 11); // BLOOM -> SWELL
    click(l.next.getCentre());
    EXPECT_EQ(pedal.currentState().machine, 0); // SWELL -> BLOOM
    // The first 0 comes from setMachine itself; the two arrow clicks then report the wrapped
    // indexes.
    EXPECT_EQ(machines, std::vector<int>({ 0, 11, 0 }));
    // The upright layout has no arrows.
    pedal.setBounds(100, 100, 240, 360);
    // l is still the compact layout, so this asks the upright pedal about the spot where the arrow
    // stood before.
    EXPECT_NE(pedal.hitTestRegion(l.previous.getCentre()), TavrelReverbPedal::previousArrow);
}

TEST_F(ReverbPedal, NotchedWheelStepsTheMachineAtMostEvery120Ms)
{
    const auto cell = pedal.layout().machineCells[3].getCentre();
    pedal.setMachine(5);
    machines.clear();
    // The times are passed in, so the limit is tested without waiting. The step at 1000 blocks the
    // events at 1050 and 1119; 1120 is exactly 120 ms later and counts, which takes machine 5 to 4
    // and then to 3.
    pedal.wheelAt(cell, wheel(0.25f), 1000.0); // up: previous machine
    pedal.wheelAt(cell, wheel(0.25f), 1050.0); // too soon: collected and dropped
    pedal.wheelAt(cell, wheel(0.25f), 1119.0); // still too soon
    pedal.wheelAt(cell, wheel(0.25f), 1120.0);
    EXPECT_EQ(machines, std::vector<int>({ 4, 3 }));
    // Under the threshold nothing happens until enough is collected; down: next.
    pedal.wheelAt(cell, wheel(-0.2f), 2000.0);
    EXPECT_EQ(machines.size(), 2u);
    // -0.2 alone falls short, but it is kept and the second one brings the sum to -0.4. As a
    // single 0.25 was enough above, the threshold lies over 0.2 and no higher than 0.25.
    pedal.wheelAt(cell, wheel(-0.2f), 2001.0);
    EXPECT_EQ(machines.back(), 4);
    // The display takes the wheel too; the body and the switches do not.
    pedal.wheelAt(pedal.layout().display.getCentre(), wheel(0.3f), 3000.0);
    EXPECT_EQ(machines.back(), 3);
    const auto before = machines.size();
    pedal.wheelAt(pedal.layout().onSwitch.getCentre(), wheel(1.0f), 4000.0);
    pedal.wheelAt(pedal.layout().brand.getCentre(), wheel(1.0f), 5000.0);
    EXPECT_EQ(machines.size(), before);
}

TEST_F(ReverbPedal, SmoothWheelStepsWheneverEnoughIsCollectedAndInertiaIsIgnored)
{
    const auto cell = pedal.layout().machineCells[0].getCentre();
    pedal.setMachine(11);
    machines.clear();
    for (int i = 0; i < 4; ++i)
        pedal.wheelAt(cell, wheel(-0.075f, true), 1000.0 + i); // 0.15 every two events
    // Four events 1 ms apart make two steps, so the 120 ms limit does not hold back a smooth
    // wheel. Down means next, and after 11 the list wraps to 0 and goes on to 1.
    EXPECT_EQ(machines, std::vector<int>({ 0, 1 }));
    pedal.wheelAt(cell, wheel(-5.0f, true, true), 2000.0);
    // -5.0 would be enough for many steps if inertial events were collected.
    EXPECT_EQ(machines.size(), 2u);
}

TEST_F(ReverbPedal, FootswitchesToggleOnlyWhenReleasedOnThemselves)
{
    const auto l = pedal.layout();
    click(l.onSwitch.getCentre());
    // A new pedal is on with hold off, so the first click on each switch reports the opposite:
    // false for on, true for hold.
    EXPECT_EQ(ons, std::vector<bool>({ false }));
    click(l.holdSwitch.getCentre());
    EXPECT_EQ(holds, std::vector<bool>({ true }));
    // Pressed on ON, released on HOLD: nothing.
    pedal.mouseDown(event(l.onSwitch.getCentre(), l.onSwitch.getCentre()));
    pedal.mouseUp(event(l.holdSwitch.getCentre(), l.onSwitch.getCentre()));
    EXPECT_EQ(ons.size(), 1u);
    EXPECT_EQ(holds.size(), 1u);
    // A press on a footswitch does not take hold of the body either, even when the pointer leaves
    // the switch before the release.
    EXPECT_TRUE(moves.empty());
}

TEST_F(ReverbPedal, DisplayShowsStatusPluginNameAndReadout)
{
    TavrelReverbPedal::State s;
    // Captured by reference, so the edits to s below reach the pedal at its next tick. s ends with
    // the test body while the pedal lives on in the fixture, so nothing may poll after that.
    pedal.getState = [&s] { return s; };

    auto t = pedal.displayTexts();
    EXPECT_EQ(t.title, "TAVREL REVERB");
    EXPECT_EQ(t.main, "CLOUD");
    EXPECT_TRUE(t.status.isEmpty());

    s.on = false;
    s.hold = true;
    s.machine = 7;
    s.pluginName = "TavrelTest BigSky";
    pedal.timerCallback();
    t = pedal.displayTexts();
    EXPECT_EQ(t.title, "TAVRELTEST BIGSKY (PLUGIN)");
    // The pedal is off and holding at the same time: HOLD takes the status line, while being off
    // still dims the main text.
    EXPECT_EQ(t.status, "HOLD");
    EXPECT_EQ(t.statusColour, juce::Colour(0xffffb547));
    EXPECT_EQ(t.main, "ROOM");
    // Colour keeps alpha in 8 bits. 0.45 × 255 = 114.75 has to become a whole number, so the value
    // read back may be off by almost 1/255 ≈ 0.0039.
    EXPECT_NEAR(t.mainColour.getFloatAlpha(), 0.45f, 0.004f);

    s.hold = false;
    pedal.timerCallback();
    t = pedal.displayTexts();
    EXPECT_EQ(t.status, "OFF");
    EXPECT_EQ(t.statusColour, juce::Colour(0xff8a98a6));
    EXPECT_NEAR(t.mainColour.getFloatAlpha(), 0.45f, 0.004f);

    // A knob move shows its name and text; with a plug-in the plug-in's own
    // text stays until the next poll.
    s.valueTexts[0] = "2,4 s";
    pedal.timerCallback();
    pedal.setValue(0, 0.9f, false);
    t = pedal.displayTexts();
    EXPECT_TRUE(t.readout);
    EXPECT_EQ(t.title, "DECAY");
    // The pedal's own formula would give ×3,03 here (4^0.8), so this text shows that it was not
    // used.
    EXPECT_EQ(t.main, "2,4 s");
    s.pluginName.clear();
    // Matches the position set by hand above, so this poll brings in the missing plug-in name
    // without turning DECAY back. From then on setValue writes the pedal's own text at once.
    s.decay = 0.9f;
    pedal.timerCallback();
    pedal.setValue(1, 0.0f, false);
    EXPECT_EQ(pedal.displayTexts().title, "PRE-DELAY");
    EXPECT_EQ(pedal.displayTexts().main, rpUtf8("\xe2\x88\x92"
                                                "100 %"));
}

TEST_F(ReverbPedal, ReadoutEndsAfter1400MsButNotDuringAPress)
{
    pedal.setValue(0, 0.7f, false);
    // The readout began at 10000 and lasts until 11400, so this tick at 11399 is the last
    // millisecond in which it must still show.
    clockMs += 1399.0;
    pedal.timerCallback();
    EXPECT_EQ(pedal.readoutIndex(), 0);
    // Held on a knob: the readout stays however long the press lasts.
    pedal.mouseDown(event(knob(3), knob(3)));
    clockMs += 5000.0;
    pedal.timerCallback();
    // The press alone, without any movement, has switched the readout from knob 0 to knob 3.
    EXPECT_EQ(pedal.readoutIndex(), 3);
    pedal.mouseUp(event(knob(3), knob(3)));
    // The clock has not moved since the release, so letting go does not start another 1400 ms: the
    // very next tick ends the readout.
    pedal.timerCallback();
    EXPECT_EQ(pedal.readoutIndex(), -1);
}

TEST_F(ReverbPedal, PollingDoesNotOverwriteAKnobWhileItIsHeld)
{
    TavrelReverbPedal::State s;
    s.decay = 0.2f;
    pedal.getState = [&s] { return s; };
    pedal.mouseDown(event(knob(0), knob(0)));
    pedal.timerCallback();
    // The knob is held but has not been turned, and still the engine's 0.2 is kept out; the first
    // tick after the release takes it in.
    EXPECT_FLOAT_EQ(pedal.currentState().decay, 0.5f);
    pedal.mouseUp(event(knob(0), knob(0)));
    pedal.timerCallback();
    EXPECT_FLOAT_EQ(pedal.currentState().decay, 0.2f);
}

TEST_F(ReverbPedal, DraggingTheBodyStaysInsideItsAreaAndReportsTheNewPlace)
{
    // The area is in the parent's coordinates and its right edge is at 650. The drag would put x
    // at 1100, so it stops at 650 - 240 = 410, while y is free to go from 100 to 130.
    pedal.dragArea = { 50, 50, 600, 500 };
    ASSERT_EQ(pedal.hitTestRegion(pedal.layout().brand.getCentre()), TavrelReverbPedal::bodyRegion);
    const auto grip = pedal.layout().brand.getCentre();
    drag(grip, grip.translated(1000.0f, 30.0f));
    EXPECT_EQ(pedal.getBounds(), juce::Rectangle<int>(650 - 240, 130, 240, 360));
    EXPECT_EQ(moves, std::vector<juce::Point<int>>({ { 410, 130 } }));
    // Not movable: the body stays.
    pedal.movable = false;
    // grip is relative to the pedal, so it still marks the same spot on the body after the move.
    drag(grip, grip.translated(-100.0f, 0.0f));
    EXPECT_EQ(pedal.getX(), 410);
}

TEST_F(ReverbPedal, PaintsABlueBodyAndLeavesTheShadowMarginClear)
{
    const auto image = pedal.createComponentSnapshot(pedal.getLocalBounds(), true, 1.0f);
    const auto l = pedal.layout();
    // Between the screws and the display: the body gradient, blue above red and green.
    const auto c = image.getPixelAt(juce::roundToInt(l.body.getCentreX()), juce::roundToInt(l.body.getY() + 4.0f));
    EXPECT_GT(c.getBlue(), c.getRed() + 40) << c.toDisplayString(true);
    EXPECT_GT(c.getBlue(), c.getGreen()) << c.toDisplayString(true);
    // The display is the dark 0xFF0B141D inside its outline.
    const auto d = image.getPixelAt(juce::roundToInt(l.display.getX() + 0.95f * l.display.getWidth()),
                                    juce::roundToInt(l.display.getY() + 0.2f * l.display.getHeight()));
    // Exact equality needs a pixel with nothing drawn over the fill. This one is near the right
    // edge and a fifth of the way down; text or an outline moved there would break the check.
    EXPECT_EQ(d, juce::Colour(0xff0b141d)) << d.toDisplayString(true);
}

TEST_F(ReverbPedal, SelectedMachineLedIsLitInBothLayouts)
{
    for (const auto bounds : { juce::Rectangle<int>(100, 100, 240, 360), juce::Rectangle<int>(100, 100, 420, 140) })
    {
        pedal.setBounds(bounds);
        pedal.setMachine(6);
        // Read after setBounds, since a layout taken earlier would hold the cells of the other
        // shape.
        const auto l = pedal.layout();
        SCOPED_TRACE(l.compact ? "compact" : "upright");
        const auto image = pedal.createComponentSnapshot(pedal.getLocalBounds(), true, 1.0f);
        auto ledCentre = [&l](int m) {
            const auto cell = l.machineCells[(size_t) m];
            if (l.compact)
                return cell.getCentre().toInt();
            // The upright LED stands at the left of its cell. The first limit is 0.052 × 226 =
            // 11.75; unless a low cell reduces it, the centre is 0.62 × 11.75 ≈ 7.3 px in. The
            // test works this out by itself, so moving the drawn LED means changing these figures
            // too.
            const float a = juce::jmin(0.052f * l.unit, 0.62f * cell.getHeight());
            const float d = juce::jmax(4.0f, 0.62f * a);
            return juce::Point<float>(cell.getX() + d, cell.getCentreY()).toInt();
        };
        EXPECT_EQ(image.getPixelAt(ledCentre(6).x, ledCentre(6).y), juce::Colour(0xffd9f6ff));
        EXPECT_EQ(image.getPixelAt(ledCentre(0).x, ledCentre(0).y), juce::Colour(0xff12324f));
        // The pictures are written beside the test program, one for each layout, for people to
        // look at; the checks use the image in memory.
        auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile)
                          .getParentDirectory()
                          .getChildFile("screenshots");
        folder.createDirectory();
        juce::FileOutputStream out(
            folder.getChildFile(l.compact ? "reverb-pedal-compact.png" : "reverb-pedal-upright.png"));
        // FileOutputStream opens an existing file at its end. Without going back to 0 and
        // truncating, a second run would add its picture after the old one.
        out.setPosition(0);
        out.truncate();
        juce::PNGImageFormat().writeImageToStream(image, out);
    }
}
} // namespace
