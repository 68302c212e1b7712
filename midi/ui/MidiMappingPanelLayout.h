#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where everything of the mapping page goes for a page size: the five cards,
// the buttons and boxes, the status line and the table's row metrics. Pure
// arithmetic in whole pixels, so the page, its tests and the runs that click
// it on screen compute the same places.
// Thread: any (no state).
namespace mappinglayout
{
struct Areas
{
    juce::Rectangle<int> header, device, categories, table, detail;
    juce::Rectangle<int> deviceStatus, tableHeader, list, toast;
    juce::Rectangle<int> search;
    juce::Rectangle<int> detectDevices, mapOnScreen, learnMode, importButton, exportButton, clearMaps;
    // Type, channel, number, device, control, mode: the six cells and their boxes.
    std::array<juce::Rectangle<int>, 6> fieldCells, fieldBoxes;
    juce::Rectangle<int> arm, save;
};

Areas compute(int width, int height);

// Row height for a list height and a number of visible rows: up to 12 rows
// stretch to fill the list, each 29 to 38 px.
int rowHeight(int listHeight, int visibleRows);
// Rows that fit the list (at least 1).
int capacity(int listHeight, int visibleRows);
// The bounds of a visible row slot.
juce::Rectangle<int> rowBounds(juce::Rectangle<int> list, int visibleRows, int slot);
// Columns of a header or row rectangle: the cell of each of the seven columns
// (COMANDO, TIPO, CANAL, CC / NOTA, DISPOSITIVO, CONTROLE, ACAO).
std::array<juce::Rectangle<int>, 7> columns(juce::Rectangle<int> area);
} // namespace mappinglayout
