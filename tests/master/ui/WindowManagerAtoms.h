#pragma once

// Makes a bare X server usable for JUCE windows (see the .cpp). Call after
// tavreltest::ensureDisplay() and before the first window is created.
bool internWindowManagerAtoms();
