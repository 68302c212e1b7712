#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Message boxes that belong to an object of the main window (the window's
// content, the audio host, the stage actions): shown as the framework shows
// its boxes, marked with their owner, and dismissed when the owner goes. A box
// about a window that is gone would otherwise stay modal and keep every later
// window from taking a click.
//
// Thread: message thread.
namespace ownedalerts
{
// Shows a framework message box for owner; callback (may be empty) gets the
// answer as the framework gives it (0 when the box was dismissed).
void showAsync(const void* owner, const juce::MessageBoxOptions& options, std::function<void(int)> callback = {});

// Marks a box the caller built (and made modal) as owner's.
void own(const void* owner, juce::Component& box);

// Dismisses every box of owner still open (each answers 0) and hides it at
// once; returns how many there were. Owners call it when they are destroyed.
int dismissAll(const void* owner);
} // namespace ownedalerts
