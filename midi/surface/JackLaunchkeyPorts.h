#pragma once

#include "midi/surface/LaunchkeyPorts.h"

// The Launchkey's DAW port pair as JACK MIDI ports (a Linux machine whose
// controllers reach the program through a JACK server).
// Thread: message thread; the DAW input's messages reach the callback on a
// delivery thread of their own, like the framework's MIDI thread.
std::unique_ptr<LaunchkeyPorts> makeJackLaunchkeyPorts();
