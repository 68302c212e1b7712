#pragma once

#include "engine/voice/Zone.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>

// Sample sets that left a channel, kept so that a sound played before comes back
// without decoding its files again (a scene recall brings back sounds the player
// used minutes ago). A set is known by its key: the timbre's name, its library
// location and every file (the timbre's profile file too) with its size and
// modification time, so an edited or replaced file is decoded afresh. Kept sets are bounded by a byte cap (the
// "sampleSetCacheMegabytes" setting); the oldest go first.
//
// Thread contract: message thread only. The cache never frees a set itself: the
// sets it pushes out are handed back to the caller, who frees them off the audio
// thread. Only sets no voice or stream slot reads are given to keep().
class SampleSetCache
{
public:
    using Zone = tavrel::voice::Zone;
    using ZoneList = tavrel::voice::ZoneList;

    static constexpr std::int64_t defaultCapBytes = (std::int64_t) 1024 * 1024 * 1024;
    static constexpr const char* settingName = "sampleSetCacheMegabytes";

    explicit SampleSetCache(std::int64_t capBytes = defaultCapBytes) : cap(std::max<std::int64_t>(0, capBytes)) {}

    // The cap the settings file asks for (megabytes, 0 keeps nothing), else the default.
    static std::int64_t capFromSettings();

    static juce::String keyFor(const juce::String& name, const juce::String& path, const juce::StringArray& files);
    // Audio bytes a set holds (its preloaded heads).
    static std::int64_t bytesOf(const ZoneList& zones);
    // A deep copy for a second channel (the streamed sources, read-only, are shared).
    static ZoneList copyOf(const ZoneList& zones);

    // The set now on a channel was built for `key`; known by its first zone.
    void noteInstalled(const ZoneList& zones, const juce::String& key);
    // The key of a set on a channel (empty when unknown), and its forgetting when
    // the set leaves the channel.
    juce::String keyOf(const ZoneList& zones) const;
    juce::String takeKeyOf(const ZoneList& zones);

    // Keeps a free set under its key. Returns what must be freed: the set itself
    // when it has no key or exceeds the cap, else the oldest sets pushed out.
    std::vector<ZoneList> keep(ZoneList zones, const juce::String& key);
    // The kept set for the key (removed from the cache), empty when none.
    ZoneList take(const juce::String& key);

    std::int64_t bytesKept() const noexcept { return kept; }
    int setCount() const noexcept { return (int) entries.size(); }
    std::int64_t capBytes() const noexcept { return cap; }

private:
    struct Entry
    {
        juce::String key;
        ZoneList zones;
        std::int64_t bytes = 0;
    };
    std::vector<Entry> entries; // oldest first
    std::map<const Zone*, juce::String> installed;
    std::int64_t cap = defaultCapBytes;
    std::int64_t kept = 0;
};
