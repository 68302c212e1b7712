/*
 * Lets the player pick or draw a velocity curve and keeps the engine and the view in step. Tiles,
 * buttons, mouse and arrow keys change shownPoints; commitCurve then sends the result to the
 * engine, and refreshView rebuilds displayTable, from which the graph positions and the status
 * text are read. Editing the points of any tile turns the result into the player's own curve,
 * while selecting a tile leaves the stored own curve alone. In the other direction, a timer picks
 * up engine changes made elsewhere and newly played notes. Undo holds one step, so a snapshot has
 * to be taken before an edit begins.
 */
#include "editor/velocity/VelocityCurvePanel.h"
#include "platform/Utf8Text.h"

#include "engine/TimbresProcessor.h"

namespace
{
using tavrel::text::utf8;

// Out-of-range tile numbers fall back to the first or last tile, so the static tile helpers accept
// any int.
const tavrel::engine::velocity::KeyboardResponsePreset& tileEntry(int tile)
{
    return tavrel::engine::velocity::keyboardResponsePresets()[(size_t) juce::jlimit(
        0, VelocityCurvePanel::numTiles - 1, tile)];
}

void styleButton(juce::TextButton& b, juce::uint32 colour, const char* tooltip)
{
    b.setColour(juce::TextButton::buttonColourId, juce::Colour(colour));
    b.setColour(juce::TextButton::textColourOffId, juce::Colours::white);
    b.setColour(juce::TextButton::textColourOnId, juce::Colours::white);
    // Clicking a button leaves the keyboard focus where it was, so the arrow keys can go on moving
    // the point selected in the graph.
    b.setWantsKeyboardFocus(false);
    b.setTooltip(utf8(tooltip));
}
} // namespace

//==============================================================================
juce::String VelocityCurvePanel::tileName(int tile)
{
    return utf8(tileEntry(tile).name);
}
juce::String VelocityCurvePanel::tileDescription(int tile)
{
    return utf8(tileEntry(tile).description);
}
int VelocityCurvePanel::tileChoice(int tile)
{
    return tileEntry(tile).mode;
}
int VelocityCurvePanel::tilePreset(int tile)
{
    return tileEntry(tile).shape;
}

VelocityCurvePanel::VelocityCurvePanel(TimbresProcessor& e, float radius) : engine(e), cornerRadius(radius)
{
    setOpaque(false);
    graph.setTitle("Curva de velocity");
    graph.setWantsKeyboardFocus(true);
    addAndMakeVisible(graph);

    for (int i = 0; i < numTiles; ++i)
    {
        tiles[(size_t) i] = std::make_unique<TileButton>(*this, i);
        addAndMakeVisible(*tiles[(size_t) i]);
    }

    addButton.setButtonText("+ Ponto");
    styleButton(addButton, 0xff23232c, "Põe mais um ponto na curva, no maior espaço livre.");
    addButton.onClick = [this] { addPointInWidestGap(); };
    removeButton.setButtonText("Remover ponto");
    styleButton(removeButton, 0xff23232c, "Apaga o ponto escolhido. As duas pontas ficam.");
    removeButton.onClick = [this] { removeSelectedPoint(); };
    undoButton.setButtonText("Desfazer");
    styleButton(undoButton, 0xff23232c, "Volta a curva como estava antes da última mudança.");
    undoButton.onClick = [this] { undo(); };
    doneButton.setButtonText("Concluir");
    styleButton(doneButton, 0xffd92b40, "Fecha e fica com esta curva.");
    doneButton.onClick = [this] { close(); };
    closeButton.setButtonText(utf8("×"));
    styleButton(closeButton, 0xff2b2b37, "Fechar");
    closeButton.setComponentID("timbrePickerClose");
    closeButton.onClick = [this] { close(); };
    for (auto* b : { &addButton, &removeButton, &undoButton, &doneButton, &closeButton })
        addAndMakeVisible(*b);

    setWantsKeyboardFocus(true);
    // Loads the curve before the timer starts, because each tick compares selectedTile and
    // shownPoints with the engine.
    syncFromEngine();
    engine.getMidiPrePass().setVelocityMonitorEnabled(true);
    // A note played before the panel opened is not shown.
    lastHitWord = engine.getMidiPrePass().getVelocityMonitorWord();
    startTimerHz(30);
}

