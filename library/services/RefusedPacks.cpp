/*
 * Keeps refusal reasons in one in-memory map that packs and timbres share, so a restart of the
 * process forgets them. Both namespaces turn an item into a key made of its id and digests, then
 * go through rememberKey and reasonForKey, the two functions that take the mutex around the map.
 */
#include "library/services/RefusedPacks.h"

#include <map>
#include <mutex>

namespace TavrelDAWServices::refusedpacks
{
namespace
{
std::mutex& lock()
{
    static std::mutex m;
    return m;
}

std::map<juce::String, juce::String>& reasons()
{
    static std::map<juce::String, juce::String> byKey;
    return byKey;
}

// The id and every part's digest: the bytes the manifest promises.
juce::String keyOf(const LibraryPack& pack)
{
    // Id "Piano" with part digests "AB" and "CD" gives "piano|ab|cd". Lower-casing makes the same
    // digest match in either case, and part order counts.
    auto key = pack.id.toLowerCase();
    for (const auto& part : pack.downloadParts())
        key << "|" << part.sha256.toLowerCase();
    return key;
}

void rememberKey(const juce::String& key, const juce::String& reason)
{
    std::lock_guard<std::mutex> hold(lock());
    // A second refusal of the same key replaces the earlier reason.
    reasons()[key] = reason;
}

juce::String reasonForKey(const juce::String& key)
{
    std::lock_guard<std::mutex> hold(lock());
    const auto found = reasons().find(key);
    // The string is built while the lock is still held, so no reference into the map escapes.
    return found != reasons().end() ? found->second : juce::String();
}
} // namespace

void remember(const LibraryPack& pack, const juce::String& reason)
{
    rememberKey(keyOf(pack), reason);
}

juce::String reasonFor(const LibraryPack& pack)
{
    return reasonForKey(keyOf(pack));
}

bool isRefused(const LibraryPack& pack)
{
    // An empty reason reads as not refused, so remember needs a non-empty text to have effect.
    return reasonFor(pack).isNotEmpty();
}
} // namespace TavrelDAWServices::refusedpacks

namespace TavrelDAWServices::refusedtimbres
{
namespace
{
// Apart from the packs' keys ("timbre:" cannot begin a pack id); the
// archive's digest, or every slice's when it comes in slices.
juce::String keyOf(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry)
{
    auto key = "timbre:" + entry.id.toLowerCase() + "|" + entry.sha256.toLowerCase();
    for (const auto& part : entry.parts)
        key << "|" << part.sha256.toLowerCase();
    return key;
}
} // namespace

void remember(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry, const juce::String& reason)
{
    refusedpacks::rememberKey(keyOf(entry), reason);
}

juce::String reasonFor(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry)
{
    return refusedpacks::reasonForKey(keyOf(entry));
}

bool isRefused(const TavrelDAWTimbreCatalog::TimbreCatalogEntry& entry)
{
    return reasonFor(entry).isNotEmpty();
}
} // namespace TavrelDAWServices::refusedtimbres
