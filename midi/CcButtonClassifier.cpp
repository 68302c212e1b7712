/*
 * Turns raw controller values into button events by comparing each one with the range seen so far.
 * Range, last level and debounce time persist between calls, so one object must see one control's
 * messages in order.
 */
#include "midi/CcButtonClassifier.h"

int CcButtonClassifier::classify(int latching, int value, std::uint32_t nowMs) noexcept
{
    const int v = value < 0 ? 0 : (value > 127 ? 127 : value);
    const bool firstSample = ! initialised;
    if (firstSample || lowest < 0)
    {
        lowest = v;
        highest = v;
    }
    else
    {
        if (v < lowest)
            lowest = v;
        if (v > highest)
            highest = v;
    }
    bool known = false;
    for (int i = 0; i < distinctCount; ++i)
        known = known || distinct[i] == v;
    if (! known && distinctCount < 8)
        distinct[distinctCount++] = v;

    const bool singleLevel = highest == lowest && v != 0;
    // Once 0 and 127 have been seen, 1 already counts as on; while only one level is known, on
    // means non-zero.
    const bool isOn = (singleLevel || highest == lowest) ? (v != 0) : (v > lowest);
    const int previous = lastOn;
    lastOn = isOn ? 1 : 0;

    if (firstSample)
    {
        initialised = true;
        if (suppressFirst && (std::uint32_t) (nowMs - suppressReference) < suppressWindowMs)
        {
            suppressFirst = false;
            return noEvent;
        }
        suppressFirst = false;
        if (latching == 0 && ! isOn)
            return noEvent;
    }

    int event = noEvent;
    if (latching != 0)
    {
        if (previous == lastOn)
            return noEvent;
        event = isOn ? on : off;
    }
    else
    {
        // A button that only sends 127 shows no release, so each message is a press.
        if (singleLevel || (isOn && previous != 1))
            event = trigger;
        else
            return noEvent;
    }

    if (hasEmitted && (std::uint32_t) (nowMs - lastEmitMs) < debounceMs)
        return noEvent;
    hasEmitted = true;
    lastEmitMs = nowMs;
    return event;
}