VelocityCurvePanel::~VelocityCurvePanel()
{
    stopTimer();
    engine.getMidiPrePass().setVelocityMonitorEnabled(false);
}

// Runs from inside a button's onClick or a key handler. An onClose that deleted the panel directly
// would destroy the component whose callback is still running, hence the posted call in the
// opener's recipe.
void VelocityCurvePanel::close()
{
    if (onClose)
        onClose();
}

// The drawn curve's switch wins over the velcurve choice. Without a velcurve parameter the answer
// is 2, which syncFromEngine shows as tile 0.
int VelocityCurvePanel::engineResponse() const
{
    const auto& g = engine.globalParameters();
    if (g.velcustomon != nullptr && g.velcustomon->get())
        return 5;
    return g.velcurve != nullptr ? g.velcurve->getIndex() : 2;
}

void VelocityCurvePanel::setCustomText(const VelocityPoints& points)
{
    engine.keyboardResponse().setUserVelocityCurveText(KeyboardResponse::formatVelocityPoints(points));
}

//==============================================================================
VelocityPoints VelocityCurvePanel::tilePoints(int tile) const
{
    // The order of the tests matters: a ready-made drawn curve also needs no engine choice, so its
    // preset is looked up before a negative choice is taken to mean the player's own points.
    tile = juce::jlimit(0, numTiles - 1, tile);
    const int preset = tilePreset(tile), choice = tileChoice(tile);
    if (preset >= 0)
        return customCurvePreset(preset);
    if (choice < 0)
        return customPoints;
    if (choice == 2)
        return KeyboardResponse::defaultVelocityPoints();
    VelocityPoints p;
    if (choice == 4)
    {
        p.add(1, 100);
        p.add(127, 100);
        return p;
    }
    // Six samples give the player handles to drag. They are a thinned form of the curve; tileTable
    // computes all 127 values from the formula, so the first edit replaces the formula with a
    // curve through these points.
    for (int x : { 1, 8, 24, 56, 96, 127 })
        p.add(x, velocityPowerCurve(x, choice));
    return p;
}

VelocityTable VelocityCurvePanel::tileTable(int tile) const
{
    tile = juce::jlimit(0, numTiles - 1, tile);
    const int choice = tileChoice(tile);
    // The selected tile uses shownPoints, so an edit in progress shows at once; other drawn tiles
    // use their stored points. For formula curves below, entry 0 stays 0 because the loop starts
    // at 1.
    if (choice < 0)
        return KeyboardResponse::velocityPointsToTable(tile == selectedTile ? shownPoints : tilePoints(tile));
    VelocityTable t {};
    for (int i = 1; i <= 127; ++i)
        t[(size_t) i] = (uint8_t) velocityPowerCurve(i, choice);
    return t;
}

// Call after changing selectedTile, shownPoints, selectedPoint or the undo state, since the table
// and the button states derive from them. With six points, only indices 1 to 4 enable the remove
// button; the two ends stay.
void VelocityCurvePanel::refreshView()
{
    displayTable = tileTable(selectedTile);
    addButton.setEnabled(shownPoints.count < VelocityPoints::maxPoints);
    removeButton.setEnabled(selectedPoint > 0 && selectedPoint < shownPoints.count - 1);
    undoButton.setEnabled(undoSnapshot.valid);
    repaint();
}

