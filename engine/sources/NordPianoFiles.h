#pragma once

#include "engine/sources/SoundReloads.h"

#include <juce_core/juce_core.h>

#include <vector>

// The stage keyboard's piano files as the sound reloads choose among them: each
// piano file under the given folders with what its header says of it (its own
// name, else the file name without its extension; its piano type code; its size
// tier 0..4). Only the headers are read (and cached by file), so listing a full
// library stays cheap enough for the message thread.
//
// Thread contract: any thread but the audio thread (it reads the disk).
namespace NordPianoFiles
{
// How far below each folder the files are looked for, and how many are taken.
constexpr int kSearchDepth = 3;
constexpr int kMaximumFiles = 400;

// The piano files ("*.npno") under `folders`, in folder order and within a
// folder by path; missing folders give none.
std::vector<PianoFileCandidate> list(const juce::Array<juce::File>& folders);
} // namespace NordPianoFiles
