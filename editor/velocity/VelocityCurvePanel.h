#pragma once

// The key-response panel: the player picks one of ten ready-made velocity curves
// or draws an own one ("Minha curva") and sees the last keys played on it.
//
// Who opens it: the "Editar curva" button of the audio and MIDI settings page
// (AudioSettingsHolder), not the instrument editor: no TimbresEditor member,
// strip control, overlay or channel action opens it, so TimbresEditor has
// nothing to own or wire. The opener's recipe (AudioSettingsHolder follows it):
// hold it in a std::unique_ptr<VelocityCurvePanel>; to open, reset any open
// one, make a new one on the engine with corner radius 18, set onClose to post
// (juce::MessageManager::callAsync with a SafePointer/WeakReference to the
// opener) a call that resets the pointer and gives the opener the keyboard
// focus back, addAndMakeVisible it with bounds width clamp(W - 40, 320, 1320),
// height clamp(H - 32, 360, 780) centred in the opener (W, H its size),
// toFront(true) and grabKeyboardFocus(); in the opener's resized give an open
// panel those same bounds again; closing = onClose (Escape, "×", "Concluir").

#include "editor/velocity/VelocityCurveShapes.h"
#include "editor/velocity/VelocityPanelLayout.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

class TimbresProcessor;

// Thread contract: message thread only. It writes the engine through its
// parameters (host notified), its drawn curve and the stored "velmine" text;
// from the audio thread it only reads the engine's velocity-monitor word, an
// atomic, and it switches the engine's monitor flag (also atomic) on while it
// exists.
class VelocityCurvePanel : public juce::Component, public juce::Timer
{
public:
    static constexpr int numTiles = VelocityPanelLayout::numTiles;
    static constexpr int customTile = 10;
    static constexpr int maxHits = 8;
    static constexpr juce::uint32 hitFadeMs = 2600;

    struct Hit
    {
        int velocity = 0;
        juce::uint32 timeMs = 0;
    };
    struct UndoSnapshot
    {
        bool valid = false;
        int tile = 0;
        VelocityPoints shown, custom;
    };

    class Graph : public juce::Component
    {
    public:
        explicit Graph(VelocityCurvePanel& owner);
        juce::Rectangle<float> plotArea() const;
        juce::Point<float> curvePointPosition(int velocity) const;
        // (touch velocity, output velocity), each 1..127.
        juce::Point<int> positionToCurve(juce::Point<float> position) const;
        int hitTestPoint(juce::Point<float> position) const;

        void mouseDown(const juce::MouseEvent& e) override;
        void mouseDrag(const juce::MouseEvent& e) override;
        void mouseDoubleClick(const juce::MouseEvent& e) override;
        bool keyPressed(const juce::KeyPress& key) override;
        void paint(juce::Graphics& g) override;

    private:
        VelocityCurvePanel& panel;
        bool dragStarted = false;
        int pendingInsertion = 0; // touch velocity, 0 = none
    };

    // A ready-made curve tile (the framework's button already takes a tooltip).
    class TileButton : public juce::Button
    {
    public:
        TileButton(VelocityCurvePanel& owner, int index);
        void paintButton(juce::Graphics& g, bool highlighted, bool down) override;
        int getIndex() const noexcept { return index; }

    private:
        VelocityCurvePanel& panel;
        int index;
    };

    VelocityCurvePanel(TimbresProcessor& engine, float cornerRadius);
    ~VelocityCurvePanel() override;

    // Asks the opener to close (and delete) the panel.
    std::function<void()> onClose;

    // The tiles: name, description, engine choice (-1 for a drawn curve) and
    // ready-made drawn curve (-1 = none).
    static juce::String tileName(int tile);
    static juce::String tileDescription(int tile);
    static int tileChoice(int tile);
    static int tilePreset(int tile);

    VelocityPoints tilePoints(int tile) const;
    VelocityTable tileTable(int tile) const;
    void pushUndo();
    void adoptAsCustomCurve();
    int insertPoint(int x);
    void movePoint(int index, int x, int y);
    void removePoint(int index);
    void syncFromEngine();
    void refreshView();
    void commitCurve();

    // The panel's buttons.
    void selectTile(int tile);
    void addPointInWidestGap();
    void removeSelectedPoint() { removePoint(selectedPoint); }
    void undo();

    // The engine's key response: 5 when the drawn curve is on, else the velcurve choice.
    int engineResponse() const;

    int getSelectedTile() const noexcept { return selectedTile; }
    int getSelectedPoint() const noexcept { return selectedPoint; }
    const VelocityPoints& getShownPoints() const noexcept { return shownPoints; }
    const VelocityPoints& getCustomPoints() const noexcept { return customPoints; }
    const VelocityTable& getDisplayTable() const noexcept { return displayTable; }
    bool canUndo() const noexcept { return undoSnapshot.valid; }
    int getHitCount() const noexcept { return hitCount; }
    Hit getHit(int newestFirst) const noexcept
    {
        return hitHistory[(size_t) juce::jlimit(0, maxHits - 1, newestFirst)];
    }
    const VelocityPanelLayout& getLayout() const noexcept { return layout; }
    bool isCompact() const noexcept { return layout.compact; }
    Graph& getGraph() noexcept { return graph; }
    TileButton& getTile(int i) noexcept { return *tiles[(size_t) juce::jlimit(0, numTiles - 1, i)]; }
    juce::TextButton& getAddButton() noexcept { return addButton; }
    juce::TextButton& getRemoveButton() noexcept { return removeButton; }
    juce::TextButton& getUndoButton() noexcept { return undoButton; }
    juce::TextButton& getDoneButton() noexcept { return doneButton; }
    juce::TextButton& getCloseButton() noexcept { return closeButton; }

    // The status line under the graph and its colour.
    juce::String statusText() const;

    void paint(juce::Graphics& g) override;
    void resized() override;
    bool keyPressed(const juce::KeyPress& key) override;
    void timerCallback() override;

private:
    void close();
    void setCustomText(const VelocityPoints& points);

    TimbresProcessor& engine;
    float cornerRadius;
    int selectedTile = customTile;
    int selectedPoint = -1;
    VelocityPoints shownPoints, customPoints;
    VelocityTable displayTable {};
    UndoSnapshot undoSnapshot;
    std::array<Hit, maxHits> hitHistory {};
    int hitCount = 0;
    std::uint32_t lastHitWord = 0;
    VelocityPanelLayout layout;
    Graph graph { *this };
    std::array<std::unique_ptr<TileButton>, numTiles> tiles;
    juce::TextButton addButton, removeButton, undoButton, doneButton, closeButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(VelocityCurvePanel)
};
