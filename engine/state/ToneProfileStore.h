#pragma once

#include "engine/ChannelCount.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <mutex>
#include <vector>

// How the user shaped one sound on one channel: envelope, EQ, cut filters, rotary,
// sample filter and sample amp EQ.
struct ToneValues
{
    std::int32_t profileRev = 0;
    float attack = 0.003f, release = 0.55f;
    float eqLow = 0.0f, eqMid = 0.0f, eqHigh = 0.0f;
    float lcut = 0.0f, hcut = 0.0f;
    bool aeq = false;
    std::int32_t rotMode = 1;
    float rotAmt = 0.0f;
    bool nfOn = false;
    std::int32_t nfType = 1;
    float nfCut = 18000.0f, nfRes = 0.0f;
    std::int32_t nfTrack = 0, nfDrive = 0;
    bool nfBright = false;
    float nfEnvAmt = 0.0f, nfEnvA = 0.001f, nfEnvD = 10.0f, nfEnvR = 0.55f;
    bool nfVel = false;
    bool nEqOn = false;
    float nEqBass = 0.0f, nEqMid = 0.0f, nEqMidHz = 850.0f, nEqTreble = 0.0f;

    // Limits every field to its range; non-finite reals fall back to their defaults.
    void sanitise() noexcept;
    bool operator==(const ToneValues& o) const noexcept;
};

// One remembered tone, keyed by (timbre, lib), exact and case-sensitive.
struct ToneProfile
{
    static constexpr int maxTimbreLength = 160;
    static constexpr int maxLibLength = 1024;
    juce::String timbre; // sound name or plug-in name
    juce::String lib;    // library, "@PLUGIN/" + identifier, or empty
    ToneValues values;
};

// The recent profiles of one channel, oldest first; at most 96, one per key.
class ToneProfileList
{
public:
    static constexpr int maxProfiles = 96;
    int size() const noexcept { return (int) profiles.size(); }
    const ToneProfile& operator[](int i) const { return profiles[(size_t) i]; }
    // Removes the profile at index; an index outside the list does nothing.
    void removeAt(int index);
    // Replaces the profile with the same key (if any) and appends as newest,
    // dropping the oldest beyond 96.
    void push(ToneProfile profile);
    void clear() noexcept { profiles.clear(); }

private:
    std::vector<ToneProfile> profiles;
};

// One list per channel and their lock (the engine's tone-profile store).
//
// Thread contract: message thread (never the audio thread); every call takes the
// tone-profile lock itself, so callers may hold the state and sound locks (taken
// before it) but never this store's lock.
class ToneProfileStore
{
public:
    static constexpr int numChannels = tavrel::engine::kNumChannels;
    static constexpr int maxChildrenLooked = 5440;
    static constexpr int maxAccepted = 1344;

    // Trims and cuts the key, drops an empty timbre, sanitises and stores.
    void store(int channel, const juce::String& timbre, const juce::String& lib, ToneValues values);
    // Lookup with the migration of a library-less profile to the full key.
    bool findStoredToneProfile(int channel, const juce::String& timbre, const juce::String& lib, ToneValues& out);
    void clearAll();
    int count(int channel) const;
    std::vector<ToneProfile> snapshot(int channel) const;

    // Replaces every list by the TONE children of root.
    void readFrom(const juce::XmlElement& root);
    // Appends one TONE child per stored profile, channel by channel, oldest first.
    void writeTo(juce::XmlElement& root) const;

    static ToneValues readValues(const juce::XmlElement& tone);
    static void writeValues(juce::XmlElement& tone, const ToneValues& values);
    static juce::String cutKey(const juce::String& text, int maxLength);

private:
    mutable std::mutex lock;
    std::array<ToneProfileList, numChannels> lists;
};
