#pragma once

#include "midi/MidiAction.h"
#include "midi/MidiRouteKey.h"

#include <juce_core/juce_core.h>

#include <functional>
#include <map>
#include <memory>

// The note map as the file "midi-note-map.xml" holds it: root "NOTEMAP"
// (schema, complete, transactionId, entryCount, explicitEmpty) with one
// "NOTE" per entry in key order (source, channel, note, action, arg,
// sourceName), written on one line. The reader takes a tree that already
// passed validateMapRoot and keeps only what the running program can act on.
// Pure functions; the caller holds mapDataLock around the map it passes.
class NoteMapFile
{
public:
    static constexpr const char* fileName = "midi-note-map.xml";

    // The display name of a source when an entry carries none.
    using DeviceNameLookup = std::function<juce::String(const juce::String& source)>;
    // Whether a stage-keyboard control id (kind 11) is one the panel can learn;
    // without one, the panel's own test decides.
    using NordControlFilter = std::function<bool(int controlId)>;

    static std::unique_ptr<juce::XmlElement> toXml(const std::map<MidiRouteKey, MidiAction>& noteMap,
                                                   const juce::String& transactionId,
                                                   const DeviceNameLookup& deviceNameFor);

    // Clears noteMap and fills it from the NOTE children of a valid root: entries
    // with a bad key or an action this version cannot run are skipped, the
    // first entry of a key wins. Returns the number of entries kept.
    static int readEntries(const juce::XmlElement& root, std::map<MidiRouteKey, MidiAction>& noteMap,
                           const NordControlFilter& nordAccepts);

    // The action the restore keeps for a kind and argument from a file, or
    // nothing (kind 0): kinds without an argument always get -1.
    static MidiAction restorableAction(int kind, int argument, const NordControlFilter& nordAccepts);
};

// The key of a NOTE or CCACAO entry: source normalised, "channel" (default
// 0), the number from numberAttribute (default -1), isNote false, the device
// name from "sourceName".
MidiRouteKey readMapEntryKey(const juce::XmlElement& entry, const char* numberAttribute);

// The framework's one-line form with its XML declaration, as every map file is
// written: declaration, one space, the element tree, no final line break.
juce::String mapXmlToText(const juce::XmlElement& root);

// The root attributes shared by both map files, in their order.
void setMapRootHeader(juce::XmlElement& root, const juce::String& transactionId);
void setMapRootCounts(juce::XmlElement& root, int entryCount);
