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
    // A drawn area (no component) framed under a name, in this overlay's coordinates.
    void setTargetArea(juce::Rectangle<int> area, const juce::String& name)
    {
        target = nullptr;
        targetArea = area;
        targetName = name;
        repaint();
    }
    // The result line shown over the frame for 4000 ms.
    void flashMessage(const juce::String& text, bool saved)
    {
        message = text;
        messageSaved = saved;
        messageUntilMs = juce::Time::getMillisecondCounter() + 4000;
        repaint();
    }
    void reset()
    {
        target = nullptr;
        targetArea = {};
        targetName = {};
        message = {};
        repaint();
    }
    const juce::String& getTargetName() const { return targetName; }
    const juce::String& getMessage() const { return message; }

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
    juce::Rectangle<int> targetArea;
    juce::String message;
    bool messageSaved = false;
    juce::uint32 messageUntilMs = 0;
};
