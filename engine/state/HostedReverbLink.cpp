/*
 * Decides which of master insert slots 0 and 1 serves as the reverb and passes reverb changes on
 * to the plug-in there. findBigSkyInsertSlot settles the choice and publishes the slot number; the
 * setters look that number up on each call, so it has to run after every plug-in or route change.
 * Plug-in parameter names depend on the current reverb type, which is why getBigSkyEffectType is
 * asked before a name is built. A saved MIX counts only while its slot's held flag is set.
 */
#include "engine/state/HostedReverbLink.h"

#include "engine/dsp/TavrelReverb.h"
#include "engine/detail/ProcessingSuspension.h"
#include "engine/state/HostedPluginSlots.h"

#include <cmath>
#include <optional>

namespace
{
// In the default rounding mode halves go to the even neighbour: 2.5 gives 2 and 3.5 gives 4.
int roundHalfEven(float v) noexcept { return (int) std::nearbyint(v); }
} // namespace

const juce::StringArray& HostedReverbLink::reverbNames()
{
    // The position is the preset number, 0 to 11, and the conversions by 11 below rely on this
    // order and length.
    static const juce::StringArray names { "Bloom", "Cloud", "Chorale", "Shimmer", "Magneto", "Nonlinear",
                                           "Reflections", "Room", "Hall", "Plate", "Spring", "Swell" };
    return names;
}

void HostedReverbLink::setWithGesture(juce::AudioProcessorParameter* p, float value)
{
    // Callers pass the result of a lookup by name straight in, so a missing parameter ends here.
    if (p == nullptr)
        return;
    p->beginChangeGesture();
    p->setValueNotifyingHost(value);
    p->endChangeGesture();
}

bool HostedReverbLink::isBigSkySlot(int slot) const
{
    if (slot != 0 && slot != 1)
        return false;
    const auto& s = engine.getHostedPluginSlots().insertSlots()[slot];
    const int route = s.route.load();
    if (route == 1)
        return true;
    if (route == -1)
        if (auto* inst = s.instance.load())
            return inst->getName().containsIgnoreCase("bigsky");
    return false;
}

bool HostedReverbLink::qualifies(int slot) const
{
    // Indexes the slot before isBigSkySlot checks it, so the caller must pass a valid number.
    return engine.getHostedPluginSlots().insertSlots()[slot].prepared.load() && isBigSkySlot(slot);
}

void HostedReverbLink::findBigSkyInsertSlot(int changed)
{
    // Declared before the lock and so destroyed after it: the callback lock is released before the
    // suspension ends.
    std::optional<tavrel::engine::detail::ProcessingSuspension> suspended;
    if (!engine.audioProcessor().isSuspended())
        suspended.emplace(engine.audioProcessor());
    const tavrel::engine::detail::ProcessingLock processing(engine.audioProcessor().getCallbackLock());

    auto& slots = engine.getHostedPluginSlots();
    const int previous = slots.getHostedReverbSlot();
    int next = -1;
    // Slot 0 wins when both qualify.
    for (int s = 0; s < 2 && next < 0; ++s)
        if (qualifies(s))
            next = s;

    if (next != previous && previous >= 0)
    {
        const auto p = (size_t) previous;
        if (previous == changed)
            mixHeld[p] = false; // the instance it belonged to is gone
        else if (mixHeld[p])
        {
            if (auto* mix = engine.findHostedPluginParameter(previous, "MIX"))
                mix->setValueNotifyingHost(savedMix[p]);
            mixHeld[p] = false;
        }
    }

    mixParameter = next >= 0 ? engine.findHostedPluginParameter(next, "MIX") : nullptr;
    effectTypeParameter = next >= 0 ? engine.findHostedPluginParameter(next, "EFFECT TYPE") : nullptr;
    slots.setHostedReverbSlot(next);

    // Saves MIX only when the slot starts serving or its plug-in was replaced. If slot 0 keeps
    // serving while slot 1 changes, its MIX already reads 1.0, and saving again would lose the
    // user's 0.3.
    if (next >= 0 && (next != previous || next == changed))
        if (auto* mix = engine.findHostedPluginParameter(next, "MIX"))
        {
            savedMix[(size_t) next] = mix->getValue();
            mixHeld[(size_t) next] = true;
            setWithGesture(mix, 1.0f);
        }

    if (next != previous)
        engine.getReverb().reset();
}

