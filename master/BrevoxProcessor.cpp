/*
 * Shapes each sample with a normalised tanh curve whose steepness is the drive. The setters only
 * write atomics; processBlock reads them once per block, glides from currentDrive to the target
 * and leaves the target there for the next block. currentDrive is a plain float, so prepareToPlay
 * and processBlock must not overlap.
 */
#include "master/BrevoxProcessor.h"

#include <cmath>

namespace
{
// tanh(d x) / tanh(d). A NaN sample (which the master upstream never lets
// through) leaves as silence rather than reaching the sound card.
inline float saturate(float d, float x, float norm) noexcept
{
    // At a steady drive of 1.8, an input of 0.5 gives tanh(0.9) / tanh(1.8), about 0.757, and an
    // input of 1 gives 1.
    const float y = std::tanh(d * x) * norm;
    return y == y ? y : 0.0f;
}
} // namespace

BrevoxProcessor::BrevoxProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
{
}

BrevoxProcessor::~BrevoxProcessor() = default;

const juce::String BrevoxProcessor::getName() const { return "Brevox"; }

// Starting on the target spares the first block a ramp from an old drive.
void BrevoxProcessor::prepareToPlay(double, int) { currentDrive = targetDrive.load(); }

void BrevoxProcessor::releaseResources() {}

void BrevoxProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // A bypassed block is neither changed nor counted, and currentDrive stays put, so a drive set
    // meanwhile ramps in afterwards.
    if (bypassed.load(std::memory_order_relaxed))
        return;
    const int n = buffer.getNumSamples();
    const int k = buffer.getNumChannels();
    // An empty block must stop here because step divides by n.
    if (n <= 0 || k <= 0)
        return;

    const float target = targetDrive.load(std::memory_order_relaxed);
    const float norm = 1.0f / std::tanh(target);
    // From 1.8 to 2.8 over 4 samples the step is 0.25, and the samples use 2.05, 2.3, 2.55 and
    // 2.8.
    const float step = (target - currentDrive) / (float) n;

    for (int ch = 0; ch < k; ++ch)
    {
        float* x = buffer.getWritePointer(ch);
        // Each channel repeats the same ramp, so currentDrive may only move after the channel
        // loop.
        float d = currentDrive;
        if (step == 0.0f)
        {
            for (int i = 0; i < n; ++i)
                x[i] = saturate(d, x[i], norm);
        }
        else
        {
            for (int i = 0; i < n; ++i)
            {
                d += step;
                x[i] = saturate(d, x[i], norm);
            }
        }
    }

    // Storing the target itself drops the rounding of the additions, so an unchanged drive next
    // gives a step of exactly 0.
    currentDrive = target;
    processedBlocks.fetch_add(1);
}

double BrevoxProcessor::getTailLengthSeconds() const { return 0.0; }
bool BrevoxProcessor::acceptsMidi() const { return false; }
bool BrevoxProcessor::producesMidi() const { return false; }
juce::AudioProcessorEditor* BrevoxProcessor::createEditor() { return nullptr; }
bool BrevoxProcessor::hasEditor() const { return false; }
int BrevoxProcessor::getNumPrograms() { return 1; }
int BrevoxProcessor::getCurrentProgram() { return 0; }
void BrevoxProcessor::setCurrentProgram(int) {}
const juce::String BrevoxProcessor::getProgramName(int) { return {}; }
void BrevoxProcessor::changeProgramName(int, const juce::String&) {}
void BrevoxProcessor::getStateInformation(juce::MemoryBlock&) {}
void BrevoxProcessor::setStateInformation(const void*, int) {}

void BrevoxProcessor::setBypassed(bool shouldBeBypassed) noexcept { bypassed.store(shouldBeBypassed); }
bool BrevoxProcessor::isBypassed() const noexcept { return bypassed.load(); }

void BrevoxProcessor::setDrive(float newDrive) noexcept
{
    // A NaN drive is refused like an out-of-range one (kept at the mildest end).
    const float clamped = std::isnan(newDrive) ? minDrive : juce::jlimit(minDrive, maxDrive, newDrive);
    targetDrive.store(clamped);
}

float BrevoxProcessor::getDrive() const noexcept { return targetDrive.load(); }
int BrevoxProcessor::getProcessedBlockCount() const noexcept { return processedBlocks.load(); }
