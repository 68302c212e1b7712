#pragma once

#include <juce_core/juce_core.h>

class TimbresProcessor;

// STORE on the engine: the program of the engine's stage-keyboard session
// written back to disk and put into banks A to H (nord/memory/NordProgramStore
// has the rules). A bank outside 0..7 or a position outside 0..63 keeps the
// program's own. Gives the written file, or an empty file with the reason in
// `message`, which also carries the success text.
//
// Thread contract: message thread (it reads and changes the engine's session
// and takes the engine's sound lock while it re-points channels).
juce::File storeProgram(TimbresProcessor& processor, juce::String& message, int bank, int position);
