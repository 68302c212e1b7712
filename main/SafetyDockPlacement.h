#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

// Where the floating stage safety dock (PANIC, "Soltar notas") may sit so
// that it hides no control: probes the main component's visible children for
// buttons, sliders, combo boxes, text editors and list boxes, asks surfaces
// that draw their own controls (the stage-keyboard panel), keeps clear of
// close buttons, and falls back to fixed boxes and a stepwise search; when
// nothing is free and the window shows a PANIC of its own, the dock hides.
// Thread: message thread only.
class SafetyDockPlacement
{
public:
    struct Scene
    {
        juce::Component& root;            // the main component
        juce::Component* dock = nullptr;  // skipped by the probes
        juce::Component* toast = nullptr; // skipped by the probes
        juce::Rectangle<int> preferred {}; // the layout's safety rectangle
        int headerHeight = 0;
        bool railMode = false;
        juce::Component* editorOverlay = nullptr;
        bool editorInnerPanelVisible = true;
        juce::Component* timbrePicker = nullptr;
        juce::Rectangle<int> pickerDockSpot {}; // the spot an open picker keeps for the dock
        juce::Component* audioSettings = nullptr;
        juce::Component* aboutPanel = nullptr;
        juce::Component* libraryCatalog = nullptr;
        juce::Rectangle<int> catalogContent {}; // the catalog's content area
    };

    // The dock's rectangle, or nothing when the dock must be hidden.
    static std::optional<juce::Rectangle<int>> place(const Scene& scene);
    // Places the dock: gives it the rectangle and shows it, or hides it.
    static void apply(const Scene& scene);

    // A rectangle is free when none of its five probe points lands on a
    // control, no close button lies within 16 px and no surface that draws
    // its own controls shows one (or a heading) inside it. When a probe hits
    // a control, it is returned through hit.
    static bool isFree(const Scene& scene, juce::Rectangle<int> r, juce::Component** hit = nullptr);
};
