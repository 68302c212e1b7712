/*
 * Setters clamp and store a channel's routing under the routing lock; setMidiChannel also rebuilds
 * the device override lists, which the getters hand out as copies taken under that lock.
 */
#include "engine/ChannelRouting.h"
#include "engine/ChannelCount.h"

namespace
{
using tavrel::engine::isValidChannel;
} // namespace

void ChannelRouting::setKeyRange(int channel, int low, int high)
{
    if (!isValidChannel(channel))
        return;
    std::lock_guard<std::mutex> guard(routingLock);
    low = juce::jlimit(0, 127, low);
    // Limited by the clamped low, so low 60 with high 40 stores 60 to 60.
    high = juce::jlimit(low, 127, high);
    routings[(size_t) channel].noteLow.store(low);
    routings[(size_t) channel].noteHigh.store(high);
}

void ChannelRouting::setMidiChannel(int channel, int midiChannel)
{
    if (!isValidChannel(channel))
        return;
    std::lock_guard<std::mutex> guard(routingLock);
    auto& r = routings[(size_t) channel];
    r.midiChannel.store(juce::jlimit(0, 16, midiChannel));
    r.midiChannelUserSet = midiChannel > 0;
    // Runs under the guard above; std::mutex is not recursive, so the callee must not lock.
    collectChannelMidiInputs();
}

void ChannelRouting::collectChannelMidiInputs()
{
    deviceOverrideNames.clearQuick();
    deviceOverrideChannels.clearQuick();
    // The first channel naming a device wins: MIDI channels 2, then 5 on one device list 2 alone.
    for (const auto& r : routings)
        if (r.midiDevice.isNotEmpty() && r.midiChannel.load() >= 1 && !deviceOverrideNames.contains(r.midiDevice))
        {
            deviceOverrideNames.add(r.midiDevice);
            deviceOverrideChannels.add(r.midiChannel.load());
        }
}

juce::StringArray ChannelRouting::getDeviceOverrideNames() const
{
    std::lock_guard<std::mutex> guard(routingLock);
    return deviceOverrideNames;
}

juce::Array<int> ChannelRouting::getDeviceOverrideChannels() const
{
    std::lock_guard<std::mutex> guard(routingLock);
    return deviceOverrideChannels;
}
