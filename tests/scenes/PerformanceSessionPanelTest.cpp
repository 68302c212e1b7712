// The performance session panel over a real scene store (fake engine, real
// scenes file): its refresh rules, its controls' callbacks, the stage view's
// cards recalling through the store, the setlist editor's edits reaching the
// file, and both views painted at the main window's sizes.
#include "SceneFakes.h"
#include "scenes/PerformanceSessionPanel.h"
#include "scenes/SceneXml.h"
#include "support/MessagePump.h"
#include "support/PngFile.h"

#include <gtest/gtest.h>

namespace perfsessionpaneltest
{
using namespace scenetest;

// Literals with accents such as "Refrão" hold UTF-8 bytes, and JUCE's plain char constructor
// expects ASCII, so they must be converted here before they are compared or stored.
juce::String u8(const char* s)
{
    return juce::String::fromUTF8(s);
}

// Hands the component a left press directly, with the point in its own coordinates. There is no
// hit test and no message queue, so a child lying over the point does not intercept it, and the
// handler has finished when this returns. No mouseUp follows.
void pressAt(juce::Component& c, juce::Point<int> at)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto pos = at.toFloat();
    const auto now = juce::Time::getCurrentTime();
    // Position and time are each given twice, as the current and the mouse-down values, so the
    // event reads as a single press that has not been dragged.
    juce::MouseEvent e(source, pos, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now,
                       pos, now, 1, false);
    c.mouseDown(e);
}

// A click as the button delivers it (ignored while disabled or hidden).
bool click(juce::Button& b)
{
    // isVisible reads the button's own flag and not its parents', so this works on a panel that
    // was never put on a window. The false result lets tests assert that a control is out of
    // reach.
    if (!b.isEnabled() || !b.isVisible())
        return false;
    // triggerClick only posts a message. Without running the loop afterwards, the callback would
    // still be pending when the test checks its effect.
    b.triggerClick();
    tavreltest::pumpFor(30);
    return true;
}

// The images go next to the test executable, whatever the working directory is. Creating a folder
// that already exists does no harm, so each call may repeat it.
juce::File screenshotFolder()
{
    auto folder = juce::File::getSpecialLocation(juce::File::currentExecutableFile).getSiblingFile("screenshots");
    folder.createDirectory();
    return folder;
}

// Paints the component and its children into a cleared ARGB image of the same size, in component
// coordinates. Layout rectangles can therefore be used directly to pick pixels.
juce::Image render(juce::Component& c)
{
    juce::Image image(juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
    juce::Graphics g(image);
    c.paintEntireComponent(g, false);
    return image;
}

// The panel joined to a store as the main window joins them.
struct PanelRig
{
    // Declaration order matters: the panel gets the address of releaseRequest, so the flag has to
    // be built before the panel and destroyed after it. The callbacks capture this, which ties
    // them to the rig's address.
    StoreRig rig;
    std::atomic<bool> releaseRequest { false };
    PerformanceSessionPanel panel { nullptr, &releaseRequest };
    juce::StringArray events;

    PanelRig()
    {
        rig.host.panelVisible = true;
        panel.setSize(1280, 620);
        // The event is noted before the store acts, so a recall that the store turns down still
        // shows in the list. The refresh afterwards is what brings the store's new state back to
        // the panel, which is fed through setScenes.
        panel.onRecallScene = [this](int i) {
            events.add("recall " + juce::String(i));
            rig.store->recallSceneShortcut(i);
            refresh();
        };
        panel.onSaveScene = [this](int i) {
            rig.store->captureScene(i);
            refresh();
        };
        panel.onEditScene = [this](int i, const SceneSlot& s) {
            events.add("edit " + juce::String(i) + " bpm " + juce::String(s.bpm));
            rig.store->updateSceneDetails(i, s);
            refresh();
        };
        // Only the size is noted, so a change of the service name alone also appears as "setlist"
        // with an unchanged number.
        panel.onSetlistChanged = [this](const SceneSetlist& s) {
            events.add("setlist " + juce::String(s.size));
            rig.store->setSetlist(s);
            refresh();
        };
        panel.onLayerSelected = [this](int i) { events.add("layer " + juce::String(i)); };
        // The flag is read at the moment of the callback, so the text tells whether the panel had
        // raised it before calling onPanic or not.
        panel.onPanic = [this] { events.add(releaseRequest.load() ? "panic after release" : "panic"); };
        panel.onTransposeChanged = [this](int t) { events.add("transpose " + juce::String(t)); };
        panel.onPadVolumeChanged = [this](float v) { events.add("volume " + juce::String(v, 2)); };
        panel.onSustainChanged = [this](bool on) { events.add(on ? "sustain on" : "sustain off"); };
    }
    // Slots, setlist, active scene and prepared slot come from the store. The other four values
    // have no source in the rig, so a test passes them in or takes these defaults.
    void refresh(int padKey = -1, float volume = 0.9f, bool sustain = false, int transpose = 0)
    {
        const auto& s = *rig.store;
        panel.setScenes(s.getSlots(), s.getSetlist(), s.getActiveScene(), s.getPreparedEmptyScene(), padKey, volume,
                        sustain, transpose);
    }
    // Captures a sound with its song and section.
    void scene(int index, const juce::String& sound, const juce::String& song, const juce::String& section)
    {
        // A failed ASSERT leaves only this method, not the calling test, and it compiles only
        // because the method returns void.
        ASSERT_EQ(rig.capture(index, sound), SceneResult::Ok);
        // This is a copy: the edit reaches the store and its file through updateSceneDetails, not
        // through the slot itself.
        auto d = rig.store->getSlots()[(size_t) index];
        d.song = song;
        d.section = section;
        // Without a fade, a later recall goes straight to the stored levels, so the tests need no
        // timing of their own for it.
        d.transition = 0.0;
        rig.store->updateSceneDetails(index, d);
        rig.host.advance(2000);
    }
};

class PerformanceSessionPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A skip raised in SetUp also keeps the test body from running, so machines without a
        // display report skipped tests instead of failures.
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no display";
    }
};

