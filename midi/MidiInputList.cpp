/*
 * Keeps a copy of the inputs with the time it was fetched, and passes open and close requests
 * straight to the devices.
 */
#include "midi/MidiInputList.h"

#include <juce_core/juce_core.h>

juce::Array<juce::MidiDeviceInfo> MidiInputList::snapshot(std::uint32_t nowMs)
{
    // Unsigned subtraction survives the counter's wrap: fetched at 4294967000 and asked at 704,
    // the age is 1000, so the kept list serves.
    if (fetchedAt == 0 || (std::uint32_t) (nowMs - fetchedAt) >= 4000u)
        take(devices.availableInputs(), nowMs);
    return kept;
}

void MidiInputList::take(const std::vector<MidiInputDeviceEntry>& inputs, std::uint32_t nowMs)
{
    kept.clearQuick();
    for (const auto& in : inputs)
        kept.add(juce::MidiDeviceInfo(in.name, in.identifier));
    // Time 0 is stored as 1, because 0 means nothing is kept.
    fetchedAt = juce::jmax(1u, nowMs);
}

void MidiInputList::setEnabled(const juce::String& identifier, bool on)
{
    if (on)
        devices.enableInput(identifier);
    else
        devices.disableInput(identifier);
}

juce::Array<juce::MidiDeviceInfo> MidiInputList::enabled(std::uint32_t nowMs)
{
    juce::Array<juce::MidiDeviceInfo> open;
    for (const auto& in : snapshot(nowMs))
        if (isEnabled(in.identifier))
            open.add(in);
    return open;
}
