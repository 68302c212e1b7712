/*
 * Checks the panel's layout arithmetic, its strip cache and its key numbering against numbers
 * worked by hand. The table-driven tests feed a component size and owner facts to the free layout
 * function, and later tests ask a real canvas for the same figures. The cache tests share a
 * settable clock and a counting painter, so rendering, slot reuse and idle freeing can be checked
 * without waiting. Strips are declared by each cache test and handed to the cache, which lets a
 * test look straight into the slots after a call. Order matters there, because each expectation
 * depends on the clock steps and paints before it.
 */
#include "nord/ui/canvas/NordStage4FaithfulCanvas.h"
#include "nord/ui/canvas/PanelGeometry.h"
#include "nord/ui/canvas/PanelTileCache.h"

#include <gtest/gtest.h>

using tavreldaw::nord::NordPanelCanvas;
using tavreldaw::nord::PanelLayout;
using tavreldaw::nord::PanelStrip;
using tavreldaw::nord::PanelTileCache;
namespace geo = tavreldaw::nord::panelgeometry;

namespace canvasgeometry_test
{
// The zero defaults let a one-row case write {} for its four row and clip boxes. Those boxes are
// not compared in such a case.
struct Box
{
    float x = 0, y = 0, w = 0, h = 0;
};

// One layout worked by hand from the layout rules: the component size, device
// scale and owner facts, and the rectangles they must give.
struct LayoutCase
{
    // Also becomes the suffix of the generated test name, so it must be unique and hold only
    // letters, digits or underscores.
    const char* name;
    // Component pixels, not device pixels: HiDpiHalfSize is 1065 x 272 at scale 2 and expects
    // exactly half of the FitsExactly rectangles.
    int width, height;
    float scale;
    bool fullPanel;
    float leftReserve, obstacleRight;
    bool obstacleActive;
    bool split;
    // In a split case the panel may run past the component's bottom, since it is placed so that
    // its keyboard strip starts at keyboardTop. JustAboveSwitchOver: 392 − 253 × 1600 / 2130 =
    // 201.9531. Each row box is likewise the whole picture at that row's scale, shifted so that
    // design row 126 meets the top of its clip: 0 − 29 × 1883 / 2130 = −25.6371.
    Box panel, upperRow, upperClip, lowerRow, lowerClip;
    // The zoom is the height left below keyboardTop divided by the strip's full height, 267 design
    // rows at the panel's scale. JustAboveSwitchOver: (536 − 392) / (267 × 1600 / 2130) = 144 /
    // 200.56 = 0.7180. In the split cases the top is a whole number, so the zoom can land slightly
    // under 0.72.
    float keyboardTop, keyboardZoom;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LayoutCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const LayoutCase& c, std::ostream* os)
{
    *os << c.name;
}

// Neighbouring cases bracket one rule each. Heights 535 and 536 at width 1600 sit on either side
// of the change to two rows. The two Obstacle cases differ only in obstacleRight: 300 shifts both
// rows right by 150, half of it, without changing their size, while 700 leaves them centred near
// 1200. Keep such pairs equal in everything else when editing them.
const LayoutCase layoutCases[] = {
    { "FitsExactly",
      2130,
      544,
      1.0f,
      false,
      0.0f,
      0.0f,
      false,
      false,
      { 0.0000f, 0.0000f, 2130.0000f, 544.0000f },
      {},
      {},
      {},
      {},
      253.0000f,
      1.0000f },
    { "TallCentresVertically",
      1000,
      1000,
      1.0f,
      false,
      0.0f,
      0.0f,
      false,
      false,
      { 0.0000f, 372.0000f, 1000.0000f, 255.0000f },
      {},
      {},
      {},
      {},
      490.7793f,
      1.0000f },
    { "WideCentresHorizontally",
      3000,
      544,
      1.0f,
      false,
      0.0f,
      0.0f,
      false,
      false,
      { 435.0000f, 0.0000f, 2130.0000f, 544.0000f },
      {},
      {},
      {},
      {},
      253.0000f,
      1.0000f },
    { "HiDpiHalfSize",
      1065,
      272,
      2.0f,
      false,
      0.0f,
      0.0f,
      false,
      false,
      { 0.0000f, 0.0000f, 1065.0000f, 272.0000f },
      {},
      {},
      {},
      {},
      126.5000f,
      1.0000f },
    { "FullPanelFlatStaysOneRow",
      2130,
      544,
      1.0f,
      true,
      0.0f,
      0.0f,
      false,
      false,
      { 0.0000f, 0.0000f, 2130.0000f, 544.0000f },
      {},
      {},
      {},
      {},
      253.0000f,
      1.0000f },
    { "JustBelowSwitchOver",
      1600,
      535,
      1.0f,
      true,
      0.0f,
      0.0f,
      false,
      false,
      { 0.0000f, 63.0000f, 1600.0000f, 409.0000f },
      {},
      {},
      {},
      {},
      253.0469f,
      1.0000f },
    { "JustAboveSwitchOver",
      1600,
      536,
      1.0f,
      true,
      0.0f,
      0.0f,
      false,
      true,
      { 0.0000f, 201.9531f, 1600.0000f, 408.6385f },
      { 148.0000f, -25.6371f, 1883.0000f, 480.9164f },
      { 484.8183f, 0.0000f, 630.6724f, 198.0698f },
      { -462.0000f, 172.8939f, 1844.0000f, 470.9559f },
      { 484.9330f, 198.0000f, 630.6826f, 193.9302f },
      392.0000f,
      0.7180f },
    { "SquareFullPanel",
      1000,
      1000,
      1.0f,
      true,
      0.0f,
      0.0f,
      false,
      true,
      { 0.0000f, 756.2207f, 1000.0000f, 255.3991f },
      { -522.0000f, 46.8357f, 2950.0000f, 753.4272f },
      { 5.6761f, 87.0000f, 988.0423f, 310.3195f },
      { -1478.0000f, 444.6662f, 2889.0000f, 737.8479f },
      { 5.5625f, 484.0000f, 988.0923f, 303.8339f },
      875.0000f,
      0.9972f },
    { "PedalReserveAtScale2",
      1280,
      800,
      2.0f,
      true,
      250.0f,
      0.0f,
      false,
      true,
      { 0.0000f, 516.9624f, 1280.0000f, 326.9108f },
      { -303.5000f, -31.8117f, 3071.0000f, 784.3305f },
      { 245.8197f, 10.0000f, 1028.5687f, 322.9856f },
      { -1298.5000f, 302.0596f, 3007.0000f, 767.9850f },
      { 245.6580f, 343.0000f, 1028.4505f, 316.2353f },
      669.0000f,
      0.8165f },
    { "ObstacleMovesRows",
      2400,
      900,
      1.0f,
      true,
      200.0f,
      300.0f,
      false,
      true,
      { 0.0000f, 397.9296f, 2400.0000f, 612.9577f },
      { 214.0000f, -44.6709f, 3281.0000f, 837.9643f },
      { 800.8831f, 0.0000f, 1098.9039f, 345.1063f },
      { -849.0000f, 301.2549f, 3213.0000f, 820.5972f },
      { 800.9434f, 345.0000f, 1098.9063f, 337.8937f },
      683.0000f,
      0.7213f },
    { "ObstacleBeyondRowsIgnored",
      2400,
      900,
      1.0f,
      true,
      200.0f,
      700.0f,
      false,
      true,
      { 0.0000f, 397.9296f, 2400.0000f, 612.9577f },
      { 64.0000f, -44.6709f, 3281.0000f, 837.9643f },
      { 650.8831f, 0.0000f, 1098.9039f, 345.1063f },
      { -999.0000f, 301.2549f, 3213.0000f, 820.5972f },
      { 650.9434f, 345.0000f, 1098.9063f, 337.8937f },
      683.0000f,
      0.7213f },
    { "TallNarrowFullPanel",
      800,
      1200,
      1.0f,
      true,
      0.0f,
      0.0f,
      false,
      true,
      { 0.0000f, 1004.9765f, 800.0000f, 204.3192f },
      { -413.0000f, 172.0319f, 2348.0000f, 599.6770f },
      { 6.9944f, 204.0000f, 786.4146f, 246.9890f },
      { -1174.0000f, 622.6991f, 2299.0000f, 587.1624f },
      { 6.5851f, 654.0000f, 786.3012f, 241.8270f },
      1100.0000f,
      0.9972f },
};

void expectBox(const juce::Rectangle<float>& r, const Box& b, const char* what)
{
    // Tight enough to notice a rounding change of one device pixel, which is 0.5 component pixels
    // at scale 2, yet wide enough for float error and the four decimals of the table.
    constexpr float tol = 0.01f;
    // These are non-fatal, so one run reports every wrong edge; the label tells which rectangle it
    // was, as all callers share these lines.
    EXPECT_NEAR(r.getX(), b.x, tol) << what;
    EXPECT_NEAR(r.getY(), b.y, tol) << what;
    EXPECT_NEAR(r.getWidth(), b.w, tol) << what;
    EXPECT_NEAR(r.getHeight(), b.h, tol) << what;
}

// Empty because it only binds the parameter type; GetParam supplies the case.
class PanelLayoutTable : public ::testing::TestWithParam<LayoutCase>
{};

TEST_P(PanelLayoutTable, GivesTheWorkedRectangles)
{
    const auto& c = GetParam();
    geo::LayoutInputs in;
    in.bounds = { 0.0f, 0.0f, (float) c.width, (float) c.height };
    in.deviceScale = c.scale;
    in.fullPanel = c.fullPanel;
    in.leftReserve = c.leftReserve;
    in.obstacleRight = c.obstacleRight;
    in.obstacleActive = c.obstacleActive;
    const auto layout = geo::computeLayout(in);

    EXPECT_EQ(layout.split, c.split);
    expectBox(layout.panel, c.panel, "panel");
    EXPECT_NEAR(layout.keyboardTop, c.keyboardTop, 0.01f);
    EXPECT_NEAR(layout.keyboardZoom, c.keyboardZoom, 1e-4f);
    // Branches on the expected value rather than the computed one, so a layout that splits wrongly
    // also fails the rectangle checks of the right branch.
    if (c.split)
    {
        expectBox(layout.upperRow, c.upperRow, "upper row");
        expectBox(layout.upperClip, c.upperClip, "upper clip");
        expectBox(layout.lowerRow, c.lowerRow, "lower row");
        expectBox(layout.lowerClip, c.lowerClip, "lower clip");
        // The strip is never squeezed below 72 % of its full-width height.
        EXPECT_GE(layout.keyboardZoom, 0.715f);
    }
    else
    {
        // One row: the first row is the panel itself, the second is empty.
        expectBox(layout.upperRow, c.panel, "upper row");
        EXPECT_TRUE(layout.lowerRow.isEmpty());
        EXPECT_TRUE(layout.upperClip.isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Sizes, PanelLayoutTable, ::testing::ValuesIn(layoutCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(PanelLayout, EmptyComponentGivesAnEmptyLayout)
{
    geo::LayoutInputs in;
    // A zero width alone must count as empty, even with height left and full-panel mode on. The
    // strip's height would be 0 here, so the zoom ratio has no value and the neutral 1 is
    // expected.
    in.bounds = { 0.0f, 0.0f, 0.0f, 300.0f };
    in.fullPanel = true;
    const auto layout = geo::computeLayout(in);
    EXPECT_TRUE(layout.isEmpty());
    EXPECT_FALSE(layout.split);
    EXPECT_EQ(layout.keyboardTop, 0.0f);
    EXPECT_EQ(layout.keyboardZoom, 1.0f);
}

// The canvas lays itself out from its own size and the owner's members.
TEST(PanelLayout, CanvasUsesItsSizeAndOwnerFacts)
{
    NordPanelCanvas canvas(nullptr, 0);
    // The size of the JustAboveSwitchOver case, so the mode flag alone decides between one row and
    // two.
    canvas.setSize(1600, 536);
    EXPECT_FALSE(canvas.computeLayout().split) << "full-panel mode is off";
    canvas.fullPanelMode = true;
    const auto layout = canvas.computeLayout();
    EXPECT_TRUE(layout.split);
    EXPECT_NEAR(layout.keyboardTop, 392.0f, 0.01f);
    // The keyboard strip covers the component's width from the keyboard top down.
    EXPECT_EQ(canvas.keyboardRegion(), juce::Rectangle<int>(0, 392, 1600, 144));
    canvas.fullPanelMode = false;
    // One row: the picture is 1600 x 409 at y round(268 − 204.32) = 64; its strip
    // starts 1600 / 2130 × 253 = 190.05 lower and ends with the picture at 473.
    EXPECT_EQ(canvas.keyboardRegion(), juce::Rectangle<int>(0, 254, 1600, 219));
}

// Design point (x, y) lands at P.x + (x − 21) × P.w / 2130, P.y + (y − 97) × P.w / 2130.
TEST(PanelLayout, DesignPointsMapBothWays)
{
    NordPanelCanvas canvas(nullptr, 0);
    // Half the design width, so one design unit is half a pixel; the spare height makes the
    // vertical offset non-zero, so leaving it out would show.
    canvas.setSize(1065, 600);
    const auto layout = canvas.computeLayout();
    // Fatal, because the vertical figures below all build on this offset of 164.
    ASSERT_NEAR(layout.panel.getY(), 164.0f, 0.01f); // (600 − 272) / 2
    // Traced: x = 100 × 2 + 21 = 221, and y = (200 − 164) × 2 + 97 = 169.
    const auto d = canvas.toDesignPoint({ 100.0f, 200.0f });
    EXPECT_NEAR(d.x, 21.0f + 200.0f, 1e-3f);
    EXPECT_NEAR(d.y, 97.0f + 72.0f, 1e-3f);
    // The opposite direction: design left 75, top 372 and width 2024 become 27, 301.5 and 1012.
    const auto keybed = canvas.controlBoundsInComponent(layout, faithful::Keyboard);
    EXPECT_NEAR(keybed.getX(), (75.0f - 21.0f) / 2.0f, 1e-3f);
    EXPECT_NEAR(keybed.getY(), 164.0f + (372.0f - 97.0f) / 2.0f, 1e-3f);
    EXPECT_NEAR(keybed.getWidth(), 2024.0f / 2.0f, 1e-3f);
}

// ---- Tile cache ----

struct FakeClock
{
    juce::uint32 now = 1000;
    PanelTileCache::Clock fn()
    {
        // Captures this, so later changes to now are seen at once, and the FakeClock must outlive
        // every use of the returned function.
        return [this] { return now; };
    }
};

TEST(PanelTileCache, SizesAStripFromItsScaleAndRows)
{
    std::array<PanelStrip, 4> strips;
    FakeClock clock;
    PanelTileCache cache(strips, clock.fn());
    // Arguments are the scale, the first and last design row, the region and the vertical zoom. No
    // painter is passed: acquiring a strip sizes its tile list but draws nothing.
    const auto& full = cache.acquire(1.0f, 97.0f, 641.0f, 0, 1.0f);
    EXPECT_EQ(full.widthPx, 2130);
    EXPECT_EQ(full.heightPx, 544);
    EXPECT_EQ(full.tiles.size(), 3u); // 1024 + 1024 + 82
    const auto& big = cache.acquire(1.7f, 97.0f, 641.0f, 0, 1.0f);
    EXPECT_EQ(big.widthPx, 3621); // round(1.7 × 2130)
    EXPECT_EQ(big.heightPx, 925); // ceiling(544 × 1.7 = 924.8)
    // 3621 = 3 × 1024 + 549, so a fourth, narrower tile is needed.
    EXPECT_EQ(big.tiles.size(), 4u);
    // The last argument squeezes the height only; the width stays 0.5 × 2130 = 1065, which is 1024
    // + 41 and so two tiles.
    const auto& keys = cache.acquire(0.5f, 350.0f, 617.0f, 0, 0.8f);
    EXPECT_EQ(keys.widthPx, 1065);
    EXPECT_EQ(keys.heightPx, 107); // ceiling(267 × 0.5 × 0.8 = 106.8)
    EXPECT_EQ(keys.tiles.size(), 2u);
}

TEST(PanelTileCache, ReusesAMatchingSlotAndReplacesTheLeastRecentlyUsed)
{
    std::array<PanelStrip, 4> strips;
    FakeClock clock;
    PanelTileCache cache(strips, clock.fn());
    // Addresses serve as slot identity. The slots live in a fixed array, so the pointers stay
    // valid while their contents are rekeyed.
    auto* a = &cache.acquire(1.0f, 97.0f, 641.0f, 0, 1.0f);
    clock.now += 10;
    // Within 1e-4 of the scale and 0.01 of the rows: the same slot, its time refreshed.
    EXPECT_EQ(&cache.acquire(1.00005f, 97.005f, 641.0f, 0, 1.0f), a);
    EXPECT_EQ(a->lastUseMs, 1010u);
    // Another region or scale is another slot.
    clock.now += 10;
    auto* b = &cache.acquire(1.0f, 126.0f, 350.0f, 1, 1.0f);
    clock.now += 10;
    auto* c = &cache.acquire(1.5f, 97.0f, 641.0f, 0, 1.0f);
    clock.now += 10;
    auto* d = &cache.acquire(1.0f, 350.0f, 617.0f, 0, 0.9f);
    EXPECT_NE(a, b);
    EXPECT_NE(b, c);
    EXPECT_NE(c, d);
    EXPECT_NE(a, d);
    // a is touched again, so b is now the one used longest ago: a fifth key takes it.
    clock.now += 10;
    cache.acquire(1.0f, 97.0f, 641.0f, 0, 1.0f);
    clock.now += 10;
    auto* e = &cache.acquire(2.0f, 97.0f, 641.0f, 0, 1.0f);
    // Last uses are now b 1020, c 1030, d 1040 and a 1050, so b gives way at 1060. The slot must
    // take over the whole new key, including the region, which goes from 1 to 0.
    EXPECT_EQ(e, b);
    EXPECT_EQ(e->scale, 2.0f);
    EXPECT_EQ(e->mode, 0);
}

// Renders the static art into the strips through a counting painter.
struct CountingPaint
{
    // Goes up once per tile rendered, not once per paintBand call.
    int calls = 0;
    PanelTileCache::StaticPainter fn()
    {
        return [this](juce::Graphics& g, int) {
            ++calls;
            g.setColour(juce::Colours::red);
            // Filled in design coordinates, so the tiles only come out red if the cache has set up
            // the mapping from design units to tile pixels before calling.
            g.fillRect(21.0f, 97.0f, 2130.0f, 544.0f);
        };
    }
};

TEST(PanelTileCache, RendersOnlyVisibleTilesOnceAndFreesThemAfter15IdleSeconds)
{
    std::array<PanelStrip, 4> strips;
    FakeClock clock;
    CountingPaint painter;
    PanelTileCache cache(strips, clock.fn());
    juce::Image target(juce::Image::ARGB, 2130, 544, true);
    {
        juce::Graphics g(target);
        // The first tile covers x 0 to 1024, so a clip of 100 pixels touches no other.
        g.reduceClipRegion(0, 0, 100, 544); // only the first tile is visible
        cache.paintBand(g, { 0.0f, 0.0f, 2130.0f, 544.0f }, 97.0f, 641.0f, 0, 1.0f, 1.0f, painter.fn());
    }
    EXPECT_EQ(painter.calls, 1);
    EXPECT_EQ(cache.imageCount(), 1);
    EXPECT_EQ(target.getPixelAt(50, 300), juce::Colours::red);
    EXPECT_EQ(target.getPixelAt(1500, 300).getAlpha(), 0) << "outside the clip nothing is drawn";
    {
        juce::Graphics g(target);
        cache.paintBand(g, { 0.0f, 0.0f, 2130.0f, 544.0f }, 97.0f, 641.0f, 0, 1.0f, 1.0f, painter.fn());
    }
    EXPECT_EQ(painter.calls, 3) << "the two missing tiles are rendered, the first is only blitted";
    EXPECT_EQ(cache.imageCount(), 3);
    EXPECT_EQ(target.getPixelAt(2100, 300), juce::Colours::red);

    // The last paint was at 1000, so this step reaches 16000, exactly at the limit, and the next
    // one 16001. The comparison has to be strict.
    clock.now += PanelTileCache::idleFreeMs;
    EXPECT_EQ(cache.freeIdle(), 0) << "15 s exactly is not yet idle";
    clock.now += 1;
    // Counts strips, not images: one strip is freed although it held three tiles.
    EXPECT_EQ(cache.freeIdle(), 1);
    EXPECT_EQ(cache.imageCount(), 0);
    EXPECT_EQ(strips[3].tiles.size(), 3u) << "the strip keeps its keys and renders again when drawn";
    {
        juce::Graphics g(target);
        cache.paintBand(g, { 0.0f, 0.0f, 2130.0f, 544.0f }, 97.0f, 641.0f, 0, 1.0f, 1.0f, painter.fn());
    }
    // Three earlier renders plus all three tiles again, as none survived the freeing.
    EXPECT_EQ(painter.calls, 6);
}

// At device scale 2 the tiles hold physical pixels: a 1065-pixel-wide picture
// needs 2130 of them, in tiles 512 component pixels wide, each blitted at half size.
TEST(PanelTileCache, TilesHoldDevicePixelsAtScaleTwo)
{
    std::array<PanelStrip, 4> strips;
    FakeClock clock;
    CountingPaint painter;
    PanelTileCache cache(strips, clock.fn());
    juce::Image target(juce::Image::ARGB, 1065, 272, true);
    {
        juce::Graphics g(target);
        cache.paintBand(g, { 0.0f, 0.0f, 1065.0f, 272.0f }, 97.0f, 641.0f, 0, 1.0f, 2.0f, painter.fn());
    }
    const auto& strip = strips[3];
    // Picture width over design width times device scale: 1065 / 2130 × 2 = 1.
    EXPECT_FLOAT_EQ(strip.scale, 1.0f);
    EXPECT_EQ(strip.widthPx, 2130);
    EXPECT_EQ(strip.heightPx, 544);
    EXPECT_EQ(strip.tiles[0].getWidth(), 1024);
    EXPECT_EQ(strip.tiles[2].getWidth(), 82);
    EXPECT_EQ(painter.calls, 3);
    // Samples all three tiles, with 511 and 513 on either side of the first seam at 512 and 1062
    // near the right edge, where a wrongly scaled last tile would leave a gap.
    for (int x : { 2, 511, 513, 1030, 1062 })
        EXPECT_EQ(target.getPixelAt(x, 136), juce::Colours::red) << x;
}

// The canvas's timer duties go through the same cache and clock.
TEST(PanelTileCache, CanvasPreparesItsStripsAndFreesIdleTiles)
{
    NordPanelCanvas canvas(nullptr, 0);
    FakeClock clock;
    // Replaced before any strip is prepared, so that every timestamp comes from the fake clock.
    canvas.clock = [&clock] { return (double) clock.now; };
    canvas.setSize(2130, 544);
    canvas.prepareTileStrips();
    EXPECT_EQ(canvas.strips[3].widthPx, 2130) << "the last empty slot is keyed first";
    EXPECT_EQ(canvas.strips[3].heightPx, 544);

    juce::Image target(juce::Image::ARGB, 2130, 544, true);
    {
        juce::Graphics g(target);
        // Paints straight into the image, so the test needs no window on screen.
        canvas.paintEntireComponent(g, true);
    }
    int images = 0;
    for (const auto& tile : canvas.strips[3].tiles)
        images += tile.isValid() ? 1 : 0;
    EXPECT_EQ(images, 3);
    // One millisecond past the idle limit, counted from the paint, since the clock has not moved
    // until now.
    clock.now += 15001;
    EXPECT_EQ(canvas.freeIdleTiles(), 1);
    for (const auto& tile : canvas.strips[3].tiles)
        EXPECT_FALSE(tile.isValid());
}
} // namespace canvasgeometry_test

namespace canvaskeys_test
{
// Black key 0 is A#0 (22); the others repeat C#, D#, F#, G#, A# per octave from 25.
TEST(PanelKeybed, KeyIndicesGiveTheirNotes)
{
    EXPECT_EQ(NordPanelCanvas::blackKeyNote(0), 22);
    EXPECT_EQ(NordPanelCanvas::blackKeyNote(1), 25);
    // Index 35 is 34 places after C# 25: six octaves and four keys, 25 + 72 + 9 = 106.
    EXPECT_EQ(NordPanelCanvas::blackKeyNote(35), 106);
    EXPECT_EQ(NordPanelCanvas::blackKeyIndexOf(60), -1) << "middle C is white";
    // The inverse mapping: 61 is three octaves above 25, so 1 + 3 × 5 = 16. White notes have no
    // index and give −1.
    EXPECT_EQ(NordPanelCanvas::blackKeyIndexOf(61), 16);
    EXPECT_EQ(NordPanelCanvas::whiteKeyNote(0), 21);
    EXPECT_EQ(NordPanelCanvas::whiteKeyNote(1), 23);
    EXPECT_EQ(NordPanelCanvas::whiteKeyNote(2), 24);
    // From index 2, note 24, each octave has seven white keys: (23 − 2) / 7 = 3 octaves, so 24 +
    // 36 = 60. Index 51 gives 24 + 84 = 108 in the same way.
    EXPECT_EQ(NordPanelCanvas::whiteKeyNote(23), 60);
    EXPECT_EQ(NordPanelCanvas::whiteKeyNote(51), 108);
}
} // namespace canvaskeys_test
