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
};
