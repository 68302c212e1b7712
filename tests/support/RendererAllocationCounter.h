/*
 * Stands between a paint routine and a real graphics context, so drawing goes on unchanged while
 * the allocations made inside the context land in a separate total. Most overrides hand a lambda
 * to run, which holds a SetAsideAllocations for the length of the call and adds its count to the
 * total at the end. A few plain getters go straight to the wrapped context and add nothing.
 */
#pragma once

#include "support/AllocationProbe.h"

#include <juce_graphics/juce_graphics.h>

namespace tavreltest
{
// A graphics context that forwards every call to a real one and counts the
// heap allocations made inside those calls apart (SetAsideAllocations), so an
// AllocationProbe around a paint routine counts the routine's own allocations
// only and rendererAllocations() the framework renderer's.
//
// Thread contract: one thread, like the context it wraps.
class RendererAllocationCounter : public juce::LowLevelGraphicsContext
{
public:
    // Only a reference is kept, so the wrapped context must outlive this object.
    explicit RendererAllocationCounter(juce::LowLevelGraphicsContext& wrapped) : inner(wrapped) {}

    // The running total since construction; it is never reset, so measure one stretch by the
    // difference of two readings.
    long rendererAllocations() const noexcept { return counted; }

private:
    // Makes the call and passes on its result. The plain auto return type also fits void calls,
    // but it drops references and returns a copy.
    template <typename Call>
    auto run(Call&& call)
    {
        SetAsideAllocations aside;
        // Adding in a destructor lets the count be taken after call() has finished, even when it
        // throws, without storing a result that may be void. add is declared after aside, so it is
        // destroyed first and reads the count while aside still exists. Calls that count 3 and
        // then 2 take the total from 0 to 5.
        struct Add
        {
            long& total;
            const SetAsideAllocations& a;
            ~Add() { total += a.count(); }
        } add { counted, aside };
        return call();
    }

public:
    // run changes the total and is not const, so the const overrides cannot go through it.
    bool isVectorDevice() const override { return inner.isVectorDevice(); }
    void setOrigin(juce::Point<int> p) override
    {
        run([&] { inner.setOrigin(p); });
    }
    void addTransform(const juce::AffineTransform& t) override
    {
        run([&] { inner.addTransform(t); });
    }
    float getPhysicalPixelScaleFactor() override { return inner.getPhysicalPixelScaleFactor(); }
    bool clipToRectangle(const juce::Rectangle<int>& r) override
    {
        return run([&] { return inner.clipToRectangle(r); });
    }
    bool clipToRectangleList(const juce::RectangleList<int>& r) override
    {
        return run([&] { return inner.clipToRectangleList(r); });
    }
    void excludeClipRectangle(const juce::Rectangle<int>& r) override
    {
        run([&] { inner.excludeClipRectangle(r); });
    }
    void clipToPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        run([&] { inner.clipToPath(p, t); });
    }
    void clipToImageAlpha(const juce::Image& i, const juce::AffineTransform& t) override
    {
        run([&] { inner.clipToImageAlpha(i, t); });
    }
    bool clipRegionIntersects(const juce::Rectangle<int>& r) override
    {
        return run([&] { return inner.clipRegionIntersects(r); });
    }
    juce::Rectangle<int> getClipBounds() const override { return inner.getClipBounds(); }
    bool isClipEmpty() const override { return inner.isClipEmpty(); }
    // The saved states live in the wrapped context alone; nothing here has to be kept in step with
    // them.
    void saveState() override
    {
        run([&] { inner.saveState(); });
    }
    void restoreState() override
    {
        run([&] { inner.restoreState(); });
    }
    void beginTransparencyLayer(float opacity) override
    {
        run([&] { inner.beginTransparencyLayer(opacity); });
    }
    void endTransparencyLayer() override
    {
        run([&] { inner.endTransparencyLayer(); });
    }
    void setFill(const juce::FillType& f) override
    {
        run([&] { inner.setFill(f); });
    }
    void setOpacity(float o) override
    {
        run([&] { inner.setOpacity(o); });
    }
    void setInterpolationQuality(juce::Graphics::ResamplingQuality q) override
    {
        run([&] { inner.setInterpolationQuality(q); });
    }
    void fillAll() override
    {
        run([&] { inner.fillAll(); });
    }
    void fillRect(const juce::Rectangle<int>& r, bool replace) override
    {
        run([&] { inner.fillRect(r, replace); });
    }
    void fillRect(const juce::Rectangle<float>& r) override
    {
        run([&] { inner.fillRect(r); });
    }
    void fillRectList(const juce::RectangleList<float>& r) override
    {
        run([&] { inner.fillRectList(r); });
    }
    void fillPath(const juce::Path& p, const juce::AffineTransform& t) override
    {
        run([&] { inner.fillPath(p, t); });
    }
    void drawImage(const juce::Image& i, const juce::AffineTransform& t) override
    {
        run([&] { inner.drawImage(i, t); });
    }
    void drawLine(const juce::Line<float>& l) override
    {
        run([&] { inner.drawLine(l); });
    }
    void setFont(const juce::Font& f) override
    {
        run([&] { inner.setFont(f); });
    }
    // Called directly because run would return a copy, and this reference would then point to a
    // destroyed temporary.
    const juce::Font& getFont() override { return inner.getFont(); }
    void drawGlyph(int glyph, const juce::AffineTransform& t) override
    {
        run([&] { inner.drawGlyph(glyph, t); });
    }
    // On false, JUCE lays the text out itself after this call, and those allocations are not set
    // aside here.
    bool drawTextLayout(const juce::AttributedString& s, const juce::Rectangle<float>& r) override
    {
        return run([&] { return inner.drawTextLayout(s, r); });
    }

private:
    juce::LowLevelGraphicsContext& inner;
    long counted = 0;
};
} // namespace tavreltest
