#pragma once

#include "engine/ChannelCount.h"
#include "shell/OledStripItem.h"

#include <juce_core/juce_core.h>

#include <array>
#include <vector>

// The texts the header's status displays show, computed from plain values so
// that the same rules serve the housekeeping tick, the tests and the
// benchmark. Thread: any (pure functions).
namespace headerstatus
{
// "48" for 48000 Hz, "44,1" for 44100 Hz: kHz, whole when within 0.01.
juce::String rateText(double sampleRate);
// rate + " kHz  •  " + buffer + " smp  •  CPU " + load% (device playing).
juce::String technicalLine(double sampleRate, int bufferSize, double cpuLoad);
// "5,3 ms · 48 kHz".
juce::String latencyText(double sampleRate, int bufferSize);
// Without a playing device.
juce::String noDeviceLine(bool errorHeld);
// The brand subtitle's tooltip after the driver reported an error: the
// driver's own text, then where to go to reopen the interface.
juce::String deviceErrorTooltip(const juce::String& driverError);
// "BLE", "USB" or "" for a keyboard's device name.
juce::String keyboardTag(const juce::String& deviceName);
// "USB", "BT" or "" for an audio device's name.
juce::String audioTag(const juce::String& deviceName);
// The keyboard name of the device line: the first enabled input's display
// name, with "  +" and the count of the others when there are more.
juce::String keyboardLine(const juce::StringArray& enabledInputDisplayNames);

using StripItem = OledStripItem;

// "−∞" at or below 1e-4, else "+0.0 dB" / "-6.0 dB".
juce::String levelText(float volume);
float levelDb(float volume);

// What the OLED display needs of each engine channel.
struct ChannelView
{
    bool visible = true; // not a hidden member of the active program group
    juce::String displayName;
    bool on = false;
    float volume = 0.0f;
    bool hostsPlugin = false;
    int artworkKind = 0;
};

// One view per engine channel.
using ChannelViews = std::array<ChannelView, tavrel::engine::kNumChannels>;

struct OledStatus
{
    juce::String title, subtitle;
    std::vector<StripItem> items;
};

// "Nenhum timbre", "3 canais ativos" or "2 / 3 canais ativos".
juce::String channelText(const ChannelViews& channels);
// The artwork kind of a sound name mapped to the strip's icon kinds.
int iconKindFor(bool hostsPlugin, int artworkKind);
// Title, subtitle and up to five strip items; selected is the engine's
// selected channel (already moved to its group's leader), scenePrefix the
// "name · " of the active scene or empty.
OledStatus oledStatus(const ChannelViews& channels, int selected, bool masterView, const juce::String& scenePrefix);
} // namespace headerstatus
