/*
 * Gives hosts that don't override graphLock one shared fallback lock.
 */
#include "midi/MidiMapHost.h"

juce::CriticalSection& MidiMapHost::graphLock()
{
    static juce::CriticalSection standAlone;
    return standAlone;
}
