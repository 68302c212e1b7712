#pragma once

#include "editor/layout/LayoutTypes.h"

#include <algorithm>

// Cutting helpers shared by the editor layouts. Every cut takes at most what
// is left and never a negative amount, and every rectangle built here has a
// width and height of at least 0, so no negative size can reach a child.
namespace tavrel::editor::layout::detail
{

inline int nonNeg(int v) noexcept { return std::max(0, v); }
inline Rect rect(int x, int y, int w, int h) noexcept { return {x, y, nonNeg(w), nonNeg(h)}; }
inline Rect top(Rect& r, int n) noexcept { return r.removeFromTop(nonNeg(n)); }
inline Rect bottom(Rect& r, int n) noexcept { return r.removeFromBottom(nonNeg(n)); }
inline Rect left(Rect& r, int n) noexcept { return r.removeFromLeft(nonNeg(n)); }
inline Rect right(Rect& r, int n) noexcept { return r.removeFromRight(nonNeg(n)); }
// A w x h rectangle centred in r (the framework's centring, sizes never negative).
inline Rect centred(const Rect& r, int w, int h) noexcept { return r.withSizeKeepingCentre(nonNeg(w), nonNeg(h)); }
// The rectangle from a's top to b's bottom at a's x and width, at least minHeight high.
inline Rect span(const Rect& a, const Rect& b, int minHeight = 1) noexcept
{
    return rect(a.getX(), a.getY(), a.getWidth(), std::max(minHeight, b.getBottom() - a.getY()));
}

// A child placed and shown, or hidden with empty bounds.
inline void shown(Place& p, Rect r) noexcept
{
    p.bounds = r;
    p.show = Show::show;
}
inline void hidden(Place& p) noexcept
{
    p.bounds = {};
    p.show = Show::hide;
}
inline void place(Place& p, Rect r) noexcept { p.bounds = r; }
} // namespace tavrel::editor::layout::detail
