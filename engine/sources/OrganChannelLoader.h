#pragma once

#include "organ/TavrelOrganLayer.h"

#include <juce_core/juce_core.h>

// The display name of an organ family: "Tonewheel Organ", "Transistor Organ",
// "Pipe Organ" or "Worship Hybrid" (any other value is the tonewheel).
juce::String organFamilyName(int family);

// How the engine prepares channel 0..13's organ: the engine's rate, a block of at
// least 8192, the channel's own seed ((c + 1) x the 64-bit golden ratio, XOR the
// layer's tag) and the engine's trims, tuning and width.
TavrelOrganConfig organConfigForChannel(int channel, double sampleRate, int block, int family);

inline constexpr const char* kOrganLibraryLabel = "Tavrel Organ Engine";
inline constexpr const char* kOrganCategory = "ORGAOS";
