#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <limits>
#include <memory>

// The one way in for XML that comes from outside the running program: files
// on disk, settings values, saved states, another process's replies. The
// framework's parser recurses once per element level and has no limit of its
// own, so a small hostile file of nested elements overflows the stack; here a
// linear scan of the text measures it first and only what passes reaches the
// parser.
//
// The scan reads the markup the way the framework's parser does and refuses
// anything it could read differently: a document type (its entities could
// carry elements the scan does not see), a processing instruction after the
// root has begun (the parser can loop forever on one), a tag that is not a
// plain name with quoted attributes, a character reference other than the
// five named ones or a whole decimal or hexadecimal one, text before the
// root, and a document that ends before its root closes. None of these can
// come from the framework's own writer, so nothing this program saved is
// refused; for everything else the parser's result would be no document or a
// damaged one.
// Threads: pure functions, any thread.
namespace tavrel::xml
{
struct Bounds
{
    // Deepest element level; the root is level 1.
    int maxDepth = 128;
    // Whole text in UTF-8 bytes; by default all a string of the framework holds
    // (saved states carry plug-in states of any size). Callers that know their
    // documents' size give a tighter bound.
    juce::int64 maxBytes = std::numeric_limits<int>::max();
};

// Whether the text is within the bounds and reads the same to the scan and the parser.
bool canParse(const char* utf8, std::size_t size, const Bounds& bounds = {});
bool canParse(const juce::String& text, const Bounds& bounds = {});

// The parsed root, or none when the text fails the check or does not parse.
std::unique_ptr<juce::XmlElement> parse(const juce::String& text, const Bounds& bounds = {});
// A file read whole through the text door (UTF-8; a leading byte-order mark
// dropped) when its size is within the bounds, then parse.
std::unique_ptr<juce::XmlElement> parseFile(const juce::File& file, const Bounds& bounds = {});
// A settings value holding XML text (what PropertySet::getXmlValue would parse).
std::unique_ptr<juce::XmlElement> parseValue(const juce::PropertySet& settings, juce::StringRef key,
                                             const Bounds& bounds = {});
// The framework's binary envelope of a processor state (magic, text length,
// UTF-8 text), read as AudioProcessor::getXmlFromBinary reads it.
std::unique_ptr<juce::XmlElement> parseBinaryEnvelope(const void* data, int sizeInBytes, const Bounds& bounds = {});
} // namespace tavrel::xml
