/*
 * Gives an instrument engine its view of the host's pads and passes the engine's requests on to
 * the host. The pad queries and setters start at padHost(), which is null once the bridge is
 * detached or the host is gone or closing; they then return a neutral value or do nothing. Two pad
 * engines sit behind one set of calls: level, switch and name go to the PadProcessor while
 * padInUse() holds, otherwise to the synth. savedPadKey and the two off flags carry a switched-off
 * pad from setPadsOn(false) to the next setPadsOn(true).
 */
#include "main/EngineHostBridge.h"

#include "main/AudioHost.h"
#include "main/StageSafety.h"
#include "pads/PadProcessor.h"
#include "pads/PadSynthProcessor.h"

#include <cmath>

EngineHostBridge::EngineHostBridge(AudioHost& o, Links l) : owner(&o), links(std::move(l))
{
}

AudioHost* EngineHostBridge::live() const
{
    auto* host = owner.get();
    return (host != nullptr && !host->isClosing()) ? host : nullptr;
}

AudioHost* EngineHostBridge::padHost() const
{
    return detached.load() ? nullptr : live();
}

bool EngineHostBridge::padInUse(PadProcessor* pad) const
{
    // A pad this bridge switched off still counts, although its tone is then -1, so level, switch
    // and name keep going to it instead of moving to the synth.
    return pad != nullptr && (pad->currentTone.load() >= 0 || padOffByHost);
}

void EngineHostBridge::refreshPadPage(AudioHost& host)
{
    if (host.padPageHooks.refresh)
        host.padPageHooks.refresh();
}

juce::String EngineHostBridge::keyName(int key)
{
    static const char* const names[] = { "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B" };
    // Tested before the lookup because names has twelve entries: 11 gives "B", and 12 would read
    // past the end.
    if (key > 11)
        return "ON";
    return key >= 0 ? juce::String(names[key]) : juce::String();
}

bool EngineHostBridge::padResumable()
{
    auto* host = padHost();
    if (host == nullptr)
        return false;
    auto* pad = host->getPadProcessor();
    auto* synth = host->getPadSynthProcessor();
    if (pad != nullptr && pad->currentTone.load() >= 0)
    {
        // The query also records: a sounding pad's key is remembered here and the off flag
        // dropped.
        savedPadKey = pad->currentTone.load();
        padOffByHost = false;
        return true;
    }
    // Both are needed: the flag without a remembered key leaves nothing to resume.
    if (padOffByHost && savedPadKey >= 0)
        return true;
    if (synth != nullptr && synth->isEngineEnabled())
    {
        synthOffByHost = false;
        return true;
    }
    return synthOffByHost && synth != nullptr;
}

bool EngineHostBridge::anyPadOn()
{
    auto* host = padHost();
    if (host == nullptr)
        return false;
    auto* pad = host->getPadProcessor();
    auto* synth = host->getPadSynthProcessor();
    return (pad != nullptr && pad->currentTone.load() >= 0) || (synth != nullptr && synth->isEngineEnabled());
}

int EngineHostBridge::padLevel()
{
    auto* host = padHost();
    if (host == nullptr)
        return 0;
    auto* pad = host->getPadProcessor();
    // A gain of 1.5 is full level, so a pad volume of 0.9 shows as 76 and 0.75 as 64 (63.5 rounded
    // up).
    if (padInUse(pad))
        return juce::jlimit(0, 127, (int) std::lround(pad->padVolume->get() / 1.5f * 127.0f));
    // The synth's parameter is read in its normalised 0..1 form, the form setPadLevel writes, so
    // both directions share one scale.
    if (auto* synth = host->getPadSynthProcessor())
        return juce::jlimit(0, 127, (int) std::lround(static_cast<juce::AudioProcessorParameter*>(synth->masterDb)->getValue() * 127.0f));
    return 0;
}

void EngineHostBridge::setPadLevel(int value)
{
    auto* host = padHost();
    if (host == nullptr)
        return;
    // Level 64 becomes about 0.504, a pad gain of about 0.756; values outside 0..127 are held to
    // the ends.
    const float v = juce::jlimit(0.0f, 1.0f, (float) value / 127.0f);
    auto* pad = host->getPadProcessor();
    if (padInUse(pad))
    {
        pad->setGain(v * 1.5f);
        refreshPadPage(*host);
    }
    else if (auto* synth = host->getPadSynthProcessor())
        synth->masterDb->setValueNotifyingHost(v);
}

void EngineHostBridge::setPadsOn(bool on)
{
    auto* host = padHost();
    if (host == nullptr)
        return;
    auto* pad = host->getPadProcessor();
    if (padInUse(pad))
    {
        if (on)
        {
            padOffByHost = false;
            // With nothing remembered savedPadKey is -1, the value that switches the pad off, so
            // it is raised to 0 (C).
            pad->setKey(juce::jmax(savedPadKey, 0));
        }
        else
        {
            // A second off may find the tone at -1 and must keep the first key: playing 5, then
            // off, off, on returns to 5.
            if (pad->currentTone.load() >= 0)
                savedPadKey = pad->currentTone.load();
            // Keeps padInUse() true once the tone is gone; without it the next on would start the
            // synth instead.
            padOffByHost = true;
            pad->setKey(-1);
        }
        refreshPadPage(*host);
    }
    else if (auto* synth = host->getPadSynthProcessor())
    {
        synthOffByHost = !on;
        synth->setEngineEnabled(on);
    }
}

