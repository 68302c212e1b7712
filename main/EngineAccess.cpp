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

// The engine's loading, hosting and panic services arrive with the engine's
// own issues; until then these give the neutral answers documented above.
bool soundListScanned(TimbresProcessor&) { return true; }
bool isBusyLoading(TimbresProcessor&) { return false; }
bool hostsAnyPlugin(TimbresProcessor&) { return false; }
bool hasPendingRetires(TimbresProcessor&) { return false; }
bool takeCaptureFailedFlag(TimbresProcessor&) { return false; }
void requestStarterSounds(TimbresProcessor&) {}
void setLibraryRootForKind(TimbresProcessor&, int) {}
void panic(TimbresProcessor&) {}
void stopPreview(TimbresProcessor&) {}
int rememberedExpression(TimbresProcessor&, int) { return -1; }
} // namespace engineaccess