void VelocityCurvePanel::commitCurve()
{
    const int choice = tileChoice(selectedTile);
    // The drawn table is built before the response switches to 5, so the switch does not bring in
    // the previously drawn curve.
    if (choice < 0)
        engine.keyboardResponse().buildVelocityTable(shownPoints);
    const int wanted = choice < 0 ? 5 : choice;
    // Skipping an unchanged response keeps a drag on an already active drawn curve from setting it
    // again at every step.
    if (wanted != engineResponse())
        engine.keyboardResponse().setKeyboardResponse(wanted);
    refreshView();
}

// Overwrites the previous snapshot. It is called once per gesture and before the first change; a
// call at each drag step would lose the curve as it was before the drag.
void VelocityCurvePanel::pushUndo()
{
    undoSnapshot = { true, selectedTile, shownPoints, customPoints };
}

// Replaces the player's earlier own curve, which then survives only in the undo snapshot.
// insertPoint and movePoint end here without taking one, so their callers do it first.
void VelocityCurvePanel::adoptAsCustomCurve()
{
    customPoints = shownPoints;
    selectedTile = customTile;
    setCustomText(customPoints);
    commitCurve();
}

int VelocityCurvePanel::insertPoint(int x)
{
    auto& p = shownPoints;
    const int n = p.count;
    int i = 0;
    while (i < n && p.points[(size_t) i][0] < x)
        ++i;
    // An insertion must fall strictly between two existing points. With points at 1, 8 and 24, x =
    // 10 gives i = 2, while 1, 8 and 24 themselves are refused with -1.
    if (n >= VelocityPoints::maxPoints || i == 0 || i == n || p.points[(size_t) i][0] == x)
        return -1;
    // Copies from the back so that no point is overwritten before it has moved; the count check
    // above guarantees the extra slot.
    for (int k = n; k > i; --k)
        p.points[(size_t) k] = p.points[(size_t) k - 1];
    // Takes the height from the table of the curve before the insertion, so the new point starts
    // on the line the player sees.
    p.points[(size_t) i] = { x, displayTable[(size_t) juce::jlimit(1, 127, x)] };
    p.count = n + 1;
    adoptAsCustomCurve();
    return i;
}

void VelocityCurvePanel::movePoint(int i, int x, int y)
{
    auto& p = shownPoints;
    if (i < 0 || i >= p.count)
        return;
    auto& pt = p.points[(size_t) i];
    // End points move only vertically. Inner points stay strictly between their neighbours: with
    // those at 8 and 56, x is held to 9..55, which keeps the x values rising and distinct.
    if (i == 0 || i == p.count - 1)
        x = pt[0];
    else
        x = juce::jlimit(p.points[(size_t) i - 1][0] + 1, p.points[(size_t) i + 1][0] - 1, x);
    y = juce::jlimit(1, 127, y);
    // Mouse moves that round to the same curve position stop here, without rewriting the stored
    // text or the engine table.
    if (x == pt[0] && y == pt[1])
        return;
    pt = { x, y };
    adoptAsCustomCurve();
}

void VelocityCurvePanel::removePoint(int i)
{
    auto& p = shownPoints;
    // Also turns away -1, so a double-click away from any point or a removal with nothing selected
    // changes nothing and keeps the undo step.
    if (i <= 0 || i >= p.count - 1)
        return;
    pushUndo();
    for (int k = i; k < p.count - 1; ++k)
        p.points[(size_t) k] = p.points[(size_t) k + 1];
    p.points[(size_t) p.count - 1] = { 1, 1 };
    --p.count;
    // Cleared before adoptAsCustomCurve, whose refresh sets the remove button from the selection.
    selectedPoint = -1;
    adoptAsCustomCurve();
}

