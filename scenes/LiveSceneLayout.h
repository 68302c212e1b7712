#pragma once

#include "scenes/SceneRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where the live scene bar's parts go: a pure computation from the panel's
// size, shared by the panel and by whoever needs its buttons' places (the
// runs that click them on screen). Threads: any.
struct LiveSceneLayout
{
    int statusHeight = 0;
    int rows = 1;
    int columns = 10;
    int gap = 0;
    int actionWidth = 0;
    int actionHeight = 0;
    int rowHeight = 0;
    int sceneWidth = 0;

    // The layout of an inner area (the panel less 8 px left and right and 4 px
    // top and bottom); 0 or less in either size gives the defaults.
    static LiveSceneLayout compute(int width, int height);
};

// The controls' bounds in a panel of the given local bounds.
struct LiveScenePlacement
{
    int statusHeight = 0;
    std::array<juce::Rectangle<int>, kSceneSlots> scenes {};
    juce::Rectangle<int> record, clear;

    static LiveScenePlacement place(juce::Rectangle<int> panelBounds);
};