juce::String EngineHostBridge::padStatusText()
{
    auto* host = padHost();
    if (host == nullptr)
        return juce::String();
    auto* pad = host->getPadProcessor();
    if (padInUse(pad))
    {
        // A pad that is switched off shows the key it would resume with.
        const int key = pad->currentTone.load() >= 0 ? pad->currentTone.load() : savedPadKey;
        return "Pad Continuo (" + keyName(key) + ")";
    }
    if (auto* synth = host->getPadSynthProcessor())
        return synth->getProgramName(synth->getCurrentProgram());
    return juce::String();
}

int EngineHostBridge::currentPadKey()
{
    auto* host = padHost();
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    return pad != nullptr ? pad->currentTone.load() : -1;
}

int EngineHostBridge::scenePadKey()
{
    auto* host = padHost();
    // Having no last tone and having tone 0 both give 0, so the answer is never negative, unlike
    // currentPadKey's -1.
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    // The live scenes' stored pad key joins here once scenes exist.
    return (pad != nullptr && pad->lastTone.load() > 0) ? pad->lastTone.load() : 0;
}

void EngineHostBridge::setPadKey(int key)
{
    auto* host = padHost();
    if (host == nullptr)
        return;
    // Any negative key means off and keys above B are held to it: -5 becomes -1, 14 becomes 11.
    if (auto* pad = host->getPadProcessor())
        pad->setKey(key <= -1 ? -1 : juce::jmin(key, 11));
    refreshPadPage(*host);
    host->requestChainSave(true);
}

bool EngineHostBridge::padSamplesAvailable()
{
    auto* host = padHost();
    if (host == nullptr)
        return false;
    // The folder on disk is enough, even before the pad has loaded anything from it.
    if (PadProcessor::findPadsLibraryFolder().isDirectory())
        return true;
    auto* pad = host->getPadProcessor();
    return pad != nullptr && pad->isLoaded();
}

float EngineHostBridge::padVolume()
{
    auto* host = padHost();
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    return pad != nullptr ? pad->padVolume->get() : 0.9f;
}

bool EngineHostBridge::setPadVolume(float v)
{
    auto* host = padHost();
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    if (pad == nullptr)
        return false;
    pad->setGain(v);
    refreshPadPage(*host);
    host->requestChainSave(false);
    return true;
}

float EngineHostBridge::padCutoff()
{
    auto* host = padHost();
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    return pad != nullptr ? pad->padCutoff->get() : 1.0f;
}

bool EngineHostBridge::setPadCutoff(float v)
{
    auto* host = padHost();
    auto* pad = host != nullptr ? host->getPadProcessor() : nullptr;
    if (pad == nullptr)
        return false;
    pad->padCutoff->setValueNotifyingHost(juce::jlimit(0.0f, 1.0f, v));
    refreshPadPage(*host);
    host->requestChainSave(false);
    return true;
}

void EngineHostBridge::insertPluginRemoved(int insert, juce::AudioPluginInstance* instance)
{
    // Reaches the host while it lives, closing or not (as during teardown).
    if (owner.get() != nullptr && links.insertRemoved)
        links.insertRemoved(insert, instance);
}

void EngineHostBridge::openPadEditor(int channel, const juce::String& soundName)
{
    // Asks live() and not padHost(), so a detached engine can still request an editor, while
    // openPadWindow refuses it.
    if (live() != nullptr && links.padEditorRequested)
        links.padEditorRequested(channel, soundName);
}

void EngineHostBridge::openPadWindow()
{
    if (padHost() != nullptr && links.padWindowRequested)
        links.padWindowRequested();
}

PadHostCallbacks EngineHostBridge::sessionPads(std::weak_ptr<EngineHostBridge> bridge)
{
    PadHostCallbacks pads;
    // Each callback holds the bridge weakly and locks it for one call: the session does not keep
    // the bridge alive, yet it cannot be freed in the middle of a call.
    pads.padAvailable = [bridge] {
        auto b = bridge.lock();
        return b != nullptr && b->padResumable();
    };
    pads.padActive = [bridge] {
        auto b = bridge.lock();
        return b != nullptr && b->anyPadOn();
    };
    pads.padLevel = [bridge] {
        auto b = bridge.lock();
        return b != nullptr ? b->padLevel() : 0;
    };
    pads.setPadLevel = [bridge](int level) {
        if (auto b = bridge.lock())
            b->setPadLevel(level);
    };
    pads.setPadActive = [bridge](bool on) {
        if (auto b = bridge.lock())
            b->setPadsOn(on);
    };
    pads.padDisplayName = [bridge] {
        auto b = bridge.lock();
        return b != nullptr ? b->padStatusText() : juce::String();
    };
    return pads;
}

bool EngineHostBridge::padPanic()
{
    // The same stop as the safety dock's PANIC and Escape (the pad window
    // follows through the stop's own refresh).
    auto* host = live();
    if (host == nullptr)
        return false;
    host->getStageSafety().stopPadsAndRecentre(false);
    // True means the stop was passed to the host, whether or not a pad was sounding.
    return true;
}

std::atomic<std::uint64_t>* EngineHostBridge::slotTableGeneration()
{
    return detached.load() ? nullptr : links.slotTableGeneration;
}
