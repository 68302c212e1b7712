#pragma once

#include <juce_core/juce_core.h>

class TimbresProcessor;

// The stage-keyboard keys of a channel's LAYER element in the engine state:
// `nordEngine` = 1, `nordPath` (relative to the user's stage-keyboard folder
// when the file lies inside it), `nordSubpath`, the layer engine's voice keys
// (`nordVoicing`, `nordTouch`, `nordDynComp`, `nordUnison`, `nordStringRes`,
// `nordStringResLevel`, `nordSoftRel`, `nordPedalNoise`) and, with its split
// on, the split keys. Reading loads the file again through the sound-file
// loader (not as a person's choice) and lays the saved keys over the layer; a
// file from outside that folder has its library folder added to the user's
// folders, as when it was first picked.
// Message thread (the state writer and reader).
void writeNordLayerKeys(TimbresProcessor& engine, int channel, juce::XmlElement& layer);
bool readNordLayerKeys(TimbresProcessor& engine, int channel, const juce::XmlElement& layer);

// A saved stage-keyboard path made a file again: absolute as written, else
// below the stage-keyboard folder; a path with a ".." component names
// nothing. Missing files are looked for by name in the library folders.
juce::File resolveSavedNordPath(const juce::String& saved);
