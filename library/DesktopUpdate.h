#pragma once

#include <functional>

// The desktop update gate that runs once at the end of start-up. The full
// gate fetches and checks the update policy and may offer or install an
// update; this one has no update service to ask and completes at once.
namespace TavrelDAWDesktopUpdate
{
// Calls completion on the message thread when the gate is done, with a
// non-zero result only when a downloaded installer was started (it replaces
// and relaunches the application). While a gate is already running the
// completion is called at once with 0.
// Thread: message thread.
void runUpdateGate(std::function<void(int)> completion);
} // namespace TavrelDAWDesktopUpdate
