#pragma once

#include <array>
#include <cstdint>

namespace tavreldaw::organ
{
// Divider-style tone source of the transistor organ: twelve master
// oscillators, one per pitch class, and the 96 tones C1 .. B8 (MIDI 24 .. 119)
// derived by octave doubling of integer phases, so all octaves of a pitch
// class stay locked. Each tone gives a band-limited square, a 36 % pulse and a
// rising saw; only the tones in the active list change their outputs.
// Thread contract: owned by the transistor engine; prepare and reset while it
// is out of rendering, the rest on the audio thread. No allocation.
class TransistorToneGenerator
{
public:
    static constexpr int numTones = 96;
    static constexpr int firstNote = 24;

    bool prepare(double sampleRate, std::uint64_t seed) noexcept;
    void reset() noexcept;
    void setActiveTones(std::uint64_t lowMask, std::uint32_t highMask) noexcept;
    void tick(double pitchFactor) noexcept;

    // By MIDI note 24 .. 119; other notes read 0.
    float square(int note) const noexcept { return valid(note) ? squares[(std::size_t) (note - firstNote)] : 0.0f; }
    float pulse(int note) const noexcept { return valid(note) ? pulses[(std::size_t) (note - firstNote)] : 0.0f; }
    float saw(int note) const noexcept { return valid(note) ? saws[(std::size_t) (note - firstNote)] : 0.0f; }
    double frequency(int note) const noexcept { return valid(note) ? toneFrequency[(std::size_t) (note - firstNote)] : 0.0; }

    // All 96 outputs by tone index, for sums over every tone.
    const float* squareOutputs() const noexcept { return squares.data(); }
    const float* pulseOutputs() const noexcept { return pulses.data(); }
    const float* sawOutputs() const noexcept { return saws.data(); }

    std::uint32_t baseIncrementOf(int pitchClass) const noexcept { return baseIncrement[(std::size_t) pitchClass]; }
    std::uint32_t phaseOf(int pitchClass) const noexcept { return phase[(std::size_t) pitchClass]; }
    int activeCount() const noexcept { return numActive; }

private:
    static bool valid(int note) noexcept { return note >= firstNote && note < firstNote + numTones; }

    void updateSteps(double factor) noexcept;
    void renderOctave(int octave) noexcept;
    void renderOctavePair(int firstOctave) noexcept; // with eight lanes
    void renderOctavePairs() noexcept;               // every pair with a listed tone

    double sampleRate = 48000.0;
    std::uint64_t seed = 0;
    std::array<std::uint32_t, 12> baseIncrement {}, currentIncrement {};
    alignas(16) std::array<std::uint32_t, 12> phase {};
    std::array<double, numTones> toneFrequency {};
    alignas(32) std::array<float, numTones> squares {};
    alignas(32) std::array<float, numTones> pulses {};
    alignas(32) std::array<float, numTones> saws {};
    // What each tone's step gives its residuals (step, 1 - step, inverse step),
    // kept from one tick to the next while the pitch factor, and so every
    // increment, stays the same.
    alignas(32) std::array<float, numTones> toneStep {};
    alignas(32) std::array<float, numTones> toneEdge {};
    alignas(32) std::array<float, numTones> toneInverseStep {};
    alignas(32) std::array<std::int32_t, numTones> toneOn {}; // -1 listed, 0 not
    double stepsFactor = 1.0;
    bool stepsKnown = false;
    std::uint32_t activeOctaves = 0; // bit o: a tone of octave o is listed
    int numActive = 0;
    bool eightLanes = false; // octaves two at a time in eight-lane runs
    bool ready = false;
};
} // namespace tavreldaw::organ
