/*
 * Checks the fonts built into the program: that they load, are created once, follow the size rule
 * and stand in for the framework's default fonts. Most tests ask the live skin for a face or a
 * font and compare names, pointers or measured widths. One test installs the dark skin as the
 * global default and has to undo that before it ends, since the setting and the typeface cache are
 * shared by the whole process. The last two tests cover characters that a face lacks and takes
 * from another.
 */
#include "ui/skin/NordLookAndFeel.h"
#include "ui/skin/TavrelLiveSkin.h"
#include "ui/skin/detail/SkinTypeface.h"

#include <gtest/gtest.h>

using namespace juce;
using TavrelLiveSkin::Face;

namespace
{
struct FaceCase
{
    Face face;
    const char* family;
    const char* style;
};

// Family and style as recorded in each font file's name table.
const FaceCase faces[] = {
    { Face::regular, "Barlow", "Regular" },
    { Face::semiBold, "Barlow", "SemiBold" },
    { Face::bold, "Barlow", "Bold" },
    { Face::condensedBold, "Barlow Condensed", "Bold" },
    { Face::condensedExtraBold, "Barlow Condensed", "ExtraBold" },
    { Face::condensedExtraBoldItalic, "Barlow Condensed", "ExtraBold Italic" },
    { Face::monoSemiBold, "JetBrains Mono", "SemiBold" },
};
} // namespace

TEST (SkinTypefaces, EveryEmbeddedFaceLoads)
{
    for (const auto& f : faces)
    {
        auto t = TavrelLiveSkin::typefaceFor (f.face);
        // Asserts rather than expects, because the next lines read through the pointer.
        ASSERT_NE (t, nullptr) << f.family;
        EXPECT_EQ (t->getName(), String (f.family));
        EXPECT_EQ (t->getStyle(), String (f.style)) << f.family;
    }
}

TEST (SkinTypefaces, CreatedOncePerProcess)
{
    // Asks for one face, yet the count must already equal the full set. The call also makes the
    // test independent of which tests ran before it.
    TavrelLiveSkin::typefaceFor (Face::regular);
    const int before = TavrelLiveSkin::typefaceCreationCount();
    EXPECT_EQ (before, TavrelLiveSkin::numFaces);
    // Cycles through the seven faces by number, about 14 times, at one size; none of these calls
    // may create a typeface.
    for (int i = 0; i < 100; ++i)
        TavrelLiveSkin::font (i % 7, 12.0f);
    EXPECT_EQ (TavrelLiveSkin::typefaceCreationCount(), before);
    EXPECT_EQ (TavrelLiveSkin::typefaceFor (Face::bold).get(), TavrelLiveSkin::typefaceFor (Face::bold).get());
}

TEST (SkinTypefaces, FontHeightRule)
{
    struct Case { float size; float height; };
    // The height is 1.2 times the size, with sizes under 1 raised to 1: 13.5 gives 16.2, while 0.5
    // and -3 both give 1.2.
    const Case cases[] = { { 0.5f, 1.2f }, { -3.0f, 1.2f }, { 1.0f, 1.2f }, { 10.0f, 12.0f }, { 13.5f, 16.2f } };
    for (auto c : cases)
    {
        const auto f = TavrelLiveSkin::font (Face::bold, c.size, 0.0f);
        // Compared with a tolerance because values such as 16.2 have no exact float form.
        EXPECT_NEAR (f.getHeight(), c.height, 1e-5f) << c.size;
        EXPECT_EQ (f.getTypefacePtr().get(), TavrelLiveSkin::typefaceFor (Face::bold).get());
        EXPECT_EQ (f.getExtraKerningFactor(), 0.0f);
    }
    EXPECT_FLOAT_EQ (TavrelLiveSkin::font (Face::regular, 12.0f, 0.14f).getExtraKerningFactor(), 0.14f);
}

TEST (SkinTypefaces, DefaultFontsMapToSkinFaces)
{
    NordLookAndFeel lf;
    EXPECT_EQ (lf.getTypefaceForFont (Font (14.0f)).get(), TavrelLiveSkin::typefaceFor (Face::regular).get());
    EXPECT_EQ (lf.getTypefaceForFont (Font (14.0f, Font::bold)).get(), TavrelLiveSkin::typefaceFor (Face::bold).get());
    // Bold monospaced text maps to the semi-bold face, the single monospaced one in the table
    // above.
    EXPECT_EQ (lf.getTypefaceForFont (Font (Font::getDefaultMonospacedFontName(), 12.5f, Font::bold)).get(),
               TavrelLiveSkin::typefaceFor (Face::monoSemiBold).get());
    // A font naming a real family keeps the framework's lookup.
    auto other = lf.getTypefaceForFont (Font ("DejaVu Serif", 14.0f, Font::plain));
    EXPECT_NE (other.get(), TavrelLiveSkin::typefaceFor (Face::regular).get());

    // Installed as the default look and feel, plain fonts draw in Barlow.
    LookAndFeel::setDefaultLookAndFeel (&lf);
    // Typefaces found under the earlier default may still be cached, and the next lines would then
    // get those instead of asking this skin.
    Typeface::clearTypefaceCache();
    EXPECT_EQ (Font (13.0f, Font::bold).getTypefacePtr()->getName(), "Barlow");
    EXPECT_EQ (Font (13.0f, Font::bold).getTypefacePtr()->getStyle(), "Bold");
    // The skin is a local object, so the global pointer to it must be cleared before it goes out
    // of scope. The cache is emptied again so that later tests do not get its faces.
    LookAndFeel::setDefaultLookAndFeel (nullptr);
    Typeface::clearTypefaceCache();
}