TEST_F(PerformanceSessionPanelTest, RefreshClampsWhatItIsGiven)
{
    // Both pointers may be null for a panel that only takes in state.
    PerformanceSessionPanel panel(nullptr, nullptr);
    SceneSlots slots {};
    slots[4].filled = true;
    // Two kinds of correction are at work: active scene 12 lies outside the slots and becomes -1,
    // while pad key 15 and transpose -30 are pulled to the nearest limits, 11 and -24.
    panel.setScenes(slots, {}, 12, 4, 15, 0.5f, true, -30);
    EXPECT_EQ(panel.getActiveIndex(), -1);
    EXPECT_EQ(panel.getTargetIndex(), -1); // prepared but filled
    EXPECT_EQ(panel.getPadKey(), 11);
    EXPECT_EQ(panel.getTranspose(), -24);
    EXPECT_EQ(panel.getSelectedIndex(), 4); // the first filled slot
    EXPECT_TRUE(panel.getButton(PerformanceSessionPanel::sustainButton).getToggleState());

    // A prepared empty slot becomes the selection on every refresh; without one the selection stays.
    panel.setScenes(slots, {}, 4, 6, -1, 0.5f, false, 0);
    EXPECT_EQ(panel.getSelectedIndex(), 6);
    // Scene 4 is active and filled here, yet the selection stays on 6: a refresh does not drag it
    // to the active scene.
    panel.setScenes(slots, {}, 4, -1, -1, 0.5f, false, 0);
    EXPECT_EQ(panel.getSelectedIndex(), 6);
}

TEST_F(PerformanceSessionPanelTest, ControlsRaiseTheirCallbacksAndRefreshesStaySilent)
{
    PanelRig r;
    // Starting at 23 puts the first click on the limit of 24 and the second one against it. The
    // refresh sets the slider and buttons too, and must do so without notifying, or the store
    // would be told of its own state.
    r.refresh(-1, 0.9f, false, 23);
    EXPECT_TRUE(r.events.isEmpty()) << r.events.joinIntoString(", ");
    // The synchronous notification runs the callback before setValue returns, so no message
    // pumping is needed to see the event.
    r.panel.getPadVolumeSlider().setValue(1.2, juce::sendNotificationSync);
    ASSERT_TRUE(click(r.panel.getButton(PerformanceSessionPanel::transposeUpButton)));
    ASSERT_TRUE(click(r.panel.getButton(PerformanceSessionPanel::transposeUpButton)));
    ASSERT_TRUE(click(r.panel.getButton(PerformanceSessionPanel::sustainButton)));
    ASSERT_TRUE(click(r.panel.getButton(PerformanceSessionPanel::panicButton)));
    // The second "transpose 24" shows that a click at the limit still calls back with the clamped
    // value. "panic after release" shows that the release flag is already up when onPanic runs.
    EXPECT_EQ(r.events, juce::StringArray({ "volume 1.20", "transpose 24", "transpose 24", "sustain on",
                                            "panic after release" }));
    // The editor's buttons are hidden in the stage view.
    EXPECT_FALSE(click(r.panel.getButton(PerformanceSessionPanel::addToSetlistButton)));
    EXPECT_FALSE(r.panel.getButton(PerformanceSessionPanel::previousButton).isVisible());
}

