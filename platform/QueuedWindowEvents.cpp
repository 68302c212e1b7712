// The framework's X window system (its display connection and its loaded X
// symbols) is declared only when this switch is on; it changes nothing but
// the declarations this file sees.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "platform/QueuedWindowEvents.h"

#include <juce_gui_basics/juce_gui_basics.h>
#include <juce_events/native/juce_linux_EventLoopInternal.h>

namespace juce
{
// The framework's message loop calls this before it sleeps (our change to
// its Linux message loop, platform/framework/idle-window-frames.patch).
void setLinuxEventLoopBeforeSleepHook(bool (*hook)());
} // namespace juce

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
    juce::setLinuxEventLoopBeforeSleepHook(&QueuedWindowEvents::dispatchQueued);
}

QueuedWindowEvents::~QueuedWindowEvents()
{
    juce::setLinuxEventLoopBeforeSleepHook(nullptr);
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
