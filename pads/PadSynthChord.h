#pragma once

#include "nord/engine/formats/NsmpBank.h"
#include "nord/engine/synth/NordSynthVoiceParameters.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <memory>

// A stage-keyboard synth layer as a continuous pad: one looping sample per
// note letter, rendered offline on the layer's own synth voices.
namespace padchord
{
// The four notes of the pad chord on a root (octave below, root, fifth,
// octave above), each limited to 12..108, in the order they start.
std::array<int, 4> chordNotes(int rootNote) noexcept;

// Sizes of one render, in samples: the loop, its seam crossfade and the
// skipped attack.
struct ChordSizes
{
    int loop = 0, crossfade = 0, preRoll = 0;
};
ChordSizes chordSizes(double sampleRate, double seconds) noexcept;
} // namespace padchord

// Plays the chord on an offline voice set driven by `params` (sampling from
// `bank` when it holds samples; the function takes the reference over), skips
// the attack and folds the tail over the start so the whole output loops
// without a seam. Returns false, with no usable loop in `out`, for a rate
// below 8000 Hz, a length below 1 s, silence, or a sound that has died away in
// its last quarter (a pad must hold). The output's peak is kept at 0.85 at most.
// Thread: any thread but the audio thread (it allocates); only reads the bank.
bool renderSynthPadChord(const NordSynthVoiceParameters& params, std::shared_ptr<const tavreldaw::nord::NsmpBank> bank,
                         juce::AudioBuffer<float>& out, double sampleRate, double seconds, int rootNote);
