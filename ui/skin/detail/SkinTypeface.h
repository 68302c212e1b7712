#pragma once

#include <juce_graphics/juce_graphics.h>

#include <memory>
#include <set>

// A typeface built from an embedded font file that borrows the glyphs it lacks
// (arrows, check marks, warning signs...) from the embedded monospaced face,
// then from a system face when one is installed, so that every text of the
// program draws and measures without missing-glyph boxes.
// Thread contract: message thread only (glyphs are loaded lazily).
namespace tavrelskin
{
class SkinTypeface : public juce::CustomTypeface
{
public:
    // primaryData/fallbackData: font files in memory (kept alive by the caller).
    static juce::Typeface::Ptr create (const void* primaryData, size_t primarySize,
                                       const void* fallbackData, size_t fallbackSize);

    ~SkinTypeface() override;

    // Where a character's glyph comes from: 0 the face itself, 1 the embedded
    // fallback, 2 the system face, -1 nowhere.
    int sourceOf (juce::juce_wchar c);

protected:
    bool loadGlyphIfPossible (juce::juce_wchar c) override;

private:
    struct Source;
    SkinTypeface();
    bool addFrom (juce::Typeface& face, juce::juce_wchar shown, juce::juce_wchar c);

    std::unique_ptr<Source> primary, fallback, system;
    bool systemTried = false;
    std::set<juce::juce_wchar> loadedFromPrimary;
};
} // namespace tavrelskin
