// The key-response panel's operations on a real engine: tiles, points and their
// limits, the one undo step, preset recognition, the monitor of played keys.
#include "VelocityPanelRig.h"
#include "support/TestEnv.h"

using velotest::points;
using velotest::response;

namespace
{
// The framework opens the display once per process, the first time anything
// asks for the screens, and a panel asks as soon as it is made: the test
// display is in place before the first test, so the window tests that run
// after these headless ones in the same process still get their windows.
struct DisplayFirst : ::testing::Environment
{
    void SetUp() override { tavreltest::ensureDisplay(); }
};
[[maybe_unused]] auto* const displayFirst = ::testing::AddGlobalTestEnvironment(new DisplayFirst);

struct ModelPanel : ::testing::Test
{
    velotest::PlayingEngine rig;
    TimbresProcessor& engine = rig.engine;
    std::unique_ptr<VelocityCurvePanel> panel;
    void SetUp() override { open(); }
    void open()
    {
        panel = std::make_unique<VelocityCurvePanel>(engine, 18.0f);
        panel->setSize(1020, 650);
    }
};

// The ready-made drawn curves, as the player's tiles name them.
const std::pair<int, VelocityPoints> drawnTiles[] = {
    { 5, points({ { 1, 1 }, { 10, 26 }, { 26, 52 }, { 96, 70 }, { 112, 104 }, { 122, 124 }, { 127, 127 } }) },
    { 6, points({ { 1, 12 }, { 13, 25 }, { 102, 36 }, { 118, 76 }, { 127, 127 } }) },
    { 7, points({ { 1, 1 }, { 7, 8 }, { 32, 9 }, { 64, 28 }, { 96, 70 }, { 118, 123 }, { 127, 127 } }) },
    { 8, points({ { 1, 1 }, { 9, 10 }, { 48, 11 }, { 76, 32 }, { 102, 74 }, { 118, 123 }, { 127, 127 } }) },
    { 9,
      points({ { 1, 1 }, { 7, 25 }, { 38, 33 }, { 76, 48 }, { 108, 74 }, { 119, 96 }, { 124, 124 }, { 127, 127 } }) },
};
} // namespace

TEST_F(ModelPanel, OpensOnTheEngineResponseAndSwitchesTheMonitor)
{
    // A fresh engine plays "Natural" (velcurve 2).
    EXPECT_EQ(panel->getSelectedTile(), 0);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 127, 127 } }));
    EXPECT_EQ(panel->getTile(10).getName(), "Minha curva");
    EXPECT_EQ(panel->getCloseButton().getComponentID(), "timbrePickerClose");
    // The monitor is on while the panel exists: a note changes the word.
    const auto before = engine.getMidiPrePass().getVelocityMonitorWord();
    rig.play(60, 77);
    EXPECT_EQ(engine.getMidiPrePass().getVelocityMonitorWord(), ((before & ~0xFFu) + 256u) | 77u);
    panel.reset();
    const auto after = engine.getMidiPrePass().getVelocityMonitorWord();
    rig.play(60, 50);
    EXPECT_EQ(engine.getMidiPrePass().getVelocityMonitorWord(), after);
}

TEST_F(ModelPanel, FixedTilesSelectTheEngineChoice)
{
    // tile -> velcurve choice
    const std::pair<int, int> expected[] = { { 1, 1 }, { 2, 0 }, { 3, 3 }, { 4, 4 }, { 0, 2 } };
    for (auto [tile, choice] : expected)
    {
        panel->selectTile(tile);
        EXPECT_EQ(response(engine), choice) << tile;
    }
    // "Fixa": two points at 100, every touch gives 100.
    panel->selectTile(4);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 100 }, { 127, 100 } }));
    for (int v = 1; v <= 127; ++v)
        ASSERT_EQ(panel->getDisplayTable()[(size_t) v], 100) << v;
    EXPECT_EQ(rig.play(60, 20), 100);
    // "Leve" shows six points on 127 * (x/127)^0.65.
    const auto leve = panel->tilePoints(1);
    ASSERT_EQ(leve.count, 6);
    const int xs[] = { 1, 8, 24, 56, 96, 127 };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ(leve.points[(size_t) i][0], xs[i]);
        EXPECT_NEAR(leve.points[(size_t) i][1], 127.0 * std::pow(xs[i] / 127.0, 0.65), 0.5 + 1e-9) << xs[i];
    }
}

TEST_F(ModelPanel, DrawnTilesInstallTheirPoints)
{
    for (const auto& [tile, pts] : drawnTiles)
    {
        panel->selectTile(tile);
        EXPECT_EQ(response(engine), 5) << tile;
        EXPECT_EQ(engine.keyboardResponse().getDrawnVelocityCurve(), pts) << tile;
        // The panel draws the table the engine plays.
        EXPECT_EQ(panel->getDisplayTable(), KeyboardResponse::velocityPointsToTable(pts)) << tile;
        EXPECT_EQ(rig.play(60, 70), KeyboardResponse::velocityPointsToTable(pts)[70]) << tile;
    }
}

