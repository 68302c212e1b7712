#pragma once

#include <juce_graphics/juce_graphics.h>

#include <array>

// Where every part of the program memory panel goes, from the panel's size and
// a few facts about its state: pure functions, applied by the panel.
//
// Thread contract: pure functions; any thread.
namespace nordmemorypanel
{
struct LayoutFacts
{
    juce::Rectangle<int> bounds;
    bool banner = false; // conflicts, no backup running, not placing
    bool backupRunning = false;
    bool missingBox = false; // conflicts and not placing ("Faltam ...")
    // Best widths of "Restaurar removidos", "Desfazer", "Tirar da memória" and
    // "Ouvir" at 44 px high; 0 for a button that is not shown.
    std::array<int, 4> actionWidths {};
};

struct Layout
{
    juce::Rectangle<int> card, title, subtitle, banner, grid, footerText, missingBox;
    juce::Rectangle<int> close, next, save, cancelBackup;
    std::array<juce::Rectangle<int>, 8> tabs {};
    // Restaurar removidos, Desfazer, Tirar da memória, Ouvir (empty when hidden).
    std::array<juce::Rectangle<int>, 4> actions {};
    std::array<juce::Rectangle<int>, 64> cells {};
};

Layout computeLayout(const LayoutFacts& facts);

// An action button's width from its best width at 44 px: 28 px more, kept within 96..230.
int actionButtonWidth(int bestWidth);
} // namespace nordmemorypanel
