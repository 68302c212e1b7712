/*
 * Renders sample editor models into real images and compares single pixels with colours worked out
 * by hand. The tests take a model from paintsamples, change a few fields where needed, and paint
 * it through painttest::render. Most points they read are placed from the model's own rectangles,
 * so they move along when the sample geometry changes. Opaque card fills are compared exactly,
 * blended ones through over() and closeColour() with a small tolerance.
 */
#include "PaintTestSupport.h"
#include "ui/skin/SkinTestSupport.h"

#include <set>

using juce::Colour;
using paintsamples::View;
using painttest::closeColour;
using painttest::over;
using painttest::render;

namespace
{
constexpr juce::uint32 kCard = 0xff14141a;

// Clearing the solo flag and the mute on strip 2 leaves the plain card fills without veils. Strip
// 5 stays switched off, which PowerOffKeepsTheSwitchBright relies on.
editorpaint::EditorPaintModel quietModel()
{
    auto m = paintsamples::sampleModel (1280, 720, View::mixer);
    m.anySoloActive = false;
    m.strips[2].muted = false;
    return m;
}

// A point inside a card, clear of its border and of what is drawn on it.
juce::Point<int> cardPoint (const editorpaint::EditorPaintModel& m, int c, int dx = 6)
{
    const auto b = m.strips[(size_t) c].bounds;
    // The default offset of 6 would land on the amber bar of a muted card, which covers offsets 3
    // to 6. The mute test therefore passes 12 for the veil and 5 for the bar, while 0 hits the
    // outline.
    return { b.getX() + dx, b.getCentreY() };
}

Colour pixel (const juce::Image& im, juce::Point<int> p) { return im.getPixelAt (p.x, p.y); }
} // namespace

TEST (EditorPainterPixels, CardFillsOfTheWideMixer)
{
    const auto m = quietModel();
    const auto im = render (m);
    // The wide content starts 8 px in from the edge, so this point shows bare background.
    EXPECT_EQ (im.getPixelAt (2, 2), Colour (0xff0a0a0d));
    EXPECT_EQ (pixel (im, cardPoint (m, 1)), Colour (kCard));
    EXPECT_EQ (pixel (im, cardPoint (m, 0)), Colour (0xff1c1c24)) << "selected card";
    EXPECT_EQ (pixel (im, cardPoint (m, 1, 0)), Colour (0xff2b2b36)) << "card outline";
}

TEST (EditorPainterPixels, VeilsLandWithTheirAlpha)
{
    const auto m = paintsamples::sampleModel (1280, 720, View::mixer);
    const auto im = render (m, false);
    // Black at 0.22 over the card gives (16, 16, 20), from 20 * 0.78 = 15.6 and 26 * 0.78 = 20.28.
    EXPECT_TRUE (closeColour (pixel (im, cardPoint (m, 1)), over (kCard, 0xff000000, 0.22f), 2)) << "solo veil";
    EXPECT_EQ (pixel (im, cardPoint (m, 4)), Colour (kCard)) << "the soloed card";
    const auto mutedCard = over (kCard, 0xff0a0a0d, 0.28f);
    EXPECT_TRUE (closeColour (pixel (im, cardPoint (m, 2, 12)), mutedCard, 2)) << "mute veil";
    // The bar lies on top of the veil, so its expected colour starts from the veiled (17, 17, 22)
    // and comes to (226, 170, 56).
    EXPECT_TRUE (closeColour (pixel (im, cardPoint (m, 2, 5)), over (mutedCard.getARGB(), 0xfff4b73b, 0.92f), 2))
        << "amber bar";
}

