/*
 * Checks the skin's pictures by the size, content and address of the shared images, and the
 * drawing functions by what they emit. The picture tests compare Image addresses, which works
 * because a picture is created once and handed out by reference. The tile and graphite tests draw
 * into a RecordingContext and read back the bounds, opacity and colours of the recorded
 * operations. The last two tests read real pixels, from the grain texture and from small renders
 * made with the fixture's look and feel.
 */
#include "SkinTestSupport.h"
#include "ui/skin/TavrelDAWArtwork.h"
#include "ui/skin/TavrelLiveSkin.h"

using namespace juce;
namespace art = TavrelDAWArtwork;

TEST (SkinArtwork, EveryPictureHasItsSizeAndIsShared)
{
    // Holds the getter rather than the image, so the loop can call it twice and compare the two
    // addresses.
    struct Case { const char* name; const Image& (*get)(); int w, h; };
    const Case cases[] = {
        { "piano", art::piano, 384, 384 }, { "electricPiano", art::electricPiano, 384, 384 },
        { "organ", art::organ, 384, 384 }, { "synth", art::synth, 384, 384 },
        { "strings", art::strings, 384, 384 }, { "bells", art::bells, 384, 384 },
        { "nordGrandBlackMedium", art::nordGrandBlackMedium, 384, 384 },
        { "nordGrandAstoriaBrown", art::nordGrandAstoriaBrown, 384, 384 },
        { "nordGrandBrownMedium", art::nordGrandBrownMedium, 384, 384 },
        { "nordGrandConcert", art::nordGrandConcert, 384, 384 },
        { "nordGrandHistoric", art::nordGrandHistoric, 384, 384 },
        { "nordUprightBlackLarge", art::nordUprightBlackLarge, 384, 384 },
        { "nordUprightBrownLarge", art::nordUprightBrownLarge, 384, 384 },
        { "nordUprightBrownMedium", art::nordUprightBrownMedium, 384, 384 },
        { "nordUprightPianette", art::nordUprightPianette, 384, 384 },
        { "nordElectricGrand", art::nordElectricGrand, 384, 384 },
        { "nordRhodesStage", art::nordRhodesStage, 384, 384 },
        { "nordRhodesSuitcase", art::nordRhodesSuitcase, 384, 384 },
        { "nordWurlitzer", art::nordWurlitzer, 384, 384 },
        { "nordDigitalPiano", art::nordDigitalPiano, 384, 384 },
        { "nordClavinet", art::nordClavinet, 384, 384 },
        { "nordHarpsichord", art::nordHarpsichord, 384, 384 },
        { "nordMarimba", art::nordMarimba, 384, 384 },
        { "nordVibraphone", art::nordVibraphone, 384, 384 },
        { "graphite", art::graphite, 768, 512 },
        { "bigSky", art::bigSky, 1024, 427 },
        { "pianoteq", art::pianoteq, 624, 410 },
    };
    for (auto tc : cases)
    {
        const auto& im = tc.get();
        ASSERT_TRUE (im.isValid()) << tc.name;
        EXPECT_EQ (im.getWidth(), tc.w) << tc.name;
        EXPECT_EQ (im.getHeight(), tc.h) << tc.name;
        EXPECT_EQ (&tc.get(), &im) << tc.name << " is drawn once and kept";
        // Something is drawn, and the corners stay transparent (except the opaque texture).
        if (String (tc.name) != "graphite")
        {
            EXPECT_EQ (im.getPixelAt (0, 0).getAlpha(), 0) << tc.name;
            int covered = 0, samples = 0;
            // Samples every fourth pixel in both directions; samples is counted in the inner
            // loop's step. A 384 x 384 picture gives 96 x 96 = 9216 samples, so more than 921 of
            // them must be covered.
            for (int y = 0; y < im.getHeight(); y += 4)
                for (int x = 0; x < im.getWidth(); x += 4, ++samples)
                    covered += im.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
            EXPECT_GT (covered, samples / 10) << tc.name;
        }
    }
}

