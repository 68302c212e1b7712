#pragma once

#include "master/ui/detail/MeterBackdrop.h"
#include "master/ui/detail/MeterPacer.h"
#include "master/ui/detail/MeterTextCache.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class MasterProcessor;

// Narrow vertical gauge of the master limiter's gain reduction: instant
// attack, 28 dB/s release, a held peak (1.2 s, then 16 dB/s), a "GR" badge,
// the reduction as a number and a stripe bar from 0 dB (top) to -16 dB. It
// reads its source 45 times a second on the frames of its window (see
// MeterPacer: no timer of its own).
//
// Thread contract: message thread only; the source is a plain atomic read.
class LimiterReductionMeter : public juce::Component, public juce::SettableTooltipClient
{
public:
    using ReductionSource = std::function<float()>;

    explicit LimiterReductionMeter(MasterProcessor& master);
    explicit LimiterReductionMeter(ReductionSource source);
    ~LimiterReductionMeter() override;

    float getReductionDb() const noexcept { return reduction; }
    float getPeakReductionDb() const noexcept { return peakReduction; }
    bool isActive() const noexcept { return reduction < -0.4f; }
    // The reading: one decimal from -0.1 dB down, else "0.0".
    static juce::String reductionText(float db);

    // One reading of the source (45 times a second on the window's frames
    // while it moves). False once the meter rests: hidden, or no reduction
    // coming in and none shown.
    bool tick();
    void paint(juce::Graphics& g) override;

private:
    ReductionSource reductionSource;
    int refreshHz = MeterPacer::ticksPerSecond;
    float releasePerTick = 28.0f / 45.0f;
    float peakReleasePerTick = 16.0f / 45.0f;
    int peakHoldTicks = 54;
    float reduction = 0.0f;
    float peakReduction = 0.0f;
    int holdCounter = 0;
    float shownReduction = 999.0f;
    float shownPeak = 999.0f;

    // Frame, badge and empty bar per active state, and the rendered readings:
    // a frame repaint only fills rectangles and blits.
    void paintBackdrop(juce::Graphics& g) const;
    static MeterTextCache::Text reductionTextUtf8(float db) noexcept;
    MeterBackdrop backdrop;
    MeterTextCache readings;
    const juce::Font readingFont{8.5f, juce::Font::bold};

    std::unique_ptr<MeterFrames> frames;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(LimiterReductionMeter)
};
