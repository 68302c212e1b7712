/*
 * Places the instrument panel in the component and paints it in three layers: cached static tiles,
 * then what changes while playing, then the tooltip, toast and readout. Drawing is in fixed design
 * coordinates. The layout shows them either as one picture or, in split mode, as two control rows
 * above a vertically zoomed keyboard. paint stores the render scale before it asks for the layout,
 * then sets a transform and visibleDesignArea for each picture. The live painters cull against
 * that area, so it must be set before they run. The geometry queries work from the same layout,
 * which keeps hit areas and repaint areas in line with the picture.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/KeybedGeometry.h"

#include "engine/TimbresProcessor.h"

#include "nord/ui/canvas/PanelGeometry.h"
#include "nord/ui/canvas/PanelOccupancy.h"
#include "nord/ui/canvas/PanelPainters.h"
#include "nord/ui/canvas/PanelTileCache.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace cpgeo = panelgeometry;
namespace cppaint = panelpaint;

namespace canvaspaint_detail
{
constexpr float ledRadius = 2.05146f;

// An empty cull area means that nothing is culled, so a painter that runs before an area was set
// draws everything.
bool intersectsCull(juce::Rectangle<float> cull, juce::Rectangle<float> r) noexcept
{
    return cull.isEmpty() || cull.intersects(r);
}

// The seven section layers' level faders, in layer order.
constexpr int layerFaders[7] = { 9, 10, 39, 40, 91, 92, 93 };
// The seven layer buttons (their LED 0 shows the layer's switch).
constexpr int layerButtons[7] = { 11, 12, 41, 42, 94, 95, 96 };

// Split points 0..10 stand on these white-key boundaries (C2, F2, ... C7).

// The design rectangle of a drawbar pull at position v (0..8).
juce::Rectangle<float> drawbarPull(const faithful::Control& c, int v) noexcept
{
    // One step moves the pull by 5.63 * 1.4148, about 7.97 design units: position 0 puts it at y
    // 233.2 and position 8 at 296.9. The drawbar LEDs in paintLevelsAndDrawbars use the same step,
    // so the two must change together.
    const float y = ((float) v * 5.63f + 103.4f - 193.0f) * 1.4148f + 359.97f;
    const float w = c.w * 0.86f;
    return { c.x + (c.w - w) / 2.0f, y, w, 15.0f };
}

// Builds a key outline in perspective. Each x is scaled about the keyboard's centre line at 1086,
// with one factor for the top edge and one for the bottom, so keys lean more the further they are
// from the centre. With the black-key factors, x 586 becomes 598.9 at the top and 589.3 at the
// bottom.
juce::Path keyQuad(float left, float right, float top, float bottom, float kTop, float kBottom)
{
    auto px = [](float x, float k) { return 1086.0f + (x - 1086.0f) * k; };
    juce::Path p;
    p.startNewSubPath(px(left, kTop), top);
    p.lineTo(px(right, kTop), top);
    p.lineTo(px(right, kBottom), bottom);
    p.lineTo(px(left, kBottom), bottom);
    p.closeSubPath();
    return p;
}
} // namespace canvaspaint_detail

// ---- Geometry ----

PanelLayout NordPanelCanvas::computeLayout() const
{
    // The layout is worked out anew from the current members on each call, so no stored copy can
    // go stale after a resize or a change of obstacle.
    cpgeo::LayoutInputs in;
    in.bounds = getLocalBounds().toFloat();
    // renderScale is what the last paint saw, so a query between paints uses that scale.
    in.deviceScale = juce::jmax(renderScale, 1.0f);
    in.fullPanel = fullPanelMode;
    in.leftReserve = leftReserve;
    in.obstacleRight = obstacleRight;
    in.obstacleActive = obstacleActive;
    return cpgeo::computeLayout(in);
}

// In split mode no single picture holds the whole panel, so the keyboard region stands for it.
juce::Rectangle<float> NordPanelCanvas::panelBounds() const
{
    const auto layout = computeLayout();
    if (layout.split)
        return keyboardRegion().toFloat();
    return layout.panel;
}

juce::Rectangle<int> NordPanelCanvas::keyboardRegion() const
{
    return cpgeo::keyboardRegion(computeLayout(), getLocalBounds().toFloat());
}

// Gives a control's rectangle in design units, or an empty one for id 0 and for ids outside the
// table; callers test for empty. Use it where a rectangle is needed, because the raw x and y of a
// knob's table entry are its centre.
juce::Rectangle<float> NordPanelCanvas::controlPanelBounds(int id)
{
    if (id <= 0 || id >= faithful::controlCount)
        return {};
    const auto b = faithful::boundsOf(faithful::controlTable()[(size_t) id]);
    return { b.x, b.y, b.w, b.h };
}

bool NordPanelCanvas::drawsControlsIn(juce::Rectangle<int> localArea) const
{
    return panelprint::holdsPrint(computeLayout(), localArea.toFloat(), renderScale);
}

juce::Rectangle<float> NordPanelCanvas::controlBoundsInComponent(const PanelLayout& layout, int id) const
{
    // An unknown control and an empty layout both give an empty rectangle, which repaintControl
    // takes to mean that there is nothing to repaint.
    const auto r = controlPanelBounds(id);
    if (r.isEmpty() || layout.isEmpty())
        return {};
    if (!layout.split)
        return r.transformedBy(cpgeo::designToComponent(layout.panel));
    // The picture is placed first and stretched afterwards, because the stretch is anchored at
    // keyboardTop, a component coordinate. paint builds the same transform for its keyboard part;
    // if the two differed, controls there would be hit and repainted in the wrong place.
    if (r.getY() >= cpgeo::keyboardBandTop)
        return r.transformedBy(
            cpgeo::designToComponent(layout.panel)
                .followedBy(juce::AffineTransform::scale(1.0f, layout.keyboardZoom, 0.0f, layout.keyboardTop)));
    // Design x 1115 divides the two control rows, judged by the control's centre. repaintControl
    // splits the LEDs at the same number.
    const bool upper = r.getCentreX() < 1115.0f;
    return r.transformedBy(cpgeo::designToComponent(upper ? layout.upperRow : layout.lowerRow));
}

juce::Point<float> NordPanelCanvas::toDesignPoint(juce::Point<float> p) const
{
    // The way back from component to design coordinates. With an empty layout the result is the
    // origin, which cannot be told from a real point there.
    const auto layout = computeLayout();
    if (layout.isEmpty())
        return {};
    if (layout.split && p.y >= layout.keyboardTop)
    {
        const float zoom = layout.keyboardZoom > 0.0f ? layout.keyboardZoom : 1.0f;
        // Takes out the vertical zoom before the plain mapping: with keyboardTop 300 and zoom 1.5,
        // y 450 becomes 300 + 150 / 1.5 = 400. The line above replaces a zoom of zero by 1 so that
        // the division holds.
        return cpgeo::toDesign(layout.panel, { p.x, layout.keyboardTop + (p.y - layout.keyboardTop) / zoom });
    }
    return cpgeo::toDesign(cpgeo::panelRectFor(layout, p), p);
}

juce::Rectangle<float> NordPanelCanvas::toPanelRect(juce::Rectangle<float> picture, juce::Rectangle<float> r)
{
    return cpgeo::toPanelRect(picture, r);
}

juce::Rectangle<float> NordPanelCanvas::overlayArea(const PanelLayout& layout) const
{
    // Area for overlays. In split mode it ends at the keyboard, and the maximum keeps its bottom
    // from rising above its top.
    auto area = getLocalBounds().toFloat();
    if (layout.split)
        area = area.withBottom(juce::jmax(layout.keyboardTop, area.getY()));
    return area;
}

// Collects the areas that change with a control: its face, its LEDs and its tooltip. It only
// returns the list, in component pixels, and an unknown id gives an empty one.
juce::RectangleList<int> NordPanelCanvas::repaintControl(int id) const
{
    juce::RectangleList<int> out;
    const auto layout = computeLayout();
    const auto face = controlBoundsInComponent(layout, id);
    if (face.isEmpty())
        return out;
    // The margin takes in what is drawn slightly outside the face, such as the hover ellipse, and
    // rounding outwards keeps partly covered pixels in.
    out.add(face.expanded(3.0f).getSmallestIntegerContainer());
    // The control's LEDs sit beside it on the same row (or on the keyboard strip).
    for (const auto& led : ledTable())
    {
        if (led.controlId != id)
            continue;
        // Slightly larger than the 12 unit box that the live layer culls with, so the glow at an
        // LED's edge is repainted as well.
        const juce::Rectangle<float> d { led.x - 7.0f, led.y - 7.0f, 14.0f, 14.0f };
        auto picture = layout.panel;
        // An LED takes its row from its own centre, not from its control's.
        if (layout.split && d.getY() < cpgeo::keyboardBandTop)
            picture = d.getCentreX() < 1115.0f ? layout.upperRow : layout.lowerRow;
        out.add(d.transformedBy(cpgeo::designToComponent(picture)).getSmallestIntegerContainer());
    }
    const auto tip = tooltipBounds(layout, id);
    if (!tip.isEmpty())
        out.add(tip.expanded(1.0f).getSmallestIntegerContainer());
    return out;
}

// ---- Tiles ----

void NordPanelCanvas::paintStaticTiles(juce::Graphics& g, juce::Rectangle<float> picture, float bandTop,
                                       float bandBottom, int region, float zoom)
{
    // The cache object lives only for this call; the tiles stay in strips, which prepareTileStrips
    // and freeIdleTiles work on too. The lambda paints the static panel when the cache asks for
    // it.
    PanelTileCache cache(strips, tileClockFn());
    cache.paintBand(g, picture, bandTop, bandBottom, (std::uint8_t) region, zoom, renderScale,
                    [this](juce::Graphics& tg, int r) { paintStaticPanel(tg, r); });
}

std::function<juce::uint32()> NordPanelCanvas::tileClockFn() const
{
    // Captures this, so the function must not outlive the canvas.
    return [this] { return (juce::uint32) nowMs(); };
}

void NordPanelCanvas::prepareTileStrips()
{
    // Acquires the strips ahead of a paint. Bands, regions and zooms must be the ones paint passes
    // to paintStaticTiles, or the prepared strips would not be those it needs.
    const auto layout = computeLayout();
    if (layout.isEmpty())
        return;
    PanelTileCache cache(strips, tileClockFn());
    const float rs = juce::jmax(renderScale, 1.0f);
    if (!layout.split)
    {
        // The first argument is device pixels per design unit: a panel at half its design width on
        // a display of scale 2 gives 1.0.
        cache.acquire(rs * layout.panel.getWidth() / cpgeo::designWidth, cpgeo::designTop,
                      cpgeo::designTop + cpgeo::designHeight, 0, 1.0f);
        return;
    }
    // Both rows ask for the whole control band, since each is the full picture placed differently;
    // the clip in paint picks the part that shows.
    cache.acquire(rs * layout.upperRow.getWidth() / cpgeo::designWidth, cpgeo::controlBandTop, cpgeo::keyboardBandTop,
                  1, 1.0f);
    cache.acquire(rs * layout.lowerRow.getWidth() / cpgeo::designWidth, cpgeo::controlBandTop, cpgeo::keyboardBandTop,
                  1, 1.0f);
    // The keyboard belongs to region 0, like the undivided panel, but has a band and zoom of its
    // own.
    cache.acquire(rs * layout.panel.getWidth() / cpgeo::designWidth, cpgeo::keyboardBandTop, cpgeo::keyboardBandBottom,
                  0, layout.keyboardZoom);
}

int NordPanelCanvas::freeIdleTiles()
{
    return PanelTileCache(strips, tileClockFn()).freeIdle();
}

bool NordPanelCanvas::programLoaded() const
{
    // The same test as in ledProgram, so the drawbar LEDs and the switch LEDs agree on whether a
    // program is there.
    return processor != nullptr && processor->stageSession().isActive();
}

// ---- Paint ----

void NordPanelCanvas::paint(juce::Graphics& g)
{
    // Has to come before computeLayout and the tile calls, as both read renderScale. It is never
    // below 1.
    renderScale = juce::jmax(1.0f, g.getInternalContext().getPhysicalPixelScaleFactor());
    painted = true;
    ++paintCount;
    // Adds up the clip area in component units; the factors are widened first so that the product
    // is formed in 64 bits.
    paintedPixels += (std::uint64_t) g.getClipBounds().getWidth() * (std::uint64_t) g.getClipBounds().getHeight();
    const auto layout = computeLayout();
    // An empty layout draws nothing, but the paint has been counted by then.
    if (layout.isEmpty())
        return;
    const auto clip = g.getClipBounds().toFloat();

    if (!layout.split)
    {
        // Tiles are placed in component coordinates, so they are painted before the design
        // transform is added.
        paintStaticTiles(g, layout.panel, cpgeo::designTop, cpgeo::designTop + cpgeo::designHeight, 0, 1.0f);
        {
            juce::Graphics::ScopedSaveState save(g);
            g.addTransform(cpgeo::designToComponent(layout.panel));
            // The live painters skip what lies outside this area, so it must belong to the
            // transform just set.
            visibleDesignArea = cpgeo::toPanelRect(layout.panel, clip);
            // Splitting the work at keyboardTop keeps a repaint of a few keys from drawing the
            // controls, and the other way round. A clip that crosses the line runs both parts.
            if (clip.getY() < layout.keyboardTop)
                paintLiveLayer(g);
            if (clip.getBottom() > layout.keyboardTop)
            {
                paintKeyStates(g);
                paintSplitLeds(g);
            }
        }
    }
    else
    {
        const auto bounds = getLocalBounds().toFloat();
        const auto controlArea = bounds.withBottom(layout.keyboardTop);
        if (controlArea.intersects(clip))
        {
            juce::Graphics::ScopedSaveState save(g);
            g.reduceClipRegion(controlArea.getSmallestIntegerContainer());
            // Covers the whole control area first, so that strips the two rows leave free do not
            // keep old pixels.
            g.fillAll(juce::Colour(0xff871c26));
            const std::pair<juce::Rectangle<float>, juce::Rectangle<float>> rows[] = {
                { layout.upperRow, layout.upperClip }, { layout.lowerRow, layout.lowerClip }
            };
            // Each row runs the complete static and live drawing with its own transform. The row's
            // clip and visibleDesignArea leave only its share of the controls.
            for (const auto& [rowPanel, rowClip] : rows)
            {
                if (!rowClip.intersects(clip))
                    continue;
                // Without a state of its own for each row, the first row's clip and transform
                // would still apply to the second.
                juce::Graphics::ScopedSaveState rowSave(g);
                g.reduceClipRegion(rowClip.getSmallestIntegerContainer());
                paintStaticTiles(g, rowPanel, cpgeo::controlBandTop, cpgeo::keyboardBandTop, 1, 1.0f);
                g.addTransform(cpgeo::designToComponent(rowPanel));
                // The clip is cut to the row before it is mapped, so controls that belong to the
                // other row are culled.
                visibleDesignArea = cpgeo::toPanelRect(rowPanel, clip.getIntersection(rowClip));
                paintLiveLayer(g);
            }
        }
        const auto keyArea = bounds.withTop(layout.keyboardTop);
        if (keyArea.intersects(clip))
        {
            juce::Graphics::ScopedSaveState save(g);
            g.reduceClipRegion(keyArea.getSmallestIntegerContainer());
            paintStaticTiles(g, layout.panel, cpgeo::keyboardBandTop, cpgeo::keyboardBandBottom, 0,
                             layout.keyboardZoom);
            const float zoom = layout.keyboardZoom > 0.0f ? layout.keyboardZoom : 1.0f;
            // The same placement and stretch as in controlBoundsInComponent. The tiles above got
            // the zoom as an argument, while keys and split LEDs get it through this transform.
            g.addTransform(cpgeo::designToComponent(layout.panel)
                               .followedBy(juce::AffineTransform::scale(1.0f, zoom, 0.0f, layout.keyboardTop)));
            const auto visible = clip.getIntersection(keyArea);
            // toPanelRect knows only the unstretched picture, so the zoom is taken out of both
            // position and height. With keyboardTop 300 and zoom 1.5, y 450 and height 75 become
            // 400 and 50.
            const juce::Rectangle<float> unzoomed { visible.getX(),
                                                    layout.keyboardTop + (visible.getY() - layout.keyboardTop) / zoom,
                                                    visible.getWidth(), visible.getHeight() / zoom };
            visibleDesignArea = cpgeo::toPanelRect(layout.panel, unzoomed);
            paintKeyStates(g);
            paintSplitLeds(g);
        }
        // A dark seam and a soft shadow where the rows meet the keyboard.
        g.setColour(juce::Colour(0xd0050506));
        // The saved states have ended, so these are component coordinates again. The seam reaches
        // 1 pixel to each side of the boundary and has to follow both parts to lie over them.
        g.fillRect(bounds.getX(), layout.keyboardTop - 1.0f, bounds.getWidth(), 2.0f);
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha(0.34f),
                                                         layout.keyboardTop + 1.0f, juce::Colours::transparentBlack,
                                                         layout.keyboardTop + 7.0f));
        g.fillRect(bounds.getX(), layout.keyboardTop + 1.0f, bounds.getWidth(), 6.0f);
    }

    // Overlays come last, outside any design transform, so they cover the panel and keep their own
    // size.
    paintHoverTooltip(g, layout);
    paintToast(g, layout);
    paintReadoutBubble(g, layout);
}

// ---- Live layer ----

void NordPanelCanvas::paintLiveLayer(juce::Graphics& g)
{
    const auto stickArea = controlPanelBounds(faithful::PitchStick);
    const auto wheelArea = controlPanelBounds(faithful::ModWheel);
    // The margin of 20 allows for the corners that turn out of the upright rectangles.
    if (canvaspaint_detail::intersectsCull(visibleDesignArea, stickArea.getUnion(wheelArea).expanded(20.0f)))
    {
        auto rotated = [&g](juce::Rectangle<float> r, auto&& body) {
            juce::Graphics::ScopedSaveState save(g);
            // Turns by about 14.6 degrees anticlockwise about the rectangle's own centre, so the
            // bodies can draw the stick and the wheel as if they stood upright.
            g.addTransform(juce::AffineTransform::rotation(-0.255f, r.getCentreX(), r.getCentreY()));
            g.setColour(juce::Colour(0xff040404));
            g.fillRoundedRectangle(r, 1.5f);
            body(r);
        };
        rotated(stickArea, [&](juce::Rectangle<float> r) {
            // The stick moves by at most 2.405 design units either way; a positive value moves it
            // down, as y grows downwards.
            const float shift = juce::jlimit(-1.0f, 1.0f, pitchStick) * 2.405f;
            auto stick = r.withSizeKeepingCentre(r.getWidth() * 0.78f, r.getHeight() * 0.5f).translated(0.0f, shift);
            juce::ColourGradient wood(juce::Colour(0xffeeb16a), stick.getX(), stick.getY(), juce::Colour(0xffa55a22),
                                      stick.getX(), stick.getBottom(), false);
            wood.addColour(0.18, juce::Colour(0xffde9245));
            wood.addColour(0.62, juce::Colour(0xffcf7f36));
            g.setGradientFill(wood);
            g.fillRoundedRectangle(stick, 1.2f);
            g.setColour(juce::Colour(0x2c6b3a10));
            for (int i = 1; i <= 5; ++i)
            {
                const float y = stick.getY() + stick.getHeight() * (float) i / 6.0f;
                g.drawLine(stick.getX() + 1.0f, y, stick.getRight() - 1.0f, y, 0.7f);
            }
            g.setColour(juce::Colour(0x80351805));
            g.drawRoundedRectangle(stick, 1.2f, 0.6f);
        });
        rotated(wheelArea, [&](juce::Rectangle<float> r) {
            auto wheel = r.reduced(r.getWidth() * 0.12f, 1.0f);
            juce::ColourGradient body(juce::Colour(0xff747472), wheel.getX(), wheel.getY(), juce::Colour(0xff525251),
                                      wheel.getX(), wheel.getBottom(), false);
            body.addColour(0.34, juce::Colour(0xffe0e0de));
            body.addColour(0.66, juce::Colour(0xff979795));
            g.setGradientFill(body);
            g.fillRoundedRectangle(wheel, 1.5f);
            // The marker's centre runs from 78 % of the wheel's height at value 0 to 22 % at 1,
            // and value 0.5 puts it in the middle. The 1.27 is half the marker's height.
            const float y =
                wheel.getY() + (0.78f - 0.56f * juce::jlimit(0.0f, 1.0f, modWheel)) * wheel.getHeight() - 1.27f;
            g.setColour(juce::Colour(0x66000000));
            g.fillRect(wheel.getX(), y + 1.0f, wheel.getWidth(), 2.54f);
            g.setColour(juce::Colour(0xff77777a));
            g.fillRect(wheel.getX(), y, wheel.getWidth(), 2.54f);
            g.setColour(juce::Colour(0x99ffffff));
            g.fillRect(wheel.getX(), y, wheel.getWidth(), 0.6f);
        });
    }

    // Order matters from here: caps and faders first, then the two displays, and the LEDs last so
    // that no cap covers them.
    paintControls(g);
    paintLevelsAndDrawbars(g);

    if (canvaspaint_detail::intersectsCull(visibleDesignArea, controlPanelBounds(77)))
        paintOled(g);
    if (canvaspaint_detail::intersectsCull(visibleDesignArea, controlPanelBounds(101)))
        paintSynthDisplay(g);

    for (const auto& led : ledTable())
    {
        // LEDs that are not lit are skipped, so this layer only ever adds light to the static
        // picture.
        if (!isLedLit(led)
            || !canvaspaint_detail::intersectsCull(visibleDesignArea, { led.x - 6.0f, led.y - 6.0f, 12.0f, 12.0f }))
            continue;
        auto colour = juce::Colour(led.colour);
        if (led.index == 0)
            for (int layer = 0; layer < 7; ++layer)
                if (led.controlId == canvaspaint_detail::layerButtons[layer])
                {
                    // Amber marks the layer being edited. The organ section marks both its layers,
                    // piano and synth only the selected one: pianoLayer 1 means layer 3, button
                    // 42. As only lit LEDs get this far, an edited layer that is switched off
                    // shows no amber.
                    const bool edited = (editSection == 0 && layer < 2) || (editSection == 1 && layer == 2 + pianoLayer)
                                        || (editSection == 2 && layer == 4 + synthLayer);
                    if (edited)
                        colour = juce::Colour(0xffffb02a);
                }
        paintLitLed(g, led, true, colour);
    }
}

void NordPanelCanvas::paintControls(juce::Graphics& g)
{
    using K = faithful::Kind;
    for (const auto& c : faithful::controlTable())
    {
        // Entry 0 and entries without width and height have nothing to draw.
        if (c.id == 0 || (c.w <= 0.0f && c.h <= 0.0f))
            continue;
        const auto r = controlPanelBounds(c.id);
        if (!canvaspaint_detail::intersectsCull(visibleDesignArea, r.expanded(4.0f)))
            continue;
        const bool pressed = pressedControl == c.id;
        const bool hovered = hoverControl == c.id;
        const juce::Point<float> centre { c.x, c.y };
        switch (c.kind)
        {
            case K::Button:
            case K::TallButton:
                // A released button needs no drawing, because the static panel beneath shows it;
                // only the pressed cap is painted over it.
                if (pressed)
                    cppaint::keyCap(g, r, cppaint::CapStyle::Dark, true);
                break;
            case K::FramedButton:
                if (pressed)
                    cppaint::keyCap(g, r, cppaint::CapStyle::Framed, true);
                break;
            case K::TallLightButton:
                if (pressed)
                    cppaint::keyCap(g, r, cppaint::CapStyle::Light, true);
                break;
            case K::LightButton:
                // This kind is also redrawn while hovered, with pressed telling the two looks
                // apart.
                if (pressed || hovered)
                    cppaint::keyCap(g, r, cppaint::CapStyle::Light, pressed);
                break;
            case K::RedButton:
                // Only these two red buttons are drawn live, and in their released state too.
                if (c.id == 68 || c.id == 98)
                    cppaint::keyCap(g, r, cppaint::CapStyle::Red, pressed, pressed);
                break;
            case K::StepDial:
            {
                const float angle = c.id == faithful::ProgramDial ? programDialAngle : pianoModelDialAngle;
                const float d = 0.62f * c.w;
                g.setColour(juce::Colours::white.withAlpha(0.85f));
                // Angle 0 puts the dot straight up and growing angles turn it clockwise, hence
                // sine for x and minus cosine for y. The 1.1 centres the dot of 2.2.
                g.fillEllipse(c.x + d * std::sin(angle) - 1.1f, c.y - d * std::cos(angle) - 1.1f, 2.2f, 2.2f);
                break;
            }
            case K::Knob:
            case K::MasterKnob:
            case K::LargeKnob: paintKnobCap(g, centre, c.w, knobValue(c.id), c.kind == K::MasterKnob); break;
            // An encoder gets only a new pointer, while the knob kinds above have their body
            // redrawn as well.
            case K::Encoder: cppaint::knobPointer(g, centre, c.w, knobValue(c.id), false); break;
            default: break;
        }
        // The veil goes over the finished cap. Level faders are left out because they show
        // hovering by brighter cap colours of their own.
        if (hovered && c.kind != K::Led && c.kind != K::LevelFader && c.kind != K::Drawbar && c.kind != K::Area)
        {
            g.setColour(juce::Colours::white.withAlpha(0.1f));
            if (faithful::isRound(c.kind))
                g.fillEllipse(r.expanded(1.0f));
            else
                g.fillRoundedRectangle(r, 2.5f);
        }
    }
}

void NordPanelCanvas::paintLevelsAndDrawbars(juce::Graphics& g)
{
    const auto& table = faithful::controlTable();
    for (int layer = 0; layer < 7; ++layer)
    {
        const auto& fader = table[(size_t) canvaspaint_detail::layerFaders[layer]];
        const juce::Rectangle<float> f { fader.x, fader.y, fader.w, fader.h };
        if (!canvaspaint_detail::intersectsCull(visibleDesignArea, f.expanded(24.0f)))
            continue;
        // Levels run from 0 to 127; the limit keeps values outside that from pushing the cap off
        // its track.
        const float l = juce::jlimit(0.0f, 1.0f, (float) layerLevel[(size_t) layer] / 127.0f);
        if (layerOn[(size_t) layer])
        {
            const float step = f.getHeight() / 12.0f;
            // Segment k lights half a segment early, which rounds to the nearest twelfth. Level 64
            // gives 0.504 and lights six, level 6 lights one and level 5 none. A layer that is off
            // lights none, though its cap is still drawn.
            for (int k = 1; k <= 12 && l >= (float) k / 12.0f - 1.0f / 24.0f; ++k)
            {
                const juce::Point<float> c { f.getCentreX(), f.getBottom() - ((float) k - 0.5f) * step };
                g.setColour(juce::Colour(0x4078ff2a));
                g.fillRoundedRectangle(juce::Rectangle<float>(6.37f, 4.32f).withCentre(c), 0.71f);
                const auto seg = juce::Rectangle<float>(4.95f, 2.90f).withCentre(c);
                g.setGradientFill(juce::ColourGradient(juce::Colour(0xffcbff70), seg.getX(), seg.getY(),
                                                       juce::Colour(0xff6fdc22), seg.getRight(), seg.getBottom(),
                                                       false));
                g.fillRect(seg);
            }
        }
        // The drag counts as well, so the cap stays bright when the pointer leaves it while
        // dragging.
        const bool lit = hoverControl == fader.id || (dragControl == fader.id && dragMode != 0);
        // The travel is the track's height less the cap's own 13.79, so the cap stays inside: at 0
        // it rests on the bottom edge, at 1 it touches the top.
        const juce::Rectangle<float> cap { f.getCentreX() - 17.19f / 2.0f,
                                           f.getY() + f.getHeight() - 13.79f - (f.getHeight() - 13.79f) * l, 17.19f,
                                           13.79f };
        g.setColour(juce::Colours::black.withAlpha(0.45f));
        g.fillRoundedRectangle(cap.translated(0.0f, 1.0f), 1.84f);
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(lit ? 0xffd6d3d0u : 0xffc6c3c0u), cap.getY(),
                                                         juce::Colour(lit ? 0xff9c9895u : 0xff8b8784u),
                                                         cap.getBottom()));
        g.fillRoundedRectangle(cap, 1.84f);
        const auto face = cap.withSizeKeepingCentre(15.47f, 10.48f);
        g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(lit ? 0xffc4c1beu : 0xffb2aeabu), face.getY(),
                                                         juce::Colour(lit ? 0xffb4b0adu : 0xffa29e9bu),
                                                         face.getBottom()));
        g.fillRoundedRectangle(face, 1.2f);
        g.setColour(juce::Colour(0x50ffffff));
        g.drawLine(cap.getX() + 1.5f, cap.getY() + 0.5f, cap.getRight() - 1.5f, cap.getY() + 0.5f, 0.6f);
        g.setColour(juce::Colour(0x70000000));
        g.drawRoundedRectangle(cap, 1.84f, 0.5f);
    }

    // Drawbar LEDs show the drawbar settings while no program drives them or
    // the selected organ layer shows its preset.
    const bool showBarLeds = !programLoaded() || organPresetFlag(organLayer);
    for (int j = 0; j < 9; ++j)
    {
        const auto& bar = table[(size_t) (faithful::FirstDrawbar + j)];
        const juce::Rectangle<float> area { bar.x, bar.y, bar.w, bar.h };
        if (!canvaspaint_detail::intersectsCull(visibleDesignArea, area.expanded(4.0f)))
            continue;
        // Limited once here, as both the LED count and the pull's position depend on it.
        const int v = juce::jlimit(0, 8, drawbars[(size_t) j]);
        if (showBarLeds)
            for (int k = 0; k < v; ++k)
            {
                // Setting 3 lights three LEDs, at 4.0, 12.0 and 19.9 units below the top, in the
                // same steps in which the pull moves.
                const juce::Point<float> c { area.getCentreX(), area.getY() + 4.0f + (float) k * 5.63f * 1.4148f };
                g.setColour(juce::Colour(0x40ff4a55));
                g.fillRoundedRectangle(juce::Rectangle<float>(9.5f, 7.5f).withCentre(c), 1.0f);
                const auto cell = juce::Rectangle<float>(6.79f, 5.23f).withCentre(c);
                g.setGradientFill(juce::ColourGradient::vertical(juce::Colour(0xffff8f88), cell.getY(),
                                                                 juce::Colour(0xfff0383e), cell.getBottom()));
                g.fillRect(cell);
            }
        // Drawn after its LEDs so that the handle lies over them. Counted from 0, bars 2, 3, 5 and
        // 8 get the white cap.
        paintDrawbarCap(g, canvaspaint_detail::drawbarPull(bar, v), j == 2 || j == 3 || j == 5 || j == 8);
    }
}

void NordPanelCanvas::paintKnobCap(juce::Graphics& g, juce::Point<float> centre, float radius, float value, bool large)
{
    // The body has to come first, as it would cover the pointer.
    cppaint::knobBody(g, centre, radius);
    cppaint::knobPointer(g, centre, radius, value, large);
}

void NordPanelCanvas::paintDrawbarCap(juce::Graphics& g, juce::Rectangle<float> r, bool white)
{
    cppaint::drawbarHandle(g, r, white);
}

void NordPanelCanvas::paintLitLed(juce::Graphics& g, const PanelLed& led, bool lit, juce::Colour colour)
{
    if (led.shape == panelart::LedShape::Round)
        cppaint::roundLed(g, { led.x, led.y }, canvaspaint_detail::ledRadius, lit, colour);
    else
        cppaint::triangleLed(g, { led.x, led.y }, (int) led.shape, lit, colour);
}

// ---- Keys and split points ----

void NordPanelCanvas::paintKeyStates(juce::Graphics& g)
{
    // A key counts as held from either source, so releasing the mouse does not clear a note that
    // is still down in keyDown.
    auto held = [this](int note) { return keyDown[(size_t) note] || mouseHeldNote[(size_t) note]; };
    // The highlight of a key that is not held: amber while only the sustain holds
    // it, else the fading flash of a note just played.
    auto softColour = [this](int note, bool black) -> juce::Colour {
        // Sustain wins over the flash, so a sustained key stays amber instead of fading.
        if (keySustained[(size_t) note])
            return juce::Colour(black ? 0xaaf4b73bu : 0x66f4b73bu);
        const float d = keyFlash[(size_t) note];
        // Below 0.02 the flash counts as over; the transparent colour then lets the loops skip the
        // key. At full strength the alpha is 0.55 on black keys and 0.42 on white ones.
        if (d > 0.02f)
            return juce::Colour(0xffff5a6e).withAlpha((black ? 0.55f : 0.42f) * d);
        return juce::Colours::transparentBlack;
    };

    // 52 white keys and then 36 black ones, 88 in all. The black keys must follow, since they lie
    // over the white ones.
    for (int i = 0; i <= 51; ++i)
    {
        const int note = whiteKeyNote(i);
        const bool down = held(note);
        const auto soft = softColour(note, false);
        if (!down && soft.isTransparent())
            continue;
        const auto shape = whiteKeyStateShape(i, 0.75f);
        if (down)
        {
            // Red that grows stronger towards the front edge, followed by a short shadow at the
            // back, makes the key look pushed down.
            g.setGradientFill(
                juce::ColourGradient::vertical(juce::Colour(0x40e8364d), 372.0f, juce::Colour(0xc0e8364d), 603.0f));
            g.fillPath(shape);
            g.setGradientFill(juce::ColourGradient::vertical(juce::Colours::black.withAlpha(0.3f), 372.0f,
                                                             juce::Colours::transparentBlack, 442.0f));
            g.fillPath(shape);
            g.setColour(juce::Colour(0xffe8364d));
            // A solid strip on the key's front edge. Its inset of 0.75 matches the gap given to
            // whiteKeyStateShape, so the sides line up.
            g.fillPath(canvaspaint_detail::keyQuad(whiteKeyEdgeX(i - 1) + 0.75f, whiteKeyEdgeX(i) - 0.75f, 585.0f,
                                                   603.0f, 1.003535f, 1.0060802f));
        }
        else
        {
            g.setColour(soft);
            g.fillPath(shape);
        }
    }
    for (int j = 0; j < 36; ++j)
    {
        const int note = blackKeyNote(j);
        const bool down = held(note);
        const auto soft = softColour(note, true);
        if (!down && soft.isTransparent())
            continue;
        const float c = blackKeyCentreX(j);
        // 22 units wide before the perspective scaling; factors below 1 that rise towards the
        // front make the key lean to the centre at the back.
        const auto shape = canvaspaint_detail::keyQuad(c - 11.0f, c + 11.0f, 377.0f, 514.0f, 0.9741238f, 0.9934956f);
        if (down)
            g.setGradientFill(
                juce::ColourGradient::vertical(juce::Colour(0xffd8304a), 377.0f, juce::Colour(0xff5e0a17), 514.0f));
        else
            g.setColour(soft);
        // One fill serves both cases, using the gradient or the soft colour chosen just above.
        g.fillPath(shape);
    }
}

int NordPanelCanvas::whiteKeyNote(int i) noexcept
{
    return keybed::whiteKeyNote(i);
}

int NordPanelCanvas::blackKeyNote(int j) noexcept
{
    return keybed::blackKeyNote(j);
}

// Gives the index among the black keys, or -1 when the note falls on a white key.
int NordPanelCanvas::blackKeyIndexOf(int note) noexcept
{
    const auto key = keybed::keyOfNote(note);
    return key.black ? key.index : -1;
}

juce::Path NordPanelCanvas::whiteKeyStateShape(int i, float gap)
{
    return keybed::whiteKeyPressShape(i, gap);
}

void NordPanelCanvas::paintSplitLeds(juce::Graphics& g)
{
    // With the split off no point is shown, even if its zoneOn flag is still set.
    if (split.on == 0)
        return;
    for (int k = 0; k < 3; ++k)
    {
        if (split.zoneOn[(size_t) k] == 0)
            continue;
        // The stored point is a position number, not a coordinate; keybed turns it into a design x
        // on the white-key boundary.
        const float x = keybed::splitPointX(split.point[(size_t) k]);
        const juce::Point<float> c { x, 351.41046f };
        g.setColour(juce::Colour(0x66000000));
        // The dark ring is one unit wider than the LED and is drawn first, so that a thin rim
        // stays visible around the light.
        g.drawEllipse(juce::Rectangle<float>(2.0f * canvaspaint_detail::ledRadius + 1.0f,
                                             2.0f * canvaspaint_detail::ledRadius + 1.0f)
                          .withCentre(c),
                      0.8f);
        cppaint::roundLed(g, c, canvaspaint_detail::ledRadius, true, juce::Colour(0xffffb02a));
    }
}
} // namespace tavreldaw::nord