// Fixes which rule wins when a name fits several. "Silver EP" and "Silver Grand" share a word but
// get different pictures, "DX7 Rhodes" goes to the digital piano and not to a Rhodes, and
// "Mellotron Vibraphone" gets none although a vibraphone picture exists. Surrounding spaces do not
// matter, and a blank name has no picture.
TEST (SkinArtwork, PictureByInstrumentName)
{
    // A null expected means that the name has no picture; otherwise it is the address of the
    // shared image, so an equal-looking copy would fail.
    struct Case { const char* name; const Image* expected; };
    const Case cases[] = {
        { "  Clavinet D6  ", &art::nordClavinet() },
        { "Clav Funk", &art::nordClavinet() },
        { "Harpsichord", &art::nordHarpsichord() },
        { "Mellotron Vibraphone", nullptr },
        { "Marimba Soft", &art::nordMarimba() },
        { "DX7 Brass", nullptr },
        { "DX7 Rhodes", &art::nordDigitalPiano() },
        { "My DX7", &art::nordDigitalPiano() },
        { "EP10 Deep", &art::nordRhodesStage() },
        { "EP5 Suitcase", &art::nordRhodesSuitcase() },
        { "Silver EP", &art::nordDigitalPiano() },
        { "Silver Grand", &art::nordGrandBrownMedium() },
        { "Wurli 200A", &art::nordWurlitzer() },
        { "Electric Grand CP80", &art::nordElectricGrand() },
        { "Bambino Upright", &art::nordUprightPianette() },
        { "Mellow Upright", &art::nordUprightBrownLarge() },
        { "Honky Tonk", &art::nordUprightBrownMedium() },
        { "Pearl Upright", &art::nordUprightBlackLarge() },
        { "Mozart Fortepiano", &art::nordGrandHistoric() },
        { "Astoria Grand", &art::nordGrandAstoriaBrown() },
        { "Velvet Grand", &art::nordGrandConcert() },
        { "Royal Grand 3D", &art::nordGrandBlackMedium() },
        { "Dyno EP", &art::nordRhodesStage() },
        { "", nullptr },
        { "   ", nullptr },
        { "Pad Etereo", nullptr },
    };
    for (auto tc : cases)
    {
        // The lookup returns a reference even when nothing matches, so a miss shows as an invalid
        // image and not as a null.
        const auto& im = art::imageForInstrumentName (tc.name);
        if (tc.expected == nullptr)
            EXPECT_FALSE (im.isValid()) << tc.name;
        else
            EXPECT_EQ (&im, tc.expected) << tc.name;
        // The question asked off the message thread, of the name alone, agrees.
        EXPECT_EQ (art::hasImageForInstrumentName (tc.name), tc.expected != nullptr) << tc.name;
    }
}

TEST (SkinArtwork, PluginTiles)
{
    // Draws one tile and returns the whole recording, so each check below can look at images and
    // plain fills alike.
    auto imageBounds = [] (const char* name, bool instrument, Rectangle<float> area)
    {
        tavreltest::RecordingContext rec;
        Graphics g (rec);
        art::drawPluginArtwork (g, area, name, instrument);
        return rec;
    };
    // 70 px high: inset 8; 69: none. The picture keeps its proportions, centred.
    auto rec = imageBounds ("Strymon BIGSKY", false, { 0.0f, 0.0f, 200.0f, 70.0f });
    ASSERT_EQ (rec.images().size(), 1u);
    // The inset of 8 leaves 184 x 54. The scale is the smaller of 184 / 1024 = 0.180 and 54 / 427
    // = 0.126, so the height decides and the picture comes out 54 px high.
    const float s70 = jmin (184.0f / 1024.0f, 54.0f / 427.0f);
    EXPECT_NEAR (rec.images()[0].bounds.getHeight(), 427.0f * s70, 0.01f);
    EXPECT_NEAR (rec.images()[0].bounds.getCentreY(), 35.0f, 0.01f);
    rec = imageBounds ("bigsky", false, { 0.0f, 0.0f, 200.0f, 69.0f });
    // Without the inset the height still decides: 69 / 427 = 0.162 against 200 / 1024 = 0.195. The
    // picture is therefore 69 px high, taller than in the tile that is one pixel higher.
    const float s69 = jmin (200.0f / 1024.0f, 69.0f / 427.0f);
    EXPECT_NEAR (rec.images()[0].bounds.getHeight(), 427.0f * s69, 0.01f);

    rec = imageBounds ("Some Synth", true, { 0.0f, 0.0f, 100.0f, 100.0f });
    ASSERT_EQ (rec.images().size(), 1u);
    // An instrument's picture takes 92 of the 100 px, a narrower margin than the 8 px a side of
    // the effect tile above.
    EXPECT_NEAR (rec.images()[0].bounds.getWidth(), 92.0f, 0.01f);

    // An effect without a picture of its own gets a drawn symbol instead, recognised here by its
    // accent colour.
    rec = imageBounds ("Plate Reverb", false, { 0.0f, 0.0f, 100.0f, 100.0f });
    EXPECT_TRUE (rec.images().empty());
    EXPECT_EQ (rec.fillsIn (Colour (0xffaaa3d7)).size(), 1u);
    // The reverb curve ends at the bottom right of the inner box.
    EXPECT_NEAR (rec.fillsIn (Colour (0xffaaa3d7))[0].bounds.getBottom(), 80.0f, 1.1f);
    rec = imageBounds ("Delay", false, { 0.0f, 0.0f, 100.0f, 100.0f });
    EXPECT_EQ (rec.fillsIn (Colour (0xff91b9c4)).size(), 1u);
    // The seven faint white fills belong to the delay symbol and are counted apart from its single
    // accent fill.
    EXPECT_EQ (rec.fillsIn (Colours::white.withAlpha (0.06f)).size(), 7u);
}

