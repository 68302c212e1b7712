#pragma once

#include <juce_graphics/juce_graphics.h>

// Small helpers that several overlay files use. The overlay's files compile in
// shared batches, so a helper used by more than one file lives here once
// rather than in each file's anonymous namespace.
namespace tavreldaw::nord::overlaytext
{
// A text of the overlay written in UTF-8 in the source.
inline juce::String utf8(const char* text)
{
    return juce::String(juce::CharPointer_UTF8(text));
}

// The overlay's accent and "on" colour.
inline const juce::Colour accentRed { 0xffd92b40 };
} // namespace tavreldaw::nord::overlaytext
