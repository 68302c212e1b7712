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
    auto key = pack.id.toLowerCase();
    for (const auto& part : pack.downloadParts())
        key << "|" << part.sha256.toLowerCase();
    return key;
}
} // namespace

void remember(const LibraryPack& pack, const juce::String& reason)
{
    std::lock_guard<std::mutex> hold(lock());
    reasons()[keyOf(pack)] = reason;
}

juce::String reasonFor(const LibraryPack& pack)
{
    const auto key = keyOf(pack);
    std::lock_guard<std::mutex> hold(lock());
    const auto found = reasons().find(key);
    return found != reasons().end() ? found->second : juce::String();
}

bool isRefused(const LibraryPack& pack)
{
    return reasonFor(pack).isNotEmpty();
}
} // namespace TavrelDAWServices::refusedpacks
