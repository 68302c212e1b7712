#include "ui/skin/detail/SkinTypeface.h"

#include <ft2build.h>
#include FT_FREETYPE_H

using namespace juce;

namespace tavrelskin
{
namespace
{
FT_Library freeTypeLibrary()
{
    static FT_Library lib = []
    {
        FT_Library l = nullptr;
        if (FT_Init_FreeType (&l) != 0)
            l = nullptr;
        return l;
    }();
    return lib;
}

// Emoji the program's texts use that no outline font here has: shown as the
// nearest plain symbol.
juce_wchar substituteFor (juce_wchar c)
{
    switch (c)
    {
        case 0x2705: return 0x2713; // white heavy check mark -> check mark
        case 0x274C: return 0x2715; // cross mark -> multiplication x
        case 0xFE0F: return 0x200B; // emoji presentation selector -> nothing
        default: return c;
    }
}
} // namespace

// One font file: the framework typeface that draws it and a FreeType face used
// only to ask whether the file has a character.
struct SkinTypeface::Source
{
    Typeface::Ptr typeface;
    FT_Face face = nullptr;

    ~Source()
    {
        if (face != nullptr)
            FT_Done_Face (face);
    }

    bool has (juce_wchar c) const { return face != nullptr && FT_Get_Char_Index (face, (FT_ULong) c) != 0; }

    static std::unique_ptr<Source> fromMemory (const void* data, size_t size)
    {
        auto s = std::make_unique<Source>();
        s->typeface = Typeface::createSystemTypefaceFor (data, size);
        if (s->typeface == nullptr || freeTypeLibrary() == nullptr
            || FT_New_Memory_Face (freeTypeLibrary(), static_cast<const FT_Byte*> (data), (FT_Long) size, 0, &s->face) != 0)
            return nullptr;
        return s;
    }

    static std::unique_ptr<Source> fromFile (const File& f)
    {
        if (! f.existsAsFile() || freeTypeLibrary() == nullptr)
            return nullptr;
        auto s = std::make_unique<Source>();
        MemoryBlock mb;
        if (! f.loadFileAsData (mb))
            return nullptr;
        s->typeface = Typeface::createSystemTypefaceFor (mb.getData(), mb.getSize());
        if (s->typeface == nullptr
            || FT_New_Face (freeTypeLibrary(), f.getFullPathName().toRawUTF8(), 0, &s->face) != 0)
            return nullptr;
        return s;
    }
};

SkinTypeface::SkinTypeface() = default;
SkinTypeface::~SkinTypeface() = default;

Typeface::Ptr SkinTypeface::create (const void* primaryData, size_t primarySize,
                                    const void* fallbackData, size_t fallbackSize)
{
    auto p = Source::fromMemory (primaryData, primarySize);
    if (p == nullptr)
        return nullptr;
    auto* t = new SkinTypeface();
    Typeface::Ptr result (t);
    t->setCharacteristics (p->typeface->getName(), p->typeface->getStyle(), p->typeface->getAscent(), L' ');
    t->primary = std::move (p);
    if (fallbackData != nullptr)
        t->fallback = Source::fromMemory (fallbackData, fallbackSize);
    return result;
}

int SkinTypeface::sourceOf (juce_wchar c)
{
    c = substituteFor (c);
    if (primary != nullptr && primary->has (c)) return 0;
    if (fallback != nullptr && fallback->has (c)) return 1;
    if (! systemTried)
    {
        systemTried = true;
        // A common Debian face with a wide symbol repertoire, used only when installed.
        system = Source::fromFile (File ("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    }
    if (system != nullptr && system->has (c)) return 2;
    return -1;
}

bool SkinTypeface::addFrom (Typeface& face, juce_wchar shown, juce_wchar c)
{
    Array<int> glyphs;
    Array<float> offsets;
    face.getGlyphPositions (String::charToString (c), glyphs, offsets);
    if (glyphs.isEmpty() || offsets.size() < 2)
        return false;
    Path path;
    face.getOutlineForGlyph (glyphs.getFirst(), path);
    // Glyphs from another file keep their own proportions; their paths are in
    // units of that face's height, as ours are.
    addGlyph (shown, path, offsets[1]);
    return true;
}

bool SkinTypeface::loadGlyphIfPossible (juce_wchar shown)
{
    const juce_wchar c = substituteFor (shown);
    if (c == 0x200B)
    {
        addGlyph (shown, {}, 0.0f);
        return true;
    }
    switch (sourceOf (shown))
    {
        case 0:
        {
            if (! addFrom (*primary->typeface, shown, c))
                return false;
            loadedFromPrimary.insert (shown);
            // Kerning of the primary face between this glyph and those loaded before.
            for (auto other : loadedFromPrimary)
            {
                if (other == shown || loadedFromPrimary.count (other) == 0)
                    continue;
                for (auto pair : { std::make_pair (shown, other), std::make_pair (other, shown) })
                {
                    Array<int> glyphs;
                    Array<float> offsets;
                    primary->typeface->getGlyphPositions (String::charToString (pair.first) + String::charToString (pair.second),
                                                          glyphs, offsets);
                    Array<int> g1;
                    Array<float> o1;
                    primary->typeface->getGlyphPositions (String::charToString (pair.first), g1, o1);
                    if (offsets.size() > 1 && o1.size() > 1)
                        addKerningPair (pair.first, pair.second, offsets[1] - o1[1]);
                }
            }
            return true;
        }
        case 1: return addFrom (*fallback->typeface, shown, c);
        case 2: return addFrom (*system->typeface, shown, c);
        default: return false;
    }
}
} // namespace tavrelskin
