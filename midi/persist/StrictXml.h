#pragma once

#include "midi/persist/XmlReadLimits.h"

#include <juce_core/juce_core.h>

#include <memory>

// The strict XML reader of the map files: bytes are scanned for valid UTF-8
// and balanced markup before the framework's parser ever sees them, and the
// parsed tree is checked against the same limits. A document type or entity
// declaration is refused outright (no entity can expand).
// Pure functions apart from the file read; message thread (any thread works).

// Byte-level check in linear passes without allocation: size within the
// limit, valid UTF-8 (no zero byte, overlong form or surrogate), comments,
// CDATA and processing instructions closed (a processing instruction only
// before the first element, not even quoted), tags closed (quoted text is
// opaque), numeric character references complete and naming a non-zero
// Unicode scalar value, at least one element, nesting back to 0 and within
// the limits.
bool isWellFormedXmlText(const juce::MemoryBlock& bytes, const XmlReadLimits& limits);
bool isWellFormedXmlText(const void* data, size_t size, const XmlReadLimits& limits);

// Depth, element count, attribute count, name and value sizes and text node
// sizes of a parsed tree.
bool isXmlTreeWithinLimits(const juce::XmlElement& root, const XmlReadLimits& limits);

// Text check, parse and tree check of bytes already read; nothing on failure.
std::unique_ptr<juce::XmlElement> parseXmlBytesStrict(const juce::MemoryBlock& bytes, const XmlReadLimits& limits);

// Exact read within limits.maxBytes, then parseXmlBytesStrict.
std::unique_ptr<juce::XmlElement> parseXmlFileStrict(const juce::File& file, const XmlReadLimits& limits);

// The check a text passes before it is written: non-empty, within maxBytes as
// UTF-8, well-formed, parses, and its tree is within the limits.
bool isXmlTextWithinLimits(const juce::String& text, const XmlReadLimits& limits);
