#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every part of the key-response panel goes for a given panel size.
// A pure function of the bounds, so the layout can be checked and timed
// without a window. Thread: any (no shared state).
struct VelocityPanelLayout
{
    static constexpr int numTiles = 11;

    bool compact = false;
    int headerHeight = 0;
    juce::Rectangle<int> closeButton, title, subtitle;
    juce::Rectangle<int> bottomBar, doneButton, hint; // empty when compact
    juce::Rectangle<int> graphCard, tileCard;
    juce::Rectangle<int> graph, description, status;
    juce::Rectangle<int> tileHeading; // empty when compact
    juce::Rectangle<int> addButton, removeButton, undoButton;
    bool shortRemoveLabel = false; // "Remover" instead of "Remover ponto"
    juce::Rectangle<int> tileGrid;
    int tileColumns = 0;
    std::array<juce::Rectangle<int>, numTiles> tiles;

    static VelocityPanelLayout compute(juce::Rectangle<int> bounds);

    // The column count (2..6) that gives the eleven tiles of a grid area their
    // largest size; the smaller count wins a tie.
    static int chooseTileColumns(int width, int height, bool compact);
    // Places the tiles row by row; the last one reaches the grid's right edge.
    static void placeTiles(juce::Rectangle<int> grid, bool compact, int& columns,
                           std::array<juce::Rectangle<int>, numTiles>& tiles);
};