// A switched-off channel is darkened over its whole card except the power
// switch, which stays as bright as before.
TEST (EditorPainterPixels, PowerOffKeepsTheSwitchBright)
{
    const auto m = quietModel();
    const auto before = render (m, false);
    const auto after = render (m, true);
    EXPECT_TRUE (closeColour (pixel (after, cardPoint (m, 5)), over (kCard, 0xff08090b, 0.55f), 2));
    const auto power = m.strips[5].powerButton;
    // The bottom right corner is one past the last pixel, so -2 there is one pixel inside, just as
    // +1 is at the top left.
    for (auto p : { power.getCentre(), power.getTopLeft().translated (1, 1), power.getBottomRight().translated (-2, -2) })
        EXPECT_EQ (pixel (after, p), pixel (before, p)) << p.toString();
    EXPECT_NE (pixel (after, power.getTopLeft().translated (-3, 0)), pixel (before, power.getTopLeft().translated (-3, 0)));
    EXPECT_EQ (pixel (after, cardPoint (m, 1)), Colour (kCard)) << "a powered channel is untouched";
}

TEST (EditorPainterPixels, StatusDotInStatusColour)
{
    auto m = paintsamples::sampleModel (800, 500, View::mixer, 4);
    m.status.colour = Colour (0xffe0533d);
    const auto im = render (m);
    const auto& s = m.status;
    // The dot is placed leftwards from the label's right edge by the measured text width, so it
    // depends on status.textWidth. Only models below the wide breakpoint fill in the status, hence
    // the 800 x 500 size.
    const juce::Point<int> centre (juce::roundToInt ((float) s.labelBounds.getRight() - s.textWidth - 12.0f), s.labelBounds.getCentreY());
    EXPECT_TRUE (closeColour (pixel (im, centre), m.status.colour, 1));
    // The halo (diameter 13) over the textured background, outside the dot (diameter 9).
    EXPECT_TRUE (closeColour (pixel (im, centre.translated (0, 5)), over (0xff0a0a0d, m.status.colour.getARGB(), 0.28f), 6));
}

TEST (EditorPainterPixels, SelectedChipGradientRunsDown)
{
    const auto m = paintsamples::sampleModel (1280, 720, View::focusChannel);
    const auto im = render (m);
    const auto chip = m.strips[0].chipArea;
    const int x = chip.getCentreX();
    const auto top = Colour (0xff2d2d39), bottom = Colour (0xff404051);
    auto expected = [&] (int y) {
        // The half samples the gradient at the pixel's centre. The chip is 56 high here, so 4 px
        // down gives t = 4.5 / 56 = 0.08 and 8 px above the bottom gives 48.5 / 56 = 0.87.
        const float t = ((float) y + 0.5f - (float) chip.getY()) / (float) chip.getHeight();
        return top.interpolatedWith (bottom, t);
    };
    for (int y : { chip.getY() + 4, chip.getBottom() - 8 })
        EXPECT_TRUE (closeColour (im.getPixelAt (x, y), expected (y), 3)) << y;
}

// One picture per view and size, kept under the build folder for review.
TEST (EditorPainterPixels, ScreenshotsPerViewSize)
{
    struct Shot { const char* file; int w, h; View view; int strips; };
    // The 340 high shot falls below the 360 limit of the full master column. The strip count has
    // no effect on the focus views.
    const Shot shots[] = {
        { "editor-paint-mixer-1280x720.png", 1280, 720, View::mixer, 8 },
        { "editor-paint-mixer-800x500.png", 800, 500, View::mixer, 4 },
        { "editor-paint-mixer-760x340.png", 760, 340, View::mixer, 4 },
        { "editor-paint-focus-1280x720.png", 1280, 720, View::focusChannel, 8 },
        { "editor-paint-focus-master-800x500.png", 800, 500, View::focusMaster, 8 },
    };
    for (auto& s : shots)
    {
        const auto im = render (paintsamples::sampleModel (s.w, s.h, s.view, s.strips));
        std::set<juce::uint32> colours;
        for (int y = 0; y < s.h; y += 7)
            for (int x = 0; x < s.w; x += 7)
                colours.insert (im.getPixelAt (x, y).getARGB());
        EXPECT_GT (colours.size(), 20u) << s.file;
        const auto file = writeScreenshot (im, s.file);
        EXPECT_TRUE (file.existsAsFile()) << s.file;
    }
}
