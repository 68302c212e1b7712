#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tavreldaw::nord
{
// The text of a reverb knob position when the engine offers none of its own:
// where x (0..1) stands relative to the selected machine's own setting (0.5).
// kind 0 DECAY, 1 PRE-DELAY, 2 MIX, 3 TONE, 4 MOD; any other kind gives "".
juce::String reverbKnobText(int kind, float x);

// The blue on-screen reverb stomp box over the keyboard: one of 12 machines,
// DECAY, PRE-DLY, MIX, TONE and MOD knobs, ON and HOLD footswitches. It knows
// nothing of the engine: it polls a State 20 times a second and reports every
// user action through its callbacks (an empty callback is skipped).
// Thread: message thread.
class TavrelReverbPedal : public juce::Component, public juce::Timer
{
public:
    static constexpr int machineCount = 12;
    static constexpr int valueCount = 5; // 0 DECAY, 1 PRE-DELAY, 2 MIX, 3 TONE, 4 MOD
    static constexpr int mixIndex = 2;

    struct State
    {
        int machine = 1; // 0..11
        float decay = 0.5f, preDelay = 0.5f, mix = 0.72f, tone = 0.5f, mod = 0.5f;
        std::array<juce::String, 5> valueTexts;
        bool on = true;
        bool hold = false;
        juce::String pluginName;

        float value(int index) const noexcept;
        void setValue(int index, float v) noexcept;
    };

    // Region codes of hitTestRegion.
    enum Region : int
    {
        outside = 0,
        bodyRegion = 1,
        displayRegion = 2,
        firstKnob = 3,    // 3..7, code - 3 = value index
        firstMachine = 8, // 8..19, code - 8 = machine
        onSwitch = 20,
        holdSwitch = 21,
        previousArrow = 22, // compact layout only
        nextArrow = 23,     // compact layout only
    };

    // Where everything stands, recomputed from the bounds whenever needed.
    struct Layout
    {
        juce::Rectangle<float> body, display, machines, knobRow, switchArea, brand, previous, next;
        std::array<juce::Rectangle<float>, 12> machineCells;
        std::array<juce::Rectangle<float>, 5> knobs, captions;
        juce::Rectangle<float> onSwitch, holdSwitch, onLed, holdLed;
        float unit = 1.0f;
        bool compact = false; // landscape body
    };

    // What the display shows (the painter draws exactly this).
    struct DisplayTexts
    {
        juce::String title, status, main;
        juce::Colour statusColour, mainColour;
        bool readout = false;
    };

    TavrelReverbPedal();
    ~TavrelReverbPedal() override;

    std::function<State()> getState;
    std::function<void(int machine)> onMachineChanged;
    std::function<void(int index, float value)> onValueChanged;
    std::function<void(bool on)> onToggleOn;
    std::function<void(bool hold)> onToggleHold;
    std::function<void(juce::Point<int> topLeft)> onMoved;

    // Set by the owner: whether the body may be dragged, and the area (parent
    // coordinates) it stays inside (empty: the parent's bounds).
    bool movable = true;
    juce::Rectangle<int> dragArea;

    // The clock the readout and the wheel's step limit read (milliseconds);
    // empty: the system's millisecond counter.
    std::function<double()> clock;

    const State& currentState() const noexcept { return state; }
    int readoutIndex() const noexcept { return readoutKnob; }

    void setMachine(int machine);
    void setValue(int index, float value, bool snap);
    void showMachineMenu();
    // The machine menu's items (identifiers 1..12, the current one ticked), and
    // what its result does: 1..12 select machine result - 1, others nothing.
    juce::PopupMenu machineMenu() const;
    void machineMenuResult(int result);

    Layout layout() const;
    static Layout layoutFor(juce::Rectangle<float> bounds);
    int hitTestRegion(juce::Point<float> p) const;
    DisplayTexts displayTexts() const;
    static juce::String machineName(int machine); // capitals, "" outside 0..11
    static juce::String valueName(int index);     // the display's name of a value

    // The wheel at a point with the clock reading `nowMs` (mouseWheelMove calls it).
    void wheelAt(juce::Point<float> p, const juce::MouseWheelDetails& wheel, double nowMs);

    bool hitTest(int x, int y) override;
    void mouseDown(const juce::MouseEvent&) override;
    void mouseDrag(const juce::MouseEvent&) override;
    void mouseUp(const juce::MouseEvent&) override;
    void mouseDoubleClick(const juce::MouseEvent&) override;
    void mouseWheelMove(const juce::MouseEvent&, const juce::MouseWheelDetails&) override;
    void timerCallback() override;
    void paint(juce::Graphics&) override;

private:
    static void layoutKnobs(Layout& l, juce::Rectangle<float> row);
    static void layoutSwitches(Layout& l, juce::Rectangle<float> area);
    double now() const;
    void selectMachine(int machine);
    void paintDisplay(juce::Graphics&, const Layout&) const;
    void paintMachineList(juce::Graphics&, const Layout&) const;
    void paintMachineLeds(juce::Graphics&, const Layout&) const;
    void paintKnob(juce::Graphics&, const Layout&, int index) const;

    State state;
    int pressedRegion = 0;
    juce::Rectangle<int> boundsAtPress;
    float valueAtPress = 0.5f;
    int readoutKnob = -1;
    double readoutUntil = 0.0;
    bool moved = false;
    float wheelAccumulator = 0.0f;
    double lastWheelStep = 0.0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelReverbPedal)
};
} // namespace tavreldaw::nord
