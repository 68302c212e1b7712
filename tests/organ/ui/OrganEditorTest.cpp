// The organ editor over a fake sink under Xvfb: the frame in each layout mode
// (with a screenshot of each for review), availability by family at alpha 0.38,
// the live cards, presets search, the header's quality cycle, a drawbar dragged
// with real pointer events, and a refresh that never writes to the sink.
#include "FakeOrganSink.h"
#include "XPointer.h"

#include "organ/ui/DrawbarsEditingPage.h"
#include "organ/ui/HeaderComponent.h"
#include "organ/ui/LivePageComponent.h"
#include "organ/ui/ParameterGroup.h"
#include "organ/ui/PresetsEditingPage.h"
#include "organ/ui/TavrelOrganEditor.h"
#include "support/MessagePump.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

#include <set>

using namespace tavreldaw::organ;
using organtest::FakeOrganSink;

namespace
{
// Gives each test its own sink, JUCE session and editor. The editor works on the fixture's sink,
// so a test changes sink.state, calls refreshNow and then looks at the components or at what the
// sink recorded. Nothing is put on screen unless the test calls show.
struct OrganEditorUi : ::testing::Test
{
    void SetUp() override
    {
        // Skipping returns from here with gui and editor still null. The test body is not run
        // then, but TearDown is, which is why it checks the editor before using it.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
        // JUCE has to be initialised before the first component is made.
        gui = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        editor = std::make_unique<TavrelOrganEditor>(sink);
        editor->stopUpdates(); // the tests refresh by hand
    }
    void TearDown() override
    {
        if (editor != nullptr && editor->isOnDesktop())
            editor->removeFromDesktop();
        // The editor goes before the JUCE session that its components depend on.
        editor.reset();
        gui.reset();
    }

    // Opens the editor as a real window, which the pointer tests need because their events go
    // through the display. Waits up to 3 s for it to show, then pumps 300 ms more so that pending
    // window messages are handled before the first event.
    void show(int w, int h)
    {
        editor->setSize(w, h);
        editor->addToDesktop(juce::ComponentPeer::windowAppearsOnTaskbar);
        editor->setTopLeftPosition(20, 20);
        editor->setVisible(true);
        editor->toFront(true);
        tavreltest::pumpUntil([&] { return editor->isShowing(); }, 3000);
        tavreltest::pumpFor(300);
    }

    // Static, so that it can be handed to the pointer helpers as a plain function pointer and keep
    // the message loop running while they work.
    static void pump(int ms) { tavreltest::pumpFor(ms); }

    // The folder lies beside the test executable, whatever the working directory. Creating it
    // again when it exists does no harm.
    static juce::File shots()
    {
        auto f = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("screenshots");
        f.createDirectory();
        return f;
    }

    // Declared first and so destroyed last: the editor refers to it for as long as it lives.
    FakeOrganSink sink;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> gui;
    std::unique_ptr<TavrelOrganEditor> editor;
};

// An editor size and the layout mode it must produce.
struct ShotRow
{
    int w, h, mode;
};
} // namespace

class OrganEditorModes : public OrganEditorUi, public ::testing::WithParamInterface<ShotRow>
{};

