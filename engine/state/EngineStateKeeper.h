#pragma once

#include "engine/ChannelCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <memory>
#include <mutex>

// What the saved engine state keeps for the channels beyond their parameters: the
// source attributes of a sound that could not be loaded (the kept SOURCE element)
// and the tone-profile revisions, so that opening and saving a state never loses
// a sound this machine lacks.
//
// Thread contract: message thread. The texts are guarded by the keeper's own lock,
// taken after the engine's state and sound locks and never around another lock.
class EngineStateKeeper
{
public:
    static constexpr int numChannels = tavrel::engine::kNumChannels;

    // Copies the LAYER's source attributes into a new SOURCE element for channel c.
    void keepUnloadedSource(int channel, const juce::XmlElement& layer, bool organFamily);
    void dropKeptSource(int channel);
    void dropAllKeptSources();
    // Copies every attribute of the kept SOURCE element into layer; false when none.
    bool writeKeptSource(int channel, juce::XmlElement& layer) const;
    bool hasKeptSource(int channel) const;

    int getToneProfileRevision(int channel) const;
    void setToneProfileRevision(int channel, int revision);
    int getPendingToneProfileRevision(int channel) const;
    void setPendingToneProfileRevision(int channel, int revision);

    // The effect state text a restored channel was saved with (empty: none),
    // written back while the channel's own saved sound has not arrived: a sound
    // this machine lacks empties the channel, effects and all.
    void keepRestoredFxText(int channel, const juce::String& text, int bpm);
    juce::String getRestoredFxText(int channel, int& bpm) const;

    // Serialises saves and restores with each other.
    std::mutex& ioLock() noexcept { return io; }

private:
    mutable std::mutex lock;
    std::mutex io;
    std::array<std::unique_ptr<juce::XmlElement>, numChannels> keptSource;
    std::array<int, numChannels> revision {}, pendingRevision {};
    std::array<juce::String, numChannels> restoredFx;
    std::array<int, numChannels> restoredFxBpm {};
};
