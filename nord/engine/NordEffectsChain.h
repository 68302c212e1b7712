#pragma once

#include "nord/engine/NordLayerFxState.h"

#include <atomic>
#include <cmath>
#include <cstdint>

// Stand-in for the per-channel stage-keyboard effects chain: it keeps its
// setting, the three morph sources, the equaliser and rotary settings it is
// given, and passes audio through scaled by input x output gain (what the chain
// does when no effect unit is active; the stand-in has no units).
// Thread contract: prepare on the message thread; reset/setPedal on the audio
// thread or with processing suspended; setFxState/clearFxState under the engine's
// processing lock.
class NordEffectsChain
{
public:
    struct MorphSources
    {
        float x = 0.0f, y = 0.0f, z = 0.0f;
    };

    // What the amp unit's equaliser was last given (sanitised).
    struct Equalizer
    {
        bool on = false;
        float bass = 0.0f, mid = 0.0f, treble = 0.0f, midHz = 850.0f;
    };
    // What the rotary unit was last given.
    struct Rotary
    {
        bool on = false, run = false;
        int speed = 0, drive = 0;
        bool option = false;
        int stopMode = 0;
        bool fromSession = false;
    };

    // Fields written before processing (audio thread).
    float inputGain = 1.0f, outputGain = 1.0f;
    std::uint8_t levelFlag = 0, levelBeforeRotary = 0;
    float targetLevel = 1.0f, currentLevel = 1.0f;
    double tempoPhase = 0.0, beatsPerSample = 0.0;
    // Fields read by the strip (audio thread): the amp unit and the tail.
    std::uint8_t ampOn = 0;
    int ampType = 0;
    float ampMidHz = 850.0f;
    bool tailRunning = false;
    // Whether the current setting morphs the amp's mid frequency (the stand-in
    // has no morph table: set by whoever fills the setting).
    bool ampMidMorphed = false;

    // Audio thread: the block in place (2 channels when present).
    template <typename Buffer>
    void process(Buffer& buffer, int numSamples) noexcept
    {
        const float g = inputGain * outputGain;
        if (g != 1.0f && numSamples > 0 && !buffer.hasBeenCleared())
            for (int ch = 0; ch < (buffer.getNumChannels() < 2 ? buffer.getNumChannels() : 2); ++ch)
                buffer.applyGain(ch, 0, numSamples, g);
        tailRunning = false;
    }
    // Audio thread: modulation and level smoothing without audio (nothing moves here).
    void advance(int numSamples) noexcept { (void) numSamples; }
    void setEqualizer(bool on, float bass, float mid, float treble, float midHz) noexcept
    {
        auto gain = [](float db) { return std::isfinite(db) ? (db < -15.0f ? -15.0f : (db > 15.0f ? 15.0f : db)) : 0.0f; };
        eq.bass = gain(bass);
        eq.mid = gain(mid);
        eq.treble = gain(treble);
        eq.midHz = std::isfinite(midHz) ? (midHz < 200.0f ? 200.0f : (midHz > 8000.0f ? 8000.0f : midHz)) : 850.0f;
        eq.on = on && (std::abs(eq.bass) >= 0.005f || std::abs(eq.mid) >= 0.005f || std::abs(eq.treble) >= 0.005f);
    }
    const Equalizer& getEqualizer() const noexcept { return eq; }
    bool isActive() const noexcept { return hasFx && ampMidMorphed; }
    void setRotary(bool on, bool run, int speed, int drive, bool option, int stopMode, bool fromSession) noexcept
    {
        rotary = { on, run, speed, drive, option, stopMode, fromSession };
    }
    const Rotary& getRotary() const noexcept { return rotary; }

    void prepare(double sampleRate) noexcept { rate = sampleRate < 8000.0 ? 8000.0 : sampleRate; }
    void reset() noexcept { morph = {}; }
    void setFxState(const NordLayerFxState& state, double tempoBpm, bool flag = false) noexcept
    {
        (void) flag;
        fx = state;
        tempo = tempoBpm;
        hasFx = true;
    }
    void clearFxState() noexcept { hasFx = false; }
    MorphSources getMorphSources() const noexcept { return morph; }
    void setPedal(int value0to127) noexcept
    {
        morph.z = (float) (value0to127 < 0 ? 0 : (value0to127 > 127 ? 127 : value0to127)) / 127.0f;
    }
    bool hasFxState() const noexcept { return hasFx; }
    double getSampleRate() const noexcept { return rate; }

private:
    NordLayerFxState fx;
    double tempo = 120.0;
    bool hasFx = false;
    double rate = 44100.0;
    MorphSources morph;
    Equalizer eq;
    Rotary rotary;
};