TEST_F(ModelPanel, RecognisesPresetsOnSync)
{
    for (const auto& [tile, pts] : drawnTiles)
    {
        // Changed behind the panel (a loaded state): picked up on the next tick.
        engine.keyboardResponse().buildVelocityTable(pts);
        engine.keyboardResponse().setKeyboardResponse(5);
        panel->timerCallback();
        EXPECT_EQ(panel->getSelectedTile(), tile);
    }
    const auto own = points({ { 1, 5 }, { 40, 60 }, { 127, 120 } });
    panel->selectTile(0);
    EXPECT_TRUE(panel->canUndo());
    engine.keyboardResponse().buildVelocityTable(own);
    engine.keyboardResponse().setKeyboardResponse(5);
    panel->timerCallback();
    EXPECT_EQ(panel->getSelectedTile(), 10);
    EXPECT_EQ(panel->getShownPoints(), own);
    EXPECT_EQ(panel->getCustomPoints(), own);
    EXPECT_FALSE(panel->canUndo()); // the engine changed behind the panel
    // A velcurve change elsewhere (the settings combo) too.
    engine.keyboardResponse().setKeyboardResponse(3);
    panel->timerCallback();
    EXPECT_EQ(panel->getSelectedTile(), 3);
}

TEST_F(ModelPanel, AddPointGoesIntoTheWidestGap)
{
    panel->addPointInWidestGap();
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 64, 64 }, { 127, 127 } }));
    EXPECT_EQ(panel->getSelectedPoint(), 1);
    EXPECT_EQ(panel->getSelectedTile(), 10);
    EXPECT_EQ(engine.keyboardResponse().getUserVelocityCurveText(), "1:1,64:64,127:127");
    EXPECT_EQ(engine.keyboardResponse().getDrawnVelocityCurve(), panel->getShownPoints());
    EXPECT_EQ(response(engine), 5);
    // Widest gap of (1, 64, 127): the first of the two equal ones.
    panel->addPointInWidestGap();
    EXPECT_EQ(panel->getShownPoints().points[1][0], 32);
    // Up to twelve points, then the button is off and nothing is added.
    for (int i = 0; i < 20; ++i)
        panel->addPointInWidestGap();
    EXPECT_EQ(panel->getShownPoints().count, 12);
    EXPECT_FALSE(panel->getAddButton().isEnabled());
}

struct InsertCase
{
    int x;
    int expected; // index, -1 = refused
};

TEST_F(ModelPanel, InsertLimits)
{
    panel->selectTile(6); // (1,12) (13,25) (102,36) (118,76) (127,127)
    const InsertCase cases[] = { { 1, -1 }, { 0, -1 }, { 127, -1 }, { 128, -1 }, { 13, -1 }, { 2, 1 }, { 126, 5 } };
    for (const auto c : cases)
        EXPECT_EQ(panel->insertPoint(c.x), c.expected) << c.x;
    // The new point lies on the curve as it was shown.
    panel->selectTile(0);
    const int i = panel->insertPoint(90);
    EXPECT_EQ(panel->getShownPoints().points[(size_t) i][1], 90);
    // No thirteenth point.
    panel->selectTile(0);
    for (int x = 10; x <= 100; x += 10)
        panel->insertPoint(x);
    EXPECT_EQ(panel->getShownPoints().count, 12);
    EXPECT_EQ(panel->insertPoint(105), -1);
}

struct MoveCase
{
    int index, x, y;
    int expectedX, expectedY;
};

TEST_F(ModelPanel, MoveAndRemoveLimits)
{
    const auto start = points({ { 1, 1 }, { 30, 40 }, { 60, 70 }, { 127, 127 } });
    const MoveCase cases[] = {
        { 1, 100, 50, 59, 50 },                                               // not past the right neighbour
        { 1, 0, 50, 2, 50 },                                                  // not past the left one
        { 2, 10, 200, 31, 127 },  { 2, 64, -4, 64, 1 }, { 0, 50, 60, 1, 60 }, // end points keep their x
        { 3, 20, 100, 127, 100 },
    };
    for (const auto c : cases)
    {
        engine.keyboardResponse().buildVelocityTable(start);
        engine.keyboardResponse().setKeyboardResponse(5);
        panel->timerCallback();
        panel->movePoint(c.index, c.x, c.y);
        EXPECT_EQ(panel->getShownPoints().points[(size_t) c.index][0], c.expectedX) << c.index << " " << c.x;
        EXPECT_EQ(panel->getShownPoints().points[(size_t) c.index][1], c.expectedY) << c.index << " " << c.y;
        EXPECT_EQ(engine.keyboardResponse().getDrawnVelocityCurve(), panel->getShownPoints());
    }
    engine.keyboardResponse().buildVelocityTable(start);
    panel->timerCallback();
    panel->removePoint(0);
    panel->removePoint(3);
    EXPECT_EQ(panel->getShownPoints(), start);
    panel->removePoint(2);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 30, 40 }, { 127, 127 } }));
    EXPECT_TRUE(panel->canUndo());
}

