#pragma once

#include "support/TestEnv.h"

namespace tavreltest
{
// The test display has no window manager, so the window-manager atoms that the
// framework only looks up (never creates) are missing and the first window
// fails with BadAtom. This creates them from a connection kept open for the
// whole process (a server reset would forget them), giving windows an ordinary
// desktop. Call before anything opens the framework's own X connection.
bool ensureWindowDisplay();
} // namespace tavreltest
