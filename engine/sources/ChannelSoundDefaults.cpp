/*
 * Writes a channel's tone settings in layers: neutral values first, then whatever a timbre profile
 * sets, then stored tone values. Later layers overwrite earlier ones, so the order of calls
 * decides which setting wins. Writes pass through three small helpers that skip null parameters,
 * which lets a channel lack some of them. The profile layer is partial and leaves gaps, while the
 * other two write a value for each parameter they cover.
 */
#include "engine/sources/ChannelSoundDefaults.h"

#include "library/SoundNames.h"

#include <cmath>

namespace
{
// NaN and infinity are dropped here and the parameter keeps its value, so a non-finite profile
// field acts as "not set". Finite values are written, negative ones included.
void setFloat(juce::AudioParameterFloat* p, float value)
{
    if (p != nullptr && std::isfinite(value))
        *p = value;
}

void setBool(juce::AudioParameterBool* p, bool value)
{
    if (p != nullptr)
        *p = value;
}

// The index is clamped to the parameter's own list: with three choices, 7 becomes 2 and -1 becomes
// 0. A negative index therefore selects the first choice instead of being skipped, so a caller
// that means "unset" has to test for it beforehand.
void setChoice(juce::AudioParameterChoice* p, int index)
{
    if (p != nullptr)
        *p = juce::jlimit(0, p->choices.size() - 1, index);
}
} // namespace

// Switching the filter and amp EQ off would silence them, but their values are rewritten too.
// Otherwise a user who turns either one on later would hear the previous sound's cutoff, envelope
// or gains.
void ChannelSoundDefaults::resetChannelFilterParams(const tavrel::engine::ChannelParameters& p)
{
    setBool(p.nFilterOn, false);
    setChoice(p.nFilterType, 1);
    setFloat(p.nFilterCut, 18000.0f);
    setFloat(p.nFilterRes, 0.0f);
    setChoice(p.nFilterTrack, 0);
    setChoice(p.nFilterDrive, 0);
    setBool(p.nFilterBright, false);
    setFloat(p.nFilterEnvAmt, 0.0f);
    setFloat(p.nFilterEnvA, 0.001f);
    setFloat(p.nFilterEnvD, 10.0f);
    setFloat(p.nFilterEnvR, 0.55f);
    setBool(p.nFilterVel, false);
    setBool(p.nAmpEqOn, false);
    setFloat(p.nAmpBass, 0.0f);
    setFloat(p.nAmpMid, 0.0f);
    setFloat(p.nAmpMidHz, 850.0f);
    setFloat(p.nAmpTreble, 0.0f);
}

// Volume, compressor, delay and reverb send are not touched here, so they carry over from the
// previous sound unless the profile sets them.
void ChannelSoundDefaults::applyTimbreDefaults(const tavrel::engine::ChannelParameters& p, const juce::String& name,
                                               const juce::String& category, bool freshLoad)
{
    // Trimming and upper-casing let a category such as " Pads " match the "PADS" test for the low
    // cut below.
    const auto key = category.trim().toUpperCase();
    const bool organ = isOrganName(name, category);
    const bool rotaryInName = name.containsIgnoreCase("rotary");
    setFloat(p.attack, 0.003f);
    setFloat(p.release, 0.55f);
    setFloat(p.eqLow, 0.0f);
    setFloat(p.eqMid, 0.0f);
    setFloat(p.eqHigh, 0.0f);
    setBool(p.aeq, false);
    resetChannelFilterParams(p);
    setFloat(p.lcut, (key == "PADS" || key == "AMBIENCIAS") ? 0.32f : 0.0f);
    setFloat(p.hcut, 0.0f);
    // The rotary runs (choice 0, amount 0.65) when all three conditions hold. An organ with
    // "rotary" in its name, in any letter case, gets choice 1 and amount 0, as does an organ that
    // is not a fresh load.
    if (freshLoad && organ && !rotaryInName)
    {
        setChoice(p.rotMode, 0);
        setFloat(p.rotAmt, 0.65f);
    }
    else
    {
        setChoice(p.rotMode, 1);
        setFloat(p.rotAmt, 0.0f);
    }
}

