// The editor as a player drives it with real pointer and touch events through
// its window: selection, paging by the arrows and the wheel, the channel menu
// by the right button and by a touch held 550 ms, the add glyph of an empty
// strip, the focus view and its chips; screenshots of both views for review.
#include "EditorRig.h"

#include "editor/navigation/ChannelPaging.h"
#include "library/ui/TimbrePickerHost.h"
#include "midi/LearnProcessorIds.h"

namespace
{
using editortest::EditorWindow;
using editortest::Source;

class EditorNavigation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
        LearnProcessorIds::instance().add(&engine);
        window = std::make_unique<EditorWindow>(engine);
        ASSERT_NE(window->editor, nullptr);
    }
    void TearDown() override
    {
        window.reset();
        LearnProcessorIds::instance().remove(&engine);
    }
    TimbresEditor& editor() { return *window->editor; }
    // A point inside strip c's card, away from its controls (its top margin).
    juce::Point<int> cardPoint(int c) { return editor().strip(c).bounds.getTopLeft() + juce::Point<int>(12, 3); }

    editortest::Sandbox sandbox;
    TimbresProcessor engine;
    std::unique_ptr<EditorWindow> window;
};
} // namespace

TEST_F(EditorNavigation, SelectPageAndWheelWithRealEvents)
{
    auto& e = editor();
    EXPECT_EQ(e.getBounds().getWidth(), 960);
    EXPECT_EQ(e.getSelectedChannel(), -1);
    const int strips = e.getVisibleStripCount();
    ASSERT_GE(strips, 4);
    ASSERT_LT(strips, 14);

    // A press on strip 2's card selects channel 2; its title turns white.
    window->click(cardPoint(2));
    EXPECT_EQ(e.getSelectedChannel(), 2);
    EXPECT_EQ(e.strip(2).channelLabel.findColour(juce::Label::textColourId), juce::Colours::white);
    EXPECT_EQ(e.strip(1).channelLabel.findColour(juce::Label::textColourId), juce::Colour(0xffa3a1ad));

    // The arrows page one strip at a time and stop at the last page.
    ASSERT_TRUE(e.strip(0).bounds.getWidth() > 0);
    window->click(window->centreOf(e.nextChannelsButton));
    EXPECT_EQ(e.getFirstVisibleIndex(), 1);
    EXPECT_TRUE(e.strip(0).bounds.isEmpty());
    for (int i = 0; i < 20; ++i)
        window->click(window->centreOf(e.nextChannelsButton));
    EXPECT_EQ(e.getFirstVisibleIndex(), 14 - strips);
    EXPECT_GT(e.strip(13).bounds.getWidth(), 0);
    window->click(window->centreOf(e.previousChannelsButton));
    EXPECT_EQ(e.getFirstVisibleIndex(), 13 - strips);

    // The wheel over the strips: below 0.08 nothing; up pages left, down right.
    const auto over = e.getStripArea().getCentre();
    const int before = e.getFirstVisibleIndex();
    window->wheel(over, 0.0f, 0.05f);
    EXPECT_EQ(e.getFirstVisibleIndex(), before);
    window->wheel(over, 0.0f, 0.5f);
    EXPECT_EQ(e.getFirstVisibleIndex(), before - 1);
    window->wheel(over, 0.0f, -0.5f);
    EXPECT_EQ(e.getFirstVisibleIndex(), before);
    window->wheel(over, -0.6f, 0.2f); // horizontal wins when larger
    EXPECT_EQ(e.getFirstVisibleIndex(), before + 1);
    // Outside the strip area (the header above it) the wheel does not page.
    const juce::Point<int> outside(e.getWidth() / 2, e.getStripArea().getY() - 2);
    if (!e.getStripArea().contains(outside) && e.getLocalBounds().contains(outside))
    {
        window->wheel(outside, 0.0f, 0.5f);
        EXPECT_EQ(e.getFirstVisibleIndex(), before + 1);
    }
}

