#pragma once

#include "nord/engine/layer/NordLayerMorph.h"

// What a synth layer needs of its voices: the layer keeps the live settings and
// the morphs, and hands each rebuilt setting to this interface, which turns it
// into its own parameter record.
// Thread contract: prepare runs before the layer is published to the audio
// thread; everything else on the one thread that renders the layer. No
// allocation after prepare.
class NordSynthLayerVoices
{
public:
    virtual ~NordSynthLayerVoices() = default;

    virtual void prepare(double sampleRate, int blockSize) = 0;
    // True when the voices hold a loaded sample file with at least one zone.
    virtual bool hasUsableSampleBank() const noexcept = 0;
    virtual void setSettings(const NordLayerSettings& live, float voiceLevel, const NordMorphedSynthValues& morphed) noexcept = 0;
    virtual void setLinked(NordSynthLayerVoices* const* others, int count) noexcept = 0;

    virtual void noteOn(int note, float velocity, float gain) noexcept = 0;
    virtual void noteOff(int note) noexcept = 0;
    virtual void setSustain(bool on) noexcept = 0;
    virtual void setPitchBend(float bend) noexcept = 0; // -1..1, 0 when the program turns bend off
    virtual void setModWheel(float value) noexcept = 0;
    virtual void setAftertouch(float value) noexcept = 0;
    virtual void setControlPedal(float value) noexcept = 0;
    virtual void reset() noexcept = 0;
    virtual void releaseAll() noexcept = 0;
    // Adds n samples into the buffers (right may equal left or be null).
    virtual void render(float* left, float* right, int n) noexcept = 0;
    virtual int activeVoiceCount() const noexcept = 0;
};

// STAND-IN until the synth voice set joins: a synth layer that plays nothing.
// It keeps the controller inputs so the layer's plumbing can be tested.
class NordSilentSynthVoices final : public NordSynthLayerVoices
{
public:
    void prepare(double, int) override {}
    bool hasUsableSampleBank() const noexcept override { return false; }
    void setSettings(const NordLayerSettings& l, float level, const NordMorphedSynthValues& m) noexcept override
    {
        live = l;
        voiceLevel = level;
        morphed = m;
        ++settingsApplied;
    }
    void setLinked(NordSynthLayerVoices* const*, int count) noexcept override { linkedCount = count; }
    void noteOn(int, float, float) noexcept override {}
    void noteOff(int) noexcept override {}
    void setSustain(bool) noexcept override {}
    void setPitchBend(float b) noexcept override { bend = b; }
    void setModWheel(float v) noexcept override { modWheel = v; }
    void setAftertouch(float v) noexcept override { aftertouch = v; }
    void setControlPedal(float v) noexcept override { pedal = v; }
    void reset() noexcept override {}
    void releaseAll() noexcept override {}
    void render(float*, float*, int) noexcept override {}
    int activeVoiceCount() const noexcept override { return 0; }

    NordLayerSettings live;
    float voiceLevel = 1.0f;
    NordMorphedSynthValues morphed;
    int settingsApplied = 0, linkedCount = 0;
    float bend = 0.0f, modWheel = 0.0f, aftertouch = 0.0f, pedal = 0.0f;
};
