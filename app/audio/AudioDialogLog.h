#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The audio page's periodic device line ("AUDIO_DIALOG type=... open=..."),
// written when it differs from the last one written, so a page left open for
// a whole service adds a line per device change and not one every 700 ms.
// Thread: message thread only.
class AudioDialogLog
{
public:
    // The line for the device manager's current state.
    static juce::String describe(juce::AudioDeviceManager& deviceManager);

    // Writes the line when it changed; true when written.
    bool report(const juce::String& line);

private:
    juce::String lastLine;
};
