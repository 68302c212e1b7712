#pragma once

#include "shell/ChordReading.h"
#include "studio/PianoVisualState.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

// The note monitor at the bottom of the main window: what sounds now (the
// chord reading and the keys), an 88-key mini keyboard lit by held, sustained
// and struck keys, and the sustain pedal with a count of sounding notes. Two
// optional shortcut buttons open the stage-keyboard editor and switch the
// bottom area to the effects dock.
// Thread: message thread; the piano state is read with atomic loads only.
class PerformanceDock : public juce::Component, public juce::SettableTooltipClient, private juce::Timer
{
public:
    explicit PerformanceDock(std::shared_ptr<PianoVisualState> state);
    ~PerformanceDock() override;

    // Run by the stage button and by a click on the keyboard; the button shows only when set.
    std::function<void()> onOpenStage;
    // Run by the effects button; the button shows only when set.
    std::function<void()> onOpenEffects;
    juce::String effectsLabel { "Efeitos" };
    bool showStageButton = true;

    // Where the dock's parts lie in a dock of the given bounds.
    struct Layout
    {
        juce::Rectangle<int> nowPlaying, stageButton, effectsButton, keys, sustain;
    };
    static Layout layoutFor(juce::Rectangle<int> bounds, bool stageShown, bool effectsShown);
    // The keyboard centred in its area (key height min(h, 46), width
    // min(w, max(26 x height, 740))); empty when too small to draw.
    static juce::Rectangle<float> keyboardIn(juce::Rectangle<int> keysArea);
    // The rectangle of a piano key (notes 21..108) on a keyboard, as lit keys are drawn.
    static juce::Rectangle<float> keyRect(juce::Rectangle<float> keyboard, int note);
    static bool isBlackKey(int note) noexcept;

    const ChordReading& getReading() const noexcept { return chordDetector; }
    int getSoundingCount() const noexcept;
    bool isSustainShown() const noexcept { return sustainShown; }
    int getTickHz() const noexcept { return tickHz; }
    float getStrikeFlash(int note) const noexcept { return strikeFlash[(size_t) note]; }
    juce::Rectangle<int> getKeysArea() const noexcept { return keysArea; }
    juce::Rectangle<int> getStageButtonArea() const noexcept { return stageButtonArea; }
    juce::Rectangle<int> getEffectsButtonArea() const noexcept { return effectsButtonArea; }

    // One tick of the timer at the given time (milliseconds of the
    // high-resolution counter); the timer calls it with the current time.
    void tick(double nowMs);

    void paint(juce::Graphics& g) override;
    void mouseMove(const juce::MouseEvent& e) override;
    void mouseExit(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;
    void visibilityChanged() override;

private:
    void timerCallback() override;
    void paintNowPlaying(juce::Graphics& g, juce::Rectangle<int> area);
    void paintKeyboard(juce::Graphics& g, juce::Rectangle<int> area);
    void paintSustain(juce::Graphics& g, juce::Rectangle<int> area);
    void rebuildKeyboardCache(int d, int c, float scale);
    void setRate(int hz);

    std::shared_ptr<PianoVisualState> visualState;
    std::array<bool, 128> keyHeld {}, keySounding {};
    std::array<uint32_t, 128> lastNoteOnCount {};
    std::array<float, 128> heldLevel {}, soundingLevel {}, strikeFlash {};
    ChordDetector chordDetector;

    juce::Image keyboardCache;
    int cachedWidth = 0, cachedHeight = 0;
    float cachedScale = 0.0f;

    juce::Rectangle<int> stageButtonArea, keysArea, effectsButtonArea;
    bool stageHover = false;
    bool sustainShown = false;
    int tickHz = 30;
    double lastTickMs = 0.0;
    const bool logReadings; // self-test runs write each new reading to the log

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(PerformanceDock)
};