TEST_F(EditorNavigation, ChannelMenuByRightButtonAndTouchLongPress)
{
    auto& e = editor();
    // The right button opens the menu of the strip under it.
    window->rightClick(cardPoint(1));
    EXPECT_TRUE(editortest::menuWasOpen());
    EXPECT_EQ(e.channelMenuShownFor(), 1);

    // A touch held past 550 ms without moving opens it on release. (The framework
    // delivers no touch sources on Linux; a pen is the direct-contact source it
    // does deliver through the window.)
    window->press(cardPoint(3), Source::pen, false, 700);
    EXPECT_TRUE(editortest::menuWasOpen());
    EXPECT_EQ(e.channelMenuShownFor(), 3);

    // Released early, moved more than 10 px, or a mouse held long: no menu.
    window->press(cardPoint(2), Source::pen, false, 200);
    EXPECT_FALSE(editortest::menuWasOpen());
    window->press(cardPoint(2), Source::pen, false, 700, cardPoint(2) + juce::Point<int>(8, 8)); // 11.3 px
    EXPECT_FALSE(editortest::menuWasOpen());
    window->press(cardPoint(2), Source::pen, false, 700, cardPoint(2) + juce::Point<int>(6, 7)); // 9.2 px
    EXPECT_TRUE(editortest::menuWasOpen());
    window->press(cardPoint(4), Source::mouse, false, 700);
    EXPECT_FALSE(editortest::menuWasOpen());
    EXPECT_EQ(e.channelMenuShownFor(), 2);

    // The menu's colour entries: automatic stores -1, Azul 0, Vermelho 7; a
    // dismissed menu changes nothing.
    struct Case
    {
        int id, stored;
    };
    for (auto c : { Case { 2, 0 }, Case { 9, 7 }, Case { 1, -1 }, Case { 5, 3 } })
    {
        e.applyChannelMenuResult(4, c.id);
        EXPECT_EQ(engine.getChannelColour(4), c.stored) << c.id;
    }
    e.applyChannelMenuResult(4, 0);
    EXPECT_EQ(engine.getChannelColour(4), 3);
}

TEST_F(EditorNavigation, EmptyStripGlyphOpensThePickerAndFocusViewChips)
{
    auto& e = editor();
    auto& s = e.strip(0);
    ASSERT_FALSE(s.hasContent);
    ASSERT_TRUE(s.addButton.isVisible());
    const auto target = channelpaging::addGlyphTarget(s.glyphCentre, s.addButton.getBounds());
    // 40 px beside the glyph: selection only; 30 px beside: the picker opens.
    window->click(target + juce::Point<int>(40, 0));
    EXPECT_EQ(e.getSelectedChannel(), 0);
    EXPECT_EQ(e.picker().getOpenPicker(), nullptr);
    const auto mixerShot = window->screenshot("editor-mixer-view.png");
    EXPECT_GT(mixerShot.getSize(), 1000);
    std::cout << "mixer view screenshot: " << mixerShot.getFullPathName() << std::endl;
    window->click(target + juce::Point<int>(30, 0));
    ASSERT_NE(e.picker().getOpenPicker(), nullptr);
    EXPECT_EQ(e.picker().getOpenChannel(), 0);
    e.closeSubPanel();
    tavreltest::pumpFor(50);

    // The focus view: the focus button (the wide layout has none: the view is
    // switched on directly), then a click on channel 6's chip.
    auto toggleFocus = [&] {
        if (e.focusButton.isShowing() && !e.focusButton.getBounds().isEmpty())
            window->click(window->centreOf(e.focusButton));
        else
            e.toggleFocusMode();
    };
    toggleFocus();
    ASSERT_TRUE(e.isFocusMode());
    EXPECT_EQ(e.focusButton.getButtonText(), "Voltar ao mixer");
    const auto chip = e.strip(5).chipArea;
    ASSERT_FALSE(chip.isEmpty());
    window->click(chip.getCentre());
    EXPECT_EQ(e.getSelectedChannel(), 5);
    tavreltest::pumpFor(50);
    EXPECT_GT(e.strip(5).bounds.getWidth(), 200);
    EXPECT_TRUE(e.strip(4).bounds.isEmpty());
    // The master chip shows the master; the selected channel's chip leaves it.
    window->click(window->centreOf(e.masterButton));
    EXPECT_TRUE(e.isMasterViewOpen());
    window->click(chip.getCentre());
    EXPECT_FALSE(e.isMasterViewOpen());
    tavreltest::pumpFor(50);
    const auto focusShot = window->screenshot("editor-focus-view.png");
    EXPECT_GT(focusShot.getSize(), 1000);
    std::cout << "focus view screenshot: " << focusShot.getFullPathName() << std::endl;
    toggleFocus();
    EXPECT_FALSE(e.isFocusMode());
    EXPECT_EQ(e.focusButton.getButtonText(), "Editar som");
}