TEST_F(PerformanceSessionPanelTest, TapTempoTakesOneIntervalIntoTheActiveScene)
{
    PanelRig r;
    r.scene(3, "organ", "Santo", "Verso");
    // Taps go to the active scene, so one has to be recalled first, and the refresh below tells
    // the panel which one it is.
    ASSERT_EQ(r.rig.store->applyScene(3, 0, false), SceneResult::Ok);
    r.rig.host.advance(2000);
    r.refresh();
    juce::uint32 now = 10000;
    // The panel reads this variable instead of real time, so the intervals are exact however long
    // the message pumping in click takes.
    r.panel.clock = [&now] { return now; };
    auto& tap = r.panel.getButton(PerformanceSessionPanel::tapTempoButton);
    // The taps fall at 10000, 10150, 12650 and 13150. The first has no predecessor, and the gaps
    // of 150 and 2500 ms yield no edit. The last gap of 500 ms gives 60000 / 500 = 120, hence a
    // single event.
    for (juce::uint32 step : { 0u, 150u, 2500u, 500u })
    {
        now += step;
        click(tap);
    }
    EXPECT_EQ(r.events, juce::StringArray({ "edit 3 bpm 120" }));
    EXPECT_DOUBLE_EQ(r.rig.store->getSlots()[3].bpm, 120.0);
    // One interval counts alone: 250 ms gives 240. An average with the 500 ms before it would be
    // 375 ms and give 160.
    now += 250;
    click(tap);
    EXPECT_DOUBLE_EQ(r.rig.store->getSlots()[3].bpm, 240.0);
}

TEST_F(PerformanceSessionPanelTest, StageCardsRecallTheSetlistNeighboursThroughTheStore)
{
    PanelRig r;
    r.scene(0, "piano", "Alfa", "Verso");
    r.scene(1, "strings", "Alfa", u8("Refrão"));
    r.scene(2, "organ", "Beta", "Intro");
    SceneSetlist list;
    // The setlist order differs from the slot order on purpose, so a card that stepped through
    // slots instead of positions would recall the wrong scene.
    for (int slot : { 2, 0, 1 })
        list.scenes[(size_t) list.size++] = slot;
    r.rig.store->setSetlist(list);
    // Scene 0 sits in the middle position, which gives it a neighbour on both sides: scene 2
    // before and scene 1 after.
    ASSERT_EQ(r.rig.store->applyScene(0, 0, false), SceneResult::Ok);
    r.rig.host.advance(2000);
    r.refresh();

    const auto& s = r.panel.getStageLayout();
    // The refresh after the recall moves the panel to the new active scene. Without it the next
    // tap would still work from the old neighbours.
    const auto tap = [&r](juce::Rectangle<int> card) {
        pressAt(r.panel, card.getCentre());
        r.rig.host.advance(2000);
        r.refresh();
    };
    tap(s.nextCard);
    EXPECT_EQ(r.rig.store->getActiveScene(), 1);
    EXPECT_EQ(r.rig.host.engineFake.sound, "strings"); // the scene's page is in the engine
    tap(s.nextCard);                                   // the last position: "Final", nothing happens
    // From the last position the two taps walk back through scene 0 to scene 2, the first entry of
    // the list.
    tap(s.previousCard);
    tap(s.previousCard);
    EXPECT_EQ(r.events, juce::StringArray({ "recall 1", "recall 0", "recall 2" }));
    EXPECT_EQ(r.rig.store->getActiveScene(), 2);
    EXPECT_EQ(r.rig.host.engineFake.sound, "organ");

    pressAt(r.panel, s.tiles[2].getCentre());
    pressAt(r.panel, s.currentCard.getCentre()); // not clickable
    // StringArray returns an empty string for an index past its end, so a missing event fails the
    // comparison instead of crashing.
    EXPECT_EQ(r.events[3], "layer 2");
    EXPECT_EQ(r.events.size(), 4);
}

