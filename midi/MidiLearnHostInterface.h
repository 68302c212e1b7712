#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The object that runs MIDI learn, as any component deep inside a page finds
// it by walking up its parents: the main window in the program, the plug-in
// editor in the plug-in. A caller that got true from learnParameter or
// learnAction remembers getLearnResultSerial and, when it changes later,
// shows "✓ " followed by getLearnResultText.
// Thread: every operation on the message thread.
namespace TavrelDAWMidiLearnTarget
{
class Host
{
public:
    virtual ~Host() = default;
    virtual bool isLearnActive() = 0;
    // Open (true) or conclude (false) learn mode; nothing when already in that state.
    virtual void setLearnActive(bool active) = 0;
    // Offer a processor parameter as the pending target; true when taken.
    virtual bool learnParameter(juce::AudioProcessor* processor, int parameterIndex, const juce::String& name) = 0;
    // Offer an action (kind, argument) as the pending target; true when taken.
    virtual bool learnAction(int kind, int argument, const juce::String& name) = 0;
    virtual int getLearnResultSerial() = 0;
    virtual juce::String getLearnResultText() = 0;
};

// The nearest parent (or the component itself) that runs learn; null when none.
inline Host* findHost(juce::Component* component)
{
    for (auto* c = component; c != nullptr; c = c->getParentComponent())
        if (auto* h = dynamic_cast<Host*>(c))
            return h;
    return nullptr;
}
} // namespace TavrelDAWMidiLearnTarget
