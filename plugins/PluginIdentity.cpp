/*
 * Derives stable ids from plug-in descriptions, converts older stored ids, and applies small rules
 * about roles, system units, the blacklist and strip names. hostedPluginId hashes the text from
 * hostedPluginCanonicalText, while classifyProcessorId only rewrites strings. The functions that
 * edit a KnownPluginList loop over copies of its contents, so they can change the list as they go.
 */
#include "plugins/PluginIdentity.h"

#include <juce_cryptography/juce_cryptography.h>

namespace
{
// The step through uint32 keeps negative ids at eight digits: -1 gives "ffffffff", where widening
// it directly would give sixteen.
juce::String hexOfUnsigned(int value)
{
    return juce::String::toHexString((juce::int64) (juce::uint32) value).toLowerCase();
}

// ("format", "VST3") gives "format=4:VST3;". The length counts UTF-8 bytes and marks where the
// value ends, so a ";" or "=" inside a path cannot make two different descriptions read alike.
juce::String lengthPrefixed(const juce::String& key, const juce::String& value)
{
    const auto bytes = value.getNumBytesAsUTF8();
    return key + "=" + juce::String((juce::uint64) bytes) + ":" + value + ";";
}

bool isHexText(const juce::String& s)
{
    return s.isNotEmpty() && s.containsOnly("0123456789abcdefABCDEF");
}
} // namespace

juce::String hostedPluginCanonicalText(const juce::PluginDescription& d)
{
    // The tag, the field order and the spelling of the keys all enter the hash; changing any of
    // them changes every id and orphans those already stored.
    return juce::String("TavrelDAW-hosted-plugin-v2;")
         + lengthPrefixed("format", d.pluginFormatName)
         + lengthPrefixed("file", d.fileOrIdentifier)
         + lengthPrefixed("uid", hexOfUnsigned(d.uniqueId))
         + lengthPrefixed("deprecatedUid", hexOfUnsigned(d.deprecatedUid));
}

juce::String hostedPluginId(const juce::PluginDescription& d)
{
    const auto text = hostedPluginCanonicalText(d);
    // The pointer belongs to `text`, which has to stay alive until the hash is made.
    const auto utf8 = text.toRawUTF8();
    juce::SHA256 sha(utf8, text.getNumBytesAsUTF8());
    return "hosted:v2:" + sha.toHexString().toLowerCase();
}

juce::String classifyProcessorId(const juce::String& id)
{
    // Ids already in a known scheme pass through, so applying the function twice gives the same
    // result as once.
    if (id.isEmpty() || id.startsWith("internal:v1:") || id.startsWith("hosted:v1:") || id.startsWith("hosted:v2:"))
        return id;

    // Read from the end, because a plug-in name may hold dashes: "VST3-My-Synth-1A2B-3c4d" splits
    // into "1A2B" and "3c4d" and becomes "hosted:v1:1a2b:3c4d".
    const int l = id.lastIndexOfChar('-');
    if (l <= 0)
        return id;
    const int m = id.substring(0, l).lastIndexOfChar('-');
    // Both parts need at least one character; "a--b" has an empty middle and is returned
    // unchanged.
    if (m < 0 || !(m + 1 < l) || !(l < id.length() - 1))
        return id;

    const auto mid = id.substring(m + 1, l);
    const auto tail = id.substring(l + 1);
    if (isHexText(mid) && isHexText(tail))
        return "hosted:v1:" + mid.toLowerCase() + ":" + tail.toLowerCase();
    return id;
}

bool categoryMeansInstrument(const juce::String& category)
{
    juce::StringArray tokens;
    // A space does not split, so "Music Device" stays one token and can match. "Fx|Synth" matches
    // by its second token, "Synthesis" does not match at all.
    tokens.addTokens(category, "|,;/", "\"'");
    static const char* const words[] = { "instrument", "instruments", "synth", "synths",
                                         "sampler", "musicdevice", "music device", "vsti" };
    for (auto t : tokens)
    {
        t = t.trim().toLowerCase();
        for (auto* w : words)
            if (t == w)
                return true;
    }
    return false;
}

int normaliseInstrumentRoles(juce::KnownPluginList& list)
{
    int changed = 0;
    // `d` is a copy, so setting its flag has no effect on the list until it is added again.
    for (auto d : list.getTypes())
    {
        if (d.isInstrument || !categoryMeansInstrument(d.category))
            continue;
        // The old record goes first, so the list never holds two records of one plug-in with
        // different roles.
        list.removeType(d);
        d.isInstrument = true;
        list.addType(d);
        ++changed;
    }
    return changed;
}

bool isNonMusicalSystemAudioUnitId(const juce::String& identifier)
{
    // Lower-cased once because the prefixes and markers below are in lower case. The ending is
    // required in each case; after it, either a mixer or panner prefix or one of the markers
    // anywhere in the text decides.
    const auto s = identifier.toLowerCase();
    if (!s.startsWith("audiounit:") || !s.endsWith(",appl"))
        return false;
    if (s.startsWith("audiounit:mixers/") || s.startsWith("audiounit:panners/"))
        return true;
    for (auto* marker : { "augn,ttsp,", "augn,nrcv,", "augn,nsnd,", "augn,sspl,", "augn,afpl," })
        if (s.contains(marker))
            return true;
    return false;
}

int removeSystemAudioUnitsFromList(juce::KnownPluginList& list)
{
    int removed = 0;
    const juce::StringArray entries = list.getBlacklistedFiles(); // copy: removal edits the list
    for (const auto& entry : entries)
        if (isNonMusicalSystemAudioUnitId(entry))
        {
            list.removeFromBlacklist(entry);
            ++removed;
        }
    return removed;
}

juce::StringArray withoutNonMusicalSystemAudioUnits(const juce::StringArray& identifiers)
{
    juce::StringArray out;
    for (const auto& s : identifiers)
        if (!isNonMusicalSystemAudioUnitId(s))
            out.add(s);
    return out;
}

bool isPluginQuarantined(const juce::KnownPluginList& list, const juce::String& fileOrIdentifier, bool ignoreCase)
{
    if (fileOrIdentifier.isEmpty())
        return false;
    const juce::StringArray entries = list.getBlacklistedFiles();
    return entries.contains(fileOrIdentifier, ignoreCase);
}

juce::String describePluginForStrip(const juce::PluginDescription& description,
                                    const juce::Array<juce::PluginDescription>& allDescriptions)
{
    const auto trimmedName = description.name.trim();
    const auto name = trimmedName.isEmpty() ? juce::String("Plugin") : trimmedName;
    // `allDescriptions` is expected to include the description itself, so 1 means the name is
    // unique and 2 or more a clash. The trimmed name is compared, not the "Plugin" fallback, so
    // unnamed plug-ins clash only with each other.
    int count = 0;
    for (const auto& other : allDescriptions)
        if (other.name.trim() == trimmedName)
            ++count;
    if (count < 2)
        return name;
    const auto format = description.pluginFormatName.trim();
    const auto maker = description.manufacturerName.trim();
    return name + " [" + (format.isEmpty() ? juce::String("Formato desconhecido") : format) + " | "
         + (maker.isEmpty() ? juce::String("Fabricante desconhecido") : maker) + "]";
}
