#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <memory>
#include <vector>

// A chain the program finds saved at its next start, written where the
// settings folder keeps it.
namespace savedchain
{
// The LAYER of a tonewheel organ (the engine's first family) on a channel.
inline std::unique_ptr<juce::XmlElement> organLayer(int channelIndex = 0)
{
    auto organ = std::make_unique<juce::XmlElement>("LAYER");
    organ->setAttribute("index", channelIndex);
    organ->setAttribute("tavrelOrgan", 1);
    organ->setAttribute("organFamily", 0);
    return organ;
}

// Saves a chain whose engine (slot 0) holds these LAYER elements.
inline bool saveEngineChain(const juce::File& settingsDir, std::vector<std::unique_ptr<juce::XmlElement>> layers)
{
    juce::XmlElement engine("TIMBRES2");
    for (auto& layer : layers)
        engine.addChildElement(layer.release());
    juce::MemoryBlock block;
    juce::AudioProcessor::copyXmlToBinary(engine, block);

    juce::XmlElement chain("CHAIN");
    chain.setAttribute("inputEnabled", 0);
    auto* slot = chain.createNewChildElement("SLOT");
    slot->setAttribute("index", 0);
    slot->setAttribute("id", "internal:timbres");
    slot->setAttribute("state", block.toBase64Encoding());

    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), options);
    settings.setValue("chain", &chain);
    return settings.save();
}

// The engine state (TIMBRES2) of the chain the program saved last, or null.
inline std::unique_ptr<juce::XmlElement> savedEngineState(const juce::File& settingsDir)
{
    juce::PropertiesFile::Options options;
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile settings(settingsDir.getChildFile("TavrelDAW.settings"), options);
    const auto chain = settings.getXmlValue("chain");
    if (chain == nullptr)
        return nullptr;
    for (auto* slot : chain->getChildWithTagNameIterator("SLOT"))
    {
        if (slot->getStringAttribute("id") != "internal:timbres")
            continue;
        juce::MemoryBlock block;
        if (!block.fromBase64Encoding(slot->getStringAttribute("state")))
            return nullptr;
        return juce::AudioProcessor::getXmlFromBinary(block.getData(), (int) block.getSize());
    }
    return nullptr;
}
} // namespace savedchain
