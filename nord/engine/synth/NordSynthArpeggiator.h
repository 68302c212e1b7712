#pragma once

// Beat divisions shared by the arpeggiator, the synth LFO sync and the effects chain.
// Thread contract: pure functions, any thread.
namespace NordSynth
{
// The member of {2, 3, 4, 6, 8, 12, ... 384, 512} (steps per 32 beats) nearest
// to max(x, 1e-9) in log distance; on a tie the smaller.
double nearestDivision(double x) noexcept;
// The division for a rate in steps (or cycles) per second at the host's
// beats per sample and the sample rate.
double syncDivision(double stepsPerSecond, double beatsPerSample, double sampleRate) noexcept;
} // namespace NordSynth