// Unlike the plugin pictures, the texture does not keep its proportions: a 768 x 512 image has to
// fill 300 x 50 exactly.
TEST (SkinArtwork, GraphiteIsStretched)
{
    tavreltest::RecordingContext rec;
    Graphics g (rec);
    art::drawGraphite (g, { 10.0f, 10.0f, 300.0f, 50.0f }, 0.5f);
    ASSERT_EQ (rec.images().size(), 1u);
    EXPECT_TRUE (tavreltest::near (rec.images()[0].bounds, { 10.0f, 10.0f, 300.0f, 50.0f }, 0.01f));
    EXPECT_FLOAT_EQ (rec.images()[0].opacity, 0.5f);
    rec.clear();
    // An area without width must emit nothing at all, so the record is cleared first to drop the
    // earlier image.
    art::drawGraphite (g, { 10.0f, 10.0f, 0.0f, 50.0f }, 0.5f);
    EXPECT_TRUE (rec.ops.empty());
}

// The grain follows a 48-bit linear congruential generator; recomputed here
// from its definition, not from the framework's generator.
TEST (SkinArtwork, GrainTextureFromSeed)
{
    const auto& grain = TavrelLiveSkin::grainTexture();
    EXPECT_EQ (&grain, &TavrelLiveSkin::grainTexture());
    ASSERT_EQ (grain.getWidth(), 160);
    ASSERT_EQ (grain.getHeight(), 160);

    // The texture depends on this start value and on one draw per pixel along the row. An extra
    // draw, or another order of pixels, would shift every later value.
    uint64 seed = 1315926628;
    auto next = [&seed]
    {
        seed = (seed * 25214903917ull + 11ull) & ((1ull << 48) - 1);
        // Keeps the upper 32 of the 48 state bits.
        const auto bits = (uint32) (seed >> 16);
        // A value close to 2^32 rounds up to 4294967296 as a float and would give exactly 1, so
        // the result is held just below it.
        return std::min ((float) bits / 4294967296.0f, 0.9999999f);
    };
    for (int i = 0; i < 3; ++i)
    {
        const float v = next();
        const auto px = grain.getPixelAt (i, 0);
        // Values above 0.5 make light grain and the others dark, stronger the further they lie
        // from 0.5. For example, 0.9 gives 0.4 * 0.1 * 255 = 10.2, so alpha 10, while 0.1 gives
        // 0.4 * 0.12 * 255 = 12.24, so alpha 12.
        const int alpha = v > 0.5f ? roundToInt ((v - 0.5f) * 0.1f * 255.0f) : roundToInt ((0.5f - v) * 0.12f * 255.0f);
        EXPECT_EQ ((int) px.getAlpha(), alpha) << i;
        // A pixel with alpha 0 carries no usable colour, so light or dark is checked only where
        // something was drawn.
        if (alpha > 0)
        {
            EXPECT_EQ (px.getRed() > 128, v > 0.5f) << i;
        }
    }
}

// A few pixel probes on real renders.
TEST_F (SkinDrawingTest, PixelProbes)
{
    TextButton b ("Gravar");
    b.setColour (TextButton::buttonColourId, Colour (0xffd92b40));
    desktop.addAndMakeVisible (b);
    b.setBounds (0, 0, 120, 32);
    // Starts out cleared, so a pixel the skin leaves alone reads as alpha 0. The inner scope ends
    // the Graphics before any pixel is read.
    Image im (Image::ARGB, 120, 32, true);
    {
        Graphics g (im);
        lf.drawButtonBackground (g, b, Colour (0xffd92b40), false, false);
    }
    EXPECT_EQ (im.getPixelAt (8, 16).getARGB(), 0xffd92b40u);   // solid accent face
    EXPECT_EQ (im.getPixelAt (0, 0).getAlpha(), 0);              // outside r

    Image meter (Image::ARGB, 200, 20, true);
    {
        Graphics g (meter);
        lf.drawLevelMeter (g, 200, 20, 1.0f);
    }
    EXPECT_EQ (meter.getPixelAt (8, 10).getARGB(), 0xff3ddc84u);      // first segment, green
    EXPECT_EQ (meter.getPixelAt (190, 10).getARGB(), 0xffff1744u);    // last segment, red

    Image title (Image::ARGB, 300, 30, true);
    // Kept off the desktop and without title bar buttons, as it only serves as an argument to the
    // drawing call.
    DocumentWindow w ("T", Colours::black, 0, false);
    {
        Graphics g (title);
        lf.drawDocumentWindowTitleBar (w, g, 300, 30, 0, 200, nullptr, true);
    }
    // The title text may use x = 0 to 200, so a probe at 280 meets bare background. Row 29 is the
    // last of the 30 and holds the dividing line.
    EXPECT_EQ (title.getPixelAt (280, 5).getARGB(), 0xff0a0a0du);
    EXPECT_EQ (title.getPixelAt (280, 29).getARGB(), 0xff22222bu);
}
