#include "master/ui/LevelMeter.h"

LevelMeter::LevelMeter(int numChannels, LevelSource level_, ClipSource clip_)
    : channels(juce::jlimit(1, 2, numChannels)), levelSource(std::move(level_)), clipSource(std::move(clip_))
{
    startTimerHz(refreshHz);
}

LevelMeter::~LevelMeter() { stopTimer(); }

void LevelMeter::setOnClipReset(std::function<void()> callback) { onClipReset = std::move(callback); }
void LevelMeter::setWarningProvider(std::function<bool()> provider) { warningProvider = std::move(provider); }
void LevelMeter::setChannelLabelsShown(bool shouldShow) { showChannelLabels = shouldShow; clearSegmentCache(); repaint(); }
void LevelMeter::setSegmentedStyle(bool s, float scale) { segmented = s; uiScale = scale; clearSegmentCache(); repaint(); }
float LevelMeter::fractionForDb(float db) const noexcept { return juce::jlimit(0.0f, 1.0f, (db + 60.0f) / (maxDb + 60.0f)); }
void LevelMeter::timerCallback() {}
void LevelMeter::paint(juce::Graphics&) {}
void LevelMeter::resized() { clearSegmentCache(); }
void LevelMeter::mouseDown(const juce::MouseEvent&) {}
void LevelMeter::clearSegmentCache() noexcept { segmentCache = {}; }
LevelMeter::SegmentState LevelMeter::segmentStateFor(int) const noexcept { return {}; }
juce::Rectangle<int> LevelMeter::ladderBarRepaintArea() const noexcept { return getLocalBounds(); }
void LevelMeter::paintLadder(juce::Graphics&) {}
void LevelMeter::paintSegmented(juce::Graphics&) {}
