#pragma once

#include "nord/engine/formats/Stage4Bits.h"
#include "nord/engine/formats/Stage4Program.h"

// The section payloads of a Stage 4 program: the program block (block 0), the
// organ (blocks 1..8), the piano (9..13) and the synth (14..23). Each decoder
// fills its part of the record and never fails (missing bits read as 0); each
// writer writes the fields of its part whose edited value differs from the
// reference (the record the stored bytes decode to).
//
// Thread contract: pure functions; any thread.
namespace tavreldaw::nord
{
void decodeStage4ProgramBlock(const Stage4BlockSpan& block, Stage4Program& program);
void writeStage4ProgramBlock(Stage4BlockWriter& writer, const Stage4Program& edited, const Stage4Program& reference);

void decodeStage4OrganPayload(const Stage4BlockTable& blocks, Stage4OrganSection& organ);
void writeStage4OrganPayload(Stage4BlockWriter& writer, const Stage4OrganSection& edited, const Stage4OrganSection& reference);

void decodeStage4PianoPayload(const Stage4BlockTable& blocks, Stage4PianoSection& piano);
void writeStage4PianoPayload(Stage4BlockWriter& writer, const Stage4PianoSection& edited, const Stage4PianoSection& reference);

// version: the program's format version (below 309: older oscillator numbering;
// below 313: the vibrato delay's class bits).
void decodeStage4SynthPayload(const Stage4BlockTable& blocks, Stage4SynthSection& synth, int version);
void writeStage4SynthPayload(Stage4BlockWriter& writer, const Stage4SynthSection& edited, const Stage4SynthSection& reference,
                             int version);
} // namespace tavreldaw::nord
