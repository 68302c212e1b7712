/*
 * Mixes one block of an auditioned clip into the output, keeping the play position and ramp level
 * in the shared state so that the next block continues where this one ended. A try-lock guards
 * that state, early exits cover a preview that is idle or cancelled, and the loop then resamples,
 * fades and adds. When playback ends, the state is marked as no longer playing.
 */
#include "engine/voice/SamplePreviewPlayer.h"

#include <algorithm>
#include <cmath>

void SamplePreviewPlayer::mixInto(TimbreAudition::State& state, juce::AudioBuffer<float>& output, double rate) noexcept
{
    if (!state.lock.tryEnter())
        return; // the loader is handing over a clip: skip this block
    const juce::ScopeGuard unlock { [&state] { state.lock.exit(); } };

    if (!state.playing || !std::isfinite(rate) || rate < 8000.0)
        return;
    if (state.cancelled.load())
    {
        state.playing = false;
        return;
    }

    const auto& clip = state.buffer;
    const int length = clip.getNumSamples();
    const int clipChannels = clip.getNumChannels();
    const double clipRate = state.sourceRate;
    // An unusable clip skips the loop and is retired below; interpolation needs at least two
    // frames.
    bool ended = length < 2 || clipChannels < 1 || !(clipRate > 0.0) || !std::isfinite(clipRate);
    const bool fading = state.stopped.load() || state.generation.load() != state.readyGeneration.load();
    // At 48 kHz the full ramp takes 576 samples.
    const float step = (float) (1.0 / (kRampSeconds * rate));
    const double advance = clipRate / rate;
    const double endFadeFrames = kEndFadeSeconds * clipRate;
    const int outChannels = std::min(2, output.getNumChannels());
    const int n = output.getNumSamples();
    float* out[2] = { outChannels > 0 ? output.getWritePointer(0) : nullptr,
                      outChannels > 1 ? output.getWritePointer(1) : nullptr };

    double position = state.position;
    float ramp = state.startGain;
    for (int i = 0; i < n && !ended; ++i)
    {
        // The last frame serves only as a right-hand neighbour: index + 1 must stay inside the
        // clip.
        if (position >= (double) (length - 1))
        {
            ended = true;
            break;
        }
        if (fading)
        {
            if (ramp <= 0.0f)
            {
                ended = true;
                break;
            }
            // Falls from whatever level the fade-in reached, so a stop halfway through does not
            // jump to full level first.
            ramp = std::max(ramp - step, 0.0f);
        }
        else
            ramp = std::min(ramp + step, 1.0f);
        const float endGain = (float) std::clamp(((double) (length - 1) - position) / endFadeFrames, 0.0, 1.0);
        const int index = (int) position;
        const float frac = (float) (position - (double) index);
        const float gain = state.level * ramp * endGain;
        for (int ch = 0; ch < outChannels; ++ch)
        {
            const float* x = clip.getReadPointer(std::min(ch, clipChannels - 1));
            const float v = std::clamp(x[index] + (x[index + 1] - x[index]) * frac, -1.0f, 1.0f);
            out[ch][i] += gain * v;
        }
        position += advance;
    }
    state.position = position;
    state.startGain = ramp;

    if (ended)
    {
        state.playing = false;
        // Only a status still at ready becomes idle; another value written meanwhile is kept.
        int ready = TimbreAudition::ready;
        state.status.compare_exchange_strong(ready, TimbreAudition::idle);
    }
}
