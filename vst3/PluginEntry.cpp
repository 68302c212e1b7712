// The entry the framework's VST3 wrapper calls for a new instrument.
#include "vst3/TavrelDAWPluginInstrument.h"

#include <new>

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // The class is 64-byte aligned, so this takes the aligned allocation.
    return new (std::nothrow) TavrelDAWPluginInstrument();
}
