#pragma once

#include "scenes/SceneRecords.h"

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything of the scenes page lies for a size and a UI scale: the
// header with its title, on-air banner and step buttons, the ten list rows,
// and the detail card with its fields, sound list, buttons and notice line.
// Pure geometry, shared by the page's layout, its hit test, its painting and
// the tests that click it on screen. Threads: any.
struct ScenesPageLayout
{
    juce::Rectangle<int> inner, header, titleArea, bannerSlot, previousButton, nextButton;
    juce::Rectangle<int> body, list, card, cardInner, titleRow;
    std::array<juce::Rectangle<int>, kSceneSlots> rows {};
    juce::Rectangle<int> song, section, key, bpm, meter;
    juce::Rectangle<int> fieldsArea, summaryLabel, soundList;
    juce::Rectangle<int> loadButton, saveButton, clearButton, notice;
    int labelHeight = 12;
};

// `selectedUsed`: the selected scene is recorded (an empty one gives the
// save button the whole save row).
ScenesPageLayout computeScenesPageLayout(juce::Rectangle<int> bounds, float u, bool selectedUsed);
