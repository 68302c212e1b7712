#pragma once

#include "PaintModelSamples.h"
#include "editor/paint/EditorPainter.h"
#include "ui/skin/RecordingContext.h"

#include <gtest/gtest.h>

// Recording and rendering helpers shared by the painting tests.
namespace painttest
{
using tavreltest::RecordedOp;
using tavreltest::RecordingContext;

// A recording context whose repaint area is a given rectangle, so tests can
// see what a partial repaint draws.
class ClippedRecording : public RecordingContext
{
public:
    explicit ClippedRecording (juce::Rectangle<int> c) : clip (c) {}
    juce::Rectangle<int> getClipBounds() const override { return clip; }
    bool clipRegionIntersects (const juce::Rectangle<int>& r) override { return clip.intersects (r); }

private:
    juce::Rectangle<int> clip;
};

inline RecordingContext recordPaint (const editorpaint::EditorPaintModel& m, bool overChildren = false)
{
    RecordingContext rec;
    juce::Graphics g (rec);
    editorpaint::EditorPainter painter;
    if (overChildren)
        painter.paintOverChildren (g, m);
    else
        painter.paint (g, m);
    return rec;
}

// The text drawn with glyphs whose baseline start lies inside area, in order.
inline juce::String textIn (const RecordingContext& rec, juce::Rectangle<float> area)
{
    juce::String s;
    for (auto& op : rec.glyphs())
        if (area.contains (op.bounds.getX(), op.bounds.getCentreY()))
            s << juce::String::charToString ((juce::juce_wchar) op.glyph);
    return s;
}

// Solid fills of colour whose bounds lie inside area (grown by 1).
inline std::vector<RecordedOp> fillsWithin (const RecordingContext& rec, juce::Colour colour, juce::Rectangle<float> area)
{
    std::vector<RecordedOp> r;
    for (auto& op : rec.fillsIn (colour))
        if (area.expanded (1.0f).contains (op.bounds))
            r.push_back (op);
    return r;
}

inline bool hasFillAt (const RecordingContext& rec, juce::Colour colour, juce::Rectangle<float> bounds, float tol = 0.05f)
{
    for (auto& op : rec.fillsIn (colour))
        if (tavreltest::near (op.bounds, bounds, tol))
            return true;
    return false;
}

inline juce::Image render (const editorpaint::EditorPaintModel& m, bool overChildren = true)
{
    juce::Image image (juce::Image::ARGB, m.localBounds.getWidth(), m.localBounds.getHeight(), true);
    juce::Graphics g (image);
    editorpaint::EditorPainter painter;
    painter.paint (g, m);
    if (overChildren)
        painter.paintOverChildren (g, m);
    return image;
}

// Each channel of a within tol of b's.
inline ::testing::AssertionResult closeColour (juce::Colour a, juce::Colour b, int tol)
{
    if (std::abs (a.getRed() - b.getRed()) <= tol && std::abs (a.getGreen() - b.getGreen()) <= tol
        && std::abs (a.getBlue() - b.getBlue()) <= tol && std::abs (a.getAlpha() - b.getAlpha()) <= tol)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << a.toDisplayString (true) << " vs " << b.toDisplayString (true);
}

// dst with src of alpha a laid over it, an opaque result worked out by hand.
inline juce::Colour over (juce::uint32 dst, juce::uint32 src, float a)
{
    const juce::Colour d (dst), s (src);
    auto mix = [a] (int under, int top) { return (juce::uint8) juce::roundToInt (under * (1.0f - a) + top * a); };
    return juce::Colour (mix (d.getRed(), s.getRed()), mix (d.getGreen(), s.getGreen()), mix (d.getBlue(), s.getBlue()));
}
} // namespace painttest
