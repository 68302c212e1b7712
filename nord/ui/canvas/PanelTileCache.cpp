/*
 * Draws the static panel art from cached tile images, so a repaint mostly copies pixels. paintBand
 * asks acquire for the strip that fits the current scale and band, renders missing tiles under the
 * clip and blits them. acquire stamps the strip's use time, which both its own eviction and
 * freeIdle rely on. A strip stays matched by its keys even after freeIdle has taken its images.
 */
#include "nord/ui/canvas/PanelTileCache.h"

#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelGeometry.h"

#include <cmath>

namespace tavreldaw::nord
{
namespace canvastiles_detail
{
bool holdsKeys(const PanelStrip& s) noexcept
{
    return s.scale > 0.0f && !s.tiles.empty();
}

// Sizes arrive as computed floats, so small tolerances stop rounding noise from re-keying a strip.
bool matches(const PanelStrip& s, float scale, float yTop, float yBottom, std::uint8_t region, float vScale) noexcept
{
    return holdsKeys(s) && s.mode == region && std::abs(s.scale - scale) <= 1e-4f
           && std::abs(s.vScale - vScale) <= 1e-4f && std::abs(s.yTop - yTop) <= 0.01f
           && std::abs(s.yBottom - yBottom) <= 0.01f;
}
} // namespace canvastiles_detail

PanelTileCache::PanelTileCache(Strips& s, Clock c) : strips(s), clock(std::move(c)) {}

juce::uint32 PanelTileCache::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounter();
}

PanelStrip& PanelTileCache::acquire(float scale, float yTop, float yBottom, std::uint8_t region, float vScale)
{
    const auto t = now();
    for (auto& s : strips)
        if (canvastiles_detail::matches(s, scale, yTop, yBottom, region, vScale))
        {
            s.lastUseMs = t;
            return s;
        }

    // The last empty strip, or else the one used longest ago.
    PanelStrip* pick = nullptr;
    for (auto& s : strips)
        if (!canvastiles_detail::holdsKeys(s))
            pick = &s;
    if (pick == nullptr)
    {
        pick = &strips[0];
        // The signed difference keeps the order right when the 32-bit millisecond counter wraps:
        // 0xFFFFFFF0 minus 0x10 is -32, so the former counts as older.
        for (auto& s : strips)
            if ((juce::int32)(s.lastUseMs - pick->lastUseMs) < 0)
                pick = &s;
    }

    auto& s = *pick;
    s.scale = scale;
    s.yTop = yTop;
    s.yBottom = yBottom;
    s.mode = region;
    s.vScale = vScale;
    s.widthPx = juce::jmax((int) std::round(scale * panelgeometry::designWidth), 1);
    s.heightPx = juce::jmax((int) std::ceil((yBottom - yTop) * scale * vScale), 1);
    s.tiles.clear();
    // Rounds up: 2130 pixels need 3 tiles, the last 82 wide. The new slots hold invalid images,
    // which paintBand takes as not yet rendered.
    s.tiles.resize((size_t) ((s.widthPx + tileWidthPx - 1) / tileWidthPx));
    s.lastUseMs = t;
    return s;
}

void PanelTileCache::paintBand(juce::Graphics& g, juce::Rectangle<float> picture, float yTop, float yBottom,
                               std::uint8_t region, float vScale, float deviceScale, const StaticPainter& painter)
{
    if (picture.getWidth() <= 0.0f)
        return;
    const float rs = juce::jmax(deviceScale, 1.0f);
    const float e = picture.getWidth() / panelgeometry::designWidth;
    const float scale = rs * e;
    auto& strip = acquire(scale, yTop, yBottom, region, vScale);

    // Tiles are 1024 device pixels wide, so at a deviceScale of 2 each step covers 512 component
    // pixels.
    const float tileW = (float) tileWidthPx / rs;
    const auto clip = g.getClipBounds().toFloat();
    const int last = (int) strip.tiles.size() - 1;
    const int first = juce::jmax((int) std::floor((clip.getX() - picture.getX()) / tileW), 0);
    // Subtracting 0.01 keeps a clip that ends exactly on a tile boundary from pulling in the next
    // tile.
    const int end = juce::jmin((int) std::floor((clip.getRight() - 0.01f - picture.getX()) / tileW), last);

    g.setImageResamplingQuality(juce::Graphics::lowResamplingQuality);
    const float bandY = picture.getY() + (yTop - panelgeometry::designTop) * e;
    for (int i = first; i <= end; ++i)
    {
        auto& tile = strip.tiles[(size_t) i];
        if (!tile.isValid())
        {
            const int w = juce::jmax(juce::jmin(strip.widthPx - tileWidthPx * i, tileWidthPx), 1);
            tile = juce::Image(juce::Image::ARGB, w, strip.heightPx, true);
            juce::Graphics tg(tile);
            // Moves the band's top left corner to the origin, scales to device pixels with the
            // vertical squeeze, then shifts left by the tiles before this one.
            tg.addTransform(juce::AffineTransform::translation(-panelgeometry::designLeft, -yTop)
                                .scaled(strip.scale, strip.scale * vScale)
                                .translated((float) (-tileWidthPx * i), 0.0f));
            if (painter)
                painter(tg, region);
        }
        g.drawImageTransformed(
            tile, juce::AffineTransform::scale(1.0f / rs).translated(picture.getX() + (float) i * tileW, bandY));
    }
}

int PanelTileCache::freeIdle()
{
    const auto t = now();
    int freed = 0;
    for (auto& s : strips)
    {
        if ((juce::int32)(t - s.lastUseMs) <= (juce::int32) idleFreeMs)
            continue;
        bool had = false;
        for (auto& tile : s.tiles)
            if (tile.isValid())
            {
                // Drops the pixels but keeps the slot, so acquire still matches the strip and
                // paintBand renders the tile afresh.
                tile = {};
                had = true;
            }
        freed += had ? 1 : 0;
    }
    return freed;
}

int PanelTileCache::imageCount() const
{
    int n = 0;
    for (const auto& s : strips)
        for (const auto& tile : s.tiles)
            n += tile.isValid() ? 1 : 0;
    return n;
}
} // namespace tavreldaw::nord