TEST_F(ModelPanel, EditingLeveTurnsItIntoTheOwnCurve)
{
    panel->selectTile(1);
    const auto leve = panel->getShownPoints();
    panel->pushUndo();
    panel->movePoint(2, 24, 90);
    EXPECT_EQ(panel->getSelectedTile(), 10);
    auto edited = leve;
    edited.points[2][1] = 90;
    EXPECT_EQ(panel->getCustomPoints(), edited);
    EXPECT_EQ(KeyboardResponse::parseVelocityPoints(engine.keyboardResponse().getUserVelocityCurveText()), edited);
    EXPECT_EQ(response(engine), 5);
    EXPECT_EQ(rig.play(60, 24), 90);
    // One undo step: back to "Leve" and the engine's velcurve choice.
    panel->undo();
    EXPECT_EQ(panel->getSelectedTile(), 1);
    EXPECT_EQ(response(engine), 1);
    EXPECT_FALSE(panel->canUndo());
    EXPECT_FALSE(panel->getUndoButton().isEnabled());
}

TEST_F(ModelPanel, OwnCurveSurvivesReopening)
{
    panel->addPointInWidestGap();
    panel->movePoint(1, 64, 100);
    panel.reset();
    open();
    EXPECT_EQ(panel->getSelectedTile(), 10);
    EXPECT_EQ(panel->getShownPoints(), points({ { 1, 1 }, { 64, 100 }, { 127, 127 } }));
    // Choosing a fixed curve keeps the own curve for the "Minha curva" tile.
    panel->selectTile(2);
    EXPECT_EQ(panel->tilePoints(10), points({ { 1, 1 }, { 64, 100 }, { 127, 127 } }));
    panel.reset();
    open();
    EXPECT_EQ(panel->getSelectedTile(), 2);
    EXPECT_EQ(panel->tilePoints(10), points({ { 1, 1 }, { 64, 100 }, { 127, 127 } }));
}

TEST_F(ModelPanel, ShowsTheKeysPlayedSinceItOpened)
{
    panel.reset();
    engine.getMidiPrePass().setVelocityMonitorEnabled(true);
    rig.play(60, 33); // before the panel: not shown
    open();
    panel->timerCallback();
    EXPECT_EQ(panel->getHitCount(), 0);
    EXPECT_EQ(panel->statusText(), "Toque uma tecla para ver onde o seu toque cai.");
    panel->selectTile(3); // "Pesada"
    for (int v : { 20, 40, 60, 80, 100, 110, 120, 125, 90 })
    {
        rig.play(60, v);
        panel->timerCallback();
    }
    EXPECT_EQ(panel->getHitCount(), 8);
    EXPECT_EQ(panel->getHit(0).velocity, 90);
    EXPECT_EQ(panel->getHit(7).velocity, 40);
    const int heard = (int) std::lround(127.0 * std::pow(90.0 / 127.0, 1.6));
    EXPECT_EQ(panel->statusText(),
              juce::String::fromUTF8("Seu último toque: 90  →  o instrumento recebeu ") + juce::String(heard));
    panel->timerCallback(); // no new note: nothing added
    EXPECT_EQ(panel->getHitCount(), 8);
}

TEST_F(ModelPanel, EscapeAsksTheOpenerToClose)
{
    int closes = 0;
    panel->onClose = [&] { ++closes; };
    EXPECT_TRUE(panel->keyPressed(juce::KeyPress(juce::KeyPress::escapeKey)));
    EXPECT_FALSE(panel->keyPressed(juce::KeyPress('a')));
    panel->getDoneButton().triggerClick();
    panel->getCloseButton().triggerClick();
    tavreltest::pumpFor(20);
    EXPECT_EQ(closes, 3);
}

TEST_F(ModelPanel, ArrowKeysMoveTheSelectedPoint)
{
    panel->addPointInWidestGap(); // (64, 64) selected
    auto& graph = panel->getGraph();
    EXPECT_TRUE(graph.keyPressed(juce::KeyPress(juce::KeyPress::rightKey)));
    EXPECT_TRUE(graph.keyPressed(juce::KeyPress(juce::KeyPress::upKey, juce::ModifierKeys::shiftModifier, 0)));
    EXPECT_EQ(panel->getShownPoints().points[1][0], 65);
    EXPECT_EQ(panel->getShownPoints().points[1][1], 72);
    EXPECT_FALSE(graph.keyPressed(juce::KeyPress('x')));
    EXPECT_TRUE(graph.keyPressed(juce::KeyPress(juce::KeyPress::deleteKey)));
    EXPECT_EQ(panel->getShownPoints().count, 2);
    EXPECT_FALSE(graph.keyPressed(juce::KeyPress(juce::KeyPress::leftKey))); // nothing selected
}
