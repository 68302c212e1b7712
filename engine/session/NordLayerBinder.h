#pragma once

#include "nord/engine/NordLayerFxState.h"
#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordSplitZones.h"

#include <juce_core/juce_core.h>

class TimbresProcessor;

// Turns one layer of a stage-keyboard program into the sound of one engine
// channel: a piano or synth layer as a layer instance bound to the channel, an
// organ layer as the channel's organ engine with the program's drawbars,
// model, rotary, level, keyboard zone and effects. Which layer goes to which
// channel is NordProgramPlacement's; the binding itself is the engine's one
// bindNordLayerToChannel, so a program layer leaves the channel as any other
// stage-keyboard sound does.
//
// Level routing (piano and synth): a layer whose level is morphed keeps its
// level in its voices and the channel plays at 127; otherwise the voices play
// at full gain and the channel takes the layer's level, so the mixer and the
// session's gains see it.
//
// Failures are false results without a message; a failure before the binding
// leaves the channel untouched.
//
// Thread contract: message thread. Parameters change through their setters
// (the host is told); key ranges and channel texts under their locks; the
// layer reaches the audio thread through the binding's atomic exchange.
class NordLayerBinder
{
public:
    // What a whole program load shares between its layers.
    struct Context
    {
        const tavreldaw::nord::Stage4Program* program = nullptr;
        juce::String sourcePath; // the file the program came from; empty: none
        juce::String entryPath;  // its entry inside that file, without any "#" selector
        double sampleRate = 48000.0;
        int blockSize = 256;
        bool userInitiated = true;
        int transposition = 0; // the program's transposition value (0 while its switch is off)
    };

    explicit NordLayerBinder(TimbresProcessor& engine) : engine(engine) {}
    NordLayerBinder(TimbresProcessor& engine, Context context) : engine(engine), context(std::move(context)) {}

    // The program's transposition as the channels take it: its value while the
    // transposition switch is on, else 0.
    static int transpositionOf(const tavreldaw::nord::Stage4Program& program) noexcept
    {
        return program.transposeOn != 0 ? program.transpose : 0;
    }
    // "organScannerModeFor": the organ's scanner mode for organ layer 0..1 of
    // a section: 0 with the layer's vibrato off, else the model's option
    // selector mapped to 1..6.
    static int organScannerModeFor(const tavreldaw::nord::Stage4OrganSection& section, int layer) noexcept;
    // The channel's octave part of a layer's octave (the voices take the rest).
    static int channelOctavePart(int octave) noexcept { return juce::jlimit(-2, 2, octave); }

    // Piano layer 0..1 (clamped) of the context's program onto channel 0..13.
    // wholeProgram: the layer is one of a whole program, so the program's split
    // applies.
    bool bindProgramPianoLayer(int channel, int layer, bool wholeProgram);
    // Synth layer 0..2 (clamped) of the context's program. A sample-oscillator
    // layer needs its sample file from the library. `displayName` replaces the
    // name the binder would give (empty: its own).
    bool bindProgramSynthLayer(int channel, int layer, bool wholeProgram, const juce::String& displayName = {});

    // Organ layer 0..1 (clamped) of `section` as channel 0..13's organ. `split`
    // (or none) with the layer's keyboard zone gives the key range.
    bool applyNordOrganToChannel(int channel, const tavreldaw::nord::Stage4OrganSection& section, int layer,
                                 const juce::String& displayName, const NordSplitSettings* split, int transposition,
                                 int tempo);
    // A section's level (0..127), octave, transposition and effects onto the
    // channel's strip.
    void applySectionToChannel(int channel, const NordLayerFxState& fx, int level, int octave, int transposition,
                               int tempo);
    // A synth layer's filter into the channel's filter parameters (the render
    // hands those to the layer every block).
    void applySynthFilterToChannel(int channel, const tavreldaw::nord::Stage4SynthLayer& layer);
    // Channel 0..13's key range: low clamped to 0..127, high to low..127.
    void setChannelNoteRange(int channel, int low, int high);

private:
    // Where a layer's channel says its sound came from: the program's file
    // with the entry path and the layer selector, or the library file of the
    // layer's own bank when the program has no file.
    struct Source
    {
        juce::String path, subpath;
    };
    Source layerSource(const char* tag, int layer, const juce::File& bankFile) const;
    // The key range of a layer (split on and wholeProgram: from the split, else
    // the whole keyboard).
    void applyLayerRange(int channel, bool wholeProgram, int zone);

    TimbresProcessor& engine;
    Context context;
};
