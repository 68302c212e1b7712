#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>

// A channel's rotary speaker: an 800 Hz one-pole crossover splits the input into
// a drum (low) and a horn (high) path, each read from a short delay line whose
// length the rotor phase modulates (Doppler), with a little amplitude modulation
// and a slow level compensation (0.72..1.65) so that switching it on keeps the
// loudness. Rotor speeds follow their targets with first-order lags (Slow ->
// Fast: horn 0.9 s, drum 3.2 s; slowing: 1.2 s / 4.5 s; Stop: 1.4 s / 5.0 s).
// The amount ramps over 55 ms; at amount 0 the audio passes bit for bit and only
// the rotors move, in closed form.
// Thread contract: prepare with processing suspended (it sizes the delay); reset
// on the audio thread or with processing suspended; everything else on the audio
// thread, allocation-free.
class ChannelRotary
{
public:
    enum Mode
    {
        slow = 0,
        stop = 1,
        fast = 2
    };
    enum Line
    {
        lowLeft = 0,
        lowRight = 1,
        highLeft = 2,
        highRight = 3
    };

    // Rotor speed targets of a mode, rotations per second.
    struct Targets
    {
        double horn = 0.0, drum = 0.0;
    };
    static Targets targetsFor(int mode) noexcept;
    // The lag time constants (seconds) for moving from `speed` towards `target`.
    static double hornTimeConstant(double target, double speed) noexcept;
    static double drumTimeConstant(double target, double speed) noexcept;
    // 1 - exp(-1 / (max(seconds, 0.001) x rate)).
    static double coefficient(double seconds, double rate) noexcept;

    void prepare(double rate, int blockSize);
    // Back to rest: delay cleared, horn phase 0, drum phase pi / 2, speeds and
    // amount 0, level compensation neutral (gain 1).
    void reset() noexcept;
    void process(juce::AudioBuffer<float>& buffer, int numSamples, float amount, int mode) noexcept;
    // Linear-interpolated read of `line`, `delay` samples behind the write index.
    float readTap(int line, double delay) const noexcept;
    // Moves both rotors over n samples exactly as n per-sample steps would.
    void advanceRotors(int numSamples, double hornTarget, double drumTarget, double hornCoefficient,
                       double drumCoefficient) noexcept;
    // The rotors of a channel that is not processed in this block: the targets and
    // lags of `mode`, nothing at all when stopped and at rest.
    void advanceIdle(int numSamples, int mode) noexcept;

    double getRate() const noexcept { return rate; }
    double getHornPhase() const noexcept { return hornPhase; }
    double getDrumPhase() const noexcept { return drumPhase; }
    double getHornSpeed() const noexcept { return hornSpeed; }
    double getDrumSpeed() const noexcept { return drumSpeed; }
    float getSmoothedGain() const noexcept { return smoothedGain; }
    float getTargetGain() const noexcept { return targetGain; }
    float getAmount() const noexcept { return amount.getCurrentValue(); }
    int getDelayLength() const noexcept { return length; }
    bool isDirty() const noexcept { return dirty; }

private:
    void clearDelay() noexcept;
    void resetLevel() noexcept;

    double rate = 48000.0;
    double hornPhase = 0.0, drumPhase = juce::MathConstants<double>::halfPi;
    double hornSpeed = 0.0, drumSpeed = 0.0;
    float e = 0.0f, oneMinusE = 1.0f;
    float lowStateL = 0.0f, lowStateR = 0.0f;
    juce::AudioBuffer<float> delay;
    int length = 0;
    int writeIndex = 0;
    bool dirty = false;
    float inputCoefficient = 0.0f, gainCoefficient = 0.0f;
    float inputPower = 0.0f, outputPower = 0.0f;
    float targetGain = 1.0f, smoothedGain = 1.0f;
    std::uint32_t counter = 0;
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> amount;
};