// Expects the defaults to be in place already, since a field left unset shows whatever the
// parameter held before. Unset floats are filtered inside setFloat; integer fields need the
// explicit tests below.
void ChannelSoundDefaults::applyTimbreProfile(const tavrel::engine::ChannelParameters& p, const TimbreProfile& t)
{
    setFloat(p.vol, t.volume);
    setFloat(p.attack, t.attackSeconds);
    setFloat(p.release, t.releaseSeconds);
    setFloat(p.lcut, t.lowCut);
    setFloat(p.hcut, t.highCut);
    setFloat(p.eqLow, t.eqLowDb);
    setFloat(p.eqMid, t.eqMidDb);
    setFloat(p.eqHigh, t.eqHighDb);
    setFloat(p.comp, t.compressor);
    setFloat(p.dly, t.delay);
    setFloat(p.rvb, t.reverbSend);
    setFloat(p.rotAmt, t.rotaryAmount);
    // Integer switches have three states: negative leaves the parameter alone, 0 turns it off, and
    // any positive value turns it on. Without the test, -1 would count as non-zero and switch auto
    // EQ on.
    if (t.autoEq >= 0) setBool(p.aeq, t.autoEq != 0);
    if (t.rotaryMode >= 0) setChoice(p.rotMode, t.rotaryMode);
    if (t.filterEnabled >= 0) setBool(p.nFilterOn, t.filterEnabled != 0);
    if (t.filterType >= 0) setChoice(p.nFilterType, t.filterType);
    setFloat(p.nFilterCut, t.filterCutoffHz);
    setFloat(p.nFilterRes, t.filterResonance);
    if (t.filterKeyTrack >= 0) setChoice(p.nFilterTrack, t.filterKeyTrack);
    if (t.filterDrive >= 0) setChoice(p.nFilterDrive, t.filterDrive);
    if (t.filterBright >= 0) setBool(p.nFilterBright, t.filterBright != 0);
    setFloat(p.nFilterEnvAmt, t.filterEnvAmount);
    setFloat(p.nFilterEnvA, t.filterAttackSeconds);
    setFloat(p.nFilterEnvD, t.filterDecaySeconds);
    setFloat(p.nFilterEnvR, t.filterReleaseSeconds);
    if (t.filterVelocity >= 0) setBool(p.nFilterVel, t.filterVelocity != 0);
    if (t.ampEqEnabled >= 0) setBool(p.nAmpEqOn, t.ampEqEnabled != 0);
    setFloat(p.nAmpBass, t.ampEqBassDb);
    setFloat(p.nAmpMid, t.ampEqMidDb);
    setFloat(p.nAmpMidHz, t.ampEqMidHz);
    setFloat(p.nAmpTreble, t.ampEqTrebleDb);
}

void ChannelSoundDefaults::applyToneValues(const tavrel::engine::ChannelParameters& p, const ToneValues& v)
{
    setFloat(p.attack, v.attack);
    setFloat(p.release, v.release);
    setFloat(p.eqLow, v.eqLow);
    setFloat(p.eqMid, v.eqMid);
    setFloat(p.eqHigh, v.eqHigh);
    setFloat(p.lcut, v.lcut);
    setFloat(p.hcut, v.hcut);
    setBool(p.aeq, v.aeq);
    // A negative mode falls back to 1 (Stop) rather than to 0 (Slow), which setChoice's own clamp
    // would give. So -1 becomes 1, while 5 becomes 2.
    setChoice(p.rotMode, v.rotMode < 0 ? 1 : juce::jlimit(0, 2, (int) v.rotMode));
    setFloat(p.rotAmt, v.rotAmt);
    setBool(p.nFilterOn, v.nfOn);
    setChoice(p.nFilterType, v.nfType);
    setFloat(p.nFilterCut, v.nfCut);
    setFloat(p.nFilterRes, v.nfRes);
    setChoice(p.nFilterTrack, v.nfTrack);
    setChoice(p.nFilterDrive, v.nfDrive);
    setBool(p.nFilterBright, v.nfBright);
    setFloat(p.nFilterEnvAmt, v.nfEnvAmt);
    setFloat(p.nFilterEnvA, v.nfEnvA);
    setFloat(p.nFilterEnvD, v.nfEnvD);
    setFloat(p.nFilterEnvR, v.nfEnvR);
    setBool(p.nFilterVel, v.nfVel);
    setBool(p.nAmpEqOn, v.nEqOn);
    setFloat(p.nAmpBass, v.nEqBass);
    setFloat(p.nAmpMid, v.nEqMid);
    setFloat(p.nAmpMidHz, v.nEqMidHz);
    setFloat(p.nAmpTreble, v.nEqTreble);
}
