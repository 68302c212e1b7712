#include "ui/skin/ScrollMotionWatch.h"

namespace tavreldaw
{
namespace
{
const juce::Identifier lastScrollKey("tavreldawLastScrollMs");
const juce::Identifier touchKey("tavreldawTouchBeganMoving");
constexpr juce::uint32 recentMs = 200;
} // namespace

void ScrollMotionWatch::attach(juce::Viewport& viewport)
{
    detach();
    watched = &viewport;
    lastStart = { viewport.getHorizontalScrollBar().getCurrentRangeStart(),
                  viewport.getVerticalScrollBar().getCurrentRangeStart() };
    viewport.getVerticalScrollBar().addListener(this);
    viewport.getHorizontalScrollBar().addListener(this);
    viewport.addMouseListener(this, true);
}

void ScrollMotionWatch::detach()
{
    if (auto* v = watched.getComponent())
    {
        v->getVerticalScrollBar().removeListener(this);
        v->getHorizontalScrollBar().removeListener(this);
        v->removeMouseListener(this);
    }
    watched = nullptr;
}

void ScrollMotionWatch::scrollBarMoved(juce::ScrollBar* bar, double newRangeStart)
{
    auto* v = watched.getComponent();
    if (v == nullptr)
        return;
    // A bar also reports a new visible size (the page grew or shrank under a
    // still view): only a moved start is a scroll.
    auto& last = bar == &v->getVerticalScrollBar() ? lastStart.y : lastStart.x;
    if (newRangeStart == last)
        return;
    last = newRangeStart;
    v->getProperties().set(lastScrollKey, (int) juce::Time::getMillisecondCounter());
}

void ScrollMotionWatch::mouseDown(const juce::MouseEvent& e)
{
    auto* v = watched.getComponent();
    if (v == nullptr)
        return;
    const int bit = touchBit(e.source.getIndex());
    const int mask = getTouchBeganMoving(*v);
    setTouchBeganMoving(*v, wasScrollingRecently(*v) ? (mask | bit) : (mask & ~bit));
}

void ScrollMotionWatch::mouseUp(const juce::MouseEvent& e)
{
    if (auto* v = watched.getComponent())
        setTouchBeganMoving(*v, getTouchBeganMoving(*v) & ~touchBit(e.source.getIndex()));
}

bool ScrollMotionWatch::wasScrollingRecently(const juce::Component& viewport)
{
    const auto* last = viewport.getProperties().getVarPointer(lastScrollKey);
    if (last == nullptr)
        return false;
    // The counter is 32-bit: the difference wraps like the counter does.
    const auto elapsed = juce::Time::getMillisecondCounter() - (juce::uint32)(int) *last;
    return elapsed < recentMs;
}

int ScrollMotionWatch::getTouchBeganMoving(const juce::Component& viewport)
{
    const auto* mask = viewport.getProperties().getVarPointer(touchKey);
    return mask != nullptr ? (int) *mask : 0;
}

void ScrollMotionWatch::setTouchBeganMoving(juce::Component& viewport, int mask)
{
    if (mask == 0)
        viewport.getProperties().remove(touchKey);
    else
        viewport.getProperties().set(touchKey, mask);
}

juce::String noteNameForPitchClass(int pitchClass)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    return names[juce::jlimit(0, 11, pitchClass)];
}

bool equalsTrimmed(const juce::String& a, const juce::String& b)
{
    const auto ta = a.trim();
    return ta.isNotEmpty() && ta == b.trim();
}
} // namespace tavreldaw
