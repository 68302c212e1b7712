#pragma once

#include <juce_core/juce_core.h>

// Whether the user already has sounds: an installed sample-library pack in the
// data folder's "Libraries" folder (a folder whose marker names the pack with a
// version above 0 and that holds audio samples), or piano files of the stage
// keyboard. Every walk is bounded (items and depth) and never enters a folder
// twice, so link cycles and huge trees cannot hold a scan.
// Thread: worker threads (the scans block); nothing is written but what
// recoverLibraryTransactions settles.
namespace TavrelDAWServices
{
// Items visited at most by one detection walk.
constexpr int kMaxDetectionWalkItems = 250000;

// Settles interrupted activations, then answers whether a pack or a piano file is installed.
bool scanInstalledLibraries();
// The version of pack `expectedId` installed in folder, or 0.
int readInstalledLibraryVersion(const juce::File& folder, const juce::String& expectedId);
// A non-empty ".flac", ".wav", ".aif" or ".aiff" file (any case) at any depth, links not followed.
bool hasLibrarySampleFiles(const juce::File& folder);
bool scanNordUserFolders();
// A "*.npno" file of at least 160 bytes starting "CBIN", at any depth (links followed once).
bool hasNordPianoFiles(const juce::File& folder);
} // namespace TavrelDAWServices
