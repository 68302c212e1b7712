#pragma once

#include <juce_core/juce_core.h>

// One program of banks A to H or of the Live list: a single program file, or
// one entry of a package (a program bundle or a backup).
//
// Thread contract: a plain value, copied freely.
struct NordProgramEntry
{
    juce::File file;        // the program file, or the package that holds the program
    juce::String entryPath; // path inside the package ('/'-separated); empty for a single file
    juce::String name;      // file name without its stage-keyboard extension, trimmed
    juce::String label;     // position label such as "A:11"; empty for Live programs of packages
    int bank = 0;           // 0..7 (A..H)
    int position = 0;       // 0..63
};
