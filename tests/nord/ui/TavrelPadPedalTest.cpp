// The on-screen pad pedal on its own, driven by real mouse events through a
// window's peer: keys and the footswitch switch the pad, the knobs move by
// the drag rule, an unavailable pad asks to be activated, the display texts
// and the readout's life, and the drag of the whole box inside its area.
#include "nord/ui/pedals/TavrelPadPedal.h"
#include "platform/Utf8Text.h"

#include "PedalWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tavreldaw::nord::TavrelPadPedal;

namespace
{
using tavrel::text::utf8;

// A pedal whose body is 200 px wide (unit 200), upright, in a window; every
// callback is recorded.
struct PadPedal : ::testing::Test
{
    // The window is declared after the pedal, so when a test ends it is destroyed first, while the
    // pedal it holds as a child still exists.
    TavrelPadPedal pedal;
    std::unique_ptr<pedaltest::PedalWindow> window;
    std::vector<int> keys;
    std::vector<std::pair<int, float>> values;
    int activations = 0;
    std::vector<juce::Point<int>> moves;

    void SetUp() override
    {
        pedal.onKeyChanged = [this](int k) { keys.push_back(k); };
        pedal.onValueChanged = [this](int knob, float v) { values.emplace_back(knob, v); };
        pedal.onActivate = [this] { ++activations; };
        pedal.onMoved = [this](juce::Point<int> p) { moves.push_back(p); };
        // The pedal is 14 px wider and 18 px taller than its body, so 214 × 330 leaves a body of
        // 200 × 312. The window pumps messages only while it is being built; afterwards the
        // pedal's timer does not tick by itself, and each test decides when a poll happens.
        window = std::make_unique<pedaltest::PedalWindow>(pedal, juce::Rectangle<int>(20, 20, 214, 330));
    }

    // The peer takes window coordinates, while the layout is in the pedal's own. The result holds
    // for the pedal's present place and has to be worked out again once it has moved.
    juce::Point<float> atLocal(juce::Point<float> p) const { return window->at(pedal, p); }
    juce::Point<float> keyCentre(int key) const
    {
        // A black key is recognised by being shorter than the keyboard. It is 60 % as tall, so 0.4
        // of its height is 24 % of the way down, while 0.85 of a white key is clear of the black
        // ones.
        const auto r = pedal.layout().keys[(size_t) key];
        // White keys below the black ones, black keys near their top.
        return atLocal(
            { r.getCentreX(),
              r.getY() + r.getHeight() * (r.getHeight() < pedal.layout().keyboard.getHeight() ? 0.4f : 0.85f) });
    }
    juce::Point<float> knobCentre(int knob) const { return atLocal(pedal.layout().knobs[(size_t) knob].getCentre()); }
    juce::Point<float> switchCentre() const { return atLocal(pedal.layout().footswitch.getCentre()); }

    // The state as the engine would report it, taken in by one timer tick.
    void engineReports(TavrelPadPedal::State s)
    {
        // The getter stays installed and keeps returning this copy, so a later tick by hand sees
        // the same state again. The fields are key (-1 for none), last key, available, volume and
        // cutoff.
        pedal.getState = [s] { return s; };
        pedal.timerCallback();
    }
};
} // namespace

TEST_F(PadPedal, StartsOffWithTheDefaultState)
{
    const auto& s = pedal.currentState();
    EXPECT_EQ(s.key, -1);
    EXPECT_EQ(s.lastKey, 0);
    EXPECT_TRUE(s.available);
    EXPECT_FLOAT_EQ(s.volume, 0.6f);
    EXPECT_FLOAT_EQ(s.cutoff, 1.0f);
    EXPECT_EQ(pedal.getTimerInterval(), 50);
    EXPECT_EQ(pedal.displayMainText(), "DESLIGADO");
    const auto l = pedal.layout();
    EXPECT_EQ(l.body, juce::Rectangle<float>(4.0f, 4.0f, 200.0f, 312.0f));
    EXPECT_FLOAT_EQ(l.unit, 200.0f);
    EXPECT_FALSE(l.landscape);
}

TEST_F(PadPedal, ClickingTheSoundingKeySwitchesOffAndAnotherKeySwitchesToIt)
{
    window->click(keyCentre(0));
    window->click(keyCentre(0));
    window->click(keyCentre(4));
    window->click(keyCentre(6)); // F#, a black key
    // No getState is set, so the pedal's own state decides what a click means: key 0 starts, then
    // finds itself sounding and gives -1. Going from 4 to 6 reports just the new key, with no -1
    // between.
    EXPECT_EQ(keys, std::vector<int>({ 0, -1, 4, 6 }));
    EXPECT_EQ(pedal.currentState().key, 6);
    EXPECT_EQ(pedal.displayMainText(), "F#");
}

