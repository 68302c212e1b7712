#pragma once

#include <juce_core/juce_core.h>

// The checks a map file's tree must pass before any entry is used. Shared by
// the note map ("NOTEMAP" with "NOTE" children) and the CC map ("MIDIMAP"
// with "MAP" routes and "CCACAO" actions). A file that fails is never used
// in part: the caller keeps its maps and falls back to the last-good copy.
// Pure functions, any thread.

namespace mapxml
{
inline constexpr const char* noteRoot = "NOTEMAP";
inline constexpr const char* noteEntry = "NOTE";
inline constexpr const char* ccRoot = "MIDIMAP";
inline constexpr const char* ccRouteEntry = "MAP";
inline constexpr const char* ccActionEntry = "CCACAO";
} // namespace mapxml

// An optional "-" then 1 to 10 decimal digits whose value fits 32 bits; no
// sign "+", no spaces, no hexadecimal. Leading zeros are allowed.
bool isStrictIntText(const juce::String& text) noexcept;
// The attribute exists and isStrictIntText.
bool hasStrictIntAttribute(const juce::XmlElement& element, const juce::String& name);
// The attribute's value when it passes the strict rule, else fallback.
int strictIntAttribute(const juce::XmlElement& element, const juce::String& name, int fallback);

// Every child is named entryTag (or altEntryTag when that is not empty);
// false when entryTag is empty. No children passes.
bool mapChildrenTagged(const juce::XmlElement& root, const juce::String& entryTag, const juce::String& altEntryTag);
// "source" non-empty after trimming and "channel" a strict integer 1..16.
bool hasValidSourceAndChannel(const juce::XmlElement& entry);
// One entry of a NOTEMAP or a MIDIMAP (rootTag tells which).
bool validateMapEntry(const juce::XmlElement& entry, const juce::String& rootTag);
// Every child valid, and no two children with the same identity.
bool validateMapEntries(const juce::XmlElement& root, const juce::String& rootTag);
// The identity of an entry inside one file: normalised source|channel|number|flag.
juce::String mapEntryIdentity(const juce::XmlElement& entry, const juce::String& rootTag);

// For a freshly read main file or the legacy settings value: a root without the
// integrity attributes (written before they existed) passes with at least one
// child; a root with any of them must pass the strict check.
bool validateMapRoot(const juce::XmlElement& root, const juce::String& rootTag, const juce::String& entryTag,
                     const juce::String& altEntryTag);
// For last-good copies, repairs and before a copy is refreshed: schema 1,
// complete 1, entryCount equal to the children, explicitEmpty exactly when 0.
bool validateMapRootStrict(const juce::XmlElement& root, const juce::String& rootTag, const juce::String& entryTag,
                           const juce::String& altEntryTag);

// An empty id with a name that speaks of transposing: such a target cannot be
// told apart from the per-channel transpose parameters, so it is refused.
bool isAmbiguousTransposeTarget(const juce::String& id, const juce::String& name);
// Not ambiguous, and (except for the master, slot -1) an id or a name.
bool isValidTargetIdentity(int slot, const juce::String& id, const juce::String& name);

// A note bound in the note map and, as a note-triggered route, in the CC map
// on the same source and channel.
bool pairFilesShareNote(const juce::XmlElement& ccRoot, const juce::XmlElement& noteRoot);
