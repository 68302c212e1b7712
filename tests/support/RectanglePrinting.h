#pragma once

#include <juce_graphics/juce_graphics.h>

#include <ostream>

namespace juce
{
// Rectangles read as x,y,w,h in failure messages.
template <typename T>
void PrintTo(const Rectangle<T>& r, std::ostream* os)
{
    *os << r.toString();
}
} // namespace juce
