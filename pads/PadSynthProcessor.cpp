#include "pads/PadSynthProcessor.h"

namespace
{
juce::AudioParameterFloat* unitParameter(const char* id, const char* name, float initial)
{
    return new juce::AudioParameterFloat(juce::ParameterID { id, 1 }, name, juce::NormalisableRange<float>(0.0f, 1.0f),
                                         initial);
}
} // namespace

PadSynthProcessor::PadSynthProcessor()
    : juce::AudioProcessor(BusesProperties().withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
    addParameter(engineEnabled = unitParameter("padEngineEnabled", "Pad Engine", 0.0f));
    addParameter(masterDb = new juce::AudioParameterFloat(juce::ParameterID { "padMasterDb", 1 }, "Pad Master dB",
                                                          juce::NormalisableRange<float>(-60.0f, 6.0f), 0.0f));
    addParameter(ambience = unitParameter("padAmbience", "Ambience", 0.5f));
    addParameter(reverb = unitParameter("padReverb", "Reverb", 0.3f));
    addParameter(delay = unitParameter("padDelay", "Delay", 0.2f));
    addParameter(master = unitParameter("padMaster", "Master", 0.8f));
}

void PadSynthProcessor::setEngineEnabled(bool enabled)
{
    engineEnabled->setValueNotifyingHost(enabled ? 1.0f : 0.0f);
}

void PadSynthProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    releaseAllRequest.exchange(false);
    buffer.clear();
    midi.clear();
}

void PadSynthProcessor::getStateInformation(juce::MemoryBlock& destData)
{
    juce::XmlElement xml("PADSYNTH");
    for (auto* p : getParameters())
        if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(p))
            xml.setAttribute(f->getParameterID(), (double) f->get());
    copyXmlToBinary(xml, destData);
}

void PadSynthProcessor::setStateInformation(const void* data, int sizeInBytes)
{
    if (auto xml = getXmlFromBinary(data, sizeInBytes); xml != nullptr && xml->hasTagName("PADSYNTH"))
        for (auto* p : getParameters())
            if (auto* f = dynamic_cast<juce::AudioParameterFloat*>(p))
                if (xml->hasAttribute(f->getParameterID()))
                    *f = (float) xml->getDoubleAttribute(f->getParameterID());
}
