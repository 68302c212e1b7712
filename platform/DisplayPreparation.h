#pragma once

// Makes a bare X display (such as Xvfb with no window manager) usable for the
// framework's windows. The framework looks a few window-manager atoms up
// without creating them; where no window manager ever created them, the first
// window fails with BadAtom and Xlib ends the process. Creating them once,
// from a connection kept open for the life of the process, avoids that; on a
// desktop with a window manager they exist already and nothing changes.
// Thread: message thread, before the first window is created.
namespace tavrelplatform
{
// Returns false when no display could be opened (nothing to prepare).
bool prepareDisplayForWindows();
} // namespace tavrelplatform
