#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace tavreldaw::nord
{
// The on-screen continuous-pad stomp box over the keyboard. This is its shape
// as the editor overlay builds and stops it: the state it polls, its
// callbacks and a timer; its drawing and gestures come with the pedal itself.
// Thread: message thread.
class TavrelPadPedal : public juce::Component, public juce::Timer
{
public:
    struct State
    {
        int key = -1; // 0..11, -1 the pad is off
        int lastKey = 0;
        bool available = true;
        float volume = 0.6f;
        float cutoff = 1.0f;
    };

    TavrelPadPedal() { setName("TavrelPadPedal"); }

    std::function<State()> getState;
    std::function<void(int key)> onKeyChanged;
    std::function<void(int knob, float value)> onValueChanged;
    std::function<void()> onActivate;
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

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TavrelPadPedal)
};
} // namespace tavreldaw::nord
