#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace tavreldaw
{
// Marks, on a watched viewport, when it last scrolled and which touches began
// while it was still moving, so rows and buttons inside can ignore the tap that
// ends a finger's scroll. The marks are component properties of the viewport
// (`tavreldawLastScrollMs`, `tavreldawTouchBeganMoving`), readable by anything
// that finds the viewport among its parents.
// Thread: message thread.
class ScrollMotionWatch : public juce::ScrollBar::Listener, public juce::MouseListener
{
public:
    ScrollMotionWatch() = default;
    ~ScrollMotionWatch() override { detach(); }

    void attach(juce::Viewport& viewport);
    void detach();

    void scrollBarMoved(juce::ScrollBar*, double) override;
    void mouseDown(const juce::MouseEvent& e) override;
    void mouseUp(const juce::MouseEvent& e) override;

    // The viewport scrolled less than 200 ms ago.
    static bool wasScrollingRecently(const juce::Component& viewport);
    static int getTouchBeganMoving(const juce::Component& viewport);
    // Stores the mask; 0 removes the property.
    static void setTouchBeganMoving(juce::Component& viewport, int mask);
    // One bit per touch index, indices above 30 sharing bit 30.
    static int touchBit(int sourceIndex) noexcept { return 1 << juce::jlimit(0, 30, sourceIndex); }

private:
    juce::Component::SafePointer<juce::Viewport> watched;
    juce::Point<double> lastStart; // of the horizontal and the vertical bar

    JUCE_DECLARE_NON_COPYABLE(ScrollMotionWatch)
};

// "C".."B" with sharps; below 0 gives "C", above 11 "B".
juce::String noteNameForPitchClass(int pitchClass);
// a and b equal once their surrounding blanks are gone, and not empty.
bool equalsTrimmed(const juce::String& a, const juce::String& b);
// The slot's name when it has one, else index + 1.
template <typename Slot>
juce::String numberedName(const Slot* slot, int index)
{
    if (slot != nullptr && slot->name.isNotEmpty())
        return slot->name;
    return juce::String(index + 1);
}
} // namespace tavreldaw
