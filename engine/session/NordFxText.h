#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <juce_core/juce_core.h>

// The text form of one layer's effect settings in the saved engine state:
// "1:" and the 62 values of NordLayerFxState's saved list joined by ",".
// Reading is strict about the form (62 to 126 fields, each 1 to 7 characters
// of digits and "-"; fields past the 62nd are ignored) and lenient about the
// values (each is clamped to its range), so that a damaged text never reaches
// the effects chain and a text from a later writer with more fields still
// reads.
//
// Thread contract: pure functions, any thread but the audio thread (they
// allocate).
juce::String encodeNordFxState(const NordLayerFxState& state);
// False (target unchanged) for text that is not of the form above.
bool decodeNordFxState(const juce::String& text, NordLayerFxState& target);
