#pragma once

#include <juce_core/juce_core.h>

namespace tavrel::text
{
// Literal text of the source files (UTF-8, with Portuguese accents) as a
// juce::String; the framework would read a plain char* as Latin-1.
inline juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }
} // namespace tavrel::text
