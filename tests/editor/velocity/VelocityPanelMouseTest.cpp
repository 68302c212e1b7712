// The panel in a real window: the player draws with the mouse and the notes the
// engine renders offline reach the voices with the drawn velocity.
#include "VelocityPanelRig.h"

#include "support/TestEnv.h"

using velotest::points;
using velotest::response;

namespace
{
juce::File writePanelShot(juce::Component& c, const juce::String& name)
{
    auto file = tavreltest::screenshotFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    juce::PNGImageFormat png;
    if (!out.openedOk() || !png.writeImageToStream(c.createComponentSnapshot(c.getLocalBounds()), out))
        return {};
    return file;
}

struct MousePanel : ::testing::Test
{
    velotest::PlayingEngine rig;
    std::unique_ptr<velotest::PanelWindow> window;
    VelocityCurvePanel* panel = nullptr;

    void SetUp() override
    {
        if (!tavreltest::ensureDisplay())
            GTEST_SKIP() << "no X display (Xvfb) available";
        openWindow(1020, 650);
    }
    void openWindow(int w, int h)
    {
        window.reset();
        window = std::make_unique<velotest::PanelWindow>(rig.engine, w, h);
        panel = window->panel.get();
    }
    // Window position of (touch, output) on the graph's plot.
    juce::Point<float> at(int touch, int output)
    {
        const auto plot = panel->getGraph().plotArea();
        return window->onGraph({ plot.getX() + (float) (touch - 1) / 126.0f * plot.getWidth(),
                                 plot.getBottom() - (float) (output - 1) / 126.0f * plot.getHeight() });
    }
    juce::Point<float> onCurve(int touch) { return at(touch, panel->getDisplayTable()[(size_t) touch]); }
};
} // namespace

TEST_F(MousePanel, PullingTheLineChangesTheVelocityTheVoicesGet)
{
    float natural = 0.0f, drawn = 0.0f;
    EXPECT_EQ(rig.play(60, 40, &natural), 40); // "Natural"

    window->drag(onCurve(40), at(40, 100));
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 40, 100 }, { 127, 127 } }));
    EXPECT_EQ(panel->getSelectedPoint(), 1);
    EXPECT_EQ(panel->getSelectedTile(), 10);
    EXPECT_EQ(response(rig.engine), 5);
    EXPECT_EQ(rig.engine.keyboardResponse().getDrawnVelocityCurve(), panel->getShownPoints());

    // The voice starts at the drawn output and sounds louder than before.
    EXPECT_EQ(rig.play(60, 40, &drawn), 100);
    EXPECT_NEAR(drawn / natural, 100.0f / 40.0f, 0.1f);
    // Between points the voices get the engine's interpolated table, as drawn.
    EXPECT_EQ(rig.play(60, 80), panel->getDisplayTable()[80]);
    EXPECT_GT(panel->getDisplayTable()[80], 80);

    // The whole gesture is one undo step.
    ASSERT_TRUE(panel->canUndo());
    window->clickComponent(panel->getUndoButton());
    EXPECT_EQ(panel->getSelectedTile(), 0);
    EXPECT_EQ(response(rig.engine), 2);
    EXPECT_FALSE(panel->canUndo());
    EXPECT_EQ(rig.play(60, 40), 40);
    EXPECT_TRUE(writePanelShot(window->content, "velocity-panel-1020x650.png").existsAsFile());
}

TEST_F(MousePanel, DraggingAPointStopsBeforeItsNeighbours)
{
    window->clickComponent(panel->getTile(6)); // "Compressor": (1,12) (13,25) (102,36) (118,76) (127,127)
    ASSERT_EQ(response(rig.engine), 5);
    ASSERT_EQ(rig.engine.keyboardResponse().getDrawnVelocityCurve(), panel->tilePoints(6));
    window->drag(onCurve(102), at(125, 50));
    EXPECT_EQ(panel->getShownPoints().points[2][0], 117);
    EXPECT_EQ(panel->getShownPoints().points[2][1], 50);
    EXPECT_EQ(panel->getSelectedTile(), 10);
    EXPECT_EQ(rig.play(60, 117), 50);
    // Undo goes back to the tile, not to the state before the tile was chosen.
    window->clickComponent(panel->getUndoButton());
    EXPECT_EQ(panel->getSelectedTile(), 6);
    EXPECT_EQ(rig.engine.keyboardResponse().getDrawnVelocityCurve(), panel->tilePoints(6));
}

TEST_F(MousePanel, SmallOrDistantPressesChangeNothing)
{
    // Less than 3 px of movement on the line: no point.
    const auto start = onCurve(50);
    window->drag(start, start + juce::Point<float>(1.5f, 1.0f), 2);
    EXPECT_EQ(panel->getShownPoints().count, 2);
    EXPECT_FALSE(panel->canUndo());
    // Select an end point, then press far from the line: deselected, nothing drawn.
    window->click(onCurve(127));
    EXPECT_EQ(panel->getSelectedPoint(), 1);
    window->drag(at(20, 120), at(60, 60));
    EXPECT_EQ(panel->getSelectedPoint(), -1);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 127, 127 } }));
    EXPECT_EQ(response(rig.engine), 2);
}

TEST_F(MousePanel, DoubleClickRemovesAnInnerPoint)
{
    window->clickComponent(panel->getAddButton());
    ASSERT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 64, 64 }, { 127, 127 } }));
    window->click(onCurve(1), true); // an end point stays
    EXPECT_EQ(panel->getShownPoints().count, 3);
    window->click(onCurve(64), true);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 127, 127 } }));
    EXPECT_EQ(rig.engine.keyboardResponse().getDrawnVelocityCurve(), panel->getShownPoints());
}

TEST_F(MousePanel, TilesChooseTheEngineResponseAtEachSize)
{
    struct Size
    {
        int w, h, columns;
    };
    // Columns worked from the tile areas: 309 x 328 -> 3; 216 x 348 (compact) -> 2; 556 x 200 (compact, below) -> 6.
    for (const auto s : { Size { 1020, 650, 3 }, Size { 640, 480, 2 }, Size { 600, 700, 6 } })
    {
        openWindow(s.w, s.h);
        EXPECT_EQ(panel->getLayout().tileColumns, s.columns) << s.w << "x" << s.h;
        window->clickComponent(panel->getTile(3));
        EXPECT_EQ(response(rig.engine), 3);
        EXPECT_EQ(panel->getSelectedTile(), 3);
        window->clickComponent(panel->getTile(9));
        EXPECT_EQ(rig.engine.keyboardResponse().getDrawnVelocityCurve(), panel->tilePoints(9));
        EXPECT_EQ(panel->getDoneButton().isVisible(), !panel->isCompact());
        rig.play(60, 100);
        panel->timerCallback();
        writePanelShot(window->content, "velocity-panel-" + juce::String(s.w) + "x" + juce::String(s.h) + ".png");
    }
}