void HostedReverbLink::notifyReverbSlotChanged(int slot)
{
    // Relies on the pointer cached by findBigSkyInsertSlot, so that must have run since the
    // plug-in last changed.
    if (!InsertSlotTable::isValid(slot) || slot != engine.getHostedReverbSlot() || mixParameter == nullptr)
        return;
    setWithGesture(mixParameter, 1.0f);
}

int HostedReverbLink::getBigSkyEffectType() const
{
    const int slot = engine.getHostedReverbSlot();
    if (slot < 0)
    {
        juce::RangedAudioParameter* preset = engine.globalParameters().rvbpreset;
        return preset != nullptr ? roundHalfEven(preset->convertFrom0to1(preset->getValue())) : 1;
    }
    auto* type = engine.findHostedPluginParameter(slot, "EFFECT TYPE");
    // The -1 makes setBigSkyParameter do nothing.
    if (type == nullptr)
        return -1;
    const auto text = type->getCurrentValueAsText().trim();
    for (int i = 0; i < reverbNames().size(); ++i)
        if (text.equalsIgnoreCase(reverbNames()[i]))
            return i;
    // Reached when the text matches no name: a value of 0.5 gives 5.5, which rounds to 6.
    return juce::jlimit(0, 11, roundHalfEven(type->getValue() * 11.0f));
}

void HostedReverbLink::setReverbPreset(int preset)
{
    if (preset < 0 || preset > 11)
        return;
    // Preset 7 becomes about 0.636, which the fallback in getBigSkyEffectType turns back into 7.
    const float v = (float) preset / 11.0f;
    if (juce::RangedAudioParameter* p = engine.globalParameters().rvbpreset)
        if (roundHalfEven(p->convertFrom0to1(p->getValue())) != preset)
            setWithGesture(p, v);
    // Written even when the engine's parameter already had this preset, so a plug-in set
    // differently is brought into line.
    const int slot = engine.getHostedReverbSlot();
    if (slot >= 0)
        setWithGesture(engine.findHostedPluginParameter(slot, "EFFECT TYPE"), v);
}

void HostedReverbLink::setBigSkyParameter(const juce::String& suffix, float value)
{
    const int slot = engine.getHostedReverbSlot();
    if (slot < 0)
        return;
    const int type = getBigSkyEffectType();
    if (type < 0)
        return;
    // Type 1 with "_Decay" gives "CLOUD_Decay".
    const auto name = reverbNames()[type].toUpperCase() + suffix;
    setWithGesture(engine.findHostedPluginParameter(slot, name), value);
}

void HostedReverbLink::setReverbControl(int control, float value)
{
    value = std::isfinite(value) ? juce::jlimit(0.0f, 1.0f, value) : 0.5f;
    const auto& g = engine.globalParameters();
    struct Entry
    {
        juce::RangedAudioParameter* parameter;
        const char* suffix;
    };
    const Entry entries[] = { { g.rvbdecay, "_Decay" }, { g.rvbpredelay, "_PreDelay" }, { g.rvbreturn, nullptr },
                              { g.rvbtone, "_Tone" }, { g.rvbmod, "_MOD" } };
    if (control < 0 || control > 4)
        return;
    const auto& e = entries[control];
    // The engine's parameter takes the number as a value in its own range, hence the conversion;
    // the plug-in takes it as already normalised.
    if (e.parameter != nullptr)
        setWithGesture(e.parameter, e.parameter->convertTo0to1(value));
    if (e.suffix != nullptr)
        setBigSkyParameter(e.suffix, value);
}

void HostedReverbLink::setReverbHold(bool on)
{
    if (auto* p = engine.globalParameters().rvbhold)
        setWithGesture(p, on ? 1.0f : 0.0f);
    setBigSkyParameter("_Hold", on ? 1.0f : 0.0f);
}

bool HostedReverbLink::hasSavedMix(int slot) const { return InsertSlotTable::isValid(slot) && mixHeld[(size_t) slot]; }
// A saved MIX can itself be 0, so hasSavedMix tells the two cases apart.
float HostedReverbLink::getSavedMix(int slot) const { return hasSavedMix(slot) ? savedMix[(size_t) slot] : 0.0f; }
