#pragma once

#include "midi/MidiMapState.h"
#include "midi/persist/NoteMapFile.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <map>
#include <memory>

// The CC map as the file "midi-cc-map.xml" holds it: root "MIDIMAP" with the
// root attributes of the note map file, then one "MAP" per parameter route
// (route map order) and one "CCACAO" per action with a kind (action map
// order). The reader takes a tree that already passed validateMapRoot and
// keeps only what the running program can act on.
// Pure functions; the caller holds mapDataLock around the maps it passes.
class CcMapFile
{
public:
    static constexpr const char* fileName = "midi-cc-map.xml";

    struct ReadCounts
    {
        int restored = 0;  // routes and actions kept
        int discarded = 0; // invalid or repeated routes, repeated actions
    };

    static std::unique_ptr<juce::XmlElement> toXml(const std::map<MidiRouteKey, MidiTargetRef>& routes,
                                                   const std::map<MidiRouteKey, CcActionEntry>& actions,
                                                   const juce::String& transactionId,
                                                   const NoteMapFile::DeviceNameLookup& deviceNameFor);

    // Clears both maps and fills them from a valid root. Restored actions get a
    // fresh button classifier that swallows a first message arriving within its
    // window after nowMs (a control resting at its value when the program starts
    // must not fire).
    static ReadCounts readEntries(const juce::XmlElement& root, std::map<MidiRouteKey, MidiTargetRef>& routes,
                                  std::map<MidiRouteKey, CcActionEntry>& actions, std::uint32_t nowMs,
                                  const NoteMapFile::NordControlFilter& nordAccepts);
};

// One "MAP" child on a MIDIMAP root for a route.
void appendMapEntryXml(juce::XmlElement& root, const MidiRouteKey& key, const MidiTargetRef& target,
                       const juce::String& deviceName);

// Reads a "MAP" element into a key and a target (defaults for what is
// missing; a legacy plug-in identity is brought into the current scheme).
// False, with nothing read, for any other element.
bool readMapEntryXml(const juce::XmlElement& element, MidiRouteKey& key, MidiTargetRef& target);
