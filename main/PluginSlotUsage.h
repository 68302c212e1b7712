#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class GraphSlots;

// Where a plug-in is used, for the plug-in manager's cards: "Slot n" for each
// graph slot holding it, then in the first instrument engine "Canal n" for each
// channel playing it as its instrument, "Master FX 1"/"Master FX 2" and
// "Canal c (efeito e)" for each insert holding it; joined with ", ", "" when unused.
// Thread: message thread.
juce::String describePluginSlot(const GraphSlots& slots, const juce::PluginDescription& description);
