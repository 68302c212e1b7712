// The header's brand: the mark derived from the brand picture (worked pixel
// values), and the real main window painted into an image at window sizes
// outside and inside desktop mode, with pixels checked where the header
// picture and the mark must be. The painted headers are written as PNG files
// next to the test binary for review.
#include "main/BrandMark.h"
#include "main/MainComponent.h"
#include "main/MainPainter.h"

#include "support/TestEnv.h"
#include "ui/skin/TavrelDAWArtwork.h"

#include <gtest/gtest.h>

namespace
{
struct AlphaCase
{
    float r, g, b;
    int x, y;
    float expected; // worked by hand from the brand-mark rules on a 100 x 100 picture
};

const AlphaCase alphaCases[] = {
    { 0.50f, 0.10f, 0.10f, 50, 30, 1.0f },       // bright, well inside: kept whole
    { 0.10f, 0.10f, 0.10f, 50, 30, 0.0625f },    // dark grey: (0.1 - 0.08) / 0.32
    { 0.12f, 0.05f, 0.05f, 50, 30, 0.1416f },    // dark red: 1.18 x 0.12 beats 0.125
    { 0.10f, 0.10f, 0.12f, 50, 30, 0.125f },     // dark blue gets no red boost
    { 1.00f, 1.00f, 1.00f, 50, 58, 0.12620f },   // below 60 %: t = 2/9, t^2 (3 - 2t)
    { 1.00f, 1.00f, 1.00f, 50, 60, 0.0f },       // at 60 % and beyond: gone
    { 1.00f, 1.00f, 1.00f, 0, 30, 0.0089163f },  // left edge: t = 1/18
    { 1.00f, 1.00f, 1.00f, 99, 30, 0.0089163f }, // right edge: t = 1/18
    { 1.00f, 1.00f, 1.00f, 50, 4, 0.58299f },    // near the top: t = 5/9
};

struct BrandHeader : ::testing::Test
{
    tavreltest::TempDir dir;
    tavreltest::ScopedEnv settings { "TAVRELDAW_QA_SETTINGS_DIR", dir.file().getFullPathName() };
    tavreltest::ScopedEnv data { "TAVRELDAW_QA_DATA_DIR", dir.file().getFullPathName() };
};

void writePng(const juce::Image& image, const juce::String& name)
{
    const auto file =
        juce::File::getSpecialLocation(juce::File::currentExecutableFile).getParentDirectory().getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    EXPECT_TRUE(out.openedOk() && juce::PNGImageFormat().writeImageToStream(image, out)) << name;
}

// Pixels of the accent red family in an area of the image.
int accentPixels(const juce::Image& image, juce::Rectangle<int> area)
{
    int n = 0;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
        {
            const auto c = image.getPixelAt(x, y);
            n += c.getRed() > 120 && c.getRed() - c.getGreen() > 70 ? 1 : 0;
        }
    return n;
}

int maxChannelDifference(juce::Colour a, juce::Colour b)
{
    return std::max({ std::abs(a.getRed() - b.getRed()), std::abs(a.getGreen() - b.getGreen()),
                      std::abs(a.getBlue() - b.getBlue()) });
}
} // namespace

TEST(BrandMark, AlphaFollowsBrightnessRedAndTheEdgeFades)
{
    for (const auto& c : alphaCases)
        EXPECT_NEAR(BrandMark::alphaFactor(c.r, c.g, c.b, c.x, c.y, 100, 100), c.expected, 2e-4)
            << c.r << "," << c.g << "," << c.b << " at " << c.x << "," << c.y;
}

