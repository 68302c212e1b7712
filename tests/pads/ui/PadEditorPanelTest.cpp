// The pad editor page on the real synth pad: its header layout at the sizes
// where it changes shape, its buttons under real mouse events, the synth-pad
// bindings (reports, hold and toggle mode apart) and a screenshot.
#include "pads/ui/PadEditorPanel.h"
#include "EditorWindow.h"
#include "pads/PadSynthProcessor.h"
#include "pads/ui/PadSynthBindings.h"
#include "pads/ui/SamplePadEditorPanel.h"

#include <map>

namespace
{
// One panel size with the rectangles expected for it. The body is pinned only by its top and
// bottom edges, so a change to its sides would go unnoticed here.
struct HeaderCase
{
    int width, height;
    bool compact;
    juce::Rectangle<int> strip, close, samples, padWindow;
    int bodyTop;
};

// Worked from the layout rules by hand: compact strip 46 high with buttons at
// y 4, height 38, run from x 12; full header 58 with the close button 38 wide
// at y 9, then a 44-pixel strip with buttons at y 63, height 34, run from x 14.
const HeaderCase headerCases[] = {
    { 600, 419, true, { 0, 0, 600, 46 }, { 546, 4, 42, 38 }, { 12, 4, 210, 38 }, { 229, 4, 210, 38 }, 46 },
    { 200, 419, true, { 0, 0, 200, 46 }, { 146, 4, 42, 38 }, { 12, 4, 112, 38 }, { 131, 4, 7, 38 }, 46 },
    { 600, 420, false, { 0, 58, 600, 44 }, { 548, 9, 38, 40 }, { 14, 63, 210, 34 }, { 231, 63, 210, 34 }, 102 },
    { 200, 420, false, { 0, 58, 200, 44 }, { 148, 9, 38, 40 }, { 14, 63, 120, 34 }, { 141, 63, 45, 34 }, 102 },
    { 30, 40, true, { 0, 0, 30, 40 }, { 12, 4, 6, 32 }, { 12, 4, 0, 32 }, { 19, 4, 0, 32 }, 40 },
};
} // namespace

// The layout is computed from bounds alone, so no window or display is needed. At 600x419 the
// close button starts at 600 - 12 - 42 = 546, and the second button at 12 + 210 + 7 = 229. At 200
// wide the second button gets only what is left: from 131 to 138, 8 short of the close button at
// 146.
TEST(PadEditorLayout, HeaderFollowsTheTableOfSizes)
{
    for (const auto& c : headerCases)
    {
        SCOPED_TRACE(juce::String(c.width) + "x" + juce::String(c.height));
        const auto l = PadEditorPanel::computeLayout({ 0, 0, c.width, c.height });
        EXPECT_EQ(l.compact, c.compact);
        EXPECT_EQ(l.header.isEmpty(), c.compact);
        EXPECT_EQ(l.strip, c.strip);
        EXPECT_EQ(l.close, c.close);
        EXPECT_EQ(l.samplePage, c.samples);
        EXPECT_EQ(l.padWindow, c.padWindow);
        EXPECT_EQ(l.body.getY(), c.bodyTop);
        // In the 30x40 row the strip takes the full height, so the body's top and bottom are both
        // 40 and it is empty.
        EXPECT_EQ(l.body.getBottom(), c.height);
    }
}

// Members are built in declaration order: the sandbox redirects the home and data folders before
// the synth exists, and JUCE is initialised before it too. They are destroyed in reverse, so keep
// the order. A skip in SetUp keeps the test body from running.
class PadEditorPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
    }
    padtest::Sandbox sandbox;
    juce::ScopedJuceInitialiser_GUI gui;
    PadSynthProcessor synth;
};

