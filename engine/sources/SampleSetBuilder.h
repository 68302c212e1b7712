#pragma once

#include "engine/voice/Zone.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <vector>

// Turns the file list of a library timbre into a sample set: one zone per readable
// audio file with its root key (from the file name), key and velocity ranges, a
// preloaded head of at most 0.75 s, the streamed source for the rest, a measured
// level and per-layer gain tilts.
//
// Thread contract: runs on a library-pool thread (under the engine's library build
// mutex); large sets add up to four short-lived worker threads that share only the
// read-only file list and the stop flags. Never called on the audio thread.
class SampleSetBuilder
{
public:
    using Zone = tavrel::voice::Zone;
    using ZoneList = tavrel::voice::ZoneList;

    // The whole build: empty when a stop flag is set at the start or after the build,
    // or when no file was readable. Out of memory and other exceptions propagate.
    static ZoneList buildZones(const std::vector<juce::File>& files, const std::atomic<bool>& shutdown,
                               const std::atomic<bool>& cancel);

    // One run of files, serially and in order (stops early when a flag is set).
    static ZoneList build(const std::vector<juce::File>& files, const std::atomic<bool>& shutdown,
                          const std::atomic<bool>& cancel);

    // One file; null when it is missing, unreadable or empty.
    static std::unique_ptr<Zone> buildZone(const juce::File& file, juce::AudioFormatManager& formats);

    // Root key and velocity from a file's base name; false when no naming rule matched
    // (the root stays 60 and is then not taken from the name).
    static bool rootFromFileName(const juce::String& baseName, int& rootKey, int& velocity);

    // The finishing passes, in this order: ranges, the timbre's profile file, layer tilt.
    static void assignRanges(ZoneList& zones);
    static void computeLayerTilt(ZoneList& zones);

    // Workers used for a set of n files on this machine (1 = serial).
    static int workerCount(int fileCount);
};
