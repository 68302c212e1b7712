// The strip's readouts against the worked values of their rules.
#include "editor/strip/StripValueText.h"
#include "editor/navigation/ChannelPaging.h"

#include "support/Utf8.h"

#include <gtest/gtest.h>

TEST(StripValueText, KnobReadoutsFollowTheirRules)
{
    struct Case
    {
        // A plain function pointer lets one table cover three formatters; their inputs are a
        // fraction, seconds and decibels.
        juce::String (*format)(double);
        double value;
        const char* text;
    };
    // The tie rule holds for times too: 0.0025 s is 2.5 ms and reads 2 ms. Seconds carry two
    // decimals at 1.5 but one at 12.0, and 0.04 dB, which rounds to zero, gets no plus sign.
    const Case cases[] = {
        { stripvalue::formatPercent, 0.65, "65%" },     { stripvalue::formatPercent, 0.125, "12%" }, // tie to even
        { stripvalue::formatPercent, 0.0, "0%" },       { stripvalue::formatTime, 0.003, "3 ms" },
        { stripvalue::formatTime, 0.0025, "2 ms" },     { stripvalue::formatTime, 1.5, "1.50 s" },
        { stripvalue::formatTime, 12.0, "12.0 s" },     { stripvalue::formatTime, 0.55, "550 ms" },
        { stripvalue::formatSignedDb, 3.0, "+3.0 dB" }, { stripvalue::formatSignedDb, 0.0, "0.0 dB" },
        { stripvalue::formatSignedDb, 0.04, "0.0 dB" }, { stripvalue::formatSignedDb, -2.5, "-2.5 dB" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.format(c.value), c.text) << c.value;
}

TEST(StripValueText, FaderReadoutTextAndColour)
{
    struct Case
    {
        double gain;
        const char* text;
        juce::uint32 colour;
    };
    // Gains are linear and shown as 20 * log10(gain): 1.5 gives 3.52, so +3.5 dB. Unity keeps a
    // plus sign here, unlike formatSignedDb at zero. 0.0009 would be about -61 dB but already
    // reads as minus infinity.
    const Case cases[] = {
        { 1.0, "+0.0 dB", 0xffa3a1ad },
        { 1.5, "+3.5 dB", 0xffd83a3a },
        { 0.5, "-6.0 dB", 0xffa3a1ad },
        { 1.1, "+0.8 dB", 0xffe0a83a },
        { 0.0, "\xe2\x88\x92\xe2\x88\x9e dB", 0xffa3a1ad },
        { 0.0009, "\xe2\x88\x92\xe2\x88\x9e dB", 0xffa3a1ad },
    };
    for (const auto& c : cases)
    {
        const auto r = stripvalue::gainReadout(c.gain);
        // The minus and infinity signs are multi-byte, so the expected text must be decoded as
        // UTF-8 before comparing.
        EXPECT_EQ(r.text, juce::String::fromUTF8(c.text)) << c.gain;
        EXPECT_EQ(r.colour, juce::Colour(c.colour)) << c.gain;
    }
}

TEST(ChannelPaging, ClampWheelAndAddGlyph)
{
    // 14 channels and 8 strips: the last page starts at position 6.
    EXPECT_EQ(channelpaging::clampFirstVisible(99, 14, 8), 6);
    EXPECT_EQ(channelpaging::clampFirstVisible(-3, 14, 8), 0);
    // Zero strips is a case of its own: 14 - 0 would otherwise let position 5 through.
    EXPECT_EQ(channelpaging::clampFirstVisible(5, 14, 0), 0);
    // Fewer channels than strips makes the last start negative (4 - 8), which must end at 0.
    EXPECT_EQ(channelpaging::clampFirstVisible(3, 4, 8), 0);
    EXPECT_EQ(channelpaging::clampFirstVisible(3, 0, 8), 0);

    struct Wheel
    {
        float dx, dy;
        int step;
    };
    // A step needs a movement of at least 0.08 and goes against its sign. The larger axis decides,
    // and on a tie the vertical one: 0.1 across with -0.1 down gives 1.
    const Wheel wheels[] = { { 0.0f, 0.079f, 0 }, { 0.0f, -0.07f, 0 }, { 0.0f, 0.08f, -1 }, { 0.0f, -0.5f, 1 },
                             { 0.3f, 0.1f, -1 },  { -0.3f, 0.1f, 1 },  { 0.1f, -0.1f, 1 },  { 0.05f, 0.0f, 0 } };
    for (const auto& w : wheels)
        EXPECT_EQ(channelpaging::wheelStep(w.dx, w.dy), w.step) << w.dx << " " << w.dy;

    // The hit area reaches 34 px each way and is half open: around x = 100 it takes 66 but not
    // 134.
    const juce::Point<int> target(100, 200);
    EXPECT_TRUE(channelpaging::hitsAddGlyph({ 130, 200 }, target));  // 30 px beside
    EXPECT_FALSE(channelpaging::hitsAddGlyph({ 140, 200 }, target)); // 40 px beside
    EXPECT_TRUE(channelpaging::hitsAddGlyph({ 66, 166 }, target));   // left and top edges inside
    EXPECT_FALSE(channelpaging::hitsAddGlyph({ 134, 200 }, target)); // right edge outside
    // Without a given point the target is derived from the rectangle: its centre x, 10 + 80 / 2 =
    // 50, and 42 px above its top, 300 - 42 = 258.
    EXPECT_EQ(channelpaging::addGlyphTarget({}, { 10, 300, 80, 26 }), juce::Point<int>(50, 258));
    EXPECT_EQ(channelpaging::addGlyphTarget({ 7, 8 }, { 10, 300, 80, 26 }), juce::Point<int>(7, 8));

    // A session member other than the main channel leaves the order and is redirected.
    const auto order = channelpaging::visibleChannelOrder(true, 2, 0b1110);
    // Mask 0b1110 holds channels 1, 2 and 3; main channel 2 stays, so 14 - 2 = 12 remain.
    EXPECT_EQ(order.size(), 12u);
    EXPECT_EQ(channelpaging::redirectToSessionMain(3, true, 2, 0b1110), 2);
    // With no active session the mask is ignored and the channel stays as asked.
    EXPECT_EQ(channelpaging::redirectToSessionMain(3, false, 2, 0b1110), 3);
}
