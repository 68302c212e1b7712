#pragma once

#include <juce_core/juce_core.h>

// JSON from outside the running program (state files, journals, markers,
// server answers) parsed only when its nesting is bounded. The framework's
// parser recurses once per array or object level with no limit of its own, so
// half a megabyte of "[" overflows the stack; a linear scan that reads strings
// and brackets as the parser does measures the depth first.
//
// Threads: pure functions, any thread but the audio thread.
namespace tavrel::json
{
// Far deeper than any document of ours (the deepest has four levels).
constexpr int kDeepestNesting = 64;

// Whether no array or object of the text lies deeper than maxDepth (the
// outermost is level 1).
bool isWithinDepth(const juce::String& text, int maxDepth = kDeepestNesting);

// The framework's parse, after the depth check (a failure names the depth).
juce::Result parse(const juce::String& text, juce::var& result, int maxDepth = kDeepestNesting);
// The parsed value, or void when the text fails the check or does not parse.
juce::var parse(const juce::String& text, int maxDepth = kDeepestNesting);
} // namespace tavrel::json
