#pragma once

#include <juce_graphics/juce_graphics.h>

// Where the running program's instrument editor lies on screen, read from its
// last "TIMBRES_LAYOUT:" line: its origin (on screen already), its size, the
// view, the strip page and the places of the first strip's card, the
// next-channels arrow, "Editar som" and the master fader, in the editor's own
// coordinates (the main component's scale stretches them on screen).
namespace editoronscreen
{
struct EditorOnScreen
{
    juce::Point<int> origin;
    int width = 0, height = 0;
    juce::String view;
    int first = -1, strips = 0;
    juce::Rectangle<int> card, next, focus, master;
    double scale = 1.0;
    bool valid = false;

    // A point of the editor on screen.
    juce::Point<int> screen(juce::Point<int> p) const { return origin + (p.toDouble() * scale).roundToInt(); }
    // A rectangle of the editor on screen.
    juce::Rectangle<int> screen(juce::Rectangle<int> r) const
    {
        return { screen(r.getTopLeft()), screen(r.getBottomRight()) };
    }
};

EditorOnScreen lastEditorLayout(const juce::String& programOutput);
} // namespace editoronscreen
