/*
 * Sits behind juce::Graphics and turns painting into a list that tests can query. Calls that
 * change transform, fill, opacity or font edit the top entry of a stack of states, and drawing
 * calls combine that entry with their own arguments into a RecordedOp appended to ops. The list is
 * therefore in painting order, with later entries on top. Clipping has no effect, so shapes that a
 * real renderer would cut away are recorded at full size.
 */
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

// A graphics context that draws nothing and records what is drawn: every fill
// (rectangles, paths, hence strokes too), image and glyph, with its device
// bounds and the fill in force, so tests can assert drawing rules exactly.
namespace tavreltest
{
// One drawing call. Which fields carry meaning depends on the kind: font and glyph are set for
// glyphs only, isRectangle for fills only, and gradient counts only while isGradient is true. An
// image leaves the colour at its default.
struct RecordedOp
{
    enum class Kind { fill, image, glyph };
    Kind kind = Kind::fill;
    juce::Rectangle<float> bounds;     // device coordinates
    juce::Colour colour;               // solid colour (or gradient's first colour)
    bool isGradient = false;
    juce::ColourGradient gradient;
    // Kept apart from the colour, so a test can check the colour as set or as it lands: an opaque
    // colour at opacity 0.4 lands with alpha 102.
    float opacity = 1.0f;
    juce::Font font { 12.0f };
    int glyph = 0;
    bool isRectangle = false;          // drawn with fillRect rather than a path

    // The colour as it lands, opacity folded in.
    juce::Colour effectiveColour() const { return colour.withMultipliedAlpha (opacity); }
};

class RecordingContext : public juce::LowLevelGraphicsContext
{
public:
    std::vector<RecordedOp> ops;

    bool isVectorDevice() const override { return true; }
    // The new offset is applied before the existing transform, so it is measured in the current
    // coordinates: an origin of 10, 0 under a scale of 2 lands at device 20, 0.
    void setOrigin (juce::Point<int> o) override { st().transform = juce::AffineTransform::translation ((float) o.x, (float) o.y).followedBy (st().transform); }
    void addTransform (const juce::AffineTransform& t) override { st().transform = t.followedBy (st().transform); }
    float getPhysicalPixelScaleFactor() override { return 1.0f; }
    // True means that something is still visible, so callers that test the result go on drawing.
    bool clipToRectangle (const juce::Rectangle<int>&) override { return true; }
    bool clipToRectangleList (const juce::RectangleList<int>&) override { return true; }
    void excludeClipRectangle (const juce::Rectangle<int>&) override {}
    void clipToPath (const juce::Path&, const juce::AffineTransform&) override {}
    void clipToImageAlpha (const juce::Image&, const juce::AffineTransform&) override {}
    bool clipRegionIntersects (const juce::Rectangle<int>&) override { return true; }
    // A fixed device area of 8000 x 8000 around the origin, mapped back into current coordinates.
    // After a translation by 10, 20 it starts at -4010, -4020. Paint code that skips what lies
    // outside the clip thus finds ordinary widgets inside it.
    juce::Rectangle<int> getClipBounds() const override
    {
        return juce::Rectangle<int> (-4000, -4000, 8000, 8000)
            .toFloat().transformedBy (states.back().transform.inverted()).getSmallestIntegerContainer();
    }
    bool isClipEmpty() const override { return false; }
    void saveState() override { states.push_back (states.back()); }
    // The bottom state is never popped, because st() and getClipBounds() need at least one entry.
    // A surplus restore does nothing.
    void restoreState() override { if (states.size() > 1) states.pop_back(); }
    // A layer only pairs a save with a restore; its opacity argument is not recorded.
    void beginTransparencyLayer (float) override { saveState(); }
    void endTransparencyLayer() override { restoreState(); }
    void setFill (const juce::FillType& f) override { st().fill = f; }
    void setOpacity (float o) override { st().opacity = o; }
    void setInterpolationQuality (juce::Graphics::ResamplingQuality) override {}

