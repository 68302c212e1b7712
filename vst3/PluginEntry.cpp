// The entry the framework's VST3 wrapper calls for a new instrument. It sees
// only the maker's declaration, so this unit stays small (it is compiled with
// the wrapper's settings, outside the shared precompiled headers).
#include "vst3/TavrelDAWPluginMaker.h"

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return makeTavrelDAWPluginInstrument();
}