void VelocityCurvePanel::syncFromEngine()
{
    customPoints = KeyboardResponse::parseVelocityPoints(engine.keyboardResponse().getUserVelocityCurveText());
    selectedTile = customTile;
    selectedPoint = -1;
    const int response = engineResponse();
    if (response == 5)
    {
        shownPoints = engine.keyboardResponse().getDrawnVelocityCurve();
        bool matched = false;
        // The engine reports only points for a drawn curve, so the tile is found by comparing them
        // with the five ready-made ones, which occupy tiles 5 to 9. On a match customPoints keeps
        // the stored own curve; otherwise the engine's curve becomes the own curve.
        for (int preset = 0; preset < 5 && !matched; ++preset)
            if (shownPoints == customCurvePreset(preset))
            {
                selectedTile = 5 + preset;
                matched = true;
            }
        if (!matched)
            customPoints = shownPoints;
    }
    else
    {
        // Maps an engine choice to its tile, for example choice 0 to tile 2 and choice 2 to tile
        // 0. It must agree with tileChoice, or every timer tick would find a mismatch and
        // synchronise again.
        static constexpr int tileOfChoice[5] = { 2, 1, 0, 3, 4 };
        selectedTile = tileOfChoice[juce::jlimit(0, 4, response)];
        shownPoints = tilePoints(selectedTile);
    }
    refreshView();
}

//==============================================================================
void VelocityCurvePanel::selectTile(int tile)
{
    pushUndo();
    selectedTile = juce::jlimit(0, numTiles - 1, tile);
    selectedPoint = -1;
    shownPoints = tilePoints(selectedTile);
    commitCurve();
}

void VelocityCurvePanel::addPointInWidestGap()
{
    const auto& p = shownPoints;
    if (p.count < 2)
        return;
    // Starting at 1 skips neighbours with no whole number between them. For points at 1, 8, 24,
    // 56, 96 and 127 the widest gap is 40, so the new point lands at (56 + 96) / 2 = 76. The first
    // of equal gaps wins.
    int widest = 1, gap = -1;
    for (int i = 0; i + 1 < p.count; ++i)
    {
        const int w = p.points[(size_t) i + 1][0] - p.points[(size_t) i][0];
        if (w > widest)
        {
            widest = w;
            gap = i;
        }
    }
    if (gap < 0)
        return;
    pushUndo();
    selectedPoint = insertPoint((p.points[(size_t) gap][0] + p.points[(size_t) gap + 1][0]) / 2);
    // insertPoint refreshed the view before selectedPoint received the new index, so the remove
    // button needs a second refresh.
    refreshView();
}

void VelocityCurvePanel::undo()
{
    if (!undoSnapshot.valid)
        return;
    customPoints = undoSnapshot.custom;
    // Cleared before commitCurve so its refresh disables the undo button; the snapshot's other
    // fields remain readable below.
    undoSnapshot.valid = false;
    setCustomText(customPoints);
    selectedTile = undoSnapshot.tile;
    shownPoints = undoSnapshot.shown;
    selectedPoint = -1;
    commitCurve();
}

bool VelocityCurvePanel::keyPressed(const juce::KeyPress& key)
{
    if (key == juce::KeyPress::escapeKey)
    {
        close();
        return true;
    }
    return false;
}

void VelocityCurvePanel::timerCallback()
{
    const int response = engineResponse();
    const int tileResponse = tileChoice(selectedTile) < 0 ? 5 : tileChoice(selectedTile);
    // A difference means the curve was changed outside this panel. The snapshot is dropped because
    // it belongs to the curve that was replaced.
    if (response != tileResponse || (response == 5 && !(engine.keyboardResponse().getDrawnVelocityCurve() == shownPoints)))
    {
        undoSnapshot.valid = false;
        syncFromEngine();
    }

    const auto now = juce::Time::getMillisecondCounter();
    const auto word = engine.getMidiPrePass().getVelocityMonitorWord();
    if (word != lastHitWord)
    {
        lastHitWord = word;
        // Shifts from the oldest end so that index 0 is free for the newest hit; the ninth hit
        // pushes out the first.
        for (int i = maxHits - 1; i > 0; --i)
            hitHistory[(size_t) i] = hitHistory[(size_t) i - 1];
        hitHistory[0] = { (int) (word & 0x7Fu), now };
        hitCount = juce::jmin(hitCount + 1, maxHits);
        // A new hit also changes the status text, so the whole panel repaints. Later ticks repaint
        // just the graph until the newest hit is 2600 ms old; the unsigned subtraction stays right
        // when the millisecond counter wraps.
        repaint();
    }
    else if (hitCount > 0 && now - hitHistory[0].timeMs < hitFadeMs)
        graph.repaint();
}