    void fillRect (const juce::Rectangle<int>& r, bool) override { addFill (r.toFloat().transformedBy (st().transform), true); }
    void fillRect (const juce::Rectangle<float>& r) override { addFill (r.transformedBy (st().transform), true); }
    // Each rectangle becomes an operation of its own, so a list of three counts as three fills.
    void fillRectList (const juce::RectangleList<float>& list) override
    {
        for (auto& r : list)
            fillRect (r);
    }
    void fillPath (const juce::Path& p, const juce::AffineTransform& t) override
    {
        // The path's own transform comes first, then that of the state. Only the bounds survive,
        // not the outline.
        addFill (p.getBoundsTransformed (t.followedBy (st().transform)), false);
    }
    void drawImage (const juce::Image& im, const juce::AffineTransform& t) override
    {
        RecordedOp op;
        op.kind = RecordedOp::Kind::image;
        op.bounds = im.getBounds().toFloat().transformedBy (t.followedBy (st().transform));
        op.opacity = st().opacity;
        ops.push_back (op);
    }
    void drawLine (const juce::Line<float>& l) override
    {
        // Recorded without thickness: a horizontal line from 2, 5 to 8, 5 gives bounds of 6 x 0.
        addFill (juce::Rectangle<float> (l.getStart(), l.getEnd()).transformedBy (st().transform), true);
    }
    void setFont (const juce::Font& f) override { st().font = f; }
    const juce::Font& getFont() override { return st().font; }
    void drawGlyph (int glyph, const juce::AffineTransform& t) override
    {
        RecordedOp op;
        op.kind = RecordedOp::Kind::glyph;
        op.colour = st().fill.colour;
        const auto pos = juce::Point<float>().transformedBy (t.followedBy (st().transform));
        // The transformed position is the baseline origin, so the top is found by subtracting the
        // ascent. The width is a nominal 1, not the glyph's advance, and must not be used to
        // measure text.
        op.bounds = { pos.x, pos.y - st().font.getAscent(), 1.0f, st().font.getHeight() };
        op.opacity = st().opacity;
        op.font = st().font;
        op.glyph = glyph;
        if (st().fill.isGradient())
        {
            op.isGradient = true;
            op.gradient = *st().fill.gradient;
        }
        ops.push_back (op);
    }

    // Query helpers -----------------------------------------------------------
    std::vector<RecordedOp> fills() const { return ofKind (RecordedOp::Kind::fill); }
    std::vector<RecordedOp> glyphs() const { return ofKind (RecordedOp::Kind::glyph); }
    std::vector<RecordedOp> images() const { return ofKind (RecordedOp::Kind::image); }

    // Gradients are left out, and the match is exact with opacity folded in: a translucent fill
    // must be asked for with its alpha.
    std::vector<RecordedOp> fillsIn (juce::Colour c) const
    {
        std::vector<RecordedOp> r;
        for (auto& op : ops)
            if (op.kind == RecordedOp::Kind::fill && ! op.isGradient && op.effectiveColour() == c)
                r.push_back (op);
        return r;
    }
    bool hasFill (juce::Colour c) const { return ! fillsIn (c).empty(); }
    // Forgets the operations but keeps the state stack, so a Graphics still using this context can
    // go on drawing.
    void clear() { ops.clear(); }

private:
    struct State
    {
        juce::AffineTransform transform;
        juce::FillType fill { juce::Colours::black };
        float opacity = 1.0f;
        juce::Font font { 12.0f };
    };
    std::vector<State> states { State() };
    // The reference holds only until the next save or restore, which changes the vector.
    State& st() { return states.back(); }

    std::vector<RecordedOp> ofKind (RecordedOp::Kind k) const
    {
        std::vector<RecordedOp> r;
        for (auto& op : ops)
            if (op.kind == k)
                r.push_back (op);
        return r;
    }

    // Expects bounds already in device coordinates; callers apply the transform.
    void addFill (juce::Rectangle<float> bounds, bool isRect)
    {
        RecordedOp op;
        op.kind = RecordedOp::Kind::fill;
        op.bounds = bounds;
        op.colour = st().fill.colour;
        op.opacity = st().opacity;
        op.isRectangle = isRect;
        if (st().fill.isGradient())
        {
            op.isGradient = true;
            // Copied, so the operation stays valid after the fill is replaced.
            op.gradient = *st().fill.gradient;
            op.colour = op.gradient.getColour (0);
        }
        ops.push_back (op);
    }
};

// Rectangles compared within a tolerance (path bounds of curves are exact
// only to the flattening of the curve).
inline bool near (juce::Rectangle<float> a, juce::Rectangle<float> b, float tol = 0.05f)
{
    // Compares position and size separately, so a right or bottom edge may differ by up to twice
    // the tolerance, 0.1 by default.
    return std::abs (a.getX() - b.getX()) <= tol && std::abs (a.getY() - b.getY()) <= tol
           && std::abs (a.getWidth() - b.getWidth()) <= tol && std::abs (a.getHeight() - b.getHeight()) <= tol;
}
} // namespace tavreltest
