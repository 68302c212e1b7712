#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tavreldaw::nord
{
// The on-screen continuous-pad stomp box over the keyboard: one octave of pad
// keys, an ON / OFF footswitch, VOLUME and CORTE knobs and a small display.
// It knows nothing of the engine: it polls a state record 20 times a second
// and reports every user action through its callbacks; the owner places it
// and may let the user drag it by its body inside `dragArea`.
// Thread: message thread.
class TavrelPadPedal : public juce::Component, public juce::Timer
{
public:
    struct State
    {
        int key = -1; // 0..11, -1 the pad is off
        int lastKey = 0;
        bool available = true;
        float volume = 0.6f; // 1 = engine gain 1.5
        float cutoff = 1.0f;
    };

    // Regions of the pedal (hitTest's answers).
    enum Region : int
    {
        outside = 0,
        body = 1,
        display = 2,
        volumeKnob = 3,
        cutoffKnob = 4,
        firstKey = 5, // 5..16: keys C..B
        footswitch = 17
    };

    // Where everything stands, from the current bounds (never cached).
    struct Layout
    {
        juce::Rectangle<float> body, statusBar, display, keyboard, brand, footswitch, led;
        std::array<juce::Rectangle<float>, 12> keys;
        std::array<juce::Rectangle<float>, 2> knobs, captions;
        float unit = 0.0f;
        bool landscape = false;
    };

    TavrelPadPedal();
    ~TavrelPadPedal() override;

    std::function<State()> getState;
    std::function<void(int key)> onKeyChanged;
    std::function<void(int knob, float value)> onValueChanged;
    std::function<void()> onActivate;
    std::function<void(juce::Point<int> topLeft)> onMoved;

    const State& currentState() const noexcept { return state; }

    // Sets the pad key (-1 off, clamped to -1..11) and reports it.
    void setKey(int key);
    // Sets knob 0 (VOLUME) or 1 (CORTE) to 0..1, shows its value and reports it.
    void setValue(int knob, float value);

    Layout layout() const;
    static void layoutKeyboard(Layout& l);
    static void layoutKnobs(Layout& l, juce::Rectangle<float> row);
    // The region under a point of the component (Region codes).
    int hitTest(juce::Point<float> p) const;
    // Clicks land only on the body, so the shadow margin lets them through.
    bool hitTest(int x, int y) override;

    // The display's texts: its value readout while one shows, else the pad's state.
    static juce::String valueText(int knob, float value);
    static juce::String noteName(int key);
    juce::String displayMainText() const;

    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
    void paint(juce::Graphics&) override;

    // Owner-set: whether the body drags the pedal, and the area it stays in
    // (empty: the parent's bounds).
    bool movable = true;
    juce::Rectangle<int> dragArea;

    // Press and readout state (message thread).
    int pressedRegion = 0;
    juce::Rectangle<int> boundsAtPress;
    float valueAtPress = 0.5f;
    int readoutKnob = -1;
    juce::uint32 readoutUntil = 0;
    bool moved = false;

private:
    void paintDisplay(juce::Graphics& g, const Layout& l);
    void paintKeyboard(juce::Graphics& g, const Layout& l);
    float knobValue(int knob) const noexcept { return knob == 0 ? state.volume : state.cutoff; }
    void showReadout(int knob);

    State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelPadPedal)
};
} // namespace tavreldaw::nord