TEST (SkinTypefaces, TextWidth)
{
    const auto f = TavrelLiveSkin::font (Face::regular, 10.0f);
    EXPECT_EQ (measureTextWidth (f, ""), 0.0f);
    const float w = measureTextWidth (f, "Salvo");
    EXPECT_GT (w, 0.0f);
    // Spaces at either end must add to the width. A measure taken from the drawn outlines would
    // miss them, since a space has none.
    EXPECT_GT (measureTextWidth (f, "Salvo  "), w + 1.0f);
    EXPECT_GT (measureTextWidth (f, "  Salvo"), w + 1.0f);
    // Independent check: the glyph advances of the font file sum to the same width.
    EXPECT_NEAR (measureTextWidth (f, "Salvo  "), f.getStringWidthFloat ("Salvo  "), 0.5f);
    // Wider face, wider text.
    EXPECT_GT (measureTextWidth (TavrelLiveSkin::font (Face::bold, 10.0f), "Salvo"), w);
}

// Every special character the program's Portuguese texts and symbols use has
// an outline: from the face itself, or borrowed from the embedded monospaced
// face (arrows, check and warning signs), or from a system face when installed.
TEST (SkinTypefaces, SpecialCharactersHaveGlyphs)
{
    // Written as UTF-8 bytes and wrapped in CharPointer_UTF8, because the plain String constructor
    // expects ASCII.
    const String portuguese = CharPointer_UTF8 ("\xc3\xa3\xc3\xa1\xc3\xa7\xc3\xad\xc3\xb3\xc3\xa9\xc3\x83\xc3\x81\xc3\xb5\xc3\x87\xc3\xba\xc3\x93\xc3\xa2\xc3\xaa\xc3\x8d\xc3\xa0\xc3\x9a\xc3\x89\xc3\xb4\xc3\x95\xc3\x8a\xc3\x80\xc2\xaa\xc2\xba");
    const String symbols = CharPointer_UTF8 ("\xc2\xb7\xe2\x96\xbe\xe2\x80\xa6\xe2\x80\x94\xe2\x80\xa2\xe2\x96\xb6\xe2\x80\x93\xe2\x9c\x93\xc3\x97\xe2\x86\x90\xe2\x9a\xa0\xe2\x88\x9e\xe2\x97\x80\xe2\x88\x92\xe2\x86\x93\xe2\x86\x91\xe2\x97\x8f\xe2\x80\xba\xe2\x80\xb9\xe2\x86\x92\xe2\x9c\x95\xe2\x8c\x98\xe2\x8b\xaf\xe2\x9c\x85\xe2\x9d\x8c");
    // Present only through a system face.
    const String systemOnly = CharPointer_UTF8 ("\xe2\x98\x86\xe2\x98\x85\xe2\x85\x93\xe2\x86\xbb\xe2\x9a\x99\xe2\x85\x97\xe2\x85\x94\xe2\x97\x89\xe2\x86\xb3");
    // Without this font file the last group is skipped, so the test does not depend on what the
    // machine has installed.
    const bool haveSystemFace = File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf").existsAsFile();

    // The monospaced face is left out of the list, being the one the others borrow from.
    for (auto face : { Face::regular, Face::semiBold, Face::bold, Face::condensedBold, Face::condensedExtraBold,
                       Face::condensedExtraBoldItalic })
    {
        const auto f = TavrelLiveSkin::font (face, 12.0f);
        auto check = [&] (const String& chars)
        {
            // Steps by whole characters, not bytes; getAndAdvance moves the pointer, so the loop
            // header has no step.
            for (auto p = chars.getCharPointer(); ! p.isEmpty();)
            {
                const auto c = p.getAndAdvance();
                const String s = String::charToString (c);
                EXPECT_GT (measureTextWidth (f, s), 1.0f) << "U+" << String::toHexString ((int) c) << " face " << (int) face;
                // A width alone does not prove that something is drawn, as a blank glyph can have
                // one too. The character is therefore also turned into a path, which must not be
                // empty.
                GlyphArrangement ga;
                ga.addLineOfText (f, s, 0.0f, 0.0f);
                Path outline;
                ga.createPath (outline);
                EXPECT_FALSE (outline.isEmpty()) << "U+" << String::toHexString ((int) c) << " face " << (int) face;
            }
        };
        check (portuguese);
        check (symbols);
        if (haveSystemFace)
            check (systemOnly);
    }
}

TEST (SkinTypefaces, PortugueseComesFromTheFaceArrowsFromMono)
{
    // The cast uses a raw pointer whose temporary owner is gone after this line, so it relies on
    // the skin keeping its faces alive.
    auto* t = dynamic_cast<tavrelskin::SkinTypeface*> (TavrelLiveSkin::typefaceFor (Face::regular).get());
    ASSERT_NE (t, nullptr);
    // Source 0 is the face itself and 1 is the borrowed monospaced one. The multiplication sign
    // counts as a symbol in the test above but still comes from the face.
    EXPECT_EQ (t->sourceOf (0x00E3), 0);  // a with tilde
    EXPECT_EQ (t->sourceOf (0x00C7), 0);  // C cedilla
    EXPECT_EQ (t->sourceOf (0x00D7), 0);  // multiplication sign
    EXPECT_EQ (t->sourceOf (0x2192), 1);  // right arrow
    EXPECT_EQ (t->sourceOf (0x2713), 1);  // check mark
    EXPECT_EQ (t->sourceOf (0x26A0), 1);  // warning sign
}
