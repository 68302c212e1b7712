#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

namespace tavreldaw::nord
{
// The on-screen reverb stomp box over the keyboard. This is its shape as the
// editor overlay builds and stops it: the state it polls, its callbacks and a
// timer; its drawing and gestures come with the pedal itself.
// Thread: message thread.
class TavrelReverbPedal : public juce::Component, public juce::Timer
{
public:
    struct State
    {
        int machine = 1; // 0..11
        float decay = 0.5f, preDelay = 0.5f, mix = 0.72f, tone = 0.5f, mod = 0.5f;
        std::array<juce::String, 5> valueTexts;
        bool on = true;
        bool hold = false;
        juce::String pluginName;
    };

    TavrelReverbPedal() { setName("TavrelReverbPedal"); }

    std::function<State()> getState;
    std::function<void(int machine)> onMachineChanged;
    std::function<void(int knob, float value)> onValueChanged;
    std::function<void(bool on)> onToggle;
    std::function<void(bool hold)> onHold;
    std::function<void(juce::Point<int> topLeft)> onMoved;

    const State& currentState() const noexcept { return state; }

    void timerCallback() override
    {
        if (getState)
            state = getState();
    }

    void paint(juce::Graphics& g) override
    {
        g.setColour(juce::Colour(0xff14161d));
        g.fillRoundedRectangle(getLocalBounds().toFloat(), 8.0f);
    }

private:
    State state;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelReverbPedal)
};
} // namespace tavreldaw::nord
