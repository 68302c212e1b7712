#pragma once

#include "engine/EngineParameters.h"
#include "engine/voice/Zone.h"
#include "organ/TavrelOrganLayer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

// The engine's per-channel record: the sample set, the velocity table, the
// source flags, the hosted instrument, the organ and the channel's parameters.
// The engine keeps one per channel (TimbresProcessor::Channel). Thread contract:
// the fields say which lock or thread guards them; the audio thread reads the
// zones and the flags with processing running and never changes the record.
struct ChannelRecord
{
    using Zone = tavrel::voice::Zone;
    using ZoneList = tavrel::voice::ZoneList;

    ZoneList zones;                              // the sample set, in build order
    std::array<std::vector<Zone*>, 128> zonesByKey; // per key, in set order (rebuildChannelNoteZones)
    std::array<float, 128> velocityTable {};     // velocity gain table of the sample set
    std::atomic<float> sourceGain { 1.0f };      // level boost set by the sound loaders
    std::atomic<bool> organSource { false };     // velocity leaves the gain alone
    std::unique_ptr<juce::AudioPluginInstance> instrumentPlugin; // plug-in lock
    std::unique_ptr<TavrelOrganLayer> organ;
    // Organ load bookkeeping (engine/sources/OrganChannelLoader; state lock).
    int organFamily = 0;                 // the family the channel was given
    bool organSetUpPending = false;      // a load waits for the organ's setup
    juce::MemoryBlock pendingOrganState; // the saved organ state it brings
    juce::String instrumentPluginId;
    juce::String instrumentPluginName;
    tavrel::engine::ChannelParameters params;

    // Lists each zone of the sample set under every key 0..127 it covers, in
    // set order (zones outside the keyboard are left out). Message thread, with
    // processing suspended or before the set is published.
    void rebuildChannelNoteZones()
    {
        for (auto& list : zonesByKey)
            list.clear();
        for (auto& z : zones)
        {
            if (z == nullptr || z->lowKey >= 128 || z->highKey < 0)
                continue;
            const int lo = z->lowKey > 0 ? z->lowKey : 0, hi = z->highKey < 127 ? z->highKey : 127;
            for (int k = lo; k <= hi; ++k)
                zonesByKey[(size_t) k].push_back(z.get());
        }
    }
};
