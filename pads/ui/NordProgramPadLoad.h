#pragma once

#include <juce_core/juce_core.h>

class TimbresProcessor;

// Loads a stage-keyboard program row of the sample-pad page on an engine
// channel through the engine's program loader: the synth layer the row's
// description names ("#SYNTH=n"; without it the program's first active synth
// layer, layer 0 of a synth program) becomes the channel's sound, with the
// samples it names found beside the program or in the library index. Sample
// files, bundles and bundle entries are not loaded here (false): they wait for
// the engine's loader of every stage-keyboard file kind, which then takes this
// place in NordPadFormats.
//
// Thread: message thread (reads the file, swaps the channel's sound with
// processing suspended).
bool loadNordProgramPad(TimbresProcessor& engine, int channel, const juce::File& file, const juce::String& description);