TEST_F(PerformanceSessionPanelTest, TheSetlistEditorsEditsReachTheScenesFile)
{
    PanelRig r;
    r.scene(0, "piano", "Alfa", "Verso");
    r.scene(1, "strings", "Beta", "Intro");
    r.scene(2, "organ", "Alfa", "Final");
    r.refresh();
    // Mode 1 is the setlist editor. Its buttons are hidden in the stage view, where click would
    // return false.
    r.panel.setViewMode(1);
    const auto& e = r.panel.getSetlistLayout();
    using P = PerformanceSessionPanel;

    for (int slot : { 0, 1, 2 })
    {
        // The press selects the slot, and the add button then acts on that selection, so the order
        // of the two steps matters.
        pressAt(r.panel, e.cells[(size_t) slot].getCentre());
        EXPECT_EQ(r.panel.getSelectedIndex(), slot);
        ASSERT_TRUE(click(r.panel.getButton(P::addToSetlistButton)));
    }
    // The second "Alfa" scene joined its song: [0, 2, 1].
    const auto& stored = r.rig.store->getSetlist();
    ASSERT_EQ(stored.size, 3);
    EXPECT_EQ(stored.scenes[1], 2);
    EXPECT_FALSE(r.panel.getButton(P::addToSetlistButton).isEnabled()); // already in the list

    // Beta moves in front of the Alfa block.
    pressAt(r.panel, r.panel.getSetlistLayout().rows[2].getCentre());
    EXPECT_EQ(r.panel.getSelectedPosition(), 2);
    // One click moves the scene past the whole two-row block, from position 2 to 0, so the list
    // becomes [1, 0, 2].
    ASSERT_TRUE(click(r.panel.getButton(P::moveUpButton)));
    EXPECT_EQ(r.panel.getSelectedPosition(), 0);

    // Details and the service name.
    pressAt(r.panel, r.panel.getSetlistLayout().cells[1].getCentre());
    // The text is set without a change notification, so it reaches the store through the save
    // button that follows.
    r.panel.getEditor(perfsession::bpmField).setText("95.5", false);
    r.panel.getEditor(perfsession::sectionField).setText(u8("Refrão final"), false);
    ASSERT_TRUE(click(r.panel.getButton(P::saveDetailsButton)));
    r.panel.getEditor(8).setText("Culto de domingo", false);
    // The service name is committed by the return key and not by the save button, so its handler
    // is called directly.
    r.panel.getEditor(8).onReturnKey();

    // What the file holds, read by a store of its own.
    StoreRig reread;
    ASSERT_TRUE(r.rig.scenesFile().copyFileTo(reread.scenesFile()));
    reread.reopen();
    const auto& list = reread.store->getSetlist();
    ASSERT_EQ(list.size, 3);
    EXPECT_EQ((std::vector<int> { list.scenes[0], list.scenes[1], list.scenes[2] }), (std::vector<int> { 1, 0, 2 }));
    EXPECT_EQ(list.name, "Culto de domingo");
    EXPECT_DOUBLE_EQ(reread.store->getSlots()[1].bpm, 95.5);
    EXPECT_EQ(reread.store->getSlots()[1].section, u8("Refrão final"));

    // Removing every position empties the list.
    for (int i = 0; i < 3; ++i)
    {
        // The top row is selected again on each round, so the loop does not depend on where the
        // selection lands after a removal.
        pressAt(r.panel, r.panel.getSetlistLayout().rows[0].getCentre());
        ASSERT_TRUE(click(r.panel.getButton(P::removeButton)));
    }
    EXPECT_EQ(r.rig.store->getSetlist().size, 0);
    EXPECT_EQ(r.panel.getSelectedPosition(), -1);
    EXPECT_FALSE(r.panel.getButton(P::removeButton).isEnabled());
}

TEST_F(PerformanceSessionPanelTest, ServiceNameCommitsOnlyChanges)
{
    PanelRig r;
    r.refresh();
    r.panel.setViewMode(1);
    auto& name = r.panel.getEditor(8);
    name.setText("", false);
    name.onReturnKey();
    EXPECT_EQ(r.events, juce::StringArray()); // "Culto atual" already
    name.setText("Vigilia", false);
    name.onReturnKey();
    // The first return stored the name, so the second finds nothing new to commit.
    name.onReturnKey();
    EXPECT_EQ(r.events, juce::StringArray({ "setlist 0" }));
    EXPECT_EQ(r.rig.store->getSetlist().name, "Vigilia");
}

