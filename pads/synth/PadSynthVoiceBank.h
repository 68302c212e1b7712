#pragma once

#include "pads/synth/PadSynthVoice.h"

#include <cstdint>

// The synth pad's 24 voices with the per-channel pitch bend and sustain pedal
// they follow: starting (with toggle and oldest-first stealing), releasing,
// silencing, pitch and the per-sample sum of all sounding voices.
// Thread contract: audio thread only (the processor's prepare and block);
// the const views are for tests reading between blocks.
class PadSynthVoiceBank
{
public:
    static constexpr int numVoices = 24;
    static constexpr int numChannels = 16;

    // Resets every voice, bend and pedal; the note-start counter keeps its value.
    void prepare(double sampleRate);
    // Per-block constants from the block's snapshot.
    void beginBlock(const PadSynthSettings& s) { rates.derive(s, sampleRate); }

    void startNote(int note, int channel, float velocity, bool toggle);
    void noteOff(int note, int channel);
    void sustainPedal(int channel, int value);
    void allNotesOff(int channel, bool immediate);
    void pitchBend(int channel, int data1, int data2);
    // Increments of every active voice of `channel` (0: of every active voice).
    void updatePitches(const PadSynthSettings& s, int channel);
    // Advances every active voice by one sample and adds their outputs.
    void render(const PadSynthSettings& s, float& left, float& right);

    bool anyActive() const;
    const PadSynthVoice& voice(int index) const { return voices[index]; }
    float bendOf(int channel) const { return bends[channel - 1]; }
    bool sustainOf(int channel) const { return sustain[channel - 1]; }
    float tailDecayFactor() const { return tailDecay; }

private:
    PadSynthVoice voices[numVoices];
    float bends[numChannels] {};
    bool sustain[numChannels] {};
    std::uint32_t noteStarts = 0;
    double sampleRate = 44100.0;
    float tailDecay = 0.0f;
    PadSynthBlockRates rates;
};