TEST_F(PadPedal, TheFootswitchStartsTheLastKeyAndAReleaseOutsideDoesNothing)
{
    // The engine reports silence with 7 as the last key. No poll follows, so that -1 does not come
    // back over the key the switch starts, and the last click finds 7 still sounding.
    engineReports({ -1, 7, true, 0.6f, 1.0f });
    window->click(switchCentre());
    EXPECT_EQ(keys, std::vector<int>({ 7 }));
    EXPECT_EQ(pedal.displayMainText(), "G");

    // Pressed on the switch, released on the display: nothing.
    window->press(switchCentre());
    EXPECT_EQ(pedal.pressedRegion, TavrelPadPedal::footswitch);
    window->release(atLocal(pedal.layout().display.getCentre()));
    EXPECT_EQ(keys.size(), 1u);

    // Pressed again and released on it: off.
    window->click(switchCentre());
    EXPECT_EQ(keys, std::vector<int>({ 7, -1 }));
}

TEST_F(PadPedal, AnUnavailablePadAsksToBeActivatedAndDrawsItsKeysDimmed)
{
    engineReports({ -1, 0, false, 0.6f, 1.0f });
    window->click(keyCentre(2));
    window->click(atLocal(pedal.layout().display.getCentre()));
    window->click(switchCentre());
    EXPECT_EQ(activations, 3);
    EXPECT_TRUE(keys.empty());
    EXPECT_EQ(pedal.currentState().key, -1);
    EXPECT_EQ(pedal.displayMainText(), utf8("N\xc3\x83O INSTALADO"));

    // The white keys at 0.45 alpha over the keyboard's dark backing:
    // 0.45 × 0xe9 + 0.55 × 0x15 ≈ 116 in red.
    auto redOfKeyD = [this] {
        const auto image = pedal.createComponentSnapshot(pedal.getLocalBounds(), true, 1.0f);
        const auto r = pedal.layout().keys[2];
        // The black keys end at 0.6 of the height, so a pixel at 0.66 shows the white key alone.
        return (int) image.getPixelAt((int) r.getCentreX(), (int) (r.getY() + r.getHeight() * 0.66f)).getRed();
    };
    EXPECT_NEAR(redOfKeyD(), 116, 8);
    engineReports({ -1, 0, true, 0.6f, 1.0f });
    EXPECT_NEAR(redOfKeyD(), 0xe9, 4);
}

TEST_F(PadPedal, DraggingAKnobUpRaisesItByTheDistanceOverNinetyPercentOfTheUnit)
{
    engineReports({ -1, 0, true, 0.3f, 0.2f });
    const auto volume = knobCentre(0);
    window->drag(volume, volume - juce::Point<float>(0.0f, 100.0f));
    // Five moves of 20 px make 100 px over 0.9 × 200 = 180, which is 0.556, so 0.3 becomes 0.856.
    // Moves that have left the knob still turn it, because the press holds it.
    EXPECT_NEAR(pedal.currentState().volume, 0.3f + 100.0f / 180.0f, 1e-4f);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back().first, 0);
    EXPECT_NEAR(values.back().second, 0.3f + 100.0f / 180.0f, 1e-4f);

    // With Shift a quarter of that, on CORTE.
    const auto cutoff = knobCentre(1);
    window->drag(cutoff, cutoff - juce::Point<float>(0.0f, 100.0f), juce::ModifierKeys::shiftModifier);
    // 0.25 × 0.556 = 0.139, so 0.2 becomes 0.339.
    EXPECT_NEAR(pedal.currentState().cutoff, 0.2f + 0.25f * 100.0f / 180.0f, 1e-4f);
    EXPECT_EQ(values.back().first, 1);

    // Far down clamps at 0.
    window->drag(volume, volume + juce::Point<float>(0.0f, 300.0f));
    EXPECT_FLOAT_EQ(pedal.currentState().volume, 0.0f);
}

