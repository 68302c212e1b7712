/*
 * Renders one channel block by block. process() first works out the send and gain ramps, then
 * takes one of two paths: a channel with sound or still in its hold time runs the whole strip and
 * is mixed, while an idle one only moves its smoothed values on and lets the echo line run out.
 * Echo, compressor, gain and meter values live behind st, which setUnits() can point at the
 * engine's state, so that call comes before prepare(), which writes the starting values there. The
 * cut filters, the EQ and the pending EQ jump stay in the strip.
 */
#include "engine/voice/ChannelStrip.h"

#include "engine/dsp/SilentBuffer.h"

#include <cmath>

namespace
{
// Being below 1, this makes the repeats die away: an input of 1 comes back as 1, then 0.32, then
// about 0.10, each times the echo level.
constexpr float kEchoFeedback = 0.32f;
// Has to stay shorter than the 0.6 s line that prepare() allocates, or runEcho() would cut the
// delay down to the line's length.
constexpr double kEchoDelaySeconds = 0.38;
// Counted in whole blocks: at 48000 Hz and 512 samples it is 56 blocks, so the 57th silent block
// is the first that can go idle.
constexpr double kTailHoldSeconds = 0.6;
constexpr double kGainSlewSeconds = 0.02;
} // namespace

// The own units are declared before st and compressor, so they exist when these pointers are
// taken. Neither pointer is null, even if setUnits() is not called.
ChannelStrip::ChannelStrip()
    : ownState(std::make_unique<ChannelRenderState>()), ownCompressor(std::make_unique<juce::dsp::Compressor<float>>()),
      st(ownState.get()), compressor(ownCompressor.get())
{
}

void ChannelStrip::setUnits(const ChannelStripUnits& u) noexcept
{
    units = u;
    st = u.state != nullptr ? u.state : ownState.get();
    compressor = u.compressor != nullptr ? u.compressor : ownCompressor.get();
}

// The gain scales the measured peak, not the samples. A cleared buffer returns early and leaves
// the published peaks alone; a mono buffer reports its left side for both.
float ChannelStrip::meterPeaks(const juce::AudioBuffer<float>& channel, int n, float g) noexcept
{
    if (channel.hasBeenCleared())
        return 0.0f;
    const float left = channel.getMagnitude(0, 0, n) * g;
    const float right = channel.getNumChannels() > 1 ? channel.getMagnitude(1, 0, n) * g : left;
    st->raisePeaks(left, right);
    return juce::jmax(left, right);
}

// The snap to an exact 0 matters, since idleAtRest() waits for it. From a level of 1.0 the meter
// gets there after 112 blocks without signal.
void ChannelStrip::fallLevel(float peak) noexcept
{
    float level = st->meterLevel.load(std::memory_order_relaxed) * 0.94f;
    if (level < 0.001f)
        level = 0.0f;
    st->meterLevel.exchange(juce::jmax(level, peak));
}

void ChannelStrip::clearEcho() noexcept
{
    st->delayBuffer.clear();
    st->delayWrite = 0;
    st->delayActive = false;
    st->delayCountA = 0;
}

void ChannelStrip::resetFilters() noexcept
{
    threeBand.reset();
    for (auto& side : cutState)
        side[0] = side[1] = 0.0f;
}

void ChannelStrip::prepare(double sampleRate, int blockSize, const ChannelStripInputs& start)
{
    fs = sampleRate;
    auto& sendSmoother = st->reverbSend;
    auto& echoSmoother = st->delayAmount;
    auto& compSmoother = st->compAmount;
    sendSmoother.reset((int) std::lround(0.03 * fs));
    sendSmoother.setCurrentAndTargetValue(start.send);
    echoSmoother.reset((int) std::lround(0.05 * fs));
    echoSmoother.setCurrentAndTargetValue(start.echo);
    compSmoother.reset((int) std::lround(0.045 * fs));
    compSmoother.setCurrentAndTargetValue(start.comp);
    compressor->prepare({ fs, (juce::uint32) juce::jmax(1, blockSize), 2 });
    compressor->setAttack(8.0f);
    compressor->setRelease(150.0f);
    st->compGain = 1.0f;
    st->compActive = false;
    for (auto& side : cutState)
        side[0] = side[1] = 0.0f;
    threeBand.prepare(fs, start.eqLow, start.eqMid, start.eqHigh);
    // The line at 48000 Hz and 512-sample blocks is 512 + 28800 = 29312 samples, of which the
    // echo's delay uses 18240.
    prepareSilentBuffer(st->delayBuffer, 2, juce::jmax(1, blockSize) + (int) (0.6 * fs));
    clearEcho();
    // Has to follow clearEcho(), which sets the flag to false.
    st->delayActive = start.echo > 0.001f;
    // Starting at the target avoids a fade-in on the first block.
    st->channelGain = start.targetGain;
    st->silentBlocks = 0;
}

