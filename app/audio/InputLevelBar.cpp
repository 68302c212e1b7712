/*
 * Shows an input level as a row of segments: the timer reads the meter, takeLevel filters out
 * small changes, and paint derives the lit count from the kept level.
 */
#include "app/audio/InputLevelBar.h"

#include <cmath>

InputLevelBar::InputLevelBar(juce::AudioDeviceManager::LevelMeter::Ptr levelMeter) : meter(std::move(levelMeter)) {}

int InputLevelBar::segmentCount(int width)
{
    // The 3 added stands for the gap the last segment does not need: 60 px holds 7 segments (7 * 9
    // - 3).
    return juce::jmax(1, (width + 3) / 9);
}

// A level of 0.25 lights 10 of 20.
int InputLevelBar::litSegments(float level, int segments)
{
    // std::nearbyint rounds exact halves to the even neighbour in the default rounding mode.
    return (int) std::nearbyint(std::sqrt(juce::jlimit(0.0f, 1.0f, level)) * (float) segments);
}

void InputLevelBar::timerCallback()
{
    takeLevel(meter != nullptr ? (float) meter->getCurrentLevel() : 0.0f);
}

void InputLevelBar::takeLevel(float level)
{
    if (std::abs(level - lastLevel) > 0.004f)
    {
        lastLevel = level;
        repaint();
    }
}

void InputLevelBar::paint(juce::Graphics& g)
{
    const int n = segmentCount(getWidth());
    const int lit = litSegments(lastLevel, n);
    // With 20 segments, 17 are green.
    const int greenUpTo = n * 85 / 100;
    for (int i = 0; i < n; ++i)
    {
        const auto colour =
            i >= lit ? juce::Colour(0xff23232c) : (i < greenUpTo ? juce::Colour(0xff3ddc84) : juce::Colour(0xffff5a6e));
        g.setColour(colour);
        g.fillRoundedRectangle(juce::Rectangle<float>(9.0f * (float) i, 0.0f, 6.0f, (float) getHeight()), 1.5f);
    }
}
