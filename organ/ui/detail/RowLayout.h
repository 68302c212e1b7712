#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace tavreldaw::organ::detail
{
// n cells left to right at the row's full height: each (width − gap × (n − 1)) / n
// wide (at least 1, at most what is left), the last taking all that remains,
// a gap of at most what is left after each but the last.
inline std::vector<juce::Rectangle<int>> layOutRow(juce::Rectangle<int> row, int n, int gap)
{
    std::vector<juce::Rectangle<int>> cells;
    if (n <= 0)
        return cells;
    const int base = juce::jmax(1, (row.getWidth() - gap * (n - 1)) / n);
    for (int i = 0; i < n; ++i)
    {
        if (i == n - 1)
            cells.push_back(row);
        else
        {
            cells.push_back(row.removeFromLeft(juce::jmin(base, row.getWidth())));
            row.removeFromLeft(juce::jmin(gap, row.getWidth()));
        }
    }
    return cells;
}
} // namespace tavreldaw::organ::detail