// Adds the echo to the channel in place, or with feedInput false replaces the channel by the tail
// alone. The returned peak is that of the line's output before the echo level is applied, so a low
// level does not make the tail look finished.
float ChannelStrip::runEcho(juce::AudioBuffer<float>& channel, int n, bool feedInput) noexcept
{
    auto& delay = st->delayBuffer;
    auto& echoSmoother = st->delayAmount;
    const int len = delay.getNumSamples();
    // Without a line there is nothing to read, and the modulo at the end would divide by zero.
    if (len < 1 || delay.getNumChannels() < 2)
        return 0.0f;
    // Keeping d below len means that a single wrap brings the read index back into the line.
    const int d = juce::jmin((int) (kEchoDelaySeconds * fs), len - 1);
    float peak = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
    {
        float* x = channel.getWritePointer(ch);
        float* buf = delay.getWritePointer(ch);
        // The copy starts again from the block's first level for each side; the shared smoother
        // itself is moved on once, after both sides.
        auto smoother = echoSmoother; // both sides follow the same ramp
        int w = st->delayWrite;
        for (int i = 0; i < n; ++i)
        {
            const float l = smoother.getNextValue();
            int r = w - d;
            if (r < 0)
                r += len;
            const float delayed = buf[r];
            // The input is kept before x[i] is overwritten, so the line is fed the dry sample and
            // the echo level has no effect on the feedback.
            const float in = feedInput ? x[i] : 0.0f;
            x[i] = in + l * delayed;
            buf[w] = delayed * kEchoFeedback + in;
            peak = juce::jmax(peak, std::abs(delayed));
            if (++w >= len)
                w = 0;
        }
    }
    echoSmoother.skip(n);
    // Gives the same position as the wrapping index in the loop: 29000 + 512 in a line of 29312
    // becomes 200.
    st->delayWrite = (st->delayWrite + n) % len;
    return peak;
}

// Gains run from g0 to g1 and send levels from s0 to s1 across the block. Changes below 1e-4 are
// treated as constant at the end value.
void ChannelStrip::mix(const juce::AudioBuffer<float>& channel, int n, float g0, float g1, float s0, float s1,
                       juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* send) noexcept
{
    const int outs = juce::jmin(2, output.getNumChannels());
    if (g1 > 1e-6f || g0 > 1e-6f)
        for (int k = 0; k < outs; ++k)
        {
            if (std::abs(g1 - g0) < 1e-4f)
                output.addFrom(k, 0, channel, k, 0, n, g1);
            else
                output.addFromWithRamp(k, 0, channel.getReadPointer(k), n, g0, g1);
        }
    if (send != nullptr && juce::jmax(s0, s1) > 0.0005f)
    {
        // The ramp joins the two products in a straight line: with gain and send both going from 0
        // to 1, the middle of the block gets 0.5, not 0.25.
        const float a = g0 * s0, b = g1 * s1;
        if (juce::jmax(a, b) > 1e-6f)
            for (int k = 0; k < juce::jmin(2, send->getNumChannels()); ++k)
            {
                if (std::abs(b - a) < 1e-4f)
                    send->addFrom(k, 0, channel, k, 0, n, b);
                else
                    send->addFromWithRamp(k, 0, channel.getReadPointer(k), n, a, b);
            }
    }
}

void ChannelStrip::addOrganAux(const juce::AudioBuffer<float>* aux, int n, float g0, float g1, juce::AudioBuffer<float>* send) noexcept
{
    // A buffer shorter than the block is refused, as reading n samples would run past its end.
    if (aux == nullptr || send == nullptr || aux->hasBeenCleared() || aux->getNumSamples() < n || !(g1 > 1e-6f || g0 > 1e-6f))
        return;
    for (int k = 0; k < juce::jmin(2, send->getNumChannels(), aux->getNumChannels()); ++k)
    {
        if (std::abs(g1 - g0) < 1e-4f)
            send->addFrom(k, 0, *aux, k, 0, n, g1);
        else
            send->addFromWithRamp(k, 0, aux->getReadPointer(k), n, g0, g1);
    }
}