void VelocityCurvePanel::resized()
{
    layout = VelocityPanelLayout::compute(getLocalBounds());
    closeButton.setBounds(layout.closeButton);
    doneButton.setBounds(layout.doneButton);
    doneButton.setVisible(!layout.compact);
    graph.setBounds(layout.graph);
    addButton.setBounds(layout.addButton);
    removeButton.setBounds(layout.removeButton);
    removeButton.setButtonText(layout.shortRemoveLabel ? "Remover" : "Remover ponto");
    undoButton.setBounds(layout.undoButton);
    for (int i = 0; i < numTiles; ++i)
        tiles[(size_t) i]->setBounds(layout.tiles[(size_t) i]);
}

juce::String VelocityCurvePanel::statusText() const
{
    // A selected point takes precedence over the last played note. Its number is counted from 1,
    // so index 0 reads "Ponto 1".
    if (selectedPoint >= 0 && selectedPoint < shownPoints.count)
    {
        const int x = shownPoints.points[(size_t) selectedPoint][0];
        return "Ponto " + juce::String(selectedPoint + 1) + " de " + juce::String(shownPoints.count) + ":  toque "
               + juce::String(x) + utf8("  →  som ") + juce::String(displayTable[(size_t) juce::jlimit(1, 127, x)]);
    }
    if (hitCount == 0)
        return "Toque uma tecla para ver onde o seu toque cai.";
    const int v = hitHistory[0].velocity;
    return utf8("Seu último toque: ") + juce::String(v) + utf8("  →  o instrumento recebeu ")
           + juce::String(displayTable[(size_t) juce::jlimit(0, 127, v)]);
}

//==============================================================================
VelocityCurvePanel::Graph::Graph(VelocityCurvePanel& owner) : panel(owner) {}

juce::Rectangle<float> VelocityCurvePanel::Graph::plotArea() const
{
    const bool c = panel.isCompact();
    const float left = c ? 20.0f : 28.0f, bottom = c ? 18.0f : 24.0f;
    const auto b = getLocalBounds().toFloat();
    return { b.getX() + left, b.getY() + 8.0f, juce::jmax(0.0f, b.getWidth() - left - 10.0f),
             juce::jmax(0.0f, b.getHeight() - 8.0f - bottom) };
}

juce::Point<float> VelocityCurvePanel::Graph::curvePointPosition(int v) const
{
    const auto plot = plotArea();
    v = juce::jlimit(1, 127, v);
    const float o = (float) panel.displayTable[(size_t) v];
    // Values 1..127 span 126 steps, so velocity 64 sits at 63 / 126, half the width.
    // positionToCurve reverses this mapping.
    return { plot.getX() + (float) (v - 1) / 126.0f * plot.getWidth(),
             plot.getBottom() - (o - 1.0f) / 126.0f * plot.getHeight() };
}

juce::Point<int> VelocityCurvePanel::Graph::positionToCurve(juce::Point<float> p) const
{
    const auto plot = plotArea();
    // Keeps the divisions finite while the plot has no size.
    const float w = juce::jmax(1.0e-6f, plot.getWidth()), h = juce::jmax(1.0e-6f, plot.getHeight());
    const int v = juce::roundToInt((p.x - plot.getX()) / w * 126.0f + 1.0f);
    const int o = juce::roundToInt((plot.getBottom() - p.y) / h * 126.0f + 1.0f);
    return { juce::jlimit(1, 127, v), juce::jlimit(1, 127, o) };
}

