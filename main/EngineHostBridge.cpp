#include "main/EngineHostBridge.h"

#include "main/EngineAccess.h"
#include "main/MainComponent.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <cmath>
#include <memory>

namespace
{
struct Access
{
    juce::WeakReference<MainComponent> weak;
    std::shared_ptr<EngineHostBridge::PadBridgeState> state;

    MainComponent* get() const
    {
        auto* mc = weak.get();
        return (mc != nullptr && !mc->isClosing()) ? mc : nullptr;
    }
    bool padInUse(PadProcessor* pad) const
    {
        return pad != nullptr && (pad->currentTone.load() >= 0 || state->padOffByHost);
    }
};
} // namespace

juce::String EngineHostBridge::keyName(int key)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    if (key > 11)
        return "ON";
    return key >= 0 ? juce::String(names[key]) : juce::String();
}

TimbresProcessor::HostCallbacks EngineHostBridge::makeCallbacks(MainComponent& owner)
{
    Access a { juce::WeakReference<MainComponent>(&owner), std::make_shared<PadBridgeState>() };
    TimbresProcessor::HostCallbacks cb;

    cb.padResumable = [a] {
        auto* mc = a.get();
        if (mc == nullptr)
            return false;
        auto* pad = mc->getPadProcessor();
        auto* synth = mc->getPadSynthProcessor();
        if (pad != nullptr && pad->currentTone.load() >= 0)
        {
            a.state->savedPadKey = pad->currentTone.load();
            a.state->padOffByHost = false;
            return true;
        }
        if (a.state->padOffByHost && a.state->savedPadKey >= 0)
            return true;
        if (synth != nullptr && synth->isEngineEnabled())
        {
            a.state->synthOffByHost = false;
            return true;
        }
        return a.state->synthOffByHost && synth != nullptr;
    };
    cb.anyPadOn = [a] {
        auto* mc = a.get();
        if (mc == nullptr)
            return false;
        auto* pad = mc->getPadProcessor();
        auto* synth = mc->getPadSynthProcessor();
        return (pad != nullptr && pad->currentTone.load() >= 0) || (synth != nullptr && synth->isEngineEnabled());
    };
    cb.padLevel = [a] {
        auto* mc = a.get();
        if (mc == nullptr)
            return 0;
        auto* pad = mc->getPadProcessor();
        if (a.padInUse(pad))
            return juce::jlimit(0, 127, (int) std::lround(pad->padVolume->get() / 1.5f * 127.0f));
        if (auto* synth = mc->getPadSynthProcessor())
            return juce::jlimit(0, 127, (int) std::lround(static_cast<juce::AudioProcessorParameter*>(synth->masterDb)->getValue() * 127.0f));
        return 0;
    };
    cb.setPadLevel = [a](int value) {
        auto* mc = a.get();
        if (mc == nullptr)
            return;
        const float v = juce::jlimit(0.0f, 1.0f, (float) value / 127.0f);
        auto* pad = mc->getPadProcessor();
        if (a.padInUse(pad))
            pad->setGain(v * 1.5f);
        else if (auto* synth = mc->getPadSynthProcessor())
            synth->masterDb->setValueNotifyingHost(v);
    };
    cb.setPadsOn = [a](bool on) {
        auto* mc = a.get();
        if (mc == nullptr)
            return;
        auto* pad = mc->getPadProcessor();
        if (a.padInUse(pad))
        {
            if (on)
            {
                a.state->padOffByHost = false;
                pad->setKey(juce::jmax(a.state->savedPadKey, 0));
            }
            else
            {
                if (pad->currentTone.load() >= 0)
                    a.state->savedPadKey = pad->currentTone.load();
                a.state->padOffByHost = true;
                pad->setKey(-1);
            }
        }
        else if (auto* synth = mc->getPadSynthProcessor())
        {
            a.state->synthOffByHost = !on;
            synth->setEngineEnabled(on);
        }
    };
    cb.padStatusText = [a] {
        auto* mc = a.get();
        if (mc == nullptr)
            return juce::String();
        auto* pad = mc->getPadProcessor();
        if (a.padInUse(pad))
        {
            const int key = pad->currentTone.load() >= 0 ? pad->currentTone.load() : a.state->savedPadKey;
            return "Pad Continuo (" + keyName(key) + ")";
        }
        if (auto* synth = mc->getPadSynthProcessor())
            return synth->getProgramName(synth->getCurrentProgram());
        return juce::String();
    };
    cb.currentPadKey = [a] {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        return pad != nullptr ? pad->currentTone.load() : -1;
    };
    cb.scenePadKey = [a] {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        // The live scenes' stored pad key joins here once scenes exist.
        return (pad != nullptr && pad->lastTone.load() > 0) ? pad->lastTone.load() : 0;
    };
    cb.setPadKey = [a](int key) {
        auto* mc = a.get();
        if (mc == nullptr)
            return;
        if (auto* pad = mc->getPadProcessor())
            pad->setKey(key <= -1 ? -1 : juce::jmin(key, 11));
        mc->requestChainSave(true);
    };
    cb.padSamplesAvailable = [a] {
        auto* mc = a.get();
        if (mc == nullptr)
            return false;
        if (PadProcessor::findPadsLibraryFolder().isDirectory())
            return true;
        auto* pad = mc->getPadProcessor();
        return pad != nullptr && pad->isLoaded();
    };
    cb.openPadWindow = [] {}; // the pad window arrives with the pages
    cb.padVolume = [a] {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        return pad != nullptr ? pad->padVolume->get() : 0.9f;
    };
    cb.setPadVolume = [a](float v) {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        if (pad == nullptr)
            return false;
        pad->setGain(v);
        mc->requestChainSave(false);
        return true;
    };
    cb.padCutoff = [a] {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        return pad != nullptr ? pad->padCutoff->get() : 1.0f;
    };
    cb.setPadCutoff = [a](float v) {
        auto* mc = a.get();
        auto* pad = mc != nullptr ? mc->getPadProcessor() : nullptr;
        if (pad == nullptr)
            return false;
        pad->padCutoff->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
        mc->requestChainSave(false);
        return true;
    };
    return cb;
}
