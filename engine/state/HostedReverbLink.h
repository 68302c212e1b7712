#pragma once

#include "engine/ChannelCount.h"
#include "engine/state/HostedReverbLinkEngine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// Lets a reverb plug-in in one of the two master insert slots stand in for the
// engine's own reverb: finds that slot (route "send", or an unset route and a
// plug-in named BigSky), holds the plug-in's MIX fully wet while it serves and
// puts the user's MIX back afterwards, and mirrors the engine's reverb preset and
// knobs onto the plug-in's parameters by name.
//
// Thread contract: message thread. findBigSkyInsertSlot runs with processing
// suspended and the processing lock held (it takes them itself when the caller
// has not); the audio thread only reads the hosted reverb slot it publishes
// through the hosted plug-in slots.
class HostedReverbLink
{
public:
    static const juce::StringArray& reverbNames();

    explicit HostedReverbLink(HostedReverbLinkEngine& engine) : engine(engine) {}

    void findBigSkyInsertSlot(int changedSlot);
    void notifyReverbSlotChanged(int slot);
    bool isBigSkySlot(int slot) const;
    int getBigSkyEffectType() const;
    void setReverbPreset(int preset);
    void setBigSkyParameter(const juce::String& suffix, float value);
    // One of the editor's reverb controls: 0 decay, 1 pre-delay, 2 return, 3 tone,
    // 4 modulation (clamped to 0..1, non-finite gives 0.5), mirrored when it has a suffix.
    void setReverbControl(int control, float value);
    void setReverbHold(bool on);

    bool hasSavedMix(int slot) const;
    float getSavedMix(int slot) const;

private:
    static void setWithGesture(juce::AudioProcessorParameter* p, float value);
    bool qualifies(int slot) const;

    HostedReverbLinkEngine& engine;
    juce::AudioProcessorParameter* mixParameter = nullptr;
    juce::AudioProcessorParameter* effectTypeParameter = nullptr;
    std::array<float, tavrel::engine::kNumInsertSlots> savedMix {};
    std::array<bool, tavrel::engine::kNumInsertSlots> mixHeld {};
};
