#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>

// Prepare settings of the organ layer.
struct TavrelOrganConfig
{
    double sampleRate = 48000.0;
    int maxBlock = 512;
    std::uint64_t seed = 0;
    int quality = 1;
    int family = 0;
    float transistorTrim = 0.0f;
    float pipeTrim = 0.0f;
    double pipeTuningA = 440.0;
    float pipeStereoWidth = 0.72f;
};

// Stand-in for the organ of one instrument channel: validates and keeps its
// configuration and state; the sound engine replaces it in place.
// Thread contract: prepare/loadState/saveState on the message thread while the
// layer is suspended; reset on the audio thread or with processing suspended.
class TavrelOrganLayer
{
public:
    struct Status
    {
        bool prepared = false;
        double sampleRate = 0.0;
        int maxBlock = 0;
    };

    bool prepare(const TavrelOrganConfig& c)
    {
        if (busy.load() || !std::isfinite(c.sampleRate) || c.sampleRate < 32000.0 || c.sampleRate > 192000.0
            || c.maxBlock < 1 || c.maxBlock > 8192 || c.quality < 0 || c.quality > 2 || c.family < 0 || c.family > 3
            || !(c.transistorTrim >= 0.0f && c.transistorTrim <= 0.25f) || !(c.pipeTrim >= 0.0f && c.pipeTrim <= 0.25f)
            || !(c.pipeTuningA >= 400.0 && c.pipeTuningA <= 480.0) || !(c.pipeStereoWidth >= 0.0f && c.pipeStereoWidth <= 1.0f))
            return false;
        config = c;
        family = c.family;
        prepared = true;
        return true;
    }
    bool reset() noexcept { return prepared && !busy.load(); }
    bool isSuspended() const noexcept { return suspended.load(); }
    void setSuspended(bool s) noexcept { suspended.store(s); }
    void getStatus(Status& s) const noexcept
    {
        s.prepared = prepared;
        s.sampleRate = config.sampleRate;
        s.maxBlock = config.maxBlock;
    }
    void saveState(juce::MemoryBlock& block) const
    {
        block.reset();
        block.append(&family, sizeof(family));
    }
    bool loadState(const juce::MemoryBlock& data)
    {
        if (data.getSize() != sizeof(int))
            return false;
        int f = 0;
        data.copyTo(&f, 0, sizeof(int));
        if (f < 0 || f > 3)
            return false;
        family = f;
        return true;
    }
    int getFamily() const noexcept { return family; }
    void setFamily(int f) noexcept { family = juce::jlimit(0, 3, f); }
    void setFamilyTrim(int f, float value) noexcept
    {
        if (f >= 0 && f < 4)
            trims[(size_t) f] = juce::jlimit(0.0f, 2.0f, value);
    }
    float getFamilyTrim(int f) const noexcept { return f >= 0 && f < 4 ? trims[(size_t) f] : 0.0f; }
    void setMidiVolumeExpression(float volume, float expression) noexcept
    {
        midiVolume = juce::jlimit(0.0f, 1.0f, volume);
        midiExpression = juce::jlimit(0.0f, 1.0f, expression);
    }
    float getParameter(int index) const noexcept { return index == 44 ? rotary : 0.0f; }
    void setParameter(int index, float v) noexcept
    {
        if (index == 44)
            rotary = v;
    }
    const TavrelOrganConfig& getConfig() const noexcept { return config; }

private:
    TavrelOrganConfig config;
    bool prepared = false;
    std::atomic<bool> busy { false };
    std::atomic<bool> suspended { false };
    int family = 0;
    std::array<float, 4> trims { { 1.0f, 1.0f, 1.0f, 1.0f } };
    float midiVolume = 1.0f, midiExpression = 1.0f;
    float rotary = 0.0f;
};