TEST(BrandMark, DerivedImageKeepsColoursAndScalesAlpha)
{
    juce::Image source(juce::Image::ARGB, 100, 100, true);
    source.setPixelAt(50, 30, juce::Colour::fromFloatRGBA(0.5f, 0.1f, 0.1f, 1.0f));
    source.setPixelAt(50, 58, juce::Colour::fromFloatRGBA(1.0f, 1.0f, 1.0f, 0.5f));
    const auto mark = BrandMark::derive(source);
    ASSERT_TRUE(mark.isValid());
    EXPECT_EQ(mark.getWidth(), 100);
    EXPECT_EQ(mark.getHeight(), 100);
    EXPECT_EQ(mark.getPixelAt(50, 30).getAlpha(), 255);
    EXPECT_NEAR(mark.getPixelAt(50, 30).getRed(), 128, 1);
    EXPECT_NEAR(mark.getPixelAt(50, 58).getAlpha(), 0.5 * 0.1262 * 255, 1.5);
    EXPECT_EQ(mark.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_FALSE(BrandMark::derive({}).isValid());
}

// Outside desktop mode the header band carries the picture at 35 % and the
// brand block starts with the mark; in desktop mode neither is painted.
TEST_F(BrandHeader, HeaderPaintsThePictureAndTheBrandMark)
{
    struct Size
    {
        int w, h;
        juce::Rectangle<float> logo; // worked from the layout: brand block 12 (8) px in, logo 4 px further
        const char* shot;
    };
    const Size sizes[] = {
        { 899, 700, { 16.0f, 25.0f, 46.0f, 46.0f }, "header-899x700.png" },   // narrow: header 96, row 74 from y 11
        { 1100, 560, { 12.0f, 25.0f, 32.0f, 32.0f }, "header-1100x560.png" }, // compact: header 82, row 74 from y 4
        { 1280, 720, {}, "header-1280x720.png" },                             // desktop with rail
    };
    MainComponent mc(true, nullptr);
    const auto& graphite = TavrelDAWArtwork::graphite();
    for (const auto& size : sizes)
    {
        SCOPED_TRACE(juce::String(size.w) + "x" + juce::String(size.h));
        mc.setSize(size.w, size.h);
        const auto& layout = mc.getLayout();
        EXPECT_EQ(MainPainter::brandLogoArea(layout), size.logo);
        const auto shot = mc.createComponentSnapshot(mc.getLocalBounds());
        writePng(shot.getClippedImage(layout.header), size.shot);

        const auto corner = layout.header.getTopLeft() + juce::Point<int>(2, 2);
        const auto cornerPixel = shot.getPixelAt(corner.x, corner.y);
        if (layout.desktopShell)
        {
            EXPECT_EQ(cornerPixel, juce::Colour(0xff0a0a0d)); // plain header, no picture
            continue;
        }
        // The picture stretched over the header band at 35 %.
        const auto source = graphite.getPixelAt(corner.x * graphite.getWidth() / layout.header.getWidth(),
                                                corner.y * graphite.getHeight() / layout.header.getHeight());
        EXPECT_LE(maxChannelDifference(cornerPixel, juce::Colour(0xff0a0a0d).interpolatedWith(source, 0.35f)), 3)
            << cornerPixel.toDisplayString(false);
        EXPECT_GT(cornerPixel.getRed(), 0x0a + 4);

        // The mark's red bars stand in the logo square's upper part; its lower
        // part stays dark (the mark fades out below 60 %).
        const auto logo = size.logo.toNearestInt();
        const auto upper = logo.withHeight(logo.getHeight() * 6 / 10),
                   lower = logo.withTop(logo.getY() + logo.getHeight() * 3 / 4);
        EXPECT_GT(accentPixels(shot, upper), upper.getWidth() * upper.getHeight() / 12);
        EXPECT_EQ(accentPixels(shot, lower), 0);

        // Without the mark only the mark goes: the words stay where they were.
        const auto mark = mc.getHeader().brandMark;
        mc.getHeader().brandMark = {};
        const auto bare = mc.createComponentSnapshot(mc.getLocalBounds());
        mc.getHeader().brandMark = mark;
        EXPECT_EQ(accentPixels(bare, logo), 0);
        const auto words = layout.brand.withLeft(logo.getRight() + 14).withTrimmedRight(6);
        int differing = 0, inked = 0;
        for (int y = words.getY(); y < words.getBottom(); ++y)
            for (int x = words.getX(); x < words.getRight(); ++x)
            {
                differing += shot.getPixelAt(x, y) != bare.getPixelAt(x, y) ? 1 : 0;
                inked += shot.getPixelAt(x, y).getBrightness() > 0.6f ? 1 : 0;
            }
        EXPECT_EQ(differing, 0);
        EXPECT_GT(inked, 50); // "TAVREL" in white is there
    }
}
