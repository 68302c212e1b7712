/*
 * Builds the rows of the plug-in list and supplies their labels, group keys and order.
 * buildPluginListEntries merges the known descriptions of one product into a single entry, picks
 * the variant that stands for it, appends failed files that no entry covers, and sorts with
 * compareEntries. Comparison works on the same label functions that give the display texts, so the
 * order follows what those texts say.
 */
#include "plugins/PluginListEntry.h"

#include <algorithm>
#include <cstring>

namespace
{
// Cuts after the last slash, then after the last backslash: "C:\Fx\Delay.dll" gives "Delay.dll".
// Text without either comes back whole, and text ending in one gives an empty string.
juce::String failedFileName(const juce::String& id)
{
    return id.fromLastOccurrenceOf("/", false, false).fromLastOccurrenceOf("\\", false, false);
}

// Decides which descriptions count as one product. "Echo (VST3)" and "Echo - AU" by Acme both give
// "acme:echo:effect"; an instrument of the same name gets a key of its own.
juce::String groupKeyOf(const juce::PluginDescription& d)
{
    auto base = (d.name.isNotEmpty() ? d.name : d.descriptiveName).trim().toLowerCase();
    for (const char* suffix : { " (au)", " (vst3)", " (vst)", " - au", " - vst3" })
        if (base.endsWith(suffix))
            base = base.dropLastCharacters((int) std::strlen(suffix)).trim();
    return d.manufacturerName.trim().toLowerCase() + ":" + base + (d.isInstrument ? ":instrument" : ":effect");
}

int naturalCompare(const juce::String& a, const juce::String& b)
{
    return a.compareNatural(b, true);
}
} // namespace

// Failed entries are keyed by their id, since they have no product data to group by.
juce::String entryGroupKey(const PluginListEntry& entry)
{
    return entry.failed ? "error:" + entry.failedId : groupKeyOf(entry.description);
}

juce::String entryDisplayName(const PluginListEntry& entry)
{
    if (entry.failed)
    {
        const auto name = failedFileName(entry.failedId);
        // An id ending in a separator has no file name, so the whole id is shown instead of a
        // blank.
        return name.isNotEmpty() ? name : entry.failedId;
    }
    return entry.description.name.isNotEmpty() ? entry.description.name : entry.description.descriptiveName;
}

juce::String entryKindLabel(const PluginListEntry& entry)
{
    if (entry.failed)
        return "Falha na verificacao";
    if (entry.description.isInstrument)
        return "Instrumento";
    return entry.description.category.isNotEmpty() ? entry.description.category : juce::String("Efeito");
}

juce::String entryFormatLabel(const PluginListEntry& entry)
{
    if (entry.failed)
    {
        // Failed entries are built without formats, so the label is read from the id's text, with
        // "Plugin" when nothing fits.
        if (entry.failedId.endsWithIgnoreCase(".dll"))
            return "VST2";
        if (entry.failedId.contains(".vst3"))
            return "VST3";
        if (entry.failedId.contains("AudioUnit"))
            return "AU";
        return "Plugin";
    }
    juce::StringArray names;
    // Two variants of the same format give one name; the names keep the order of the formats.
    for (const auto& f : entry.formats)
        names.addIfNotAlreadyThere(f.pluginFormatName == "AudioUnit" ? juce::String("AU") : f.pluginFormatName);
    return names.joinIntoString(" / ");
}

// A lower rank sorts earlier and the first matching test wins, so the name tests outrank a star,
// and a favourite gets 3 even where the manufacturer test would give 10.
int entryPreferenceRank(const PluginListEntry& entry)
{
    const auto name = entryDisplayName(entry);
    if (name.containsIgnoreCase("bigsky"))
        return 0;
    if (name.containsIgnoreCase("pianoteq"))
        return 1;
    if (name.containsIgnoreCase("keyscape"))
        return 2;
    if (entry.favourite)
        return 3;
    if (entry.description.manufacturerName.containsIgnoreCase("apple"))
        return 10;
    return entry.description.isInstrument ? 4 : 5;
}

