/*
 * Looks up library sounds by identifier in a small sorted table and derives a display form and a
 * piano type from names. The three lookups are independent: the table yields lower-case names,
 * which a caller can pass on to the other two. Nothing here changes after start-up.
 */
#include "nord/engine/formats/NordCatalogNames.h"

#include <algorithm>
#include <iterator>

namespace tavreldaw::nord
{
namespace
{
// Sorted by identifier. Several identifiers may carry one name (one per size
// or version of a sound).
const NordCatalogRow catalogRows[] = {
    { 39747024u, "epiano 1 mk i" },   { 79517330u, "white grand" },  { 550238836u, "clavinet d6" },
    { 1209279823u, "white grand" },   { 1770716052u, "soft grand" }, { 4256537213u, "vibraphone" },
};

// Expects a token already in lower case, as the comparisons are case-sensitive.
bool isUpperCaseToken(const juce::String& t)
{
    for (const char* w : { "3d", "xl", "mk", "dx", "dx7", "ep", "mks", "jd", "tx", "a200", "b3", "st", "br" })
        if (t == w)
            return true;
    return t.startsWith("ep") || t.startsWith("mk") || t.startsWith("cp");
}
} // namespace

const NordCatalogRow* nordCatalogRows(std::size_t& count) noexcept
{
    count = std::size(catalogRows);
    return catalogRows;
}

std::optional<juce::String> findCatalogName(std::uint32_t identifier)
{
    if (identifier == 0)
        return std::nullopt;
    const auto* end = std::end(catalogRows);
    // The binary search needs the rows in ascending order; a row out of place could make others
    // unfindable. It stops at the first identifier not below the one sought, so equality must
    // still be checked: 1209279824 lands on the row 1770716052 and gives no name.
    const auto* row = std::lower_bound(std::begin(catalogRows), end, identifier,
                                       [](const NordCatalogRow& r, std::uint32_t id) { return r.identifier < id; });
    if (row == end || row->identifier != identifier)
        return std::nullopt;
    return juce::String::fromUTF8(row->name);
}

juce::String formatCatalogDisplayName(const juce::String& name)
{
    juce::StringArray tokens;
    tokens.addTokens(name, " _", "");
    tokens.removeEmptyStrings();
    juce::StringArray out;
    for (const auto& token : tokens)
    {
        const auto t = token.toLowerCase();
        if (isUpperCaseToken(t))
            out.add(token.toUpperCase());
        else if (t == "egrand")
            out.add("EGrand");
        else
            out.add(token.substring(0, 1).toUpperCase() + token.substring(1));
    }
    return out.joinIntoString(" ");
}

int pianoTypeFromName(const juce::String& text)
{
    // Words match anywhere in the text, and the first group that matches wins, so the order of the
    // tests is part of the result. "Electric Grand" is a grand because "grand" is tested before
    // "electric".
    const auto t = text.toLowerCase();
    const auto any = [&t](std::initializer_list<const char*> words) {
        for (const char* w : words)
            if (t.contains(w))
                return true;
        return false;
    };
    if (any({ "grand" }))
        return kPianoTypeGrand;
    if (any({ "upright" }))
        return kPianoTypeUpright;
    if (any({ "clav", "harpsi" }))
        return kPianoTypeClav;
    if (any({ "electric", "/ep", "epiano", "rhodes", "wurli", "dx7" }))
        return kPianoTypeElectric;
    if (any({ "digital" }))
        return kPianoTypeDigital;
    if (any({ "layer", "misc" }))
        return kPianoTypeMisc;
    return kPianoTypeUnknown;
}
} // namespace tavreldaw::nord
