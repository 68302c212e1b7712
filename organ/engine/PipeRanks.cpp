/*
 * Holds the fixed voicing of the ranks and the temperament offsets, and derives from them a pipe's
 * frequency and how many harmonics fit below the sample rate's ceiling. The frequency combines a
 * rank's key offset, the pitch class's cents and the tuning; the harmonic count then takes that
 * frequency. The functions keep no state, and the lookups tolerate indices outside their tables.
 */
#include "organ/engine/PipeRanks.h"

#include <algorithm>
#include <cmath>

namespace tavreldaw::organ::pipe
{
namespace
{
// clang-format off
// name, offset, harmonics, attack, release, attack spectrum, brightness, chiff
// decay, chiff level, wobble, gain, detune, crescendo threshold and level.
constexpr PipeRank ranks[numRanks] = {
    { "Principal", 0, { 1, 0.46f, 0.3f, 0.2f, 0.14f, 0.1f, 0.072f, 0.052f, 0.037f, 0.027f, 0.019f, 0.013f },
      8, 95, 58, 0.2f, 13, 0.07f, 1.25f, 0.86f, 0, 0, 0.82f },
    { "Flute", 0, { 1, 0.17f, 0.055f, 0.022f, 0.009f, 0.004f, 0.002f, 0.001f, 0, 0, 0, 0 },
      24, 155, 105, 0.08f, 18, 0.045f, 0.75f, 0.78f, 0, 0.08f, 0.68f },
    { "Gedackt", 0, { 1, 0, 0.31f, 0, 0.135f, 0, 0.06f, 0, 0.027f, 0, 0.012f, 0 },
      17, 145, 88, 0.12f, 16, 0.05f, 0.85f, 0.82f, 0, 0.18f, 0.72f },
    { "Bourdon", -12, { 1, 0, 0.39f, 0, 0.18f, 0, 0.082f, 0, 0.036f, 0, 0.016f, 0 },
      32, 220, 120, 0.1f, 20, 0.038f, 0.68f, 0.76f, 0, 0.1f, 0.78f },
    { "Octave", 12, { 1, 0.44f, 0.28f, 0.18f, 0.12f, 0.08f, 0.055f, 0.038f, 0.026f, 0.018f, 0.012f, 0.008f },
      6, 82, 48, 0.24f, 10, 0.082f, 1.45f, 0.66f, 0, 0.28f, 0.74f },
    { "Mixture", 0, { 0, 0.78f, 0.64f, 0.49f, 0.35f, 0.24f, 0.16f, 0.11f, 0.075f, 0.05f, 0.034f, 0.022f },
      4.5f, 72, 42, 0.35f, 8, 0.095f, 1.8f, 0.52f, 0, 0.52f, 0.72f },
    { "Strings", 0, { 1, 0.57f, 0.43f, 0.32f, 0.24f, 0.18f, 0.135f, 0.102f, 0.077f, 0.058f, 0.043f, 0.032f },
      30, 180, 135, 0.18f, 20, 0.035f, 1.05f, 0.62f, 3.4f, 0.38f, 0.68f },
    { "Reed", 0, { 1, 0.83f, 0.68f, 0.55f, 0.45f, 0.37f, 0.3f, 0.245f, 0.198f, 0.158f, 0.125f, 0.098f },
      11, 105, 72, 0.28f, 14, 0.06f, 1.35f, 0.68f, 0, 0.62f, 0.72f },
    { "Trumpet", 0, { 0.82f, 0.78f, 1, 0.91f, 0.74f, 0.57f, 0.43f, 0.32f, 0.235f, 0.17f, 0.121f, 0.085f },
      8, 92, 54, 0.34f, 11, 0.075f, 1.55f, 0.72f, 0, 0.74f, 0.82f },
    { "Choir", 0, { 1, 0.27f, 0.125f, 0.062f, 0.032f, 0.017f, 0.009f, 0.005f, 0.003f, 0.002f, 0.001f, 0 },
      20, 150, 96, 0.11f, 17, 0.042f, 0.8f, 0.66f, 0, 0.42f, 0.66f },
    { "Pedal", -12, { 1, 0.32f, 0.13f, 0.055f, 0.024f, 0.011f, 0.005f, 0.002f, 0.001f, 0, 0, 0 },
      38, 260, 145, 0.08f, 22, 0.028f, 0.55f, 0.84f, 0, 0.16f, 0.9f },
};

// Cents per pitch class C .. B; 0 is equal temperament.
constexpr double temperaments[numTemperaments][12] = {
    { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 },
    { 0, 1.8, -2.2, 1.1, -1.4, 2.0, -0.6, 1.3, -2.0, 1.7, -1.1, 0.5 },
    { 0, -4.2, 3.1, -5.8, 2.2, -2.7, -6.4, 2.8, -3.5, 4.0, -5.0, 1.2 },
    { 0, 2.4, -7.8, -1.8, -9.6, -5.2, -1.4, 1.6, -7.0, -9.2, -5.8, -10.6 },
};
// clang-format on
} // namespace

// Out-of-range ranks get the nearest end of the table, so -1 reads the first rank, whereas
// rankName answers them with an empty string.
const PipeRank& rank(int r) noexcept
{
    return ranks[std::clamp(r, 0, numRanks - 1)];
}

const char* rankName(int r) noexcept
{
    return r >= 0 && r < numRanks ? ranks[r].name : "";
}

// The double modulo folds negative pitch classes too: -1 becomes 11.
double temperamentCents(int t, int pitchClass) noexcept
{
    return temperaments[std::clamp(t, 0, numTemperaments - 1)][((pitchClass % 12) + 12) % 12];
}

// Note 69 is the reference, but its own temperament offset applies as well: with tuningA 440 it
// sounds at 440 Hz in temperament 0 and at about 440.43 Hz in temperament 1, where its class is
// 1.7 cents sharp.
double pipeFrequency(int r, int key, int temperament, double tuningA) noexcept
{
    // The offset counts semitones and may push the note below 0: key 5 with -12 gives -7, which
    // the next line folds to class 5.
    const int n = key + rank(r).offset;
    const int p = ((n % 12) + 12) % 12; // pitch class also for negative n
    return tuningA * std::pow(2.0, ((double) (n - 69) + temperamentCents(temperament, p) / 100.0) / 12.0);
}

int harmonicCount(double frequency, double sampleRate, int limit) noexcept
{
    // Partials stay below 0.46 of the sample rate, a little under half: at 48 kHz that is 22080
    // Hz, so a 4186 Hz pipe gets 5. The floor on the frequency keeps 0 from dividing by zero; such
    // a pipe simply ends at the limit.
    const double fit = std::floor(0.46 * sampleRate / std::max(frequency, 0.001));
    return std::max(0, (int) std::min(fit, (double) limit));
}
} // namespace tavreldaw::organ::pipe
