#include "main/EngineAccess.h"

#include "engine/TimbresProcessor.h"

namespace engineaccess
{
TimbresProcessor* asEngine(juce::AudioProcessor* processor) noexcept
{
    return dynamic_cast<TimbresProcessor*>(processor);
}

int transposeParameterIndex(juce::AudioProcessor& engine)
{
    const auto& params = engine.getParameters();
    for (int i = 0; i < params.size(); ++i)
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(params[i]))
            if (withId->getParameterID() == "gtransp")
                return i;
    return -1;
}

float parameterValue(juce::AudioProcessor& processor, const juce::String& id, float fallback)
{
    for (auto* p : processor.getParameters())
        if (auto* withId = dynamic_cast<juce::AudioProcessorParameterWithID*>(p))
            if (withId->getParameterID() == id)
            {
                if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*>(p))
                    return ranged->convertFrom0to1(ranged->getValue());
                return p->getValue();
            }
    return fallback;
}

bool soundListScanned(TimbresProcessor& engine) { return engine.isSoundListScanned(); }
bool isBusyLoading(TimbresProcessor& engine) { return engine.isBusyLoading(); }

bool hostsAnyPlugin(TimbresProcessor& engine)
{
    for (int slot = 0; slot < TimbresProcessor::numInsertSlots; ++slot)
        if (auto* insert = engine.getInsertSlot(slot); insert != nullptr && insert->instance.load() != nullptr)
            return true;
    for (int channel = 0; channel < TimbresProcessor::numTimbreChannels; ++channel)
        if (engine.getChannelProcessor(channel) != nullptr)
            return true;
    return false;
}

bool hasPendingRetires(TimbresProcessor& engine)
{
    for (int slot = 0; slot < TimbresProcessor::numInsertSlots; ++slot)
        if (auto* insert = engine.getInsertSlot(slot))
            for (const auto& r : insert->retired)
                if (r.instance != nullptr)
                    return true;
    return false;
}

bool takeCaptureFailedFlag(TimbresProcessor& engine) { return engine.takeCaptureFailedFlag(); }
void panic(TimbresProcessor& engine) { engine.panic(); }
void stopPreview(TimbresProcessor& engine) { engine.cancelTimbrePreview(); }

// The starter sounds, the legacy library folders of the engine kinds and the
// remembered expression per MIDI channel arrive with the sound-source and
// library work; until then these give the neutral answers documented above.
void requestStarterSounds(TimbresProcessor&) {}
void setLibraryRootForKind(TimbresProcessor&, int) {}
int rememberedExpression(TimbresProcessor&, int) { return -1; }
} // namespace engineaccess
