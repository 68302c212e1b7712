/*
 * Renders four held notes in one pass into a scratch buffer laid out as pre-roll, loop and tail,
 * then blends the tail over the loop's first samples. chordSizes fixes that layout, so the render
 * and the fold must share one set of sizes. The level checks come last, so a false result can
 * leave rejected audio in the output.
 */
#include "pads/PadSynthChord.h"

#include "nord/engine/NordNsmpSampleBank.h"
#include "nord/engine/synth/NordSynthVoiceSet.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kBlock = 256;
constexpr std::array<float, 4> kChordVelocities { 0.72f, 0.82f, 0.70f, 0.62f };
} // namespace

namespace padchord
{
std::array<int, 4> chordNotes(int rootNote) noexcept
{
    auto clampNote = [](int n) { return juce::jlimit(12, 108, n); };
    // Root 60 gives 48, 60, 67, 72. Near the limits two notes can coincide: root 12 gives 12, 12,
    // 19, 24.
    return { clampNote(rootNote - 12), clampNote(rootNote), clampNote(rootNote + 7), clampNote(rootNote + 12) };
}

ChordSizes chordSizes(double sampleRate, double seconds) noexcept
{
    ChordSizes s;
    s.loop = std::max(1024, (int) std::lround(sampleRate * seconds));
    const int crossfade = (int) std::lround(sampleRate * 1.2);
    // At 48000 Hz and 1 s the crossfade drops from 57600 samples to 16000, a third of the loop, so
    // most of the loop stays unblended.
    s.crossfade = crossfade < 64 ? 64 : std::min(crossfade, s.loop / 3);
    s.preRoll = std::max(256, (int) std::lround(sampleRate * 0.45));
    return s;
}
} // namespace padchord

bool renderSynthPadChord(const NordSynthVoiceParameters& params, std::shared_ptr<const tavreldaw::nord::NsmpBank> bank,
                         juce::AudioBuffer<float>& out, double sampleRate, double seconds, int rootNote)
{
    if (sampleRate < 8000.0 || seconds < 1.0)
        return false;
    const auto sizes = padchord::chordSizes(sampleRate, seconds);
    const int L = sizes.loop, X = sizes.crossfade, P = sizes.preRoll;

    // The voice set is large (its whole voice pool lives inside it): on the heap.
    auto voices = std::make_unique<NordSynthVoiceSet>();
    voices->prepare(sampleRate, kBlock);
    if (bank != nullptr && bank->loaded && !bank->samples.empty())
        voices->setSampleBank(std::make_shared<const tavreldaw::nord::NordNsmpSampleBank>(std::move(bank)));
    bank.reset();
    voices->setParameters(params);
    // No note-off follows, so the chord is held for the whole render. Notes pair with
    // kChordVelocities by index.
    const auto notes = padchord::chordNotes(rootNote);
    for (size_t i = 0; i < notes.size(); ++i)
        voices->noteOn(notes[i], kChordVelocities[i], 1.0f);

    const int total = P + X + L;
    juce::AudioBuffer<float> scratch(2, total);
    scratch.clear();
    for (int pos = 0; pos < total; pos += kBlock)
    {
        const int n = std::min(kBlock, total - pos);
        voices->render(scratch.getWritePointer(0, pos), scratch.getWritePointer(1, pos), n);
    }
    voices.reset();

    if (out.getNumChannels() != 2 || out.getNumSamples() != L)
        out.setSize(2, L);
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* s = scratch.getReadPointer(ch);
        float* o = out.getWritePointer(ch);
        std::copy(s + P, s + P + L, o);
        // The start becomes the continuation of the end, fading into itself
        // by equal power, so the jump from the last sample to the first is seamless.
        for (int i = 0; i < X; ++i)
        {
            const double theta = (double) i / X * juce::MathConstants<double>::halfPi;
            // At i = 0 the weights are 1 and 0, so o[0] is s[P + L], the sample rendered right
            // after the one in o[L - 1]. By i = X the loop's own signal has taken over.
            o[i] = (float) (std::cos(theta) * s[P + L + i] + std::sin(theta) * o[i]);
        }
    }

    float whole = 0.0f, lastQuarter = 0.0f;
    const int quarterStart = L * 3 / 4;
    for (int ch = 0; ch < 2; ++ch)
    {
        const float* o = out.getReadPointer(ch);
        for (int i = 0; i < L; ++i)
        {
            const float m = std::abs(o[i]);
            whole = std::max(whole, m);
            if (i >= quarterStart)
                lastQuarter = std::max(lastQuarter, m);
        }
    }
    if (whole <= 1.0e-6f || lastQuarter <= 0.02f * whole)
        return false;
    // Only turns down, with one gain for both channels: a peak of 1.7 is halved, a peak of 0.5
    // stays.
    if (whole > 0.85f)
        out.applyGain(0.85f / whole);
    return true;
}