TEST_F(PadPedal, ADoubleClickResetsAKnobAndTheWheelNudgesIt)
{
    engineReports({ -1, 0, true, 0.1f, 0.2f });
    window->doubleClick(knobCentre(0));
    window->doubleClick(knobCentre(1));
    EXPECT_FLOAT_EQ(pedal.currentState().volume, 0.6f);
    EXPECT_FLOAT_EQ(pedal.currentState().cutoff, 1.0f);

    window->wheel(knobCentre(0), -0.5f);
    // One unit of deltaY turns the knob by 0.12, so -0.5 takes off 0.06.
    EXPECT_NEAR(pedal.currentState().volume, 0.6f - 0.06f, 1e-5f);
    EXPECT_EQ(pedal.readoutKnob, 0);
    const auto before = values.size();
    window->wheel(atLocal(pedal.layout().display.getCentre()), 1.0f); // not over a knob
    EXPECT_EQ(values.size(), before);
}

TEST_F(PadPedal, TheDisplayReadsTheKnobValuesAsTheUserSeesThem)
{
    struct Case
    {
        int knob;
        float value;
        const char* text;
    };
    // The cutoff follows 120 × 160^value Hz: 0.3 gives 120 × 4.584 ≈ 550, and at 1.0, which would
    // be 19200 Hz, a word replaces the number. Volume reads as 150 × value in percent.
    const Case cases[] = { { 1, 0.5f, "1,5 kHz" }, // 120 × √160 ≈ 1517.9 Hz
                           { 1, 0.3f, "550 Hz" },  { 1, 1.0f, "aberto" }, { 1, 0.0f, "120 Hz" },
                           { 0, 0.6f, "90 %" },    { 0, 1.0f, "150 %" } };
    for (const auto& c : cases)
    {
        EXPECT_EQ(TavrelPadPedal::valueText(c.knob, c.value), c.text) << c.knob << " " << c.value;
        pedal.setValue(c.knob, c.value);
        EXPECT_EQ(pedal.displayMainText(), c.text);
    }
}

TEST_F(PadPedal, TheReadoutGoesAfterItsTimeButNotWhileTheKnobIsHeld)
{
    const auto before = juce::Time::getMillisecondCounter();
    pedal.setValue(0, 0.4f);
    EXPECT_EQ(pedal.readoutKnob, 0);
    // The pedal reads the real clock somewhere between the test's two readings, so its end time is
    // bounded from both sides instead of being compared exactly.
    EXPECT_GE(pedal.readoutUntil, before + 1400);
    EXPECT_LE(pedal.readoutUntil, juce::Time::getMillisecondCounter() + 1400);

    window->press(knobCentre(0));
    pedal.readoutUntil = juce::Time::getMillisecondCounter() - 10; // its time has passed
    pedal.timerCallback();
    EXPECT_EQ(pedal.readoutKnob, 0) << "still held";
    window->release(knobCentre(0));
    // Set back once more, so that the check does not depend on whether the press or the release
    // started the time anew.
    pedal.readoutUntil = juce::Time::getMillisecondCounter() - 10;
    pedal.timerCallback();
    EXPECT_EQ(pedal.readoutKnob, -1);
    EXPECT_EQ(pedal.displayMainText(), "DESLIGADO");
}

TEST_F(PadPedal, ThePollTakesTheEngineStateOnlyWhenNoPressIsInProgress)
{
    engineReports({ 3, 3, true, 0.5f, 0.7f });
    EXPECT_EQ(pedal.currentState().key, 3);
    window->press(knobCentre(0));
    engineReports({ 9, 9, true, 0.1f, 0.1f });
    EXPECT_EQ(pedal.currentState().key, 3) << "a late poll does not undo the user's press";
    window->release(knobCentre(0));
    // The getter from the ignored poll is still installed, so one tick after the release brings in
    // key 9.
    pedal.timerCallback();
    EXPECT_EQ(pedal.currentState().key, 9);

    // A NaN from the engine counts as a change and is taken in as it is.
    engineReports({ 9, 9, true, std::numeric_limits<float>::quiet_NaN(), 0.1f });
    EXPECT_TRUE(std::isnan(pedal.currentState().volume));
}

TEST_F(PadPedal, SetKeyAndSetValueClampTheirArguments)
{
    pedal.setKey(40);
    pedal.setKey(-7);
    pedal.setValue(0, 3.0f);
    pedal.setValue(1, -1.0f);
    // Keys run from 0 to 11 with -1 for off, so 40 becomes 11 and -7 becomes -1. The callbacks
    // receive the clamped numbers, not the arguments.
    EXPECT_EQ(keys, std::vector<int>({ 11, -1 }));
    EXPECT_FLOAT_EQ(values[0].second, 1.0f);
    EXPECT_FLOAT_EQ(values[1].second, 0.0f);
}

