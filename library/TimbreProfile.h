#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

// Optional per-timbre settings read from "tavreldaw-timbre.json" next to a timbre's
// samples. Every zone of a sample set carries a copy; the engine falls back to its own
// value for every unset field (NaN floats, -1 ints, the octave at the largest int).
// Thread: the loader runs on a library-pool thread while the set is built; the record
// itself is plain data.
struct TimbreProfile
{
    static constexpr float unset = std::numeric_limits<float>::quiet_NaN();

    int profileRevision = 0;
    float gain = 1.0f;
    float detuneCents = 0.0f;
    float volume = unset;
    int octave = std::numeric_limits<int>::max();
    float attackSeconds = unset;
    float releaseSeconds = unset;
    float lowCut = unset;
    float highCut = unset;
    float eqLowDb = unset, eqMidDb = unset, eqHighDb = unset;
    float compressor = unset;
    float delay = unset;
    float reverbSend = unset;
    float rotaryAmount = unset;
    int autoEq = -1;
    int rotaryMode = -1;
    int filterEnabled = -1;
    int filterType = -1;
    float filterCutoffHz = unset;
    float filterResonance = unset;
    int filterKeyTrack = -1;
    int filterDrive = -1;
    int filterBright = -1;
    float filterEnvAmount = unset;
    float filterAttackSeconds = unset;
    float filterDecaySeconds = unset;
    float filterReleaseSeconds = unset;
    int filterVelocity = -1;
    int ampEqEnabled = -1;
    float ampEqBassDb = unset, ampEqMidDb = unset, ampEqMidHz = unset, ampEqTrebleDb = unset;

    // Reads the profile file of the timbre (the folder of its first file) and updates
    // every zone: the profile is copied into each, then the per-file corrections (key
    // and velocity range, root, source loop) go to the first zone of that file name.
    // Zone needs the fields of the engine's sample zone (name, rootKey, key and
    // velocity ranges, buffer, sampleRate, length, streamed, source->startOffset,
    // loop fields, profile).
    template <typename ZonePtrVector>
    static void load(ZonePtrVector& zones, const std::vector<juce::File>& files);
};

namespace tavrel::library
{
// One per-file correction of the profile file.
struct ZoneCorrection
{
    juce::String file;
    int keyLow = 0, keyHigh = 127;
    int root = -1;                   // -1: none
    int velocityLow = -1, velocityHigh = -1; // -1: none
    bool hasLoop = false;
    std::int64_t loopStart = 0, loopEnd = 0;
};

struct TimbreProfileFile
{
    bool present = false;
    TimbreProfile profile;
    std::vector<ZoneCorrection> zones;
};

// Parses the JSON text of a profile file (bad values are skipped one by one).
TimbreProfileFile parseTimbreProfile(const juce::var& json);
// Reads the profile file of the folder (missing, empty, over 1 MiB or not an object: not present).
TimbreProfileFile readTimbreProfileFile(const juce::File& folder);

bool readFiniteNumber(const juce::var& object, const juce::Identifier& key, double& out);
bool readRangedFloat(const juce::var& object, const juce::Identifier& key, double minimum, double maximum, float& field);
bool readBoolFlag(const juce::var& object, const juce::Identifier& key, int& field);

// Reads frames [offset, offset + frames) of the file into a buffer of 1 or 2 channels.
bool readFileIntoBuffer(const juce::File& file, std::int64_t offset, int frames, juce::AudioBuffer<float>& buffer);

// Crossfades the loop end into the frames before the loop start and writes two guard
// frames; returns the crossfade length (the buffer is left alone for h <= 7).
int crossfadeLoop(juce::AudioBuffer<float>& buffer, double sampleRate, int s, int t, std::int64_t sourceSpan);

// Installs a sustain loop in a zone's in-memory audio (reading a streamed zone fully
// into memory first when it is at most 30 s and 4194304 frames long).
template <typename Zone>
bool applyZoneLoop(Zone& zone, const juce::File& file, std::int64_t start, std::int64_t end)
{
    if (!file.existsAsFile() || start < 0 || start + 256 >= end)
        return false;
    std::int64_t d = zone.source != nullptr ? juce::jlimit<std::int64_t>(0, 0x7fffffff, zone.source->startOffset) : 0;
    std::int64_t n = zone.length;
    if (n < 1)
        n = zone.buffer.getNumSamples();
    if (n < 1)
        return false;
    if ((double) n > zone.sampleRate * 30.0 || n > 4194304)
        return false;
    if (zone.streamed)
    {
        if (!readFileIntoBuffer(file, d, (int) n, zone.buffer))
            return false;
        zone.streamed = false;
        zone.length = (decltype(zone.length)) n;
    }
    const auto s = start - d, t = end - d;
    if (s < 0 || s + 256 >= t || t > n - 2 || t > zone.buffer.getNumSamples() - 2)
        return false;
    const int h = crossfadeLoop(zone.buffer, zone.sampleRate, (int) s, (int) t, end - start);
    zone.loopStart = (int) s;
    zone.loopEnd = (int) t;
    zone.loopCrossfade = h < 1 ? 0 : h;
    zone.loopEnabled = true;
    return true;
}
} // namespace tavrel::library

template <typename ZonePtrVector>
void TimbreProfile::load(ZonePtrVector& zones, const std::vector<juce::File>& files)
{
    if (zones.empty() || files.empty())
        return;
    const auto parsed = tavrel::library::readTimbreProfileFile(files.front().getParentDirectory());
    if (!parsed.present)
        return;
    for (auto& z : zones)
        z->profile = parsed.profile;
    for (auto& c : parsed.zones)
    {
        for (auto& z : zones)
        {
            if (!z->name.equalsIgnoreCase(c.file))
                continue;
            z->lowKey = c.keyLow;
            z->highKey = c.keyHigh;
            if (c.root >= 0)
            {
                z->rootKey = c.root;
                z->rootFromName = true;
            }
            if (c.velocityLow >= 0)
            {
                z->lowVelocity = c.velocityLow;
                z->highVelocity = c.velocityHigh;
            }
            if (c.hasLoop)
                for (auto& f : files)
                    if (f.getFileName().equalsIgnoreCase(c.file))
                    {
                        tavrel::library::applyZoneLoop(*z, f, c.loopStart, c.loopEnd);
                        break;
                    }
            break;
        }
    }
}
