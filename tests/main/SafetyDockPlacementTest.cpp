// Where the floating safety dock goes in a main window built in code: a table
// of window contents and the rectangle the dock must take (or none).
#include "main/SafetyDockPlacement.h"
#include "ui/skin/InteractiveSurface.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
struct Window
{
    Window()
    {
        root.setSize(1280, 720);
        root.addAndMakeVisible(dock);
        overlay.setBounds(root.getLocalBounds());
        // The overlay and the editor start hidden and cover the whole window; a test opens one by
        // making it visible.
        root.addChildComponent(overlay);
        editor.setBounds(root.getLocalBounds());
        root.addChildComponent(editor);
    }
    juce::TextButton& button(juce::Component& parent, juce::Rectangle<int> r, const juce::String& text = "b")
    {
        buttons.push_back(std::make_unique<juce::TextButton>(text));
        buttons.back()->setBounds(r);
        parent.addAndMakeVisible(*buttons.back());
        return *buttons.back();
    }
    // The scene refers to this window's own components, so the Window must outlive it. The
    // initialiser is positional and follows the order of Scene's fields; the assignments after it
    // set what the tests rely on.
    SafetyDockPlacement::Scene scene()
    {
        SafetyDockPlacement::Scene s { root, &dock,   nullptr, {},      0,       false,   nullptr,
                                       true, nullptr, {},      nullptr, nullptr, nullptr, {} };
        s.preferred = { 1100, 6, 88, 30 };
        s.headerHeight = 42;
        s.audioSettings = &overlay;
        s.editorOverlay = &editor;
        return s;
    }
    juce::Component root, dock, overlay, editor, surface;
    // Held by pointer so that references returned by button() stay valid when the vector grows.
    std::vector<std::unique_ptr<juce::TextButton>> buttons;
};

struct Case
{
    const char* name;
    std::function<void(Window&, SafetyDockPlacement::Scene&)> setup;
    // Empty means that no dock may be shown, except in the two rows the loop picks out by index,
    // where the dock must be placed but its exact rectangle is left open.
    std::optional<juce::Rectangle<int>> expected;
};
} // namespace

TEST(SafetyDockPlacement, AvoidsControlsAndCloseButtons)
{
    const Case cases[] = {
        { "nothing in the way: the layout's rectangle", [](Window&, SafetyDockPlacement::Scene&) {},
          juce::Rectangle<int>(1100, 6, 88, 30) },
        { "too small a rectangle: 88 wide, header - 8 high, 96 in from the right",
          [](Window&, SafetyDockPlacement::Scene& s) {
              // 40 px is too narrow, so the box is rebuilt from the header: x = 1280 - 96 = 1184,
              // height = 42 - 8 = 34.
              s.preferred = { 1100, 6, 40, 30 };
          },
          juce::Rectangle<int>(1184, 4, 88, 34) },
        { "a button under it: 96 px left of the button, centred on it",
          [](Window& w, SafetyDockPlacement::Scene&) {
              // Overlaps the preferred rectangle. The 44 px high box beside it is centred on y =
              // 20, so its top would be 20 - 22 = -2.
              w.button(w.root, { 1120, 10, 60, 20 });
          },
          std::nullopt },
        { "audio settings open outside rail mode: top centre",
          [](Window& w, SafetyDockPlacement::Scene&) { w.overlay.setVisible(true); },
          juce::Rectangle<int>(596, 33, 88, 44) },
        { "audio settings open in rail mode, away from the rectangle: the rectangle",
          [](Window& w, SafetyDockPlacement::Scene& s) {
              // The overlay covers x 200 to 800 from y = 100 down, well away from the preferred
              // rectangle at x 1100, y 6 to 36.
              s.railMode = true;
              w.overlay.setBounds(200, 100, 600, 500);
              w.overlay.setVisible(true);
          },
          juce::Rectangle<int>(1100, 6, 88, 30) },
        { "stage-keyboard editor open: an on-screen pedal over the default box counts as a control",
          [](Window& w, SafetyDockPlacement::Scene&) {
              w.surface.setBounds(560, 20, 160, 80);
              // A bare Component is no button; this mark is what makes it count as a control. It
              // covers the default box (596, 33, 88, 44) completely.
              tavrelskin::markInteractiveSurface(w.surface);
              w.editor.addAndMakeVisible(w.surface);
              w.editor.setVisible(true);
          },
          std::nullopt },
        { "stage-keyboard editor open with its panel hidden: no dock",
          [](Window& w, SafetyDockPlacement::Scene& s) {
              w.editor.setVisible(true);
              s.editorInnerPanelVisible = false;
          },
          std::nullopt },
    };
    for (const auto& c : cases)
    {
        // A new window for each row, so that buttons and visibility from one case cannot affect
        // the next.
        Window w;
        auto s = w.scene();
        c.setup(w, s);
        const auto placed = SafetyDockPlacement::place(s);
        // Compares pointers, which works because c refers to the array element itself. The indices
        // 2 and 5 are tied to the row order: adding or moving rows above them means changing the
        // numbers here and below.
        if (c.name == cases[2].name || c.name == cases[5].name)
        {
            // The box beside the button leaves the window at the top (y = -2),
            // so the next candidates are tried; the result must be free.
            ASSERT_TRUE(placed.has_value()) << c.name;
            EXPECT_TRUE(SafetyDockPlacement::isFree(s, *placed)) << c.name << " " << placed->toString();
            const auto under = c.name == cases[2].name ? juce::Rectangle<int>(1120, 10, 60, 20)
                                                       : juce::Rectangle<int>(560, 20, 160, 80);
            EXPECT_FALSE(placed->intersects(under)) << c.name << " " << placed->toString();
            continue;
        }
        EXPECT_EQ(placed.has_value(), c.expected.has_value()) << c.name;
        if (placed && c.expected)
        {
            EXPECT_EQ(*placed, *c.expected) << c.name << ": " << placed->toString();
        }
    }
}

