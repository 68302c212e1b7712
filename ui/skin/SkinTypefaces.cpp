#include "ui/skin/TavrelLiveSkin.h"

#include "ui/skin/detail/SkinTypeface.h"

#include <TavrelSkinFontData.h>
#include <array>
#include <atomic>

using namespace juce;

namespace TavrelLiveSkin
{
namespace
{
std::atomic<int> creations { 0 };

// Holds the seven typefaces until the framework deletes its shutdown objects.
struct TypefaceCache : public DeletedAtShutdown
{
    std::array<Typeface::Ptr, numFaces> faces;
    ~TypefaceCache() override;
};

TypefaceCache* cache = nullptr;

TypefaceCache::~TypefaceCache() { cache = nullptr; }

struct FontFile
{
    const char* data;
    int size;
};

const std::array<FontFile, numFaces>& fontFiles()
{
    static const std::array<FontFile, numFaces> files { {
        { TavrelSkinFontData::BarlowRegular_ttf, TavrelSkinFontData::BarlowRegular_ttfSize },
        { TavrelSkinFontData::BarlowSemiBold_ttf, TavrelSkinFontData::BarlowSemiBold_ttfSize },
        { TavrelSkinFontData::BarlowBold_ttf, TavrelSkinFontData::BarlowBold_ttfSize },
        { TavrelSkinFontData::BarlowCondensedBold_ttf, TavrelSkinFontData::BarlowCondensedBold_ttfSize },
        { TavrelSkinFontData::BarlowCondensedExtraBold_ttf, TavrelSkinFontData::BarlowCondensedExtraBold_ttfSize },
        { TavrelSkinFontData::BarlowCondensedExtraBoldItalic_ttf, TavrelSkinFontData::BarlowCondensedExtraBoldItalic_ttfSize },
        { TavrelSkinFontData::JetBrainsMonoSemiBold_ttf, TavrelSkinFontData::JetBrainsMonoSemiBold_ttfSize },
    } };
    return files;
}
} // namespace

Typeface::Ptr typefaceFor (Face face)
{
    if (cache == nullptr)
    {
        std::array<Typeface::Ptr, numFaces> made;
        for (size_t i = 0; i < made.size(); ++i)
        {
            const auto& f = fontFiles()[i];
            const auto& mono = fontFiles()[static_cast<size_t> (Face::monoSemiBold)];
            const bool isMono = i == static_cast<size_t> (Face::monoSemiBold);
            made[i] = tavrelskin::SkinTypeface::create (f.data, static_cast<size_t> (f.size),
                                                        isMono ? nullptr : mono.data,
                                                        isMono ? 0 : static_cast<size_t> (mono.size));
            ++creations;
        }
        auto* c = new TypefaceCache();
        c->faces = made;
        cache = c;
    }
    return cache->faces[static_cast<size_t> (face)];
}

int typefaceCreationCount() { return creations.load(); }

Font font (Face face, float size, float extraKerning)
{
    auto t = typefaceFor (face);
    Font f = t != nullptr ? Font (t) : Font (1.0f);
    f.setHeight (jmax (size, 1.0f) * 1.2f);
    f.setExtraKerningFactor (extraKerning);
    return f;
}
} // namespace TavrelLiveSkin

float measureTextWidth (const Font& font, const String& text)
{
    if (text.isEmpty())
        return 0.0f;
    GlyphArrangement ga;
    ga.addLineOfText (font, text, 0.0f, 0.0f);
    return ga.getBoundingBox (0, -1, true).getWidth();
}
