#pragma once

#include "nord/engine/formats/Stage4Program.h"
#include "nord/engine/layer/NordLayerInstance.h"
#include "nord/engine/layer/NordSplitZones.h"
#include "nord/engine/piano/NordPianoVoiceSet.h"

#include <memory>

namespace tavreldaw::nord
{
// The piano voices' settings for one piano layer of a decoded program.
NordPianoVoiceParameters buildPianoVoiceParameters(const Stage4PianoLayer& layer) noexcept;
// The program's split points and fades as the layers read them.
NordSplitSettings programSplitSettings(const Stage4Program& program) noexcept;
// Piano layer 0 or 1 of a program as a layer instance: its voice settings, its
// keyboard zone and its morph targets. Empty when the bank is unusable or the
// index is out of range. Off the audio thread (allocates).
std::unique_ptr<NordLayerInstance> createProgramPianoLayer(const Stage4Program& program, int layerIndex,
                                                           std::shared_ptr<const NordPianoBank> bank,
                                                           double sampleRate, int blockSize);
} // namespace tavreldaw::nord
