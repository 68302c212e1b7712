#pragma once

#include "scenes/SceneRecords.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// One chip of the strip: the scene, where it lies, and whether it shows the
// name (expanded) or the number only (compact).
struct SceneStripCell
{
    int index = -1;
    juce::Rectangle<int> bounds;
    bool expanded = true;
};

struct SceneStripLayout
{
    juce::Rectangle<int> icon, text;
    std::vector<SceneStripCell> cells;
};

// The one-line strip in the main window's header: the recorded scenes as
// chips (number and song), a click recalls one while any page is open; the
// scenes icon, or the invitation while nothing is recorded, opens the scenes
// page. When the strip narrows, the chip on air keeps its width longest, the
// shortest names stay expanded before longer ones, and in the end the other
// chips show their number only.
// The strip keeps a copy of the records and reports clicks through callbacks.
// Threads: message thread only.
class SceneStrip : public juce::Component
{
public:
    SceneStrip();

    std::function<SceneResult(int)> onRecallScene;
    std::function<void()> onOpenScenesPage;

    void setScenes(const SceneSlots& records, int activeIndex);

    // Computed afresh for every paint and mouse event from the bounds and scale.
    SceneStripLayout computeLayout() const;
    // 100 for the icon (or the text while there are no chips), a scene index
    // for a chip, -1 elsewhere.
    int hitTest(juce::Point<int> p) const;
    using juce::Component::hitTest;

    int getActiveIndex() const noexcept { return activeIndex; }
    int getHoverIndex() const noexcept { return hoverIndex; }

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseDown(const juce::MouseEvent& e) override;

    static constexpr int openTarget = 100;

private:
    SceneSlots records {};
    int activeIndex = -1;
    int hoverIndex = -1;
};

// The chip widths for the text area's width W: desired widths of the chips in
// scene order, the position of the active chip among them (-1 none), the
// compact width and the lower bounds of an expanded chip. Pure, for tests.
struct SceneStripWidths
{
    std::vector<int> widths;
    std::vector<bool> expanded;
};
struct SceneStripSizing
{
    int compact = 0;       // Wc: number block and margins
    int activeMinimum = 0; // below this the active chip goes compact
    int shareMinimum = 0;  // an expanded chip is never narrower when shared
    int lastMinimum = 0;   // the last partly expanded chip in the hand-out
    int spacing = 0;       // S
};
SceneStripWidths shareSceneStripWidths(const std::vector<int>& desired, int activeChip, int W,
                                       const SceneStripSizing& s);
