#pragma once

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

// The audio page's segmented input level bar: 6 px segments every 9 px, lit
// by the square root of the device manager's input level, green up to 85 %
// of the segments and red above. It holds the manager's level meter for its
// whole life and reads it 20 times a second (the owner starts the timer).
// Thread: message thread; the meter is written by the audio thread and read
// here by value.
class InputLevelBar : public juce::Component, public juce::Timer
{
public:
    explicit InputLevelBar(juce::AudioDeviceManager::LevelMeter::Ptr meter);

    // Segments for a width, and how many a level lights (nearest, halves to even).
    static int segmentCount(int width);
    static int litSegments(float level, int segments);

    float getLastLevel() const noexcept { return lastLevel; }
    // One reading: kept (and repainted) when it moved more than 0.004.
    void takeLevel(float level);

    void timerCallback() override;
    void paint(juce::Graphics& g) override;

private:
    juce::AudioDeviceManager::LevelMeter::Ptr meter;
    float lastLevel = 0.0f;
};
