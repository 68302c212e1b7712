/*
 * Checks the arithmetic that places the main window and scales its content. Fractional screen
 * areas are first reduced to whole pixels, then turned into a client rectangle, minimum size and
 * title flag, with an optional size text overriding the default fill. The later tests cover the
 * scale factor for a given holder size and the component that applies it as a transform. The last
 * one paints into an image, so no window is opened.
 */
#include "app/MainWindowGeometry.h"

#include <gtest/gtest.h>

TEST(MainWindowGeometry, WorkAreaIsTheLargestWholePixelRectangle)
{
    // Left and top round up, right and bottom round down: 0.5 and 24.2 become 1 and 25, while the
    // edges 1919.5 and 1079.9 become 1919 and 1079, leaving 1918 x 1054.
    const auto r = MainWindowGeometry::wholePixelWorkArea({ 0.5, 24.2, 1919.0, 1055.7 });
    EXPECT_EQ(r, juce::Rectangle<int>(1, 25, 1918, 1054));
    // From 10.5 to 10.7 there is no whole pixel: the rounded edges cross (11 and 10), and the
    // width must stop at 0 rather than become -1.
    EXPECT_EQ(MainWindowGeometry::wholePixelWorkArea({ 10.5, 10.5, 0.2, 0.2 }).getWidth(), 0);
}

TEST(MainWindowGeometry, FillsTheWorkAreaWithMinimum960x600)
{
    const juce::Rectangle<int> work(0, 0, 1920, 1080);
    const auto g = MainWindowGeometry::compute(work, {}, {});
    EXPECT_EQ(g.client, work);
    EXPECT_EQ(g.minimumWidth, 960);
    EXPECT_EQ(g.minimumHeight, 600);
    EXPECT_FALSE(g.qaTitle);

    // A frame is taken out of the work area.
    const auto framed = MainWindowGeometry::compute(work, juce::BorderSize<int>(30, 4, 4, 4), {});
    // The border order is top, left, bottom, right: 1920 - 4 - 4 = 1912 wide and 1080 - 30 - 4 =
    // 1046 high.
    EXPECT_EQ(framed.client, juce::Rectangle<int>(4, 30, 1912, 1046));

    // Smaller than 960 x 600: the minimum is the client size.
    const auto small = MainWindowGeometry::compute({ 0, 0, 800, 500 }, {}, {});
    EXPECT_EQ(small.minimumWidth, 800);
    EXPECT_EQ(small.minimumHeight, 500);
}

TEST(MainWindowGeometry, QaSizeIsCentredInTheWorkArea)
{
    const juce::Rectangle<int> work(0, 0, 1920, 1080);
    // Surrounding spaces and a capital X are accepted. The spare 640 x 360 pixels are halved,
    // which puts the client at 320, 180.
    const auto g = MainWindowGeometry::compute(work, {}, " 1280X720 ");
    EXPECT_EQ(g.client, juce::Rectangle<int>(320, 180, 1280, 720));
    EXPECT_TRUE(g.qaTitle);
    EXPECT_LE(g.minimumWidth, g.client.getWidth());
    EXPECT_LE(g.minimumHeight, g.client.getHeight());
    EXPECT_EQ(MainWindowGeometry::logLine({}, 1280, 720, work), "WINDOW: outer=1280x720 client=1280x720 workArea=1920x1080");

    // Larger than the work area: clamped to it.
    EXPECT_EQ(MainWindowGeometry::compute(work, {}, "4000x3000").client, work);
}

TEST(MainWindowGeometry, MalformedQaValuesKeepTheDefaultGeometryButNotTheTitle)
{
    const juce::Rectangle<int> work(0, 0, 1920, 1080);
    // Missing width, missing height, zero width and no number at all: each is refused as a size,
    // yet a non-empty value still sets the title flag.
    for (const char* value : { "x720", "1280", "0x600", "abc" })
    {
        const auto g = MainWindowGeometry::compute(work, {}, value);
        EXPECT_EQ(g.client, work) << value;
        EXPECT_TRUE(g.qaTitle) << value;
    }
}

TEST(ContentScale, MagnifiesAbove1280x672Only)
{
    const auto big = ContentScale::forHolder(2560, 1344);
    EXPECT_FLOAT_EQ(big.scale, 2.0f);
    EXPECT_EQ(big.bounds, juce::Rectangle<int>(0, 0, 1280, 672));

    const auto small = ContentScale::forHolder(1000, 600);
    EXPECT_FLOAT_EQ(small.scale, 1.0f);
    EXPECT_EQ(small.bounds, juce::Rectangle<int>(0, 0, 1000, 600));

    // Wider than tall: height decides, width keeps at least 1280.
    const auto wide = ContentScale::forHolder(3000, 1008);
    // The smaller ratio wins: 3000 / 1280 is about 2.34 but 1008 / 672 is 1.5, so the logical
    // width is 3000 / 1.5 = 2000.
    EXPECT_FLOAT_EQ(wide.scale, 1.5f);
    EXPECT_EQ(wide.bounds.getHeight(), 672);
    EXPECT_EQ(wide.bounds.getWidth(), 2000);
}

TEST(ScaledContentHolder, LaysTheContentOutAtItsLogicalSize)
{
    juce::Component content;
    ScaledContentHolder holder;
    holder.setContent(content);
    holder.setSize(2560, 1344);
    EXPECT_EQ(content.getBounds(), juce::Rectangle<int>(0, 0, 1280, 672));
    // getBounds ignores the component's transform while getBoundsInParent applies it, so the pair
    // shows both the logical size and the area covered.
    EXPECT_EQ(content.getBoundsInParent(), juce::Rectangle<int>(0, 0, 2560, 1344));
    holder.removeAllChildren();
}

namespace geometrytest
{
struct PaintCounter : juce::Component
{
    int paints = 0;
    void paint(juce::Graphics&) override { ++paints; }
};

struct OpaqueContent : juce::Component
{
    // Opacity is a promise to the framework that paint covers every pixel; fillAll below keeps it.
    OpaqueContent() { setOpaque(true); }
    void paint(juce::Graphics& g) override { g.fillAll(juce::Colours::black); }
};
} // namespace geometrytest

// A window whose scaled content is opaque is not painted behind it: the
// framework cannot see through a transformed child, so without the holder's
// own opacity every repaint first filled the window's background.
TEST(ScaledContentHolder, AnOpaqueContentHidesTheWindowBehindIt)
{
    geometrytest::PaintCounter window;
    geometrytest::OpaqueContent content;
    ScaledContentHolder holder;
    holder.setContent(content);
    window.addAndMakeVisible(holder);
    window.setSize(1920, 1080);
    holder.setBounds(window.getLocalBounds());
    // With an identity transform the framework could see the opaque child by itself, and the test
    // would prove nothing about the holder.
    EXPECT_NE(content.getTransform(), juce::AffineTransform()); // drawn scaled

    juce::Image image(juce::Image::ARGB, 1920, 1080, true);
    juce::Graphics g(image);
    window.paintEntireComponent(g, false);
    EXPECT_EQ(window.paints, 0);
    // The image starts fully transparent, so opaque black in the last corner can come only from
    // painting. The scale is 1.5, and 1280 x 720 logical pixels must reach 1920 x 1080.
    EXPECT_EQ(image.getPixelAt(1919, 1079).getARGB(), 0xff000000u); // the content reaches the last pixel

    juce::Component seeThrough;
    ScaledContentHolder open;
    open.setContent(seeThrough);
    EXPECT_FALSE(open.isOpaque());
    holder.removeAllChildren();
    open.removeAllChildren();
}