int VelocityCurvePanel::Graph::hitTestPoint(juce::Point<float> p) const
{
    int best = -1;
    // Picks the nearest point closer than 22 pixels. Distances are measured to the curve's height
    // in displayTable.
    float bestDistance = 22.0f;
    const auto& pts = panel.shownPoints;
    for (int i = 0; i < pts.count; ++i)
    {
        const float d = curvePointPosition(pts.points[(size_t) i][0]).getDistanceFrom(p);
        if (d < bestDistance)
        {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void VelocityCurvePanel::Graph::mouseDown(const juce::MouseEvent& e)
{
    grabKeyboardFocus();
    dragStarted = false;
    pendingInsertion = 0;
    const auto pos = e.position;
    const int hit = hitTestPoint(pos);
    if (hit < 0)
    {
        const int v = positionToCurve(pos).x;
        // A press near the line only notes where a point could go. Insertion waits for a drag, so
        // a plain click neither alters the curve nor uses up the undo step.
        if (std::abs(curvePointPosition(v).y - pos.y) <= 22.0f)
            pendingInsertion = v;
    }
    if (hit != panel.selectedPoint)
    {
        panel.selectedPoint = hit;
        panel.refreshView();
    }
}

void VelocityCurvePanel::Graph::mouseDrag(const juce::MouseEvent& e)
{
    if (!e.mouseWasDraggedSinceMouseDown() && e.getDistanceFromDragStart() < 3)
        return;
    // Runs once per drag, giving the whole gesture a single undo step. If insertPoint refuses, the
    // selection becomes -1 and movePoint ignores the rest of the drag.
    if (!dragStarted && (pendingInsertion > 0 || panel.selectedPoint >= 0))
    {
        dragStarted = true;
        panel.pushUndo();
        if (pendingInsertion > 0)
        {
            const int inserted = panel.insertPoint(pendingInsertion);
            pendingInsertion = 0;
            if (inserted != panel.selectedPoint)
            {
                panel.selectedPoint = inserted;
                panel.refreshView();
            }
        }
    }
    const auto target = positionToCurve(e.position);
    panel.movePoint(panel.selectedPoint, target.x, target.y);
}

void VelocityCurvePanel::Graph::mouseDoubleClick(const juce::MouseEvent& e)
{
    panel.removePoint(hitTestPoint(e.position));
}

bool VelocityCurvePanel::Graph::keyPressed(const juce::KeyPress& key)
{
    const int i = panel.selectedPoint;
    const auto& pts = panel.shownPoints;
    // Unhandled keys return false and travel on to the parent, which is how Escape reaches the
    // panel while the graph has the focus.
    if (i < 0 || i >= pts.count)
        return false;
    const int code = key.getKeyCode();
    if (code == juce::KeyPress::backspaceKey || code == juce::KeyPress::deleteKey)
    {
        panel.removePoint(i);
        return true;
    }
    const int step = key.getModifiers().isShiftDown() ? 8 : 1;
    int dx = 0, dy = 0;
    if (code == juce::KeyPress::rightKey)
        dx = step;
    else if (code == juce::KeyPress::leftKey)
        dx = -step;
    else if (code == juce::KeyPress::upKey)
        dy = step;
    else if (code == juce::KeyPress::downKey)
        dy = -step;
    else
        return false;
    // Each arrow press takes its own snapshot, so undo goes back one press; with Shift that is a
    // step of 8.
    panel.pushUndo();
    const auto pt = pts.points[(size_t) i];
    panel.movePoint(i, pt[0] + dx, pt[1] + dy);
    return true;
}

//==============================================================================
VelocityCurvePanel::TileButton::TileButton(VelocityCurvePanel& owner, int i)
    : juce::Button(VelocityCurvePanel::tileName(i)), panel(owner), index(i)
{
    setWantsKeyboardFocus(false);
    onClick = [this] { panel.selectTile(index); };
}
