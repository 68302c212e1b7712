/*
 * Keeps the favourites as a list of identifier strings, which load reads from the settings and
 * toggle edits and writes back. Both pass it through tidy, so callers get a list without blanks or
 * repeats. An entry is handled through its variants, never as a single id.
 */
#include "plugins/PluginFavourites.h"

namespace pluginfavourites
{
namespace
{
void tidy(juce::StringArray& list)
{
    juce::StringArray out;
    for (const auto& s : list)
        if (s.trim().isNotEmpty() && !out.contains(s))
            out.add(s);
    list = out;
}

// An entry without formats counts as having one variant, its own description.
juce::Array<juce::PluginDescription> variantsOf(const PluginListEntry& entry)
{
    auto variants = entry.formats;
    if (variants.isEmpty())
        variants.add(entry.description);
    return variants;
}
} // namespace

juce::StringArray load(const juce::PropertiesFile* settings)
{
    juce::StringArray list;
    if (settings != nullptr)
        list.addLines(settings->getValue("tavreldawPluginFavourites"));
    tidy(list);
    return list;
}

bool isFavourite(const juce::StringArray& favourites, const PluginListEntry& entry)
{
    for (const auto& d : variantsOf(entry))
        if (favourites.contains(d.createIdentifierString()))
            return true;
    return false;
}

bool toggle(juce::StringArray& favourites, const PluginListEntry& entry, juce::PropertiesFile* settings)
{
    if (entry.failed)
        return false;
    // Decided once, before the loop changes the list: with one of three variants starred, the
    // first toggle clears all and the next stars all three. Asking again for each variant would
    // mix the two directions.
    const bool starred = isFavourite(favourites, entry);
    for (const auto& d : variantsOf(entry))
    {
        const auto id = d.createIdentifierString();
        if (starred)
            favourites.removeString(id);
        else if (!favourites.contains(id))
            favourites.add(id);
    }
    tidy(favourites);
    if (settings != nullptr)
    {
        settings->setValue("tavreldawPluginFavourites", favourites.joinIntoString("\n"));
        settings->saveIfNeeded();
    }
    return true;
}
} // namespace pluginfavourites
