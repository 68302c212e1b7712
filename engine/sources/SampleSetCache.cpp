/*
 * Holds sample sets in a vector ordered by when they were kept, and separately maps the address of
 * a set's first zone to the key it was built for. A set on a channel is looked up by that address,
 * and takeKeyOf hands its key back when it leaves, ready for keep; take later moves the set out
 * again by the same key. The running byte total must change with every insertion and removal,
 * since eviction relies on it.
 */
#include "engine/sources/SampleSetCache.h"

#include "platform/AppSettings.h"

#include <utility>

std::int64_t SampleSetCache::capFromSettings()
{
    juce::PropertiesFile settings(settingsFileOptions());
    if (!settings.containsKey(settingName))
        return defaultCapBytes;
    const int megabytes = juce::jlimit(0, 65536, settings.getIntValue(settingName, (int) (defaultCapBytes >> 20)));
    // Widened before the shift: 65536 MB is 2^36 bytes, which a 32-bit int can't hold.
    return (std::int64_t) megabytes << 20;
}

juce::String SampleSetCache::keyFor(const juce::String& name, const juce::String& path, const juce::StringArray& files)
{
    juce::String key;
    key << name << '\n' << path;
    const auto addFile = [&key](const juce::File& file) {
        key << '\n' << file.getFullPathName() << '|' << file.getSize() << '|' << file.getLastModificationTime().toMilliseconds();
    };
    for (auto& f : files)
        addFile(juce::File(f));
    // The timbre's profile beside its first file sets the zones' gain and tuning.
    if (!files.isEmpty())
        addFile(juce::File(files[0]).getSiblingFile("tavreldaw-timbre.json"));
    return key;
}

std::int64_t SampleSetCache::bytesOf(const ZoneList& zones)
{
    std::int64_t bytes = 0;
    for (auto& z : zones)
        if (z != nullptr)
            bytes += (std::int64_t) z->numChannels() * z->frameCount() * (std::int64_t) sizeof(float);
    return bytes;
}

SampleSetCache::ZoneList SampleSetCache::copyOf(const ZoneList& zones)
{
    ZoneList copy;
    copy.reserve(zones.size());
    for (auto& z : zones)
        if (z != nullptr)
            copy.push_back(std::make_unique<Zone>(*z));
    return copy;
}

// Zones live behind pointers, so the address survives a move of the list. The entry has to be
// taken out before the zone is freed, or a later zone at the same address would find the old key.
void SampleSetCache::noteInstalled(const ZoneList& zones, const juce::String& key)
{
    if (!zones.empty() && key.isNotEmpty())
        installed[zones.front().get()] = key;
}

juce::String SampleSetCache::keyOf(const ZoneList& zones) const
{
    if (zones.empty())
        return {};
    const auto it = installed.find(zones.front().get());
    return it != installed.end() ? it->second : juce::String();
}

juce::String SampleSetCache::takeKeyOf(const ZoneList& zones)
{
    if (zones.empty())
        return {};
    const auto it = installed.find(zones.front().get());
    if (it == installed.end())
        return {};
    auto key = std::move(it->second);
    installed.erase(it);
    return key;
}

std::vector<SampleSetCache::ZoneList> SampleSetCache::keep(ZoneList zones, const juce::String& key)
{
    std::vector<ZoneList> toFree;
    if (zones.empty())
        return toFree;
    // Measured before the list is moved away, and stored with the entry so that the same amount is
    // subtracted later.
    const auto bytes = bytesOf(zones);
    if (key.isEmpty() || bytes > cap)
    {
        toFree.push_back(std::move(zones));
        return toFree;
    }
    // One set per key: an older copy of the same sound makes room for this one.
    for (auto it = entries.begin(); it != entries.end();)
        if (it->key == key)
        {
            kept -= it->bytes;
            toFree.push_back(std::move(it->zones));
            it = entries.erase(it);
        }
        else
            ++it;
    // With a cap of 100, sets of 40 and 50 kept and 30 arriving, 120 is too much; dropping the 40
    // leaves 80. The loop ends with enough room because a set larger than the cap was turned away
    // above.
    while (!entries.empty() && kept + bytes > cap)
    {
        kept -= entries.front().bytes;
        toFree.push_back(std::move(entries.front().zones));
        entries.erase(entries.begin());
    }
    entries.push_back({ key, std::move(zones), bytes });
    kept += bytes;
    return toFree;
}

SampleSetCache::ZoneList SampleSetCache::take(const juce::String& key)
{
    for (auto it = entries.begin(); it != entries.end(); ++it)
        if (it->key == key)
        {
            auto zones = std::move(it->zones);
            kept -= it->bytes;
            entries.erase(it);
            return zones;
        }
    return {};
}
