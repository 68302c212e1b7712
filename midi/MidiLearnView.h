#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What learn shows on screen: the learn panel's steps and signal line, the
// mapping panel's toast, result line and command list, and the frame of the
// learn overlay. The main window implements it; every operation has a no-op
// default so learn runs headless in tests.
// Thread: message thread.
class MidiLearnView
{
public:
    virtual ~MidiLearnView() = default;
    // The view of a learn run without a window: shows nothing.
    static MidiLearnView& none()
    {
        static MidiLearnView headless;
        return headless;
    }

    // Learn panel.
    virtual void showPickStep() {}
    virtual void showMoveControlStep(const juce::String& /*targetName*/) {}
    virtual void showPlayNoteStep(const juce::String& /*targetName*/) {}
    virtual void setLearnStatus(int /*kind*/, const juce::String& /*title*/, const juce::String& /*detail*/,
                                const juce::String& /*hint*/) {}
    virtual void showAttention(const juce::String& text, const juce::String& detail)
    {
        setLearnStatus(5, juce::String::fromUTF8("ATENÇÃO"), text, detail);
    }
    virtual void showSignal(const juce::String& /*target*/, const juce::String& /*device*/, int /*channel*/,
                            int /*number*/, bool /*isNote*/, bool /*saved*/, int /*valueOrMinusOne*/) {}
    virtual void setMappingCount(int /*count*/) {}

    // Mapping panel.
    virtual bool isMappingPanelVisible() { return false; }
    virtual void showToast(const juce::String& /*text*/, int /*kind*/) {}
    virtual void showLearnResult(const juce::String& /*command*/, int /*channel*/, int /*number*/, bool /*isNote*/,
                                 bool /*saved*/) {}
    virtual void refreshMappingCommands() {}

    // Learn overlay: frame a component (or, without one, a rectangle in the
    // main window's coordinates) under a name; reset clears it.
    virtual void highlightTarget(juce::Component* /*component*/, juce::Rectangle<int> /*area*/,
                                 const juce::String& /*name*/) {}
    virtual void resetOverlay() {}
    virtual void flashOverlay(const juce::String& /*text*/, bool /*saved*/) {}
};
