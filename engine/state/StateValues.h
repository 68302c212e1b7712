#pragma once

#include <juce_core/juce_core.h>

// Lenient readers for attributes of a saved engine state. Every attribute has a
// default; a missing or unreadable value gives the default, a non-finite real gives
// its fallback, and the caller's clamp limits the rest.
//
// Thread contract: pure functions, any thread.
namespace tavrel::engine::state
{
// True when the first character that is not white space is 1, t, T, y or Y.
bool readBool(const juce::XmlElement& e, const juce::String& name, bool fallback);
// Decimal 32-bit integer; absent or unreadable gives the fallback.
int readInt(const juce::XmlElement& e, const juce::String& name, int fallback);
int readIntClamped(const juce::XmlElement& e, const juce::String& name, int fallback, int lo, int hi);
// A double as written; absent or unreadable gives the fallback. May be non-finite.
double readReal(const juce::XmlElement& e, const juce::String& name, double fallback);
// Non-finite gives the fallback, then the value is clamped to lo..hi.
float readRealGuarded(const juce::XmlElement& e, const juce::String& name, float fallback, float lo, float hi);
float guard(float value, float fallback, float lo, float hi) noexcept;

void writeBool(juce::XmlElement& e, const juce::String& name, bool value);
void writeReal(juce::XmlElement& e, const juce::String& name, float value);
} // namespace tavrel::engine::state
