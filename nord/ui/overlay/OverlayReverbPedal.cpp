// The on-screen reverb pedal on the engine: its State from the engine's
// reverb parameters and the linked reverb plug-in, and its actions back into
// both, each parameter change inside a change gesture so hosts record it.
#include "nord/ui/NordStageEditorOverlay.h"

#include "engine/EngineParameters.h"
#include "engine/TimbresProcessor.h"
#include "engine/state/HostedReverbLink.h"

#include <cmath>

namespace tavreldaw::nord
{
using Overlay = NordStageEditorOverlay<TimbresProcessor>;

namespace
{
// The linked plug-in's parameter names: the machine in capitals followed by
// the value's suffix (MIX has none).
const char* const reverbPedalValueSuffixes[] = { "_Decay", "_PreDelay", "", "_Tone", "_MOD" };

void reverbPedalSetWithGesture(juce::RangedAudioParameter* p, float plain)
{
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(p->convertTo0to1(plain));
    p->endChangeGesture();
}

float reverbPedalPlainValue(const juce::RangedAudioParameter* p, float fallback)
{
    return p != nullptr ? p->convertFrom0to1(p->getValue()) : fallback;
}

std::array<juce::RangedAudioParameter*, 5> reverbPedalParameters(const tavrel::engine::GlobalParameters& g)
{
    return { g.rvbdecay, g.rvbpredelay, g.rvbreturn, g.rvbtone, g.rvbmod };
}
} // namespace

void Overlay::connectReverbPedal()
{
    reverbPedal.getState = [this] { return reverbPedalState(); };
    reverbPedal.onMachineChanged = [this](int machine) {
        if (!closing)
            processor.getReverbLink().setReverbPreset(machine);
    };
    reverbPedal.onValueChanged = [this](int index, float value) {
        if (!closing)
            setReverbPedalValue(index, value);
    };
    reverbPedal.onToggleOn = [this](bool on) {
        if (!closing)
            reverbPedalSetWithGesture(processor.globalParameters().rvbon, on ? 1.0f : 0.0f);
    };
    reverbPedal.onToggleHold = [this](bool hold) {
        if (closing)
            return;
        reverbPedalSetWithGesture(processor.globalParameters().rvbhold, hold ? 1.0f : 0.0f);
        processor.getReverbLink().setBigSkyParameter("_Hold", hold ? 1.0f : 0.0f);
    };
    reverbPedal.onMoved = [this](juce::Point<int> topLeft) {
        const float w = getWidth() < 2 ? 1.0f : (float) getWidth();
        const float h = getHeight() < 2 ? 1.0f : (float) getHeight();
        reverbPedalPosition = { (float) topLeft.x / w, (float) topLeft.y / h };
    };
}

TavrelReverbPedal::State Overlay::reverbPedalState()
{
    TavrelReverbPedal::State s;
    const auto& g = processor.globalParameters();
    const int type = processor.getReverbLink().getBigSkyEffectType();
    s.machine = juce::jmax(0, type);
    const auto parameters = reverbPedalParameters(g);
    for (int i = 0; i < TavrelReverbPedal::valueCount; ++i)
        s.setValue(i, reverbPedalPlainValue(parameters[(size_t) i], 0.5f));
    s.on = reverbPedalPlainValue(g.rvbon, 1.0f) >= 0.5f;
    s.hold = reverbPedalPlainValue(g.rvbhold, 0.0f) >= 0.5f;

    const int slot = processor.getHostedPluginSlots().getHostedReverbSlot();
    if (slot >= 0)
        if (auto* insert = processor.getHostedPluginSlots().insertSlots().get(slot))
            if (auto* plugin = insert->instance.load())
                s.pluginName = plugin->getName();

    for (int i = 0; i < TavrelReverbPedal::valueCount; ++i)
    {
        juce::String text;
        if (s.pluginName.isNotEmpty() && type >= 0)
        {
            const auto wanted = HostedReverbLink::reverbNames()[type].toUpperCase() + reverbPedalValueSuffixes[i];
            // The engine's lookup matches part of a name: "CLOUD" (MIX) would
            // find "CLOUD_Decay". Only the parameter of exactly that name counts.
            if (auto* p = processor.getHostedPluginSlots().insertSlots().findHostedPluginParameter(slot, wanted);
                p != nullptr && p->getName(64).equalsIgnoreCase(wanted))
                text = p->getCurrentValueAsText();
        }
        s.valueTexts[(size_t) i] = text.isNotEmpty() ? text : reverbKnobText(i, s.value(i));
    }
    return s;
}

void Overlay::setReverbPedalValue(int index, float value)
{
    if (index < 0 || index >= TavrelReverbPedal::valueCount)
        return;
    value = std::isnan(value) ? 0.5f : juce::jlimit(0.0f, 1.0f, value);
    reverbPedalSetWithGesture(reverbPedalParameters(processor.globalParameters())[(size_t) index], value);
    // MIX stays the engine's own: the linked plug-in's MIX is held fully wet
    // while it serves, and an empty suffix would match another knob by part of its name.
    if (index != TavrelReverbPedal::mixIndex)
        processor.getReverbLink().setBigSkyParameter(reverbPedalValueSuffixes[index], value);
}
} // namespace tavreldaw::nord
