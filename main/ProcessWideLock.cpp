/*
 * Hands out one shared lock, constructed once even if first calls race.
 */
#include "main/ProcessWideLock.h"

juce::CriticalSection& processWideGraphLock()
{
    static juce::CriticalSection lock;
    return lock;
}
