#pragma once

#include <juce_core/juce_core.h>

// The command line of tavrel-render, checked whole before anything is loaded:
//   --source SOURCE --midi IN.mid --out OUT.wav [--rate 48000] [--block 128]
// SOURCE is organ:tonewheel, organ:transistor, organ:pipe, organ:worship,
// organ:compact, sf2:FILE:PRESET, timbre:FOLDER, pad:continuous:FOLDER,
// pad:synth:PROGRAM or stage:MODEL (MODEL b3, vox, farfisa, pipe1, pipe2 or
// b3bass: the stage keyboard's organ model with the 16', 5 1/3' and 8'
// drawbars out, played on channel 1 instead of its organ) or nord:FILE[#SUBPATH]
// (a stage-keyboard file loaded by the engine's sound-file loader on channel 1:
// a program's active layers from channel 1 upward with its piano and sample
// files found beside it, a piano or sample file, or a bundle; SUBPATH names a
// bundle entry, optionally followed by "#PIANO=n" or "#SYNTH=n"). The first
// four load the organ on the engine's channel 1; the compact drawbar organ has
// no place in the engine's organ, so the tool plays it on its own.
// pad:continuous plays the continuous pad with FOLDER as its pads library:
// each note-on sets the pad's key to the note's pitch class,
// and the pad goes off when no note is held. pad:synth plays the synth pad
// node with that program (0..15) and its engine switched on.
// Thread contract: plain value code, any thread.
struct RenderArguments
{
    enum class Source
    {
        organ,
        soundFont,
        timbre,
        compactOrgan,
        continuousPad,
        padSynth,
        stageOrgan,
        nordProgram
    };

    Source source = Source::organ;
    int organFamily = 0;       // 0 tonewheel, 1 transistor, 2 pipe, 3 worship hybrid
    juce::File soundFont;      // sf2: the bank
    int preset = 0;            // sf2: preset index in the bank
    juce::File timbreFolder;   // timbre: the folder of sample files
    juce::File padFolder;      // pad:continuous: the pads library folder
    int padProgram = 3;        // pad:synth: the synth pad's program 0..15
    int stageModel = 0;        // stage: the organ layer model 0..5
    juce::File nordProgram;    // nord: the stage-keyboard file
    juce::String nordSubpath;  // nord: what inside it (after the first "#")
    juce::File midi;
    juce::File out;
    double rate = 48000.0;
    int block = 128;

    // Fills `args` from argv[1..]; false with a message for the first bad argument.
    static bool parse(const juce::StringArray& argv, RenderArguments& args, juce::String& error);
    static juce::String usage();
};
