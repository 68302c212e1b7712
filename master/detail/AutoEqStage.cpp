/*
 * Filters a copy of the signal through four bands in series and cross-fades between the untouched
 * input and that copy. setTarget() moves the fade and process() advances it one step per frame, so
 * both are called for each block, in that order. prepare() does the allocating.
 */
#include "master/detail/AutoEqStage.h"

#include <algorithm>
#include <cmath>

namespace tavrel::master::detail
{
namespace
{
float dbGain(float db) { return std::pow(10.0f, db / 20.0f); }
} // namespace

void AutoEqStage::prepare(double sampleRate, int scratchSize, bool enabled)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    mix.reset(sampleRate, 0.010);
    mix.setCurrentAndTargetValue(enabled ? 1.0f : 0.0f);
    filtersCleared = false;

    // The shelf frequency is held below half the sample rate: at 22050 Hz it becomes 9922.5 Hz
    // instead of 11000.
    const Coeffs::Ptr bands[4] = {
        Coeffs::makeLowShelf(sampleRate, 110.0, 0.7f, dbGain(1.5f)),
        Coeffs::makePeakFilter(sampleRate, 450.0, 1.0f, dbGain(-1.5f)),
        Coeffs::makePeakFilter(sampleRate, 3000.0, 1.2f, dbGain(-1.0f)),
        Coeffs::makeHighShelf(sampleRate, std::min(0.45 * sampleRate, 11000.0), 0.7f, dbGain(2.0f)),
    };
    scratch.setSize(2, scratchSize, false, true, false);
    for (auto& channel : filters)
        for (size_t b = 0; b < channel.size(); ++b)
        {
            // Both channels share one coefficient set per band, while each filter keeps its own
            // history.
            channel[b].coefficients = bands[b];
            channel[b].reset();
        }
}

void AutoEqStage::setTarget(bool enabled) noexcept { mix.setTargetValue(enabled ? 1.0f : 0.0f); }

void AutoEqStage::resetFilters() noexcept
{
    for (auto& channel : filters)
        for (auto& f : channel)
            f.reset();
}

void AutoEqStage::process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
    // All three conditions matter: a stage just switched off must keep running until its fade
    // reaches zero.
    if (!enabled && !mix.isSmoothing() && mix.getCurrentValue() == 0.0f)
    {
        if (!filtersCleared)
        {
            resetFilters();
            filtersCleared = true;
        }
        return;
    }
    filtersCleared = false;

    const int channels = std::min(2, buffer.getNumChannels());
    const int total = buffer.getNumSamples();
    const int pieceMax = scratch.getNumSamples();
    // An unprepared stage has no scratch, and a piece length of 0 would never advance the loop
    // below.
    if (pieceMax <= 0 || channels <= 0)
        return;

    for (int start = 0; start < total; start += pieceMax)
    {
        // With 8192 samples of scratch, a 20000-sample block runs as 8192, 8192 and 3616; filters
        // and fade carry on across the pieces.
        const int n = std::min(pieceMax, total - start);
        float* out[2] = {buffer.getWritePointer(0, start), channels > 1 ? buffer.getWritePointer(1, start) : nullptr};
        float* eq[2] = {scratch.getWritePointer(0), scratch.getWritePointer(1)};
        for (int ch = 0; ch < channels; ++ch)
        {
            std::copy(out[ch], out[ch] + n, eq[ch]);
            for (auto& f : filters[(size_t) ch])
                for (int i = 0; i < n; ++i)
                    eq[ch][i] = f.processSample(eq[ch][i]);
        }
        for (int i = 0; i < n; ++i)
        {
            const float g = mix.getNextValue();
            for (int ch = 0; ch < channels; ++ch)
                out[ch][i] = out[ch][i] + (eq[ch][i] - out[ch][i]) * g;
        }
    }
}
} // namespace tavrel::master::detail