void ChannelStrip::requestEqImmediate(float low, float mid, float high) noexcept
{
    eqJumpGains[0].store(low, std::memory_order_relaxed);
    eqJumpGains[1].store(mid, std::memory_order_relaxed);
    eqJumpGains[2].store(high, std::memory_order_relaxed);
    // Stored last with release, so that a process() which takes the flag with acquire also sees
    // the three gains written above.
    eqJumpRequested.store(true, std::memory_order_release);
}

// The send ramp, the gain slew and the silent block count are not tested, because process() has
// already updated them before it asks. Comparisons are exact, so that skipping the idle work
// changes no value.
bool ChannelStrip::idleAtRest(const ChannelStripInputs& in) const noexcept
{
    const float level = st->meterLevel.load(std::memory_order_relaxed);
    // Minus zero compares equal to 0, yet fallLevel() would replace it with plus zero, so it does
    // not count as rest.
    if (!(level == 0.0f) || std::signbit(level)) // the meter has fallen to 0
        return false;
    if (in.rotary && units.rotary != nullptr) // the rotors turn
        return false;
    if (!threeBand.isAtRestAt(in.eqLow, in.eqMid, in.eqHigh))
        return false;
    if (const auto* chain = units.chain; chain != nullptr && !(in.ampEq.isHeldBy(*chain) && chain->isAtRest()))
        return false;
    // No echo tail, the echo and compressor levels at rest at their inputs, the
    // compressor off with no makeup.
    const auto& echo = st->delayAmount;
    const auto& comp = st->compAmount;
    return !st->delayActive && !echo.isSmoothing() && echo.getTargetValue() == in.echo
           && echo.getCurrentValue() == in.echo && !comp.isSmoothing() && comp.getTargetValue() == in.comp
           && comp.getCurrentValue() == in.comp && in.comp <= 0.001f && !st->compActive && st->compGain == 1.0f;
}

