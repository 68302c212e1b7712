#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// Stand-in of the overlay that frames the control chosen for learning: it
// draws the frame and lets every click through. Thread: message thread.
class MidiLearnConsoleOverlay : public juce::Component
{
public:
    MidiLearnConsoleOverlay() { setInterceptsMouseClicks(false, false); }

    void setTarget(juce::Component* component, const juce::String& name)
    {
        target = component;
        targetName = name;
        repaint();
    }
    juce::Component* getTarget() const { return target.getComponent(); }

    std::function<bool(juce::Point<int> screen)> targetFilter;
    std::function<void(juce::Component*)> onControlTouched;

    void paint(juce::Graphics& g) override
    {
        if (auto* t = target.getComponent(); t != nullptr && t->isShowing())
        {
            g.setColour(juce::Colour(0xffffb648));
            g.drawRect(getLocalArea(t, t->getLocalBounds()).expanded(3), 2);
        }
    }

private:
    juce::Component::SafePointer<juce::Component> target;
    juce::String targetName;
};