TEST_F(PadEditorPanelTest, TitleIsDrawnFromHeight420AndTheButtonsAnswerClicks)
{
    PadEditorPanel panel(synth);
    int closed = 0, opened = 0;
    panel.onClose = [&] { ++closed; };
    panel.onOpenPadWindow = [&] { ++opened; };
    // Declared after the panel, so it is destroyed first and takes the panel off the desktop while
    // the panel still exists. The height is one pixel under the switch to the full header.
    padtest::EditorWindow window(panel, 1000, 419);
    // Fatal, because the clicks below dereference the peer.
    ASSERT_NE(panel.getPeer(), nullptr);

    // 419: no header, the strip's colour under where a title would be; 420: the header's colour.
    EXPECT_EQ(window.snapshot().getPixelAt(500, 2), juce::Colour(0xff0e0e12));
    window.screenshot("pad_editor_panel_compact.png");
    panel.setSize(1000, 420);
    tavreltest::pumpFor(20);
    const auto full = window.snapshot();
    EXPECT_EQ(full.getPixelAt(500, 2), juce::Colour(0xff0a0a0d));
    EXPECT_EQ(full.getPixelAt(500, 57), juce::Colour(0xff2b2b36)); // the header's bottom line
    // The box holds 184 x 25 = 4600 pixels; asking for more than 40 bright ones shows that text is
    // there without depending on exact glyph shapes.
    int titlePixels = 0;                                           // the title's light text in its box
    for (int y = 10; y < 35; ++y)
        for (int x = 16; x < 200; ++x)
            titlePixels += full.getPixelAt(x, y).getBrightness() > 0.8f ? 1 : 0;
    EXPECT_GT(titlePixels, 40);
    window.screenshot("pad_editor_panel.png");

    window.click(window.centreOf(panel.samplePageButton));
    EXPECT_TRUE(panel.samplePageButton.getToggleState());
    // A second click on a button that is already on would switch an ordinary toggle off.
    window.click(window.centreOf(panel.samplePageButton));
    EXPECT_TRUE(panel.samplePageButton.getToggleState()); // it stays on
    EXPECT_EQ(panel.page, 1);
    window.click(window.centreOf(panel.padWindowButton));
    EXPECT_EQ(opened, 1);
    window.click(window.centreOf(panel.closeButton));
    EXPECT_EQ(closed, 1);
}

TEST_F(PadEditorPanelTest, SamplePageIsActiveOnlyWhileShowing)
{
    PadEditorPanel panel(synth);
    EXPECT_FALSE(panel.isSamplePageActive()); // not on screen yet
    int reports = 0;
    panel.onChange = [&] { ++reports; };
    // Called by hand to show that a refresh alone does not start the sample page's timer while the
    // panel is hidden.
    panel.refreshEngineState(); // hidden: nothing
    EXPECT_FALSE(panel.getSamplePadEditor().isTimerRunning());
    {
        // The inner block closes the window before the reports are checked, so the count covers
        // opening, hiding and removal from the desktop.
        padtest::EditorWindow window(panel, 900, 500);
        EXPECT_TRUE(panel.isSamplePageActive());
        EXPECT_TRUE(panel.getSamplePadEditor().isTimerRunning());
        // Nothing pumps messages before the checks that follow, so hiding has to stop the timer
        // within this call.
        panel.setVisible(false);
        EXPECT_FALSE(panel.isSamplePageActive());
        EXPECT_FALSE(panel.getSamplePadEditor().isTimerRunning());
    }
    EXPECT_EQ(reports, 0);
}

// otherBefore is the state of the second mode just before the first is turned on: 1 means it has
// to be cleared, 0 means it has to stay off.
struct ModeCase
{
    const char* turnedOn;
    const char* other;
    float otherBefore;
};

