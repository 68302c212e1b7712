#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

class TimbresProcessor;

// What the sample-pad editor's import of stage-keyboard pads needs of the
// stage-keyboard file formats, the program memory and the engine's
// stage-keyboard load, as one table of replaceable functions.
//
// File kinds, extension stripping, bundle listing and entry reads, program
// parsing and the preview's sample sets (with a library index of the
// preview's own) come from the stage-keyboard formats library
// (nord/engine/formats); loads go through the engine's sound-file loader.
// Tests replace single entries.
//
// Thread: message thread.
struct NordPadFormats
{
    // File kinds: 0 unknown, 1 piano, 2..4 sample files, 5 program, 6 live set,
    // 7 synth program, 8..10 further program and settings files, 11 bundle.
    struct BundleEntry
    {
        juce::String path; // inside the bundle, '/' separated
        juce::String name; // display name, may be empty
        int kind = 0;
    };
    // A program as far as the pad import reads it: whether it was read, and
    // which of its three synth layers is active (an active layer in the active
    // panel with the synth section on).
    struct Program
    {
        bool read = false;
        bool synthLayerActive[3] = { false, false, false };
    };
    // The audio of the zone a preview draws, and the sample set's name.
    struct PreviewSample
    {
        juce::String name;
        juce::AudioBuffer<float> audio;
    };

    // The kind of a file from its first bytes (none when it does not exist)
    // and its lower-case extension (without the dot).
    std::function<int(const juce::MemoryBlock* head, const juce::String& lowerExtension)> classifyData;
    // The kind an entry or file name has by its extension.
    std::function<int(const juce::String& name)> kindByName;
    // A name without its stage-keyboard extension; other names unchanged.
    std::function<juce::String(const juce::String& name)> stripExtension;
    // The bundle's entries in order; empty for an unreadable bundle.
    std::function<std::vector<BundleEntry>(const juce::File& bundle)> listBundleEntries;
    // Opens the bundle (false on failure) and reads the entry at `path` ('\' read as '/').
    std::function<bool(const juce::File& bundle, const juce::String& path, juce::MemoryBlock& out)> readBundleEntry;
    // A program file, or a program held in memory (a bundle entry).
    std::function<Program(const juce::File& file)> readProgramFile;
    std::function<Program(const juce::MemoryBlock& data, const juce::String& name)> parseProgram;
    // The sample a preview shows for a stage-keyboard source (file, its kind,
    // the bundle entry named by the description or empty); false when none.
    std::function<bool(const juce::File& file, int kind, const juce::String& entry, PreviewSample& out)>
        loadPreviewSample;
    // The folders searched for stage-keyboard files.
    std::function<juce::Array<juce::File>()> libraryDataFolders;
    // Matching files of the folders (each non-recursively, then its sub-folders
    // down to `depth`), sorted by path, at most `maximum`.
    std::function<juce::Array<juce::File>(const juce::Array<juce::File>& folders, const juce::String& wildcards,
                                          int depth, int maximum)>
        mapNameList;
    // Loads a stage-keyboard file into the engine's channel with the description
    // ("entry#SYNTH=n"); the engine's success.
    std::function<bool(TimbresProcessor& engine, int channel, const juce::File& file, const juce::String& description)>
        loadIntoChannel;
    // The import completion: registers the file's folder as a user folder when it
    // lies outside the Nord folder (the program memory's duty). Empty: nothing.
    std::function<void(const juce::File& file)> rememberUserFolder;
    // The import completion: the root of the file's folder tree joins the
    // engine's stage-keyboard library. Empty: nothing.
    std::function<void(TimbresProcessor& engine, const juce::File& file)> registerLibraryRoot;

    // The table the panels use (built on first use).
    static NordPadFormats& current();
    // The table as first built (tests restore it with this).
    static NordPadFormats standard();
};
