#pragma once

#include "organ/TavrelOrganLayer.h"

#include <juce_core/juce_core.h>

// The display name of an organ family: "Tonewheel Organ", "Transistor Organ",
// "Pipe Organ" or "Worship Hybrid" (any other value is the tonewheel).
juce::String organFamilyName(int family);

// How the engine prepares channel 0..13's organ: the engine's rate, the organ's
// largest block (it takes longer engine blocks in pieces), the channel's own seed ((c + 1) x the 64-bit golden ratio,
// XOR the layer's tag) and the engine's trims, tuning and width.
TavrelOrganConfig organConfigForChannel(int channel, double sampleRate, int block, int family);

class TimbresProcessor;
namespace juce
{
class XmlElement;
}

// The organ branches of the engine's saved state: an organ channel's LAYER
// carries tavrelOrgan = 1, organFamily and organState (base64 of the organ's
// saved state), followed by the stage-keyboard B3 attributes it was restored
// with, which this engine keeps as read. Writing suspends the organ for a
// consistent picture and puts the suspension back as it was; restoring loads the
// organ into the channel without fresh defaults (false when it cannot).
// Message thread (the state writer and reader).
void writeOrganChannelState(TimbresProcessor& engine, int channel, juce::XmlElement& layer);
bool restoreOrganChannel(TimbresProcessor& engine, int channel, const juce::XmlElement& layer);

inline constexpr const char* kOrganLibraryLabel = "Tavrel Organ Engine";
inline constexpr const char* kOrganCategory = "ORGAOS";
