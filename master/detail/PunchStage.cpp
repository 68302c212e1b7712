/*
 * Thickens the signal by adding a high-passed, compressed and saturated copy to it, then equalises
 * the sum. process() cross-fades that result with the input, and applyMakeup() adds the matching
 * level later in the chain. The two keep separate ramps of equal length, started together by
 * setTarget() and each advanced by its own method, so both methods must run on every processed
 * block.
 */
#include "master/detail/PunchStage.h"

#include <algorithm>
#include <cmath>

namespace tavrel::master::detail
{
namespace
{
float punchDbGain(float db) { return std::pow(10.0f, db / 20.0f); }

float makeupGain(float db) noexcept { return db > -100.0f ? std::pow(10.0f, db / 20.0f) : 0.0f; }
} // namespace

void PunchStage::prepare(double sampleRate, int scratchSize, bool enabled)
{
    using Coeffs = juce::dsp::IIR::Coefficients<float>;
    mix.reset(sampleRate, 0.005);
    makeupDb.reset(sampleRate, 0.005);
    mix.setCurrentAndTargetValue(enabled ? 1.0f : 0.0f);
    // This ramp runs in decibels, from 0 dB when off to 1 dB when on, which is a gain of about
    // 1.122.
    makeupDb.setCurrentAndTargetValue(enabled ? 1.0f : 0.0f);
    filtersCleared = false;

    auto lowShelf = Coeffs::makeLowShelf(sampleRate, 90.0, 0.7f, punchDbGain(3.0f));
    auto peak = Coeffs::makePeakFilter(sampleRate, 320.0, 1.2f, punchDbGain(-2.0f));
    auto highPass = Coeffs::makeHighPass(sampleRate, 130.0, (float) (1.0 / std::sqrt(2.0)));

    dryScratch.setSize(2, scratchSize, false, true, false);
    sideScratch.setSize(2, scratchSize, false, true, false);
    for (size_t ch = 0; ch < 2; ++ch)
    {
        sideFilters[ch].coefficients = highPass;
        eqFilters[ch][0].coefficients = lowShelf;
        eqFilters[ch][1].coefficients = peak;
    }
    compressor.prepare({sampleRate, (juce::uint32) scratchSize, 2});
    // In the steady state a level of -7 dB lies 14 dB over the threshold; the ratio leaves 4 dB of
    // that, giving -17 dB.
    compressor.setThreshold(-21.0f);
    compressor.setRatio(3.5f);
    compressor.setAttack(12.0f);
    compressor.setRelease(140.0f);
    resetFilters();
}

void PunchStage::setTarget(bool enabled) noexcept
{
    mix.setTargetValue(enabled ? 1.0f : 0.0f);
    makeupDb.setTargetValue(enabled ? 1.0f : 0.0f);
}

// Includes the compressor's envelope, so old loud material cannot duck the first sound after a
// reset.
void PunchStage::resetFilters() noexcept
{
    for (auto& f : sideFilters)
        f.reset();
    for (auto& channel : eqFilters)
        for (auto& f : channel)
            f.reset();
    compressor.reset();
}

void PunchStage::process(juce::AudioBuffer<float>& buffer, bool enabled) noexcept
{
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
    const int pieceMax = sideScratch.getNumSamples();
    if (pieceMax <= 0 || channels <= 0)
        return;

    // With the fade settled at 1 the dry signal is not needed, so the segment is worked on in
    // place and the copy and cross-fade are skipped.
    const bool fullyWet = enabled && !mix.isSmoothing() && mix.getCurrentValue() == 1.0f;
    for (int start = 0; start < total; start += pieceMax)
        runSegment(buffer, start, std::min(pieceMax, total - start), channels, fullyWet);
}

void PunchStage::runSegment(juce::AudioBuffer<float>& buffer, int start, int n, int channels, bool fullyWet) noexcept
{
    float* out[2] = {buffer.getWritePointer(0, start), channels > 1 ? buffer.getWritePointer(1, start) : nullptr};
    float* side[2] = {sideScratch.getWritePointer(0), sideScratch.getWritePointer(1)};
    float* target[2] = {out[0], out[1]};
    if (!fullyWet)
        for (int ch = 0; ch < channels; ++ch)
        {
            // Despite the buffer's name, this copy becomes the wet signal; the dry one stays in
            // the output buffer until the cross-fade.
            target[ch] = dryScratch.getWritePointer(ch);
            std::copy(out[ch], out[ch] + n, target[ch]);
        }

    // Side chain: high-pass, then the compressor on both of its channels.
    for (int ch = 0; ch < channels; ++ch)
    {
        std::copy(out[ch], out[ch] + n, side[ch]);
        auto& hp = sideFilters[(size_t) ch];
        for (int i = 0; i < n; ++i)
            side[ch][i] = hp.processSample(side[ch][i]);
    }
    // The compressor loop below reads both side channels, so a mono signal fills the second one,
    // which would otherwise hold stale samples.
    if (channels == 1)
        std::copy(side[0], side[0] + n, side[1]);
    for (int i = 0; i < n; ++i)
    {
        side[0][i] = compressor.processSample(0, side[0][i]);
        side[1][i] = compressor.processSample(1, side[1][i]);
    }

    // Parallel saturated sum, then the punch EQ.
    for (int ch = 0; ch < channels; ++ch)
    {
        float* t = target[ch];
        const float* s = side[ch];
        for (int i = 0; i < n; ++i)
        {
            // The clamp limits what padeTanh receives: a side sample of 3 becomes 5.85 and is cut
            // to 5. The direct signal stays at full level, with the result added on top.
            const float x = std::clamp(1.95f * s[i], -5.0f, 5.0f);
            t[i] += 0.45f * padeTanh(x);
        }
        // Runs after the sum, so the EQ shapes the direct and the saturated part alike.
        for (auto& f : eqFilters[(size_t) ch])
            for (int i = 0; i < n; ++i)
                t[i] = f.processSample(t[i]);
    }

    if (fullyWet)
    {
        mix.skip(n);
        return;
    }
    for (int i = 0; i < n; ++i)
    {
        const float h = mix.getNextValue();
        for (int ch = 0; ch < channels; ++ch)
            out[ch][i] = out[ch][i] + (target[ch][i] - out[ch][i]) * h;
    }
}

// Covers every channel of the buffer, unlike process(), which handles two at most.
void PunchStage::applyMakeup(juce::AudioBuffer<float>& buffer) noexcept
{
    const int channels = buffer.getNumChannels();
    const int n = buffer.getNumSamples();
    int i = 0;
    if (makeupDb.isSmoothing())
    {
        // Only the ramping part goes sample by sample. At 48 kHz a fresh 5 ms ramp takes 240
        // samples, so a 512-sample block leaves 272 for the bulk multiply below.
        for (; i < n && makeupDb.isSmoothing(); ++i)
        {
            const float g = makeupGain(makeupDb.getNextValue());
            for (int ch = 0; ch < channels; ++ch)
                buffer.getWritePointer(ch)[i] *= g;
        }
    }
    if (i >= n)
        return;
    const float g = makeupGain(makeupDb.getTargetValue());
    // With punch off the target is 0 dB, exactly a gain of 1, and the buffer is left untouched.
    if (g == 1.0f)
        return;
    for (int ch = 0; ch < channels; ++ch)
        juce::FloatVectorOperations::multiply(buffer.getWritePointer(ch, i), g, n - i);
}
} // namespace tavrel::master::detail