// The panel is never shown; it is there for its bindings. Parameters are set directly and read
// back without pumping messages, so the other mode must be cleared before setValueNotifyingHost
// returns.
TEST_F(PadEditorPanelTest, HoldAndToggleModeNeverStayOnTogether)
{
    PadEditorPanel panel(synth);
    auto& params = synth.getParameterSet();
    auto* hold = params.find("padHoldMode");
    auto* toggle = params.find("padToggleMode");
    ASSERT_NE(hold, nullptr);
    ASSERT_NE(toggle, nullptr);
    for (const ModeCase& c :
         { ModeCase { "padHoldMode", "padToggleMode", 1.0f }, ModeCase { "padToggleMode", "padHoldMode", 1.0f },
           ModeCase { "padHoldMode", "padToggleMode", 0.0f } })
    {
        SCOPED_TRACE(c.turnedOn);
        // Both start from off, so the mode left on by the previous case cannot affect this one.
        hold->setValueNotifyingHost(0.0f);
        toggle->setValueNotifyingHost(0.0f);
        params.find(c.other)->setValueNotifyingHost(c.otherBefore);
        // Confirms the starting state: a mode turned on while the other is off keeps its value.
        EXPECT_EQ(params.find(c.other)->getValue(), c.otherBefore);
        params.find(c.turnedOn)->setValueNotifyingHost(1.0f);
        EXPECT_EQ(params.find(c.turnedOn)->getValue(), 1.0f);
        EXPECT_EQ(params.find(c.other)->getValue(), 0.0f);
        // The button has to follow its parameter, or the panel would show both modes on.
        EXPECT_FALSE(panel.getSynthBindings().toggle(c.other)->getToggleState());
    }
    // Turning one off changes nothing else.
    hold->setValueNotifyingHost(0.0f);
    // Hold is off at this point; switching toggle mode on and off again must not bring it back.
    toggle->setValueNotifyingHost(1.0f);
    toggle->setValueNotifyingHost(0.0f);
    EXPECT_EQ(hold->getValue(), 0.0f);
}

// The expected count is not a fixed number but the difference between two readings taken around
// the program change, so it holds whatever values the programs contain.
TEST_F(PadEditorPanelTest, ProgramChangeReportsOncePerBoundControlThatMoved)
{
    PadEditorPanel panel(synth);
    int reports = 0;
    panel.onChange = [&] { ++reports; };
    EXPECT_EQ(panel.getSynthBindings().size(), PadSynthBindings::toggleIds().size()
                                                   + (int) PadSynthBindings::choiceIds().size()
                                                   + PadSynthBindings::sliderIds().size());
    // Pins the total as well, since the sum above would still agree if an id were dropped from its
    // list; adding or removing a bound control means updating this number.
    EXPECT_EQ(panel.getSynthBindings().size(), 63);
    for (int program = 1; program < 4; ++program)
    {
        SCOPED_TRACE(program);
        // What each bound control shows, read from the parameters themselves.
        auto shown = [&] {
            std::map<juce::String, float> m;
            auto& params = synth.getParameterSet();
            // Values are reduced to what a control can display, so a parameter that moves without
            // changing its control is not counted. A toggle going from 0.6 to 0.9 stays on, and a
            // choice of 4 items at 0.30 or 0.34 rounds to index 1 both times.
            for (const auto& id : PadSynthBindings::toggleIds())
                m[id] = params.find(id)->getValue() >= 0.5f ? 1.0f : 0.0f;
            for (const auto& [id, items] : PadSynthBindings::choiceIds())
                m[id] = (float) juce::roundToInt(params.find(id)->getValue() * (float) (items - 1));
            for (const auto& id : PadSynthBindings::sliderIds())
                m[id] = params.find(id)->convertFrom0to1(params.find(id)->getValue());
            return m;
        };
        const auto before = shown();
        // Each program is compared with the one before it, so the count restarts just ahead of the
        // change.
        reports = 0;
        synth.selectProgram(program);
        const auto after = shown();
        int moved = 0;
        for (const auto& [id, v] : before)
            moved += std::abs(after.at(id) - v) > 1.0e-6f ? 1 : 0;
        // Without this, a program change that moved nothing would pass as 0 reports for 0 moves.
        EXPECT_GT(moved, 0);
        EXPECT_EQ(reports, moved);
    }
}
