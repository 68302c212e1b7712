#pragma once

#include <juce_core/juce_core.h>

#include <functional>

// Shows a file or folder in the desktop's file manager ("Mostrar no
// Explorer"): on Linux the folder (for a file, its parent) opens in the
// manager the desktop names for folders. The handler can be replaced, so that
// a self-test run records the request instead of starting a file manager.
// Thread: message thread.
namespace tavrelplatform
{
using RevealHandler = std::function<void(const juce::File&)>;

void revealInFileManager(const juce::File& file);
// Replaces the handler (an empty one restores the desktop's file manager).
void setRevealHandler(RevealHandler handler);
} // namespace tavrelplatform