TEST(SafetyDockPlacement, KeepsSixteenPixelsFromACloseButtonAndNeverCoversAControl)
{
    Window w;
    auto s = w.scene();
    w.overlay.setVisible(true);
    // A close button just under the top-centre box and a row of controls
    // across the top of the overlay.
    w.button(w.overlay, { 640, 80, 24, 24 }, "X");
    // The gaps between these buttons are 40 px, too narrow for an 88 px dock, so it cannot slip
    // into the row. The top-centre box ends at y = 77, clear of the X at 80 but inside its 16 px
    // margin, which starts at 64.
    for (int x = 0; x < 1280; x += 120)
        w.button(w.overlay, { x + 20, 120, 80, 30 });
    const auto placed = SafetyDockPlacement::place(s);
    ASSERT_TRUE(placed.has_value());
    EXPECT_FALSE(placed->intersects(juce::Rectangle<int>(640, 80, 24, 24).expanded(16))) << placed->toString();
    EXPECT_TRUE(SafetyDockPlacement::isFree(s, *placed)) << placed->toString();
    // place() only computes; apply() moves the dock, and must arrive at the same rectangle for an
    // unchanged scene.
    SafetyDockPlacement::apply(s);
    EXPECT_EQ(w.dock.getBounds(), *placed);
    EXPECT_TRUE(w.dock.isVisible());

    // The close button found by its tooltip too.
    Window t;
    auto st = t.scene();
    t.overlay.setVisible(true);
    // The button has no text, so the tooltip alone can mark it as a close button.
    t.button(t.overlay, { 600, 60, 30, 30 }, "").setTooltip("Fechar painel");
    const auto p2 = SafetyDockPlacement::place(st);
    ASSERT_TRUE(p2.has_value());
    EXPECT_FALSE(p2->intersects(juce::Rectangle<int>(600, 60, 30, 30).expanded(16))) << p2->toString();
}

namespace
{
// A surface that draws its own controls and headings (as the stage-keyboard
// panel does) at fixed rectangles of itself.
struct DrawnPanel : juce::Component, tavrelskin::DrawnControlsSurface
{
    std::vector<juce::Rectangle<int>> drawn;
    // The area must be in the panel's own coordinates, like the drawn rectangles. Merely touching
    // edges do not count as an overlap.
    bool drawsControlsIn(juce::Rectangle<int> area) const override
    {
        for (const auto& d : drawn)
            if (d.intersects(area))
                return true;
        return false;
    }
};
} // namespace

TEST(SafetyDockPlacement, StandsClearOfWhatAPanelDrawsEvenBetweenItsProbePoints)
{
    Window w;
    auto s = w.scene();
    DrawnPanel panel;
    panel.setBounds(0, 32, 1280, 688);
    // A heading under the top-centre box (596, 33, 88, 44) that none of the
    // five probe points lands on, and rows of drawn knobs below it.
    const juce::Rectangle<int> heading(610, 44 - 32, 30, 8);
    panel.drawn.push_back(heading);
    // Gaps of 30 px across and 20 px down leave no room for the dock among the knobs. The first
    // row starts at window y = 60 + 32 = 92, so the free space lies above it.
    for (int y = 60; y < 680; y += 50)
        for (int x = 0; x < 1280; x += 70)
            panel.drawn.emplace_back(x + 10, y, 40, 30);
    w.editor.addAndMakeVisible(panel);
    w.editor.setVisible(true);
    const auto placed = SafetyDockPlacement::place(s);
    ASSERT_TRUE(placed.has_value());
    EXPECT_TRUE(SafetyDockPlacement::isFree(s, *placed)) << placed->toString();
    // Drawn rectangles are local to the panel and are moved down by its 32 px offset before being
    // compared with the dock's window position.
    for (const auto& d : panel.drawn)
        EXPECT_FALSE(placed->intersects(d.translated(0, 32))) << placed->toString() << " covers " << d.toString();
}

TEST(SafetyDockPlacement, StepsAsideWhenNothingIsFreeAndTheWindowShowsAPanicOfItsOwn)
{
    // The two rounds differ only in the PANIC button, so any change in the result comes from it.
    for (const bool ownPanic : { false, true })
    {
        Window w;
        auto s = w.scene();
        // A new Component has its visible flag off, and adding children does not change that, so
        // the root's is set by hand.
        w.root.setVisible(true);
        DrawnPanel panel;
        panel.setBounds(w.root.getLocalBounds());
        panel.drawn.push_back(panel.getLocalBounds()); // drawn everywhere
        w.editor.addAndMakeVisible(panel);
        w.editor.setVisible(true);
        if (ownPanic)
            w.button(panel, { 1180, 4, 76, 24 }, "PANIC");
        const auto placed = SafetyDockPlacement::place(s);
        // Without a PANIC elsewhere the dock keeps its box: PANIC stays within reach.
        EXPECT_EQ(placed.has_value(), !ownPanic) << (placed ? placed->toString() : juce::String("hidden"));
    }
}