TEST_F(PerformanceSessionPanelTest, SavingDetailsOfAnUnnamedSceneStoresTheNameItShows)
{
    PanelRig r;
    // Capture sets no name, and the panel fills the gap with a label counted from one: slot 4
    // shows as "Cena 5". Nothing is typed below, so the save stores that label.
    r.scene(4, "pad", "", "");
    r.refresh();
    r.panel.setViewMode(1);
    pressAt(r.panel, r.panel.getSetlistLayout().cells[4].getCentre());
    ASSERT_TRUE(click(r.panel.getButton(PerformanceSessionPanel::saveDetailsButton)));
    EXPECT_EQ(r.rig.store->getSlots()[4].name, "Cena 5");
}

// Both views at the sizes the main window gives the page area, with a few
// pixels that show the cards are where the layout put them.
TEST_F(PerformanceSessionPanelTest, BothViewsPaintAtTheMainWindowsSizes)
{
    PanelRig r;
    r.scene(0, "piano", u8("Grande é o Senhor"), "Verso");
    r.scene(1, "strings", u8("Grande é o Senhor"), u8("Refrão"));
    r.scene(2, "organ", "Santo", "Intro");
    SceneSetlist list;
    for (int slot : { 0, 1, 2 })
        list.scenes[(size_t) list.size++] = slot;
    r.rig.store->setSetlist(list);
    // Scene 1 holds position 1, so the active row in the editor is the row pressed below, and the
    // stage header has "Refrão" as its section.
    ASSERT_EQ(r.rig.store->applyScene(1, 0, false), SceneResult::Ok);
    r.rig.host.advance(2000);
    r.refresh(6, 0.9f, true, -2);

    const juce::Point<int> sizes[] = { { 1280, 626 }, { 1600, 806 }, { 1024, 474 }, { 1920, 986 } };
    for (int view : { 0, 1 })
        for (const auto size : sizes)
        {
            // The same checks run for eight combinations, and this adds the view and size to any
            // failure message.
            SCOPED_TRACE(juce::String(view) + " " + size.toString());
            // Size and view come before any layout is read, because the rectangles used below have
            // to match the picture that is painted.
            r.panel.setSize(size.x, size.y);
            r.panel.setViewMode(view);
            if (view == 1)
                pressAt(r.panel, r.panel.getSetlistLayout().rows[1].getCentre());
            const auto image = render(r.panel);
            // Background at the panel's bottom-left corner: the gradient's dark end.
            const auto corner = image.getPixelAt(2, size.y - 2);
            EXPECT_LT(corner.getBrightness(), 0.06f);
            if (view == 0)
            {
                const auto& s = r.panel.getStageLayout();
                EXPECT_TRUE(r.panel.getLocalBounds().contains(s.actionsCard));
                // The header card's highlighted fill, inside its left edge.
                const auto header = image.getPixelAt(s.header.getX() + 6, s.header.getCentreY());
                EXPECT_GT(header.getRed(), header.getBlue());
                // The level bar of tile 1 in its colour (green), over the track.
                const auto t = s.tiles[0];
                const auto bar = image.getPixelAt(t.getX() + 12, t.getBottom() - 9);
                EXPECT_GT(bar.getGreen(), bar.getRed()) << bar.toString();
                // The section of the scene on stage ("REFRÃO") in accent under the key line.
                const auto section = perfsession::stageHeaderLines(s.header)[3];
                // Glyph edges are blended and their shapes depend on the font, so no single pixel
                // can be relied on. The test counts strongly red ones in the first 120 columns
                // instead.
                int accentPixels = 0;
                for (int y = section.getY(); y < section.getBottom(); ++y)
                    for (int x = section.getX(); x < section.getX() + 120; ++x)
                        if (const auto c = image.getPixelAt(x, y); c.getRed() > 180 && c.getGreen() < 90)
                            ++accentPixels;
                EXPECT_GT(accentPixels, 20);
            }
            else
            {
                const auto& e = r.panel.getSetlistLayout();
                EXPECT_TRUE(r.panel.getLocalBounds().contains(e.setlistCard));
                // The selected row's fill (the active scene's position).
                const auto row = image.getPixelAt(e.rows[1].getX() + 3, e.rows[1].getCentreY());
                EXPECT_EQ(row, juce::Colour(0xff451520)) << row.toString();
            }
            // Each combination leaves its own picture, for example "stage-view-1280x626.png", and
            // the first one that cannot be written ends the test.
            ASSERT_TRUE(tavreltest::writePng(image, screenshotFolder().getChildFile(
                                                        (view == 0 ? juce::String("stage-view-") : juce::String("setlist-editor-"))
                                                        + juce::String(size.x) + "x" + juce::String(size.y) + ".png"))
                            .existsAsFile());
        }
}
} // namespace perfsessionpaneltest
