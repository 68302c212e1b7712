#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A new plug-in instrument (64-byte aligned); null when it cannot be allocated.
juce::AudioProcessor* makeTavrelDAWPluginInstrument();
