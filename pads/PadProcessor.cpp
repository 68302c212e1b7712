#include "pads/PadProcessor.h"

PadProcessor::PadProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    addParameter(padVolume = new juce::AudioParameterFloat(juce::ParameterID { "padVolume", 1 }, "Pad Volume",
                                                           juce::NormalisableRange<float>(0.0f, 1.5f), 0.9f));
    addParameter(padCutoff = new juce::AudioParameterFloat(juce::ParameterID { "padCutoff", 1 }, "Pad Cutoff",
                                                           juce::NormalisableRange<float>(0.0f, 1.0f), 1.0f));
}

void PadProcessor::setKey(int tone)
{
    pendingTone.store(-1);
    if (tone <= -1)
        currentTone.store(-1);
    else
    {
        currentTone.store(juce::jmin(tone, 11));
        lastTone.store(juce::jmin(tone, 11));
    }
    loaderWake.signal();
}

void PadProcessor::setGain(float newLevel)
{
    newLevel = juce::jlimit(0.0f, 1.5f, newLevel);
    level.store(newLevel);
    *padVolume = newLevel;
}

juce::File PadProcessor::findPadsLibraryFolder()
{
    return juce::File::getSpecialLocation(juce::File::userApplicationDataDirectory).getChildFile("TavrelDAW/Pads");
}

void PadProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

void PadProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement xml("PAD");
    xml.setAttribute("volume", (double) padVolume->get());
    xml.setAttribute("cutoff", (double) padCutoff->get());
    xml.setAttribute("lastTone", lastTone.load());
    copyXmlToBinary(xml, destData);
}

void PadProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes); xml != nullptr && xml->hasTagName("PAD"))
    {
        setGain((float) xml->getDoubleAttribute("volume", 0.9));
        *padCutoff = (float) juce::jlimit(0.0, 1.0, xml->getDoubleAttribute("cutoff", 1.0));
        lastTone.store(juce::jlimit(-1, 11, xml->getIntAttribute("lastTone", -1)));
    }
}
