#pragma once

#include "nord/engine/formats/Stage4Program.h"

#include <cstdint>

namespace tavreldaw::nord
{
// Puts one section (0 organ, 1 piano, 2 synth) of `preset` into `program`.
//
// Merging (restore false): the preset's panel-A switches are its choice; each
// merged switch pair gives that choice to the program's active panel and keeps
// the other panel's switch; the section then plays in the active panel. With
// layer >= 0 (piano 0..1, synth 0..2) only that layer is replaced, by the
// preset's first layer on in panel A (its first layer when none is), keeping
// the layer's own two switches. The replaced piano and synth layers remember
// `nameHash` as the preset that filled them.
//
// Restoring (restore true) copies the section back unchanged, switches and
// preset-name hashes included.
//
// The effect copies the program keeps per layer (what a panel change restores)
// follow the merged section. Returns false, leaving `program` alone, for a
// section of 3 or more or an invalid preset.
bool mergeSectionIntoProgram(Stage4Program& program, const Stage4Program& preset, int section, int layer,
                             std::uint32_t nameHash, bool restore);
} // namespace tavreldaw::nord
