#pragma once

#include <X11/Xlib.h>

#include <sys/types.h>
#include <vector>

namespace tavreltest
{
// Every window below the root whose _NET_WM_PID names the process.
std::vector<Window> windowsOfProcess(Display* display, pid_t pid);
} // namespace tavreltest
