#pragma once

#include "master/ui/detail/MeterBackdrop.h"
#include "master/ui/detail/MeterPacer.h"
#include "master/ui/detail/MeterTextCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// One- or two-channel peak meter. Polls its owner's sources 45 times a second
// on the frames of its window (see MeterPacer: no timer of its own), applies
// its own ballistics (fast attack, 36 dB/s release, 1.5 s peak hold then
// 24 dB/s) and paints a fine "ladder" meter (optional clip/limiter badge,
// -1 dB ceiling line, dB scale, numeric peaks) or a segmented LED meter.
// A click on a lit clip indicator clears it.
//
// Thread contract: message thread only. The sources are called from the
// ticks and must be cheap and safe there.
class LevelMeter : public juce::Component
{
public:
    using LevelSource = std::function<float(int channel)>;
    using ClipSource = std::function<bool()>;

    LevelMeter(int numChannels, LevelSource levelSource, ClipSource clipSource);
    ~LevelMeter() override;

    // Overall level 0..1 when it changes noticeably.
    std::function<void(float)> onLevelChanged;

    // Set directly by the owner after construction, followed by repaint().
    bool showScale = false;
    bool showPeakValues = false;

    void setOnClipReset(std::function<void()> callback);
    void setWarningProvider(std::function<bool()> provider);
    void setChannelLabelsShown(bool shouldShow);
    void setSegmentedStyle(bool shouldBeSegmented, float scale);

    int getNumChannels() const noexcept { return channels; }
    float getLevelDb(int channel) const noexcept { return level[(size_t) juce::jlimit(0, 1, channel)]; }
    float getPeakDb(int channel) const noexcept { return peak[(size_t) juce::jlimit(0, 1, channel)]; }
    bool isClipLit() const noexcept { return clip; }
    bool isWarningLit() const noexcept { return warning; }
    float getMaxDb() const noexcept { return maxDb; }

    // Fraction 0..1 of the bar height for a level in dB (-60 at the bottom).
    float fractionForDb(float db) const noexcept;
    float dbForFraction(float fraction) const noexcept { return -60.0f + fraction * (maxDb + 60.0f); }
    // The clip/limiter badge text for the current width and state ("" when none).
    juce::String getBadgeText() const;
    // The numeric peak readout: "−∞" at the floor, one decimal, "+" from 0 dB.
    static juce::String peakText(float peakDb);
    // Ladder stripe colour for a level in dB, before the height shading.
    static juce::Colour ladderColourForDb(float db) noexcept;
    // Segmented style: lit segments and peak marker per channel as last computed.
    int getLitSegmentCount(int channel) const noexcept { return segmentCache[(size_t) juce::jlimit(0, 1, channel)].litCount; }

    // One poll of the sources (45 times a second on the window's frames
    // while it moves). False once the meter rests: hidden, or everything at
    // the floor with nothing coming in and nothing left to draw.
    bool tick();
    // Off its window's frames, looked at 10 times a second (see MeterFrames).
    bool isResting() const noexcept { return frames != nullptr && frames->isResting(); }
    void paint(juce::Graphics& g) override;
    void resized() override;
    void mouseDown(const juce::MouseEvent& e) override;

private:
    struct SegmentState
    {
        int litCount = -1;
        float peakY = -1.0f;
        bool peakAtCeiling = false;
        bool operator==(const SegmentState& o) const noexcept
        {
            return litCount == o.litCount && peakY == o.peakY && peakAtCeiling == o.peakAtCeiling;
        }
    };

    float maxDb = 6.0f;
    std::array<SegmentState, 2> segmentCache{};
    int channels = 1;
    LevelSource levelSource;
    ClipSource clipSource;
    std::function<bool()> warningProvider;
    std::function<void()> onClipReset;
    bool warning = false;
    std::array<float, 2> level{-60.0f, -60.0f}, peak{-60.0f, -60.0f};
    std::array<float, 2> shownLevel{-60.0f, -60.0f}, shownPeak{-60.0f, -60.0f};
    std::array<int, 2> holdTicks{0, 0};
    bool clip = false;
    bool showChannelLabels = false;
    bool segmented = false;
    float uiScale = 1.0f;
    int refreshHz = MeterPacer::ticksPerSecond;
    float levelDecayPerTick = 36.0f / 45.0f;
    float peakDecayPerTick = 24.0f / 45.0f;
    int peakHoldTicksMax = 68;
    bool resetPending = true;
    float lastReportedLevel = -1.0f;

    struct LadderLayout
    {
        juce::Rectangle<float> background, badge, labelRow, peakRow, scaleColumn, barArea;
        std::array<juce::Rectangle<float>, 2> bars;
        bool barsDrawn = false;
        bool narrow = false;
    };
    struct SegmentLayout
    {
        juce::Rectangle<float> barArea, labelRow;
        std::array<juce::Rectangle<float>, 2> bars;
        float segmentHeight = 0, pitch = 0;
        int count = 1;
    };
    LadderLayout ladderLayout() const noexcept;
    SegmentLayout segmentLayout() const noexcept;

    bool hasBadge() const noexcept { return clipSource != nullptr || warningProvider != nullptr; }
    void clearSegmentCache() noexcept;
    SegmentState segmentStateFor(int channel) const noexcept;
    juce::Rectangle<int> ladderBarRepaintArea() const noexcept;
    void paintLadder(juce::Graphics& g);
    void paintLadderBackdrop(juce::Graphics& g, const LadderLayout& l) const;
    int ladderBackdropKey() const noexcept;
    static MeterTextCache::Text peakTextUtf8(float peakDb) noexcept;

    // Frame, badge, empty bars and fixed labels per clip/warning state, and the
    // rendered peak readouts: a frame repaint only fills rectangles and blits.
    MeterBackdrop ladderBackdrop;
    int ladderBackdropLayout = -1;
    MeterTextCache peakTexts;
    const juce::Font peakFont{9.0f, juce::Font::bold};
    void paintSegmented(juce::Graphics& g);

    std::unique_ptr<MeterFrames> frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LevelMeter)
};
