#pragma once

#include <juce_core/juce_core.h>

// The shared vocabulary of sound names besides the keyword category and the display
// name (library/SoundNames): catalog labels to category codes, the labels shown for
// codes, the artwork kind of a name, the non-organ test and the sound name a sample
// file belongs to. Thread: any; pure functions of their arguments.

// Category code of a catalog raw label; "OUTROS" when nothing matches.
juce::String categoryFromRawLabel(const juce::String& label);

// The label shown for a category code ("PIANOS" -> "Piano acústico"); "Instrumento"
// for any other code, "OUTROS" and empty included. Codes compare exactly.
juce::String categoryDisplayLabel(const juce::String& code);

// Sound kind 0..8 of a name: 0 none (empty), 1 keyboard, 2 organ, 3 strings, 4 lead,
// 5 pad or synth texture, 6 ambience, 7 bell or mallet, 8 other.
int timbreArtworkKind(const juce::String& name);

// False for organ sounds (and, with the flag, keyboard sounds). The category given,
// else the one the name suggests.
bool isNonOrganTimbre(const juce::String& name, const juce::String& category, bool excludeKeyboards);

// The sound name a sample file (name without extension) belongs to.
juce::String sampleBaseName(const juce::String& fileBaseName);
