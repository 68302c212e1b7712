#pragma once

#include "engine/sources/TimbreEntry.h"
#include "pads/ui/NordPadFormats.h"

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The stage-keyboard side of the sample-pad list: the rows that sample files,
// synth programs and bundles found on disk give, the short description that
// tells the engine which bundle entry and which synth layer to load, and the
// preview envelope of a stage-keyboard sample.
// Thread: message thread (the scan reads the disk synchronously).
namespace nordpadrows
{
// The file patterns of stage-keyboard pad files, for the scan and the chooser.
const juce::String& wildcards();
// The second label of a row from a single file.
juce::String fileRowLabel();

struct Rows
{
    std::vector<TimbreEntry> entries;
    juce::StringArray descriptions; // parallel to entries
};

// The kind of a file from its first 64 bytes and its lower-case extension
// (0 for a missing file).
int fileKind(const NordPadFormats& formats, const juce::File& file);

// Rows of the given files, in their order, one key each ("Nord Library\n" +
// path [+ "::" + entry or description]): bundle entries of sample and synth
// kinds, else the bundle itself when it describes a program, else the file.
Rows rowsOfFiles(const NordPadFormats& formats, const juce::Array<juce::File>& files);
// The scan: files of the library data folders three levels down (at most
// 9900, sorted by path) turned into rows.
Rows scan(const NordPadFormats& formats);

// "#SYNTH=n" for a program, the first sample entry (or program entry +
// "#SYNTH=n") of a bundle, empty otherwise.
juce::String describeProgram(const NordPadFormats& formats, const juce::File& file);

// The title a preview shows: the entry's last path component without its
// stage-keyboard extension, else the file's name without extensions.
juce::String previewTitle(const NordPadFormats& formats, const juce::File& file, const juce::String& entry);

// The 160 (minimum, maximum) bins of a sample for the preview: channel 0 or the
// mean of a stereo pair, normalised by the largest magnitude (at least 1e-4),
// clamped to -1..+1. Empty for 16 frames or fewer.
std::vector<std::pair<float, float>> envelope(const juce::AudioBuffer<float>& audio);
} // namespace nordpadrows
