/*
 * Reduces file names to comparable forms so that one sound can be matched across spellings, sizes
 * and versions. Small strippers each remove one kind of ending; formatLibraryDisplayName chains
 * them, and libraryNameKey and buildLibraryNameCandidates build on that chain. The order of the
 * steps matters, since each stripper looks only at the very end of the text. The cache key at the
 * end is separate and identifies file contents by path, size and time.
 */
#include "nord/engine/formats/NordLibraryNames.h"

#include <cstring>

namespace tavreldaw::nord
{
namespace
{
// The range check lets the backward scans below run to index -1 without a test of their own.
bool isDigitAt(const juce::String& s, int i) { return i >= 0 && i < s.length() && juce::CharacterFunctions::isDigit(s[i]); }

bool isGapAt(const juce::String& s, int i) { return i >= 0 && i < s.length() && (s[i] == ' ' || s[i] == '_'); }

juce::String blanksForUnderscores(const juce::String& s) { return s.replaceCharacter('_', ' '); }

// What follows the first "__", or the text itself.
juce::String afterPrefix(const juce::String& s)
{
    const auto at = s.indexOf("__");
    return at < 0 ? s : s.substring(at + 2);
}
} // namespace

juce::String collapseDoubleSpaces(const juce::String& text)
{
    auto t = text.trim();
    // One pass may leave pairs behind: four blanks become two, and only the next pass makes them
    // one.
    while (t.contains("  "))
        t = t.replace("  ", " ");
    return t;
}

juce::String stripTrailingParenNumber(const juce::String& text)
{
    const auto t = text.trim();
    int i = t.length() - 1;
    if (i < 0 || t[i] != ')')
        return t;
    int digits = 0;
    for (--i; isDigitAt(t, i); --i)
        ++digits;
    // One to three digits in brackets after a blank or underscore are removed: "Grand (12)"
    // becomes "Grand". "Grand (1234)", "Grand(2)" and a bare "(2)" stay as they are.
    if (digits < 1 || digits > 3 || i < 0 || t[i] != '(' || !isGapAt(t, i - 1))
        return t;
    return t.substring(0, i - 1).trim();
}

juce::String stripTrailingVersion(const juce::String& text)
{
    const auto t = text.trim();
    int i = t.length() - 1;
    const auto end = i;
    while (isDigitAt(t, i))
        --i;
    if (i == end || i < 0 || t[i] != '.')
        return t;
    // Here dot is the index just before the point. In "White Grand 6.1" the point is at 13, dot is
    // 12, and the scan stops at the gap at 11, leaving "White Grand". If i hasn't moved, no digit
    // precedes the point and the text is kept.
    const auto dot = --i;
    while (isDigitAt(t, i))
        --i;
    if (i == dot)
        return t;
    if (i >= 0 && (t[i] == 'v' || t[i] == 'V'))
        --i;
    // A version must stand apart from the name, so "Grand6.1" and "1.2.3" are unchanged, while
    // "Grand v6.1" loses its ending.
    if (!isGapAt(t, i))
        return t;
    return t.substring(0, i).trim();
}

juce::String formatLibraryDisplayName(const juce::String& name)
{
    auto n = stripTrailingParenNumber(name);
    // Underscores become blanks before the size test because the suffixes begin with a blank.
    // "White_Grand_XL_6.1 (2)" ends as "White Grand". The second version strip serves names such
    // as "Grand 6.1 XL".
    n = collapseDoubleSpaces(blanksForUnderscores(stripTrailingVersion(n)));
    for (const char* suffix : { " XL", " Lrg", " Med", " Sml", " Large", " Medium", " Small" })
        if (n.endsWithIgnoreCase(suffix))
            return stripTrailingVersion(n.dropLastCharacters((int) std::strlen(suffix)).trim());
    return n;
}

juce::String libraryNameKey(const juce::String& path)
{
    auto t = nordPathFileName(path);
    // The extension goes first, as it would hide a version or bracketed number at the end.
    // "07__White_Grand_XL_6.1.npno" gives the key "white grand".
    t = stripNordFileExtension(t).trim();
    t = afterPrefix(t).trim();
    return formatLibraryDisplayName(stripTrailingParenNumber(t)).toLowerCase();
}

juce::StringArray buildLibraryNameCandidates(const juce::String& path)
{
    const auto file = nordPathFileName(path);
    const auto stem = stripNordFileExtension(file);
    const auto base = afterPrefix(stem).trim();
    const auto noParen = stripTrailingParenNumber(base);
    const auto spaced = blanksForUnderscores(base);
    const auto clean = collapseDoubleSpaces(blanksForUnderscores(noParen));
    const auto noVersion = stripTrailingVersion(noParen);
    const auto cleanNoVersion = stripTrailingVersion(clean);
    const auto display = formatLibraryDisplayName(clean);

    juce::StringArray out;
    const auto add = [&out](const juce::String& candidate, bool trim = true) {
        const auto c = trim ? candidate.trim() : candidate;
        // Keeps the first of equal candidates, so the order of the add calls is the order of the
        // result. The comparison is case-sensitive.
        if (c.isNotEmpty() && !out.contains(c, false))
            out.add(c);
    };
    add(base);
    // Added untrimmed, so a name with blanks at its ends can still be matched exactly.
    if (stem != base && stem.trim().isNotEmpty())
        add(stem, false);
    for (const auto& c : { noParen, spaced, clean, stem, blanksForUnderscores(stem), noVersion, cleanNoVersion, display })
        add(c);
    // An empty display name would yield bare sizes such as "XL", so it adds none. Otherwise each
    // size is added alone and with each version, for example "White Grand XL 6.3".
    if (display.isNotEmpty())
        for (const char* size : { "XL", "Lrg", "Med", "Sml" })
        {
            const auto sized = display + " " + size;
            add(sized);
            for (const char* version : { "6.3", "6.2", "6.1", "6.0", "5.4", "5.3", "5.2", "5.0" })
                add(sized + " " + version);
        }
    return out;
}

juce::String libraryEntryCacheKey(const NordLibraryEntry& entry)
{
    // An entry with its own existing file is keyed by that file. Otherwise the bundle's file is
    // used, and the inner path keeps entries of one bundle apart. Size and time are included so
    // that a rewritten file normally gets a new key.
    const bool own = entry.file != juce::File() && entry.file.existsAsFile();
    const auto& f = own ? entry.file : entry.bundleFile;
    const auto suffix = own ? juce::String() : "::" + entry.path;
    // A missing file gives size 0 and time 0 from JUCE.
    return f.getFullPathName() + "|" + juce::String(f.getSize()) + "|" + juce::String(f.getLastModificationTime().toMilliseconds())
           + suffix;
}
} // namespace tavreldaw::nord