// Returns true only when `a` belongs strictly before `b`. Equal entries must give false both ways
// round, or the sort's behaviour is undefined.
bool compareEntries(int column, const PluginListEntry& a, const PluginListEntry& b)
{
    // Comes before the column is looked at, so failed entries end up last under every sorting.
    if (a.failed != b.failed)
        return !a.failed;
    // Equal ranks go on to the switch, where this column has no case and is ordered by name.
    if (column == sortByRelevance)
        if (const int ra = entryPreferenceRank(a), rb = entryPreferenceRank(b); ra != rb)
            return ra < rb;
    int result = 0;
    switch (column)
    {
        case sortByManufacturer:
            result = naturalCompare(a.description.manufacturerName, b.description.manufacturerName);
            break;
        case sortByCategory: result = naturalCompare(entryKindLabel(a), entryKindLabel(b)); break;
        case sortByFormat: result = naturalCompare(entryFormatLabel(a), entryFormatLabel(b)); break;
        default: result = naturalCompare(entryDisplayName(a), entryDisplayName(b)); break;
    }
    // Ties in a column such as manufacturer are settled by display name, which keeps the rows in a
    // predictable order.
    if (result == 0)
        result = naturalCompare(entryDisplayName(a), entryDisplayName(b));
    return result < 0;
}

std::vector<PluginListEntry> buildPluginListEntries(const PluginListInputs& in)
{
    std::vector<PluginListEntry> entries;
    // Runs parallel to `entries`: keys[i] is the group key of entries[i]. Both grow together in
    // the first loop, and the order must not change until the chosen formats are applied.
    std::vector<juce::String> keys;
    for (const auto& d : in.known)
    {
        const auto key = groupKeyOf(d);
        auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end())
        {
            keys.push_back(key);
            entries.push_back({});
            entries.back().description = d;
            // push_back may move the storage and invalidate `at`, so it is taken afresh from the
            // end.
            at = keys.end() - 1;
        }
        auto& entry = entries[(size_t) (at - keys.begin())];
        entry.formats.add(d);
        if (in.favourites.contains(d.createIdentifierString()))
            entry.favourite = true;
        // Chooses the variant that represents the product: the last one in use, else the last
        // VST3, else the first one met. Labels of several used variants are joined, as in "A / B".
        // Without a usageLabel function nothing counts as in use.
        const auto label = in.usageLabel ? in.usageLabel(d) : juce::String();
        if (label.isNotEmpty())
        {
            entry.usage = entry.usage.isEmpty() ? label : entry.usage + " / " + label;
            entry.description = d;
            entry.inUse = true;
        }
        else if (!entry.inUse && d.pluginFormatName == "VST3")
            entry.description = d;
    }
    // An explicit choice overrides the variant picked above, but only if its identifier is still
    // among the formats; a stale choice changes nothing.
    for (size_t i = 0; i < entries.size(); ++i)
        if (auto chosen = in.chosenFormats.find(keys[i]); chosen != in.chosenFormats.end())
            for (const auto& f : entries[i].formats)
                if (f.createIdentifierString() == chosen->second)
                    entries[i].description = f;

    // Merges both sources ignoring case, quarantine first, so an id present in both yields one row
    // in the quarantine's spelling.
    juce::StringArray failedIds;
    for (const auto& id : in.quarantine)
        if (id.trim().isNotEmpty())
            failedIds.addIfNotAlreadyThere(id, true);
    for (const auto& id : in.blacklist)
        if (id.trim().isNotEmpty())
            failedIds.addIfNotAlreadyThere(id, true);
    for (const auto& id : failedIds)
    {
        // An id that is the file of a listed variant is skipped, so that product does not also
        // appear as failed.
        const bool matched = std::any_of(entries.begin(), entries.end(), [&](const PluginListEntry& e) {
            return std::any_of(e.formats.begin(), e.formats.end(),
                               [&](const auto& f) { return f.fileOrIdentifier == id; });
        });
        if (matched)
            continue;
        PluginListEntry failed;
        failed.failed = true;
        failed.failedId = id;
        // Gives code that reads only the description a name and file to work with; the other
        // fields stay at their defaults.
        failed.description.name = failedFileName(id);
        failed.description.fileOrIdentifier = id;
        entries.push_back(failed);
    }
    // Sorting comes last because the steps above rely on positions; being stable, it leaves fully
    // equal entries in the order they were added.
    std::stable_sort(entries.begin(), entries.end(), [&](const PluginListEntry& a, const PluginListEntry& b) {
        return compareEntries(in.sortColumn, a, b);
    });
    return entries;
}
