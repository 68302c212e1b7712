#pragma once

#include <complex>
#include <cstdint>

// The sample zones' tone filters. They are defined at the keyboard's internal
// rate of 43402.34375 Hz (one-pole low-passes by their pole, second-order
// sections by their coefficients) and moved to the host rate at note start:
// a one-pole keeps its -3 dB frequency, a section maps its poles and zeros
// (z -> z^(43402.34375 / rate)) and keeps its magnitude at a reference frequency.
// Thread contract: pure functions and per-voice records; any thread.

// The tone curve of one zone at one key: gain codes and levels, and the
// section coefficients y0..y3 (frequency coefficients y0, y1; damping y2, y3).
struct NordSynthToneCurve
{
    uint16_t codeA = 0x3800, codeB = 0x3800;
    float levelA = 0.0f, levelB = 0.0f;
    float y[4] {};
};

// The bank's tone curve settings: three key points (low, centre, high) with a
// frequency in Hz and two gains in tenths of a dB, and the curve type 0..2.
struct NordSynthToneCurveSettings
{
    int32_t frequency[3] { 1000, 1000, 1000 };
    int32_t gainA[3] {}, gainB[3] {};
    int32_t curveType = 0;
};

struct NordSynthToneSettings
{
    float firstAmount = 1.0f, secondAmount = 1.0f; // one-pole amounts, 1 = off
    float filterAmount = 1.0f, filterShape = -1.0f;
    float twoPole = 0.0f;
    float lowGain = 1.0f, bandGain = 0.0f;
    int32_t keyByte = 0;
};

// The tone filter a voice runs on every sample (each channel its own state).
struct NordSynthZoneTone
{
    float amount[4] {};
    int32_t count = 0;
    bool sectionOn = false, fixedOn = false, active = false;
    float fixedGain = 1.0f;
    float section[5] {};
    float fixed[2][5] {};
    float onePole[2][4] {};
    float state[2][3][2] {};

    void clear() noexcept;
    // One sample of channel 0 or 1.
    float process(int channel, float x) noexcept;
};

namespace NordSynth
{
constexpr double kToneRate = 43402.34375;

double resampleOnePole(double pole, double rate) noexcept;
std::complex<double> complexPower(std::complex<double> z, double e) noexcept;
double biquadMagnitude(double b0, double b1, double b2, double a1, double a2, double omega) noexcept;
// Writes b0', b1', b2', a1', a2' and returns true when the section could be moved.
bool resampleBiquad(double b0, double b1, double b2, double a1, double a2, double exponent, double referenceHz,
                    double rate, float* result) noexcept;

uint16_t gainToCode(float gain) noexcept;
float codeToGain(uint16_t code) noexcept;
// The tone gain (one-pole amount) for a key byte -64..64.
float toneGain(int keyByte) noexcept;

NordSynthToneCurve evaluateToneCurve(const NordSynthToneCurveSettings& settings, int keyOffset) noexcept;
NordSynthToneSettings buildToneSettings(int flags, int keyByte, const NordSynthToneCurve& curve, int velocity,
                                        bool velocityOn) noexcept;
void setupZoneTone(NordSynthZoneTone& tone, const NordSynthToneSettings& settings, double rate, bool fixedOn,
                   int keyOffset) noexcept;
} // namespace NordSynth
