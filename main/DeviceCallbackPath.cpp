/*
 * Carries each device block through the graph and the output stages, and leaves atomics behind for
 * observers on other threads. The start call stores the rate and prepares the stages that
 * process() then uses, and the stop call releases them. The remembered output pointers link
 * process() to silenceLastOutputs(), which can clear them from outside the audio thread.
 */
#include "main/DeviceCallbackPath.h"

#include "studio/AudioTap.h"

#include <algorithm>
#include <cmath>

DeviceCallbackPath::DeviceCallbackPath(juce::AudioIODeviceCallback& graph, std::shared_ptr<tavrelstudio::AudioTap> t)
    : graphCallback(&graph), tap(std::move(t))
{
}

void DeviceCallbackPath::process(const float* const* inputs, int numInputs, float* const* outputs, int numOutputs,
                                 int numSamples, const juce::AudioIODeviceCallbackContext& context) noexcept
{
    const std::int64_t startTicks = juce::Time::getHighResolutionTicks();
    // Stored before the release store of inCallback, so a reader that acquires true also sees this
    // start time and not that of an earlier block.
    callbackStartedMs.store(juce::Time::getMillisecondCounter(), std::memory_order_relaxed);
    inCallback.store(true, std::memory_order_release);
    deviceRecord.store(tavrelplatform::plugincalls::threadRecord(), std::memory_order_release);
    // Unused entries become null, so no buffer of an earlier block stays remembered. The sample
    // count is stored last with release, which makes the pointers visible to whoever acquires it.
    for (int c = 0; c < maxOutputsRemembered; ++c)
        lastOutputs[(size_t) c].store(outputs != nullptr && c < numOutputs ? outputs[c] : nullptr,
                                      std::memory_order_relaxed);
    lastOutputSamples.store(numSamples, std::memory_order_release);
    const bool forward = inputForwarding.load(std::memory_order_relaxed);
    if (!forward && numInputs > 0)
    {
        blockedInputCallbacks.fetch_add(1, std::memory_order_relaxed);
        int seen = maxBlockedInputChannels.load(std::memory_order_relaxed);
        // Raises the maximum without a lock. A failed exchange reloads seen, so the loop ends once
        // the stored value is at least numInputs.
        while (numInputs > seen && !maxBlockedInputChannels.compare_exchange_weak(seen, numInputs))
        {
        }
    }

    {
        // The braces end the call scope before the output stages, so their work is not recorded as
        // a plug-in call.
        const tavrelplatform::PluginCallScope call(nullptr, tavrelplatform::PluginCall::process);
        graphCallback.load(std::memory_order_acquire)
            ->audioDeviceIOCallbackWithContext(forward ? inputs : nullptr, forward ? numInputs : 0, outputs,
                                               numOutputs, numSamples, context);
    }

    stems.mixInto(outputs, numOutputs, numSamples);
    testTone.addTo(outputs, numOutputs, numSamples);
    // Must follow the stems and the tone so that it limits their sum with the graph; the tap then
    // gets the limited signal.
    limiterBank.process(outputs, numOutputs, numSamples);
    if (tap != nullptr && outputs != nullptr)
        tap->push(outputs, numOutputs, numSamples);

    inCallback.store(false, std::memory_order_release);
    const double rate = deviceRate.load(std::memory_order_relaxed);
    if (rate > 0.0 && numSamples > 0)
    {
        const double ticksPerSecond = ticksPerSecondOfClock;
        const std::int64_t endTicks = juce::Time::getHighResolutionTicks();
        // At 48000 Hz a block of 480 samples has a period of 0.01 s. The last argument is the
        // minute of the clock: a start at 125 s belongs to minute 2.
        durations.record((double) (endTicks - startTicks) / ticksPerSecond, numSamples / rate,
                         (std::uint64_t) ((double) startTicks / (ticksPerSecond * 60.0)));
    }
    // A block without output data does not count as a callback for the times below, though its
    // duration was recorded.
    if (outputs == nullptr || numOutputs <= 0 || numSamples <= 0)
        return;
    const double now = juce::Time::getMillisecondCounterHiRes();
    lastCallbackMs.store(now, std::memory_order_relaxed);
    float peak = 0.0f;
    for (int c = 0; c < numOutputs; ++c)
        if (outputs[c] != nullptr)
        {
            const auto range = juce::FloatVectorOperations::findMinAndMax(outputs[c], numSamples);
            // Takes the larger side of the wave: a range of -0.5 to 0.3 gives 0.5. The threshold
            // below is about -100 dBFS.
            peak = std::max(peak, std::max(range.getEnd(), -range.getStart()));
        }
    if (peak > 1.0e-5f)
        lastAudibleMs.store(now, std::memory_order_relaxed);
}

void DeviceCallbackPath::silenceLastOutputs() noexcept
{
    const int n = lastOutputSamples.load(std::memory_order_acquire);
    // The exchange takes each pointer out, so a second call clears nothing until another block has
    // run.
    for (auto& output : lastOutputs)
        if (auto* data = output.exchange(nullptr); data != nullptr && n > 0)
            juce::FloatVectorOperations::clear(data, n);
}

void DeviceCallbackPath::deviceAboutToStart(juce::AudioIODevice* device)
{
    blockedInputCallbacks.store(0);
    maxBlockedInputChannels.store(0);

    const double startingRate = device != nullptr ? device->getCurrentSampleRate() : 0.0;
    // A rate of 0 turns off the duration measurement in process(), while the tap and the output
    // stages get usable default rates.
    deviceRate.store(startingRate > 0.0 ? startingRate : 0.0);
    if (tap != nullptr)
        tap->deviceStarting(startingRate > 0.0 ? startingRate : 48000.0);

    graphCallback.load()->audioDeviceAboutToStart(device);

    const double rate = startingRate > 0.0 ? startingRate : 44100.0;
    const int buffer = device != nullptr ? device->getCurrentBufferSizeSamples() : 512;
    stems.prepare(rate, buffer);
    testTone.prepare(rate);
    const int outputs = device != nullptr ? device->getActiveOutputChannels().countNumberOfSetBits() : 2;
    limiterBank.prepare(rate, buffer, outputs);
}

void DeviceCallbackPath::deviceStopped()
{
    stems.release();
    graphCallback.load()->audioDeviceStopped();
    testTone.release();
    limiterBank.release();
}
