// Feeds arbitrary bytes to the VST3 plug-in's reader of the host's saved
// state (the engine's state with the plug-in's MIDI map beside it) and checks
// what a player reopening a project relies on: no crash, a map never brings
// more than its slots hold, the map travelling beside the engine's state
// leaves that state alone, and whatever was restored saves, restores and
// saves again to the same bytes.
//
// The first byte chooses how the rest is used:
//   0: the bytes are the block the host gives back, as they stand;
//   1: the bytes are the XML text of a map element, put beside a known engine
//      state in a correct block; the engine must restore exactly that state.
#include "../support/FuzzMessages.h"
#include "../support/FuzzSupport.h"

#include "platform/BoundedXml.h"
#include "vst3/TavrelDAWPluginInstrument.h"


namespace
{
constexpr const char* kName = "plugin state fuzzer";

void fail(const char* what)
{
    tavrelfuzz::fail(kName, what);
}

TavrelDAWPluginInstrument* plugin = nullptr;
juce::MemoryBlock* engineBaseline = nullptr;

juce::MemoryBlock saved()
{
    juce::MemoryBlock b;
    plugin->getStateInformation(b);
    return b;
}

juce::MemoryBlock engineSaved()
{
    juce::MemoryBlock b;
    plugin->TimbresProcessor::getStateInformation(b);
    return b;
}

void restore(const void* data, size_t size)
{
    plugin->setStateInformation(data, (int) juce::jmin<size_t>(size, 1u << 30));
    tavrelfuzz::pumpMessages();
}

void checkMap()
{
    const auto used = plugin->midiMap.countUsedSlots();
    if (used < 0 || used > PluginMidiMap::numSlots)
        fail("the map holds more sources than it has slots");
    for (int slot = 0; slot < PluginMidiMap::numSlots; ++slot)
        if (const int value = plugin->midiMap.getSlot(slot); value != 0)
        {
            const int kind = (value >> 24) & 0xFF;
            if (kind != 1 && kind != 2)
                fail("a map slot holds a target of no known kind");
            if (plugin->midiMap.getTargetName(value).length() > PluginMidiMap::maxNameLength)
                fail("a map target's name is longer than a name may be");
        }
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    tavrelfuzz::makeRunFolder("plugin-state-fuzz");
    juce::MessageManager::getInstance();
    plugin = new TavrelDAWPluginInstrument();
    // A library root read from a state must not start a scan of the disk here.
    plugin->soundList().setLister(
        [](const std::atomic<bool>&, bool) { return std::optional<std::vector<TimbreEntry>>(); });
    tavrelfuzz::pumpMessages();
    engineBaseline = new juce::MemoryBlock(engineSaved());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    restore(engineBaseline->getData(), engineBaseline->getSize());
    plugin->midiMap.clearSlots();

    if (data[0] % 2 == 0)
        restore(data + 1, size - 1);
    else
    {
        const auto text = tavrelfuzz::textOf(data + 1, size - 1);
        if (!text)
            return 0;
        // The bounded reader, as the plug-in reads: the framework's parser alone
        // overflows the stack on deeply nested text before the plug-in sees it.
        auto map = tavrel::xml::parse(*text);
        if (map == nullptr)
            return 0;
        map->setTagName("PLUGINMIDIMAP");
        auto engine = juce::AudioProcessor::getXmlFromBinary(engineBaseline->getData(), (int) engineBaseline->getSize());
        if (engine == nullptr)
            fail("the engine's own state does not read back");
        engine->addChildElement(map.release());
        const auto block = tavrelfuzz::savedStateBlock(*engine);
        restore(block.getData(), block.getSize());
        if (engineSaved() != *engineBaseline)
            fail("the map beside the engine's state changed the engine");
    }
    checkMap();

    // Whatever was restored is a stable state: save, restore, save gives the same bytes.
    const auto first = saved();
    restore(first.getData(), first.getSize());
    checkMap();
    if (saved() != first)
        fail("save, restore, save did not give the same bytes");
    return 0;
}
