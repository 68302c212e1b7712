#pragma once

#include <juce_core/juce_core.h>

namespace tavreltest
{
// A juce::String from UTF-8 text (the user-facing texts have accents).
inline juce::String u(const char* text)
{
    return juce::String::fromUTF8(text);
}
} // namespace tavreltest
