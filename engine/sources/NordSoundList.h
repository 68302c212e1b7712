#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The stage-keyboard sounds a person can choose for a channel, as pairs of a
// file and a subpath the sound-file loader takes: piano files, sample files,
// program files (the whole program, and each active piano and synth layer of
// it on its own as "#PIANO=n" / "#SYNTH=n"), and the entries of bundles the
// same way (the entry path as the subpath). Entries whose path would leave
// their bundle are left out.
//
// Thread contract: any thread but the audio thread (it reads the disk); pure
// otherwise, so the picker builds it on a thread of its own.
struct NordSoundListEntry
{
    juce::File file;
    juce::String subpath;   // empty for a single file's whole sound
    juce::String name;      // what the list shows: the sound's name (and its layer)
    juce::String container; // the file name, with the bundle entry's path
    int kind = 0;           // the file kind of the sound (1 piano, 2..4 samples, 5..9 programs)
    int section = 0;        // 0 the whole sound, 1 a program's piano layer, 2 its synth layer
};

namespace NordSoundList
{
// The file patterns of stage-keyboard sound files and bundles.
const juce::String& wildcards();
// The sounds of one file, in order.
std::vector<NordSoundListEntry> soundsOfFile(const juce::File& file);
// The sounds of the files under `folders` (each down to `depth` levels, at
// most `maximumFiles` files, sorted by path), at most `maximumSounds`.
std::vector<NordSoundListEntry> scan(const juce::Array<juce::File>& folders, int depth, int maximumFiles,
                                     int maximumSounds);
} // namespace NordSoundList
