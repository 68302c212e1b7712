#include "nord/ui/canvas/PanelPainters.h"

#include <gtest/gtest.h>

#include <cmath>

namespace paint = tavreldaw::nord::panelpaint;

namespace canvasprimitives_test
{
struct CapCase
{
    const char* name;
    juce::Rectangle<float> r;
    paint::CapStyle style;
    juce::Rectangle<float> body, face;
};

// Worked from the cap rules: body (x + 0.5, y + 0.4, w − 1, h − k − 0.8) with
// k 1.0611 (dark, red) or 0.77814 (light); the face inset 0.15 h / 0.12 w of the
// body when it is wide, 0.12 h / 0.16 w when it is tall.
const CapCase capCases[] = {
    { "WideDark",
      { 0.0f, 0.0f, 25.4664f, 14.148f },
      paint::CapStyle::Dark,
      { 0.5f, 0.4f, 24.4664f, 12.2869f },
      { 3.43597f, 2.24303f, 18.59446f, 8.60083f } },
    { "WideLight",
      { 0.0f, 0.0f, 25.4664f, 14.148f },
      paint::CapStyle::Light,
      { 0.5f, 0.4f, 24.4664f, 12.56986f },
      { 3.43597f, 2.28548f, 18.59446f, 8.79890f } },
    { "TallDark",
      { 0.0f, 0.0f, 13.58208f, 26.31528f },
      paint::CapStyle::Dark,
      { 0.5f, 0.4f, 12.58208f, 24.45418f },
      { 2.51313f, 3.33450f, 8.55581f, 18.58518f } },
    { "SmallerThanTheInsets",
      { 5.0f, 5.0f, 0.5f, 0.5f },
      paint::CapStyle::Red,
      { 5.5f, 5.4f, 0.0f, 0.0f },
      { 5.5f, 5.4f, 0.0f, 0.0f } },
};

TEST(PanelPrimitives, CapBodyAndFaceFollowTheInsets)
{
    for (const auto& c : capCases)
    {
        const auto b = paint::capBody(c.r, c.style);
        const auto f = paint::capFace(b);
        EXPECT_NEAR(b.getX(), c.body.getX(), 1e-3f) << c.name;
        EXPECT_NEAR(b.getY(), c.body.getY(), 1e-3f) << c.name;
        EXPECT_NEAR(b.getWidth(), c.body.getWidth(), 1e-3f) << c.name;
        EXPECT_NEAR(b.getHeight(), c.body.getHeight(), 1e-3f) << c.name;
        EXPECT_NEAR(f.getX(), c.face.getX(), 1e-3f) << c.name;
        EXPECT_NEAR(f.getY(), c.face.getY(), 1e-3f) << c.name;
        EXPECT_NEAR(f.getWidth(), c.face.getWidth(), 1e-3f) << c.name;
        EXPECT_NEAR(f.getHeight(), c.face.getHeight(), 1e-3f) << c.name;
    }
}

TEST(PanelPrimitives, KnobPointerSpansMinus135To135Degrees)
{
    EXPECT_NEAR(paint::knobPointerAngle(0.0f), juce::degreesToRadians(-135.0f), 1e-5f);
    EXPECT_NEAR(paint::knobPointerAngle(0.5f), 0.0f, 1e-5f);
    EXPECT_NEAR(paint::knobPointerAngle(1.0f), juce::degreesToRadians(135.0f), 1e-5f);
    EXPECT_NEAR(paint::knobPointerAngle(7.0f), juce::degreesToRadians(135.0f), 1e-5f) << "clamped";
}

juce::Image drawn(const std::function<void(juce::Graphics&)>& draw, int size = 80)
{
    juce::Image image(juce::Image::ARGB, size, size, true);
    juce::Graphics g(image);
    g.fillAll(juce::Colours::white);
    g.addTransform(juce::AffineTransform::scale(4.0f)); // 4 pixels per design unit
    draw(g);
    return image;
}

// An encoder carries the light 0xFFAAB5C4 ring at 1.08r..1.17r; a step dial has none.
TEST(PanelPrimitives, EncoderHasARingAndStepDialHasNone)
{
    const juce::Point<float> c { 10.0f, 10.0f };
    const float r = 7.0f;
    const auto encoder = drawn([&](juce::Graphics& g) { paint::dialBody(g, c, r, true); });
    const auto dial = drawn([&](juce::Graphics& g) { paint::dialBody(g, c, r, false); });
    // Straight up at 1.125r, in pixels (×4).
    const int px = 40, py = juce::roundToInt((10.0f - 1.125f * r) * 4.0f);
    const auto ring = encoder.getPixelAt(px, py);
    EXPECT_NEAR(ring.getRed(), 0xaa, 12) << ring.toString();
    EXPECT_NEAR(ring.getBlue(), 0xc4, 12) << ring.toString();
    EXPECT_GT(dial.getPixelAt(px, py).getBrightness(), 0.9f) << "the paper shows through";
}

// Pressed and unpressed dark caps differ in colour and in the face sitting 0.5 lower.
TEST(PanelPrimitives, PressedCapFaceSitsLower)
{
    const juce::Rectangle<float> r { 1.0f, 1.0f, 18.0f, 10.0f };
    const auto up = drawn([&](juce::Graphics& g) { paint::keyCap(g, r, paint::CapStyle::Dark, false); });
    const auto down = drawn([&](juce::Graphics& g) { paint::keyCap(g, r, paint::CapStyle::Dark, true); });
    const auto face = paint::capFace(paint::capBody(r, paint::CapStyle::Dark));
    // Just above the pressed face's top edge: face on the up cap, body on the pressed one.
    const int x = juce::roundToInt(face.getCentreX() * 4.0f);
    const int y = juce::roundToInt((face.getY() + 0.25f) * 4.0f);
    EXPECT_NE(up.getPixelAt(x, y), down.getPixelAt(x, y));
    const auto upFace = up.getPixelAt(x, juce::roundToInt(face.getCentreY() * 4.0f));
    const auto downFace = down.getPixelAt(x, juce::roundToInt(face.getCentreY() * 4.0f));
    EXPECT_LT(downFace.getBrightness(), upFace.getBrightness()) << "the pressed face is darker";
}

TEST(PanelPrimitives, RoundLedLitShowsItsColourUnlitTheSocket)
{
    const juce::Colour red(0xfff25a52);
    const auto lit = drawn([&](juce::Graphics& g) { paint::roundLed(g, { 10.0f, 10.0f }, 2.05146f, true, red); });
    const auto off = drawn([&](juce::Graphics& g) { paint::roundLed(g, { 10.0f, 10.0f }, 2.05146f, false, red); });
    // Below the highlight: the body colour.
    const auto body = lit.getPixelAt(40, 44);
    EXPECT_NEAR(body.getRed(), 0xf2, 10) << body.toString();
    EXPECT_NEAR(body.getGreen(), 0x5a, 14) << body.toString();
    // Unlit: 0xFF595554 with 3 % of the LED colour.
    const auto socket = off.getPixelAt(40, 44);
    EXPECT_NEAR(socket.getRed(), 0x5a, 6) << socket.toString();
    EXPECT_NEAR(socket.getGreen(), 0x55, 6) << socket.toString();
    // The glow reaches beyond the body when lit only.
    EXPECT_LT(lit.getPixelAt(40, 56).getGreen(), 250);
    EXPECT_EQ(off.getPixelAt(40, 56), juce::Colours::white);
}
} // namespace canvasprimitives_test
