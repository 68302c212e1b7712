#pragma once

#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/synth/NordSynthVoiceParameters.h"

#include <juce_core/juce_core.h>

// How a stage-keyboard program's synth layer becomes the continuous pad.
namespace padsource
{
// The synth layer a pad plays: the number after "#SYNTH=" in the subpath
// (limited to 0..2), else the loudest active layer (polyphonic, levelled,
// long-decaying layers win; the lower layer on a tie; layer 0 when none is on).
int chooseSynthPadLayer(const tavreldaw::nord::Stage4Program& program, const juce::String& subpath);

// A layer's voice settings made to hold like a pad: octave shift within one
// octave, the amplitude envelope sustaining at full level with an attack of at
// most 0.45 s, a filter envelope attack of at most 1.2 s, polyphonic, and a
// level of at least 0.55.
void adjustForPad(NordSynthVoiceParameters& params) noexcept;

// The pad's name when the program has none: the bundle entry's (or else the
// file's) last name without its stage-keyboard extension.
juce::String synthPadName(const tavreldaw::nord::Stage4Program& program, const juce::File& file,
                          const juce::String& subpath);
} // namespace padsource
