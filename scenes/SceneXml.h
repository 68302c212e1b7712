#pragma once

#include "scenes/SceneRecords.h"

#include <juce_core/juce_core.h>

// The XML form of the scene records, shared by the scenes file, the history
// steps (which compare their text) and the service file. Writing and reading
// are kept side by side so the two directions cannot drift apart.
// Threads: pure functions, any thread.

// Appends a SCENE element for the slot (an empty slot carries its ten
// attributes and no children).
void writeSceneXml(juce::XmlElement& parent, const SceneSlot& slot, int index);
// Appends a SETLIST element when the setlist has entries or a non-empty name.
void writeSetlistXml(juce::XmlElement& parent, const SceneSetlist& setlist);
// Updates `slot` from a SCENE element: an absent or unreadable value keeps the
// field's current value; clamps apply after that. `legacy` marks files of an
// older schema (kept for the caller's migrations; reading itself is the same).
void readSceneXml(const juce::XmlElement& scene, SceneSlot& slot, bool legacy);
// Resets `setlist` to its defaults, then reads the parent's first SETLIST.
void readSetlistXml(const juce::XmlElement& parent, SceneSetlist& setlist);

// The whole scenes document: LIVESCENES with "schema" 3, "active", ten SCENE
// elements and the SETLIST.
std::unique_ptr<juce::XmlElement> makeLiveScenesXml(const SceneSlots& slots, const SceneSetlist& setlist, int active);

namespace scenexml
{
constexpr int currentSchema = 3;
// The SCENE index of an element, or -1 when absent or outside 0..9.
int sceneIndexOf(const juce::XmlElement& scene);
// Elements deeper than this are refused before parsing (the framework's parser
// recurses once per level); the scenes and service documents use four.
constexpr int maxDocumentDepth = 32;
// The root element of a whole document of the scenes or service files, or none
// when the text does not parse cleanly, is cut short, holds a processing
// instruction besides its declaration or a document type, or nests too deep.
std::unique_ptr<juce::XmlElement> parseWholeDocument(const juce::String& text);
} // namespace scenexml
