#pragma once

#include "main/AudioPageLink.h"

// The application shell's builders for the main component's audio page,
// header audio button and device status bar (see AudioPageLink).
AudioPageLink makeAudioPageLink();
