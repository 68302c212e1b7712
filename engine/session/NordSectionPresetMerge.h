#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <cstdint>

class TimbresProcessor;

namespace tavreldaw::nord
{
// Merges one section (0 organ, 1 piano, 2 synth) of `preset` into the program
// of the engine's stage-keyboard session for `channel` (adopting the channel
// into a session first when there is none), then brings the engine channels
// that play that section's layers in line: layers that play are reloaded,
// layers the merge switched off give their channel back (whole keyboard
// again), except the session's host channel, which is always reloaded.
//
// layer: -1 the whole section, otherwise the piano (0..1) or synth (0..2)
// layer to replace; ignored for the organ. nameHash: the preset's name hash,
// remembered by the replaced layers. restore: copy the section back unchanged
// (the program saved before browsing).
//
// Returns false, changing nothing, for a section of 3 or more, an invalid
// preset or when no session program exists. Message thread.
bool mergeSectionPreset(TimbresProcessor& processor, int channel, int section, const Stage4Program& preset, int layer,
                        std::uint32_t nameHash, bool restore);
} // namespace tavreldaw::nord