TEST_P(OrganEditorModes, FrameInEachModeWithScreenshot)
{
    const auto r = GetParam();
    editor->setSize(r.w, r.h);
    editor->refreshNow();
    const auto l = editor->getLayout();
    EXPECT_EQ(l.mode, r.mode);
    // The captions depend on the width of the navigation bar, not on the mode: up to 699 px it
    // uses the short ones. At 390 px page 1 reads BARS, while page 5 keeps PRESETS and shrinks to
    // SETS only in the 340 px row.
    const bool wideBar = l.navigation.getWidth() > 699;
    EXPECT_EQ(editor->getPageButton(1).getButtonText(), wideBar ? "DRAWBARS" : "BARS");
    EXPECT_EQ(editor->getPageButton(5).getButtonText(), wideBar ? "PRESETS" : (r.w <= 340 ? "SETS" : "PRESETS"));
    // The last button ends exactly at the bar's edge, so no rounding gap is left after the six
    // buttons.
    EXPECT_EQ(editor->getPageButtonBounds(5).getRight(), l.navigation.getRight());
    EXPECT_EQ(editor->getLivePage().getLayoutMode(), r.mode);
    // The live page gives up a strip at the bottom of the content, lower in mode 1. At 1366 x 768
    // the content is 644 high, which leaves 602 for the page.
    const int strip = r.mode == 1 ? 36 : 42;
    EXPECT_EQ(editor->getLivePage().getBounds(), l.content.withTrimmedBottom(strip));
    // The snapshot paints the component into an image, so no window has to be open.
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    // The header's red line runs along its bottom.
    EXPECT_EQ(image.getPixelAt(r.w / 2, l.header.getBottom() - 1).getRed() > 150, true);
    const auto file = shots().getChildFile("organ-editor-mode" + juce::String(r.mode) + "-" + juce::String(r.w) + "x"
                                           + juce::String(r.h) + ".png");
    // A JUCE file stream appends to an existing file, so the picture of an earlier run has to go
    // first.
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

INSTANTIATE_TEST_SUITE_P(Table, OrganEditorModes,
                         ::testing::Values(ShotRow { 390, 844, 0 }, ShotRow { 340, 700, 0 }, ShotRow { 800, 480, 1 },
                                           ShotRow { 700, 900, 2 }, ShotRow { 1366, 768, 3 },
                                           ShotRow { 1920, 1080, 4 }));

TEST_F(OrganEditorUi, UnavailableControlsAreDisabledAtReducedAlpha)
{
    editor->setSize(1366, 768);
    auto& live = editor->getLivePage();
    // In these two families the rotary card is the only live card that stays usable.
    for (int family : { 1, 2 })
    {
        sink.state.family = family;
        editor->refreshNow();
        for (int k = 0; k < numLiveCards; ++k)
        {
            auto& card = live.getCard(k);
            const bool on = k == rotaryCard;
            EXPECT_EQ(card.isEnabled(), on) << family << " " << k;
            // JUCE keeps a component's alpha in one byte: 0.38 becomes 97 / 255 = 0.3804, hence
            // the tolerance of one step.
            EXPECT_NEAR(card.getAlpha(), on ? 1.0f : 0.38f, 1.0f / 255.0f) << family << " " << k;
        }
        EXPECT_FALSE(live.getDrawbarBank().isEnabled());
        EXPECT_NEAR(live.getDrawbarBank().getAlpha(), 0.38f, 1.0f / 255.0f);
        EXPECT_FALSE(editor->getDrawbarsPage().getScanner().isEnabled());
    }
    sink.state.family = 0;
    editor->refreshNow();
    // Going back to family 0 must enable the cards again. Reverb alone stays off there, and family
    // 3 below brings it back.
    for (int k = 0; k < numLiveCards; ++k)
        EXPECT_EQ(live.getCard(k).isEnabled(), k != reverbCard) << k;
    EXPECT_TRUE(live.getDrawbarBank().isEnabled());
    sink.state.family = 3;
    editor->refreshNow();
    EXPECT_TRUE(live.getCard(reverbCard).isEnabled());
    EXPECT_FLOAT_EQ(live.getCard(reverbCard).getAlpha(), 1.0f);
}

TEST_F(OrganEditorUi, LiveCardsShowTheStateAndWriteGestures)
{
    editor->setSize(1366, 768);
    sink.state.percussionEnabled = true;
    sink.state.percussionHarmonic = 2;
    sink.state.scannerMode = 2; // V2 set elsewhere shows V1
    editor->refreshNow();
    auto& live = editor->getLivePage();
    EXPECT_EQ(live.getCard(percussionCard).getValueText(), "2nd");
    // The selector counts its own entries, not scanner modes: mode 2 lights entry 1, and entry 2
    // chosen below sends mode 5.
    EXPECT_EQ(live.getCard(chorusVibratoCard).getSelector()->getSelectedIndex(), 1);
    sink.state.percussionHarmonic = 3;
    editor->refreshNow();
    EXPECT_EQ(live.getCard(percussionCard).getValueText(), "3rd");
    // Two refreshes have moved the selector and the texts by now, and none of that may come back
    // to the sink as if the user had done it.
    EXPECT_EQ(sink.writes, 0);

    // Clicking C2 writes scanner mode 5; the percussion toggle sends the opposite.
    live.getCard(chorusVibratoCard).getSelector()->setSelectedIndex(2, true);
    EXPECT_EQ(sink.scanner, std::vector<int> { 5 });
    live.getCard(percussionCard).getToggle()->triggerClick();
    // triggerClick only posts the click, so the message loop has to run before the sink can hold
    // the write.
    tavreltest::pumpUntil([&] { return !sink.percussion.empty(); }, 1000);
    // The state says percussion is on, so one click must ask for false.
    EXPECT_EQ(sink.percussion, std::vector<bool> { false });
}

TEST_F(OrganEditorUi, DriveCardShapeFollowsItsHeight)
{
    // The card stands alone here, without the editor's layout, so its height can be set directly.
    // As a local it is gone before TearDown ends the JUCE session.
    LivePerformanceCard card(driveCard, sink);
    card.setSize(200, 80);
    // At the same width of 200, a height of 80 has room only for a linear slider, while 120 turns
    // it into a round one.
    EXPECT_TRUE(card.getSlider()->isLinear());
    card.setSize(200, 120);
    EXPECT_FALSE(card.getSlider()->isLinear());
}

TEST_F(OrganEditorUi, RefreshNeverWritesToTheSink)
{
    editor->setSize(1366, 768);
    // The fields take values that differ from pass to pass, because a refresh with nothing new
    // could hide a control that notifies when it is set.
    for (int i = 0; i < 8; ++i)
    {
        auto& s = sink.state;
        s.family = i % 4;
        // Touches drawbars 0 to 7, each with its own index as the value, which stays inside the
        // range of 0 to 8.
        s.drawbars[(size_t) (i % 9)] = i;
        s.rotarySpeed = i % 4;
        s.quality = i % 3;
        s.percussionEnabled = i % 2 == 0;
        s.percussionHarmonic = 2 + i % 2;
        s.scannerMode = i % 7;
        s.tonewheelProfile = i % 4;
        s.autoMix = i % 2 == 1;
        s.powered = i % 3 != 0;
        for (auto& c : s.controls)
            c = (float) ((i * 13) % 10) / 10.0f;
        s.presetId = i % 2 == 0 ? "gospel-fire" : "soft-worship";
        // Eight passes show all six pages, then pages 0 and 1 once more with other data.
        editor->showPage(i % 6);
        editor->refreshNow();
    }
    EXPECT_EQ(sink.writes, 0);
    // Shows that the refreshes did read the sink; without it, zero writes could also mean that
    // nothing ran.
    EXPECT_GE(sink.reads, 8);
}

TEST_F(OrganEditorUi, PresetsPageSearchAndCategory)
{
    editor->setSize(1366, 768);
    editor->showPage(5);
    editor->refreshNow();
    auto& page = editor->getPresetsPage();
    ASSERT_EQ(page.getNumButtons(), 6);
    // The filter hides buttons and does not remove them, so a button's index stays the preset's
    // index whatever is typed.
    auto visible = [&] {
        juce::StringArray names;
        for (int i = 0; i < page.getNumButtons(); ++i)
            if (page.getButton(i).isVisible())
                names.add(page.getButton(i).getPreset().name);
        return names;
    };
    page.getSearchField().setText("air", true); // the change message arrives asynchronously
    tavreltest::pumpUntil([&] { return visible().size() == 1; }, 1000);
    EXPECT_EQ(visible(), juce::StringArray { "Open Heavens" });
    // Clears the search first, so that the category below is tested on its own.
    page.getSearchField().setText("", true);
    tavreltest::pumpUntil([&] { return visible().size() == 6; }, 1000);
    // Sent synchronously, so the list is already filtered on the next line without pumping.
    page.getCategoryBox().setSelectedId(7, juce::sendNotificationSync); // Favoritos
    EXPECT_EQ(visible(), (juce::StringArray { "Soft Worship", "Open Heavens" }));
    // The active preset is toggled on; a tap loads through the sink.
    EXPECT_TRUE(page.getButton(0).getToggleState());
    // Index 3 counts all presets, hidden ones included: this is Open Heavens, second in the
    // filtered list.
    page.getButton(3).triggerClick();
    tavreltest::pumpUntil([&] { return !sink.selected.empty(); }, 1000);
    ASSERT_EQ(sink.selected.size(), 1u);
    EXPECT_EQ(sink.selected[0], "open-heavens");
    // The search text and category survive page switches.
    editor->showPage(0);
    editor->showPage(5);
    EXPECT_EQ(page.getCategoryBox().getText(), "Favoritos");
}

TEST_F(OrganEditorUi, HeaderQualityCycleAndPowerOverlay)
{
    editor->setSize(1366, 768);
    sink.state.quality = 2;
    editor->refreshNow();
    auto& header = editor->getHeader();
    EXPECT_EQ(header.getQualityButton().getButtonText(), "ULTRA");
    header.getQualityButton().triggerClick();
    tavreltest::pumpUntil([&] { return !sink.qualities.empty(); }, 1000);
    // Quality 2 is the last step, so the click wraps round to 0. The two calls below cover the
    // other steps of the cycle.
    EXPECT_EQ(sink.qualities, std::vector<int> { 0 });
    EXPECT_EQ(HeaderComponent::nextQuality(0), 1);
    EXPECT_EQ(HeaderComponent::nextQuality(1), 2);
    // Powered off: the content is dimmed behind the notice.
    sink.state.powered = false;
    editor->refreshNow();
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    const auto c = editor->getLayout().content.getCentre();
    EXPECT_GT(image.getPixelAt(c.x, c.y).getRed(), 0); // the notice card is drawn
    EXPECT_EQ(header.getPowerButton().getButtonText(), "BYPASS");
}

TEST_F(OrganEditorUi, ShowPageBeyondTheLastChangesNothing)
{
    editor->setSize(1366, 768);
    editor->showPage(3);
    // Pages run from 0 to 5. An index past the end is ignored and not pulled back to 5, so page 3
    // and its lit button stay.
    editor->showPage(6);
    EXPECT_EQ(editor->getCurrentPage(), 3);
    EXPECT_TRUE(editor->getPageButton(3).getToggleState());
}

TEST_F(OrganEditorUi, DrawbarDraggedWithThePointerWritesTheSink)
{
    // The pointer events are injected through the X server's XTEST extension, so a display without
    // it cannot run this test.
    if (!organtest::xTestAvailable())
        GTEST_SKIP() << "no XTEST extension";
    show(1366, 768);
    editor->refreshNow();
    const auto local = editor->getDrawbarBounds(0); // 16', showing 7
    ASSERT_FALSE(local.isEmpty());
    const int s = TavrelOrganDrawbar::dragSensitivityFor(local.getHeight());
    const auto from = editor->localPointToGlobal(local.getCentre());
    // The full travel of s pixels is 8 steps, so three steps are 3/8 of it. The division drops the
    // fraction, which rounding makes up for: with s = 137, 51 px are 2.98 steps, and 7 falls to 4.
    const int dy = s * 3 / 8; // three steps down
    ASSERT_TRUE(organtest::drag(from, from.translated(0, dy), 6, &OrganEditorUi::pump));
    ASSERT_FALSE(sink.drawbars.empty());
    // A drag may write several values on its way, so only the last one counts. Screen y grows
    // downwards, so ending at +dy lowers the value.
    EXPECT_EQ(sink.drawbars.back(), std::make_pair(0, TavrelOrganDrawbar::dragValue(7, 0.0f, (float) dy, s)));
    // A fixed number beside the computed one, so that a mistake in dragValue cannot satisfy both
    // checks.
    EXPECT_EQ(sink.drawbars.back().second, 4);
}

// A double click on a drawbar returns it to zero, but only where the organ
// model plays drawbars: on a model whose drawbar bank is disabled the same
// double click changes nothing, as a drag there does not.
TEST_F(OrganEditorUi, DoubleClickResetsOnlyAnEnabledDrawbar)
{
    if (!organtest::xTestAvailable())
        GTEST_SKIP() << "no XTEST extension";
    struct Row
    {
        int family;
        bool enabled;
    };
    show(1366, 768);
    // The sink does not store writes, so state still holds 7 for this drawbar on each pass and the
    // refresh sets the bank to it again.
    for (const auto row : { Row { 1, false }, Row { 0, true } })
    {
        SCOPED_TRACE(row.family);
        sink.state.family = row.family;
        editor->refreshNow();
        // Leaves only the writes caused by this row's double click.
        sink.drawbars.clear();
        auto& bank = editor->getLivePage().getDrawbarBank();
        ASSERT_EQ(bank.isEnabled(), row.enabled);
        // Starting from 7 matters: on a drawbar already at zero, a reset and an ignored click
        // would look the same.
        ASSERT_EQ(bank.getDrawbar(0).getValue(), 7.0);
        const auto local = editor->getDrawbarBounds(0); // 16'
        ASSERT_FALSE(local.isEmpty());
        ASSERT_TRUE(organtest::doubleClick(editor->localPointToGlobal(local.getCentre()), &OrganEditorUi::pump));
        if (row.enabled)
        {
            ASSERT_FALSE(sink.drawbars.empty());
            EXPECT_EQ(sink.drawbars.back(), std::make_pair(0, 0));
            // The bank shows the new value at once, without a refresh; a refresh here would bring
            // back the 7 from the state.
            EXPECT_EQ(bank.getDrawbar(0).getValue(), 0.0);
        }
        else
        {
            EXPECT_TRUE(sink.drawbars.empty());
            EXPECT_EQ(bank.getDrawbar(0).getValue(), 7.0);
        }
    }
}

// A tap that ends a scroll of the page is the finger leaving the glass, not a
// press: the percussion switch ignores a click read right after a wheel step
// of the page's viewport, and takes one made once the page has stopped.
TEST_F(OrganEditorUi, ATapRightAfterAScrollChangesNothing)
{
    if (!organtest::xTestAvailable())
        GTEST_SKIP() << "no XTEST extension";
    // Low enough that the drawbars page is taller than its viewport; the check below makes sure
    // there is something to scroll.
    show(900, 430);
    editor->showPage(1);
    editor->refreshNow();
    pump(300);
    auto& viewport = editor->getViewport();
    auto& power = editor->getDrawbarsPage().getPercussionPower();
    ASSERT_TRUE(viewport.isShowing());
    ASSERT_GT(viewport.getViewedComponent()->getHeight(), viewport.getMaximumVisibleHeight());
    // At the page's left margin, over no control that takes the wheel itself.
    const auto wheelAt = viewport.getScreenBounds().getTopLeft().translated(4, viewport.getHeight() / 2);

    // The page placed so that the switch sits in its middle; how far one
    // wheel step moves it from there.
    auto* page = viewport.getViewedComponent();
    // The switch's centre in page coordinates. Taking half the visible height from it puts the
    // switch mid-view: with 300 px visible, a centre at 500 gives position 350. jmax keeps the
    // position from going negative.
    const int middle = page->getLocalPoint(&power, power.getLocalBounds().getCentre()).y;
    viewport.setViewPosition(0, juce::jmax(0, middle - viewport.getMaximumVisibleHeight() / 2));
    pump(100);
    const int start = viewport.getViewPositionY();
    // The wheel will turn upwards, which moves nothing if the page is already at its top.
    ASSERT_GT(start, 0);
    // Upwards: the page may already be at its end.
    ASSERT_TRUE(organtest::wheel(wheelAt, true, &OrganEditorUi::pump));
    // The size of a wheel step is measured, not assumed. It is negative, as scrolling up lowers
    // the view position.
    const int step = viewport.getViewPositionY() - start;
    ASSERT_LT(step, 0);
    viewport.setViewPosition(0, start);
    // Lets this trial scroll die down, so that only the next one can affect the click.
    pump(400);

    // The switch where it will be after the step, inside the visible page.
    const auto target = power.getScreenBounds().getCentre().translated(0, -step);
    // When the view goes up, its contents move down: a step of -40 puts the switch 40 px lower,
    // hence -step. If that point fell outside the page, the click would miss the switch and an
    // empty record would prove nothing.
    ASSERT_TRUE(viewport.getScreenBounds().reduced(4).contains(target))
        << target.toString() << " " << viewport.getScreenBounds().toString();
    sink.percussion.clear();
    ASSERT_TRUE(organtest::wheelThenClick(wheelAt, true, target, &OrganEditorUi::pump));
    // Confirms that the page moved by exactly the measured step, so the click did land on the
    // switch.
    ASSERT_EQ(viewport.getViewPositionY(), start + step);
    EXPECT_TRUE(sink.percussion.empty());

    // Once the page has stopped, the same click switches.
    pump(400);
    // The bounds are read afresh, because the switch has moved with the page.
    ASSERT_TRUE(organtest::click(power.getScreenBounds().getCentre(), &OrganEditorUi::pump));
    EXPECT_EQ(sink.percussion.size(), 1u);
}

TEST_F(OrganEditorUi, ParameterGroupGridColumns)
{
    // Eight cells are enough to fill a row at each width tried, so the width alone sets the number
    // of columns.
    std::vector<ParameterSpec> eight;
    for (int i = 0; i < 8; ++i)
        eight.push_back({ "C" + juce::String(i), i });
    ParameterGroup group(sink, "G", "S", eight);
    // Cells in one column share their x, so the number of distinct x values is the number of
    // columns.
    auto columnsAt = [&](int w) {
        group.setBounds(0, 0, w, 400);
        std::set<int> xs;
        for (int i = 0; i < group.getNumCells(); ++i)
            xs.insert(group.getCell(i).getX());
        return (int) xs.size();
    };
    EXPECT_EQ(columnsAt(400), 3);
    EXPECT_EQ(columnsAt(600), 4);
    EXPECT_EQ(columnsAt(300), 2);
    // Three cells at 700 px must use three columns, although eight cells already get four at 600:
    // no column is left empty.
    ParameterGroup three(sink, "G", "S", { { "A", 0 }, { "B", 1 }, { "C", 2 } });
    three.setBounds(0, 0, 700, 400);
    EXPECT_EQ(three.getCell(2).getRight(),
              three.getCell(0).getX() + (700 - 16) - 0); // last column reaches the content's right
    // The group is 400 high, but a cell does not stretch beyond 210.
    EXPECT_LE(three.getCell(0).getHeight(), 210);
    // A knob moved by the user writes its control; a refresh does not.
    three.getCell(1).getSlider().setValue(37.0, juce::sendNotificationSync);
    ASSERT_EQ(sink.controls.size(), 1u);
    EXPECT_EQ(sink.controls[0].first, 1);
    EXPECT_FLOAT_EQ(sink.controls[0].second, 0.37f);
    // The state's value may differ from the 37 just set, and taking it over must still not count
    // as a user's move.
    three.refresh(sink.state, nullptr);
    EXPECT_EQ(sink.controls.size(), 1u);
}

TEST_F(OrganEditorUi, EditingPageHeaderAndCapitals)
{
    // The accented letters need capitals too, which a conversion limited to ASCII would leave
    // small.
    EXPECT_EQ(EditingPageBase::toDisplayCapitals(juce::String::fromUTF8("Personalidade do órgão")),
              juce::String::fromUTF8("PERSONALIDADE DO ÓRGÃO"));
    DrawbarsEditingPage page(sink);
    juce::Viewport viewport; // a tall viewport keeps the full header on a short page
    viewport.setSize(900, 800);
    // The false keeps ownership with the test, since the page is a local object that the viewport
    // must not delete.
    viewport.setViewedComponent(&page, false);
    // 16 and 94 are the height the page spends outside its content, so each size is written as the
    // wanted content height plus those two. At 599 wide the panels are stacked; one pixel more
    // puts them side by side.
    page.setSize(599, 300 + 16 + 94); // content area 300 high
    EXPECT_EQ(page.getContentBounds().getHeight(), 300);
    EXPECT_EQ(page.getUpperPanel().getHeight(), 180);
    EXPECT_LT(page.getPercussionPanel().getBottom(), page.getChorusPanel().getY()); // stacked
    EXPECT_FALSE(page.getDrawbarBank().isTwoRows());
    page.setSize(600, 300 + 16 + 94);
    EXPECT_EQ(page.getUpperPanel().getHeight(), 190);
    EXPECT_EQ(page.getPercussionPanel().getY(), page.getChorusPanel().getY()); // side by side
    // At 479 px the drawbars break into two rows; at 599 they were still in one.
    page.setSize(479, 900);
    EXPECT_TRUE(page.getDrawbarBank().isTwoRows());
    page.setSize(800, 1000 + 16 + 94);
    // The upper panel does not grow in proportion: 190 of 300 would be over 600 here, but it gets
    // 370.
    EXPECT_EQ(page.getUpperPanel().getHeight(), 370);
    // Detaches the page before both locals are destroyed, so that neither still refers to the
    // other.
    viewport.setViewedComponent(nullptr, false);
}

class OrganEditorPages : public OrganEditorUi, public ::testing::WithParamInterface<int>
{};

TEST_P(OrganEditorPages, EachPageShownThroughItsButtonWithScreenshot)
{
    const int page = GetParam();
    editor->setSize(1366, 768);
    sink.state.family = 0;
    editor->refreshNow();
    // Goes through the button and not showPage, so the navigation's own wiring is covered. The
    // click arrives asynchronously, hence the wait.
    editor->getPageButton(page).triggerClick();
    tavreltest::pumpUntil([&] { return editor->getCurrentPage() == page; }, 1000);
    ASSERT_EQ(editor->getCurrentPage(), page);
    // Page 0 is the live page, which is shown outside the viewport; the other five share the
    // viewport, so exactly one of the two is visible.
    EXPECT_EQ(editor->getViewport().isVisible(), page != 0);
    EXPECT_EQ(editor->getLivePage().isVisible(), page == 0);
    if (page != 0)
    {
        // An editing page is at least as tall as the visible area, so no empty band shows below
        // it.
        EXPECT_GE(editor->getViewport().getViewedComponent()->getHeight(),
                  editor->getViewport().getMaximumVisibleHeight());
    }
    const auto image = editor->createComponentSnapshot(editor->getLocalBounds());
    const auto file = shots().getChildFile("organ-editor-page" + juce::String(page) + "-"
                                           + editor->getPageButton(page).getButtonText().toLowerCase() + ".png");
    file.deleteFile();
    juce::FileOutputStream out(file);
    ASSERT_TRUE(out.openedOk());
    ASSERT_TRUE(juce::PNGImageFormat().writeImageToStream(image, out));
}

// Range leaves out its end, so this runs pages 0 to 5.
INSTANTIATE_TEST_SUITE_P(Table, OrganEditorPages, ::testing::Range(0, 6));
