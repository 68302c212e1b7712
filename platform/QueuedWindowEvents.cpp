// The framework's X window system (its display connection and its loaded X
// symbols) is declared only when this switch is on; it changes nothing but
// the declarations this file sees.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace tavrelplatform
{
namespace
{
// The framework's display connection, or null.
::Display* frameworkDisplay()
{
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    return windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;
}
} // namespace

QueuedWindowEvents::QueuedWindowEvents()
{
    startTimer(intervalMs);
    rideOnAWindow();
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    stopTimer();
    frames.reset();
    if (window != nullptr)
        window->removeComponentListener(this);
}

void QueuedWindowEvents::timerCallback()
{
    dispatchQueued();
    rideOnAWindow();
}

void QueuedWindowEvents::rideOnAWindow()
{
    if (frames != nullptr)
        return;
    auto& desktop = juce::Desktop::getInstance();
    juce::Component* chosen = nullptr;
    for (int i = 0; i < desktop.getNumComponents(); ++i)
        if (auto* c = desktop.getComponent(i); c != nullptr && c->getPeer() != nullptr)
        {
            // A program window outlives the framework's helper windows (shadows, menus).
            if (dynamic_cast<juce::TopLevelWindow*>(c) != nullptr)
            {
                chosen = c;
                break;
            }
            if (chosen == nullptr)
                chosen = c;
        }
    if (chosen == nullptr)
        return;
    window = chosen;
    window->addComponentListener(this);
    frames = std::make_unique<juce::VBlankAttachment>(window, [] { dispatchQueued(); });
    stopTimer();
}

void QueuedWindowEvents::leaveWindow()
{
    // The attachment lets go of the window while the window still exists.
    frames.reset();
    if (window != nullptr)
        window->removeComponentListener(this);
    window = nullptr;
    if (!isTimerRunning())
        startTimer(intervalMs);
}

void QueuedWindowEvents::componentBeingDeleted(juce::Component&)
{
    leaveWindow();
}

void QueuedWindowEvents::componentParentHierarchyChanged(juce::Component& c)
{
    if (c.getPeer() == nullptr)
        leaveWindow();
}

int QueuedWindowEvents::queuedCount()
{
    auto* display = frameworkDisplay();
    if (display == nullptr)
        return 0;
    juce::XWindowSystemUtilities::ScopedXLock lock;
    return juce::X11Symbols::getInstance()->xEventsQueued(display, QueuedAlready);
}

bool QueuedWindowEvents::dispatchQueued()
{
    auto* display = frameworkDisplay();
    if (display == nullptr || queuedCount() <= 0)
        return false;

    // The same callback the loop runs when the socket is readable: it takes
    // every pending event, queued ones first.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd(juce::X11Symbols::getInstance()->xConnectionNumber(display));
    return true;
}
} // namespace tavrelplatform
