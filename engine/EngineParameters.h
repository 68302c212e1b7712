#pragma once

#include "engine/ChannelCount.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <functional>

// The engine's host-visible parameter layout: identifiers, names, ranges, defaults
// and the exact registration order that fixes their host indices.
//
// Thread contract: built and registered once on the message thread while the
// engine is constructed. The references are then read on any thread (the values
// live in the framework's atomic storage).
namespace tavrel::engine
{
// The 37 per-channel references, in the order the channel record keeps them.
struct ChannelParameters
{
    juce::AudioParameterFloat* vol = nullptr;
    juce::AudioParameterInt* transp = nullptr;
    juce::AudioParameterInt* oct = nullptr;
    juce::AudioParameterBool* loop = nullptr;
    juce::AudioParameterBool* mute = nullptr;
    juce::AudioParameterBool* solo = nullptr;
    juce::AudioParameterBool* on = nullptr;
    juce::AudioParameterFloat* comp = nullptr;
    juce::AudioParameterFloat* dly = nullptr;
    juce::AudioParameterFloat* attack = nullptr;
    juce::AudioParameterFloat* release = nullptr;
    juce::AudioParameterFloat* lcut = nullptr;
    juce::AudioParameterFloat* hcut = nullptr;
    juce::AudioParameterFloat* eqLow = nullptr;
    juce::AudioParameterFloat* eqMid = nullptr;
    juce::AudioParameterFloat* eqHigh = nullptr;
    juce::AudioParameterBool* aeq = nullptr;
    juce::AudioParameterFloat* rvb = nullptr;
    juce::AudioParameterChoice* rotMode = nullptr;
    juce::AudioParameterFloat* rotAmt = nullptr;
    juce::AudioParameterBool* nFilterOn = nullptr;
    juce::AudioParameterChoice* nFilterType = nullptr;
    juce::AudioParameterFloat* nFilterCut = nullptr;
    juce::AudioParameterFloat* nFilterRes = nullptr;
    juce::AudioParameterChoice* nFilterTrack = nullptr;
    juce::AudioParameterChoice* nFilterDrive = nullptr;
    juce::AudioParameterBool* nFilterBright = nullptr;
    juce::AudioParameterFloat* nFilterEnvAmt = nullptr;
    juce::AudioParameterFloat* nFilterEnvA = nullptr;
    juce::AudioParameterFloat* nFilterEnvD = nullptr;
    juce::AudioParameterFloat* nFilterEnvR = nullptr;
    juce::AudioParameterBool* nFilterVel = nullptr;
    juce::AudioParameterBool* nAmpEqOn = nullptr;
    juce::AudioParameterFloat* nAmpBass = nullptr;
    juce::AudioParameterFloat* nAmpMid = nullptr;
    juce::AudioParameterFloat* nAmpMidHz = nullptr;
    juce::AudioParameterFloat* nAmpTreble = nullptr;

    // Every reference in record order (for resets to defaults and sweeps).
    std::array<juce::RangedAudioParameter*, 37> all() const;
};

struct GlobalParameters
{
    juce::AudioParameterFloat* gain = nullptr;
    juce::AudioParameterInt* gtransp = nullptr;
    juce::AudioParameterBool* gsus = nullptr;
    juce::AudioParameterBool* pedinv = nullptr;
    juce::AudioParameterChoice* velcurve = nullptr;
    juce::AudioParameterChoice* rvbpreset = nullptr;
    juce::AudioParameterFloat* rvbreturn = nullptr;
    juce::AudioParameterFloat* rvbdecay = nullptr;
    juce::AudioParameterFloat* rvbpredelay = nullptr;
    juce::AudioParameterFloat* rvbtone = nullptr;
    juce::AudioParameterFloat* rvbmod = nullptr;
    juce::AudioParameterBool* rvbon = nullptr;
    juce::AudioParameterBool* rvbhold = nullptr;
    juce::AudioParameterBool* velcustomon = nullptr;

    // Every value stored in one of the parameters createParameters makes (the
    // channels' and these) adds one here, after the value: a reader that kept
    // what it read with the count it saw first reads the same while the count
    // stays, so the render reads its hundreds of settings only after a change.
    std::atomic<std::uint32_t> valueChanges { 0 };

    // The global sustain switch and the pedal inversion (off without the
    // parameter). Any thread.
    bool isGlobalSustainOn() const noexcept;
    bool isPedalInverted() const noexcept;
};

// The range with the power mapping of the three envelope times and the sample
// filter cutoff: value = start + (end - start) * x^(1/skew), snapped to `snap`.
juce::NormalisableRange<float> makePowerMappedRange(float start, float end, float snap, float skew);

// Creates every parameter and hands it to `add` in registration order. The hooks
// run where the layout places them: `afterVelcurve` between `velcurve` and
// `rvbpreset` (the default drawn velocity curve goes in there), `panelParameters`
// between the per-channel sample parameters and the reverb details.
struct ParameterLayoutHooks
{
    std::function<void()> afterVelcurve;
    std::function<void()> panelParameters;
};

void createParameters(const std::function<void(std::unique_ptr<juce::AudioProcessorParameter>)>& add,
                      std::array<ChannelParameters, kNumChannels>& channels,
                      GlobalParameters& globals,
                      const ParameterLayoutHooks& hooks);

// Reading conventions: a float reads its value (the default when not finite), a
// boolean is on at 0.5 or more, a choice is its index rounded to the nearest.
// A missing parameter reads as the fallback. Any thread, no lock.
// The default of a float parameter, in its own units (what a non-finite value reads as).
float readFloatDefault(const juce::AudioParameterFloat& p) noexcept;
// Inline: the strips and the voices read some hundreds of these in every block.
inline float readFloat(const juce::AudioParameterFloat* p, float fallback) noexcept
{
    if (p == nullptr)
        return fallback;
    const float v = p->get();
    return std::isfinite(v) ? v : readFloatDefault(*p);
}
bool readBool(const juce::AudioParameterBool* p, bool fallback = false) noexcept;
int readChoice(const juce::AudioParameterChoice* p, int fallback) noexcept;
int readInt(const juce::AudioParameterInt* p, int fallback) noexcept;

// Program changes go through the notifying setter with the range's conversion.
void setParameterValue(juce::RangedAudioParameter* p, float plainValue);
} // namespace tavrel::engine