TEST_F(PadPedal, ClicksInTheShadowMarginPassThrough)
{
    // The body spans x 4 to 204, so x 2 and x 210 miss it on either side. The int version answers
    // JUCE; the Point version tells which region was hit.
    EXPECT_FALSE(pedal.hitTest(2, 2));
    EXPECT_FALSE(pedal.hitTest(210, 100));
    EXPECT_TRUE(pedal.hitTest(100, 100));
    EXPECT_EQ(pedal.hitTest(juce::Point<float>(2.0f, 2.0f)), TavrelPadPedal::outside);
    EXPECT_EQ(pedal.hitTest(juce::Point<float>(8.0f, 200.0f)), TavrelPadPedal::body);
}

TEST_F(PadPedal, DraggingTheBodyStopsAtTheAreaEdgeAndAPedalLargerThanItsAreaShrinks)
{
    const auto grip = atLocal({ 10.0f, 150.0f }); // the body's left margin
    ASSERT_EQ(pedal.hitTest(juce::Point<float>(10.0f, 150.0f)), TavrelPadPedal::body);
    // With no drag area set yet, the parent's 900 × 640 is the limit: x would be 2020 and stops at
    // 686, while y goes freely from 20 to 50. The five moves give one report.
    window->drag(grip, grip + juce::Point<float>(2000.0f, 30.0f));
    EXPECT_EQ(pedal.getBounds(), juce::Rectangle<int>(900 - 214, 50, 214, 330)) << "stops at the parent's right edge";
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0], juce::Point<int>(686, 50));

    pedal.dragArea = { 100, 0, 400, 300 };
    const auto grip2 = atLocal({ 10.0f, 150.0f });
    window->drag(grip2, grip2 - juce::Point<float>(50.0f, 0.0f));
    // The area ends at x 500 and y 300. 686 - 50 = 636 is held to 500 - 214 = 286. The height of
    // 330 does not fit and is cut to 300, which leaves 0 as the only y.
    EXPECT_EQ(pedal.getBounds(), juce::Rectangle<int>(286, 0, 214, 300));

    pedal.movable = false;
    const auto before = pedal.getBounds();
    const auto grip3 = atLocal({ 10.0f, 150.0f });
    window->drag(grip3, grip3 - juce::Point<float>(100.0f, 0.0f));
    EXPECT_EQ(pedal.getBounds(), before);
}

TEST_F(PadPedal, ABodyWiderThanOnePointSixTimesItsHeightTurnsLandscape)
{
    pedal.setBounds(20, 20, 414, 168); // body 400 × 150
    const auto l = pedal.layout();
    EXPECT_TRUE(l.landscape);
    // In landscape the unit comes from the height: 1.25 × 150 = 187.5.
    EXPECT_FLOAT_EQ(l.unit, 187.5f);
    EXPECT_LT(l.display.getRight(), l.knobs[0].getX()) << "display left, knobs right";
    EXPECT_LT(l.knobs[0].getBottom(), l.footswitch.getY());
    pedal.setBounds(20, 20, 254, 168); // body 240 × 150: exactly 1.6, upright
    EXPECT_FALSE(pedal.layout().landscape);
}

TEST_F(PadPedal, TheKeyboardHasSevenEqualWhiteKeysAndFiveBlackKeysOnTheirBoundaries)
{
    // layoutKeyboard is static and works from the keyboard rectangle, so a bare Layout will do.
    // The index counts semitones from C: 0 is C, and 11 is B, the seventh white key, at x 120.
    // Black keys are 0.62 × 20 = 12.4 wide and 0.6 × 50 = 30 tall.
    TavrelPadPedal::Layout l;
    l.keyboard = { 0.0f, 0.0f, 140.0f, 50.0f };
    TavrelPadPedal::layoutKeyboard(l);
    EXPECT_EQ(l.keys[0], juce::Rectangle<float>(0.0f, 0.0f, 20.0f, 50.0f));
    EXPECT_EQ(l.keys[11], juce::Rectangle<float>(120.0f, 0.0f, 20.0f, 50.0f));
    // C# centred on the boundary after the first white key, 62 % wide and 60 % tall.
    EXPECT_NEAR(l.keys[1].getCentreX(), 20.0f, 1e-4f);
    EXPECT_NEAR(l.keys[1].getWidth(), 12.4f, 1e-4f);
    EXPECT_NEAR(l.keys[1].getHeight(), 30.0f, 1e-4f);
    EXPECT_NEAR(l.keys[6].getCentreX(), 80.0f, 1e-4f);   // F# after the 4th
    EXPECT_NEAR(l.keys[10].getCentreX(), 120.0f, 1e-4f); // A# after the 6th
}
