#pragma once

#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"
#include "nord/engine/synth/NordSynthVoiceParameters.h"

#include <memory>

namespace tavreldaw::nord
{
// The piano voices' settings for one piano layer of a decoded program.
NordPianoVoiceParameters buildPianoVoiceParameters(const Stage4PianoLayer& layer) noexcept;
// The layer settings of one synth layer of a decoded program at a tempo (beats
// per minute): the live settings, the filter, the morph targets and their bases.
NordLayerSettings buildSynthLayerSettings(const Stage4SynthLayer& layer, int tempo) noexcept;
// The synth voices' settings for one synth layer of a decoded program at a tempo.
NordSynthVoiceParameters buildSynthVoiceParameters(const Stage4SynthLayer& layer, int tempo) noexcept;
// Lays a layer's rebuilt settings over a voice record: the live settings, the
// voices' level and the values after the morphs; the fields only the program
// sets (tuning, envelope times, bend, arpeggiator pattern) stay as they are.
void applySynthLayerSettings(NordSynthVoiceParameters& record, const NordLayerSettings& live, float level,
                             const NordMorphedSynthValues& morphed) noexcept;
// The vibrato rate in Hz for a panel value 0..127.
float synthVibratoRate(int control) noexcept;
// The program's split points and fades as the layers read them.
NordSplitSettings programSplitSettings(const Stage4Program& program) noexcept;
// Piano layer 0 or 1 of a program as a layer instance: its voice settings, its
// keyboard zone and its morph targets. Empty when the bank is unusable or the
// index is out of range. Off the audio thread (allocates).
std::unique_ptr<NordLayerInstance> createProgramPianoLayer(const Stage4Program& program, int layerIndex,
                                                           std::shared_ptr<const NordPianoBank> bank,
                                                           double sampleRate, int blockSize);
// Synth layer 0..2 of a program as a layer instance playing through `voices`;
// empty when the index is out of range or the factory refuses it.
std::unique_ptr<NordLayerInstance> createProgramSynthLayer(const Stage4Program& program, int layerIndex,
                                                           std::unique_ptr<NordSynthLayerVoices> voices,
                                                           double sampleRate, int blockSize);
} // namespace tavreldaw::nord