ChannelStripMeter ChannelStrip::process(juce::AudioBuffer<float>& channel, int n, const ChannelStripInputs& in,
                                        juce::AudioBuffer<float>& output, juce::AudioBuffer<float>* send,
                                        float layerSend0, float layerSend1, ChannelStripInserts* inserts) noexcept
{
    ChannelStripMeter meter;
    if (n <= 0)
        return meter;
    // The plain load keeps the costlier exchange out of blocks without a request. This comes
    // before the silence test, so an idle channel takes the new gains too.
    if (eqJumpRequested.load(std::memory_order_relaxed) && eqJumpRequested.exchange(false, std::memory_order_acquire))
        threeBand.setImmediate(eqJumpGains[0].load(std::memory_order_relaxed), eqJumpGains[1].load(std::memory_order_relaxed),
                               eqJumpGains[2].load(std::memory_order_relaxed));
    // A source that slipped a non-finite sample through gives silence here, so the
    // filters, the compressor and the echo never hold it. A buffer no source
    // wrote into holds zeros: an idle channel skips the scan, which was most of
    // its cost in every block.
    for (int ch = 0; ch < 2 && !channel.hasBeenCleared(); ++ch)
    {
        // One NaN or infinity makes the whole sum non-finite, while a double has ample range for a
        // block of large finite floats.
        double sum = 0.0;
        const float* x = channel.getReadPointer(ch);
        for (int i = 0; i < n; ++i)
            sum += (double) x[i];
        if (!std::isfinite(sum))
        {
            channel.clear(0, n);
            break;
        }
    }

    auto& sendSmoother = st->reverbSend;
    auto& echoSmoother = st->delayAmount;
    auto& compSmoother = st->compAmount;
    float& makeup = st->compGain;

    // 1. Send level.
    sendSmoother.setTargetValue(in.send);
    const float send0 = sendSmoother.getCurrentValue() + layerSend0;
    sendSmoother.skip(n);
    const float send1 = sendSmoother.getCurrentValue() + layerSend1;

    // 2-3. Gain slew: a full change takes 20 ms.
    const float g0 = st->channelGain;
    // The most the gain may move in this block: 480 samples at 48000 Hz give 0.5, so going from 0
    // to 1 takes two blocks. The end gain is stored as the next block's start, which keeps the
    // ramps joined.
    const float d = (float) n / (float) juce::jmax(kGainSlewSeconds * fs, 1.0);
    const float g1 = g0 + juce::jlimit(-d, d, in.targetGain - g0);
    st->channelGain = g1;

    // 4. Silence test.
    st->silentBlocks = in.produced ? 0 : st->silentBlocks + 1;
    // A chain tail or an active insert keeps the strip running past the hold time, since the idle
    // path would not render their sound.
    const bool processed = in.produced || (int) (fs * kTailHoldSeconds / juce::jmax(n, 1)) >= st->silentBlocks
                           || (units.chain != nullptr && units.chain->tailRunning)
                           || (inserts != nullptr && inserts->anyActive());
    if (processed)
    {
        // Compressor.
        compSmoother.setTargetValue(in.comp);
        compSmoother.skip(n);
        const float a1 = compSmoother.getCurrentValue();
        if (a1 > 0.001f)
        {
            // An amount of 0.5 gives a threshold of -18 dB, a ratio of 4.5 and 3.5 dB of makeup, a
            // factor of about 1.50.
            compressor->setThreshold(-6.0f - 24.0f * a1);
            compressor->setRatio(1.0f + 7.0f * a1);
            float* ptrs[2] = { channel.getWritePointer(0), channel.getWritePointer(1) };
            juce::dsp::AudioBlock<float> block(ptrs, 2, (size_t) n);
            compressor->process(juce::dsp::ProcessContextReplacing<float>(block));
            const float m1 = std::pow(10.0f, 7.0f * a1 / 20.0f);
            for (int ch = 0; ch < 2; ++ch)
                channel.applyGainRamp(ch, 0, n, makeup, m1);
            makeup = m1;
            st->compActive = true;
        }
        else if (st->compActive)
        {
            // The makeup glides back to 1 over this block instead of jumping, and the reset lets
            // the compressor start fresh when it is next turned on.
            for (int ch = 0; ch < 2; ++ch)
                channel.applyGainRamp(ch, 0, n, makeup, 1.0f);
            compressor->reset();
            st->compActive = false;
            makeup = 1.0f;
        }

        // Low and high cut.
        if (in.lowCut > 0.001f || in.highCut > 0.001f)
        {
            // Low cut runs from 20 Hz at 0 to 800 Hz at 1, high cut from 18000 Hz down to 800 Hz;
            // at 0.5 they are about 126 Hz and 3795 Hz.
            const double fl = 20.0 * std::pow(40.0, (double) in.lowCut);
            const double fh = 18000.0 / std::pow(22.5, (double) in.highCut);
            const float al = (float) (1.0 - std::exp(-juce::MathConstants<double>::twoPi * fl / fs));
            const float ah = (float) (1.0 - std::exp(-juce::MathConstants<double>::twoPi * fh / fs));
            for (int ch = 0; ch < 2; ++ch)
            {
                float* x = channel.getWritePointer(ch);
                float& s1 = cutState[ch][0];
                float& s2 = cutState[ch][1];
                for (int i = 0; i < n; ++i)
                {
                    float y = x[i];
                    if (in.lowCut > 0.001f)
                    {
                        // s1 follows the lows, and subtracting it leaves the highs; the high cut
                        // below keeps its follower s2 instead.
                        s1 += (y - s1) * al;
                        y -= s1;
                    }
                    if (in.highCut > 0.001f)
                    {
                        s2 += (y - s2) * ah;
                        y = s2;
                    }
                    x[i] = y;
                }
            }
        }
        else
            for (auto& side : cutState)
                side[0] = side[1] = 0.0f;

        threeBand.process(channel, n, in.eqLow, in.eqMid, in.eqHigh);

        // Effects chain: amp EQ, the staging of the channel's sound (gains, level
        // ramp, rotary, tempo lock), the chain itself, then the sound's place in
        // the mix.
        if (auto* chain = units.chain)
        {
            // The settings go in before the chain runs, so they hold for this same block.
            in.ampEq.pushTo(*chain);
            in.chain.applyTo(*chain);
            chain->process(channel, n);
            if (const float scale = in.chain.outputScale(); scale != 1.0f && !channel.hasBeenCleared())
                for (int ch = 0; ch < 2; ++ch)
                    channel.applyGain(ch, 0, n, scale);
        }

        if (in.rotary && units.rotary != nullptr)
            units.rotary->process(channel, n, in.rotaryAmount, in.rotaryMode);

        // Echo.
        echoSmoother.setTargetValue(in.echo);
        // Testing the smoothed level as well lets an echo that was turned off fade out before it
        // stops.
        if (in.echo > 0.001f || echoSmoother.getCurrentValue() > 0.001f)
        {
            runEcho(channel, n, true);
            st->delayActive = true;
            st->delayCountA = 0;
        }
        // Read after runEcho() has advanced the level, so the line is emptied in the very block
        // where the fade ends.
        if (in.echo <= 0.001f && echoSmoother.getCurrentValue() <= 0.001f && st->delayActive)
            clearEcho();

        if (in.autoEq && units.autoEq != nullptr)
            units.autoEq->process(channel, n);

        if (inserts != nullptr && inserts->anyActive())
            inserts->process(channel, n);

        if (g1 > 0.0f || g0 > 0.0f)
        {
            meter.peak = meterPeaks(channel, n, g1);
            mix(channel, n, g0, g1, send0, send1, output, send);
            addOrganAux(in.organAux, n, g0, g1, send);
        }
        fallLevel(meter.peak);
        return meter;
    }

    // Idle channel: the rotors, the EQ, the chain and the smoothers keep moving so
    // that a sound started later finds them where they would have been; the echo
    // tail runs out. The level meter falls. Once all of that has come to rest,
    // every step below would leave the strip as it is, and is left out.
    if (idleAtRest(in))
        return meter;
    fallLevel(0.0f);
    if (in.rotary && units.rotary != nullptr)
        units.rotary->advanceIdle(n, in.rotaryMode);
    threeBand.setSmoothed(n, in.eqLow, in.eqMid, in.eqHigh);
    if (auto* chain = units.chain)
    {
        in.ampEq.pushTo(*chain);
        chain->advance(n);
    }
    echoSmoother.setTargetValue(in.echo);
    // With no tail sounding, the level can jump unheard; otherwise runEcho() below advances the
    // ramp.
    if (!st->delayActive)
        echoSmoother.setCurrentAndTargetValue(in.echo);
    if (in.echo <= 0.001f && echoSmoother.getCurrentValue() <= 0.001f && st->delayActive)
        clearEcho();
    compSmoother.setCurrentAndTargetValue(in.comp);
    if (in.comp <= 0.001f)
    {
        if (st->compActive)
            compressor->reset();
        st->compActive = false;
        makeup = 1.0f;
    }
    else
        makeup = std::pow(10.0f, 7.0f * in.comp / 20.0f);
    // An empty line could never run out, and the sizes below need at least one sample.
    if (st->delayActive && st->delayBuffer.getNumSamples() < 1)
        st->delayActive = false;
    if (st->delayActive)
    {
        const float peak = runEcho(channel, n, false);
        const int len = st->delayBuffer.getNumSamples();
        const int dlen = juce::jmin((int) (kEchoDelaySeconds * fs), len - 1);
        if (peak < 1e-5f)
        {
            // A quiet read alone proves little, as repeats lie 0.38 s apart. Once a full delay of
            // quiet samples has been read, what waits in the line is quieter still and the echo
            // ends, after 36 blocks at 48000 Hz and 512 samples.
            st->delayCountA = juce::jmin(st->delayCountA + n, len);
            if (st->delayCountA >= dlen)
                clearEcho();
        }
        else
        {
            st->delayCountA = 0;
            if (in.autoEq && units.autoEq != nullptr)
                units.autoEq->process(channel, n);
            // The larger gain is used, so a tail that is fading out is not under-reported.
            meter.peak = meterPeaks(channel, n, juce::jmax(g0, g1));
            fallLevel(meter.peak);
            for (int k = 0; k < juce::jmin(2, output.getNumChannels()); ++k)
                output.addFromWithRamp(k, 0, channel.getReadPointer(k), n, g0, g1);
            if (send != nullptr && juce::jmax(send0, send1) > 0.0005f)
                for (int k = 0; k < juce::jmin(2, send->getNumChannels()); ++k)
                    send->addFromWithRamp(k, 0, channel.getReadPointer(k), n, g0 * send0, g1 * send1);
        }
    }
    return meter;
}
