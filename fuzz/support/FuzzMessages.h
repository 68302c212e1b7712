#pragma once

// Runs what the program posted to the message thread while a reader worked
// (asynchronous updates, timers' calls), as the message loop of the program
// would between two inputs. The harness's thread is the message thread.
#include <juce_events/juce_events.h>

namespace juce
{
bool dispatchNextMessageOnSystemQueue(bool returnIfNoPendingMessages);
} // namespace juce

namespace tavrelfuzz
{
inline void pumpMessages()
{
    for (int i = 0; i < 256 && juce::dispatchNextMessageOnSystemQueue(true); ++i)
    {
    }
}
} // namespace tavrelfuzz
